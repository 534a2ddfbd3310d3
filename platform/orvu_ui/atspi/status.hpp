#pragma once
// The window's status line as assistive technology sees it: a status bar named for the whole line
// (what a reader's status-bar command reads), and beside it a notification named for the message,
// on screen while there is one. Readers speak a notification as it is shown: the tree shows it
// again for each new message (see AccessibleTree::refresh). The notification is not inside the
// status bar, where the status-bar command would read the message twice.

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/orvu_ui/a11y.hpp"

namespace orvu_ui::atspi {

// The numeric ids of the two nodes (the tree keys them apart from the widget's own).
inline constexpr std::uint64_t kStatusBarId = 0x7374617475736261ULL;
inline constexpr std::uint64_t kNotificationId = 0x6e6f74696365ULL;

// The notification, then the status bar.
std::pair<a11y::AccessNode, a11y::AccessNode> status_nodes(const a11y::StatusLine &status);

} // namespace orvu_ui::atspi
