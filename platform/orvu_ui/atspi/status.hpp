#pragma once
// The window's status line as assistive technology sees it: a status bar named for the whole line
// (what a reader's status-bar command reads), holding a notification named for the message, on
// screen while there is one. Readers speak a notification as it is shown: the tree shows it again
// for each new message (see AccessibleTree::refresh).

#include <cstdint>
#include <optional>

#include "platform/orvu_ui/a11y.hpp"

namespace orvu_ui::atspi {

// The numeric ids of the two nodes (the tree keys them apart from the widget's own).
inline constexpr std::uint64_t kStatusBarId = 0x7374617475736261ULL;
inline constexpr std::uint64_t kNotificationId = 0x6e6f74696365ULL;

a11y::AccessNode status_bar(const a11y::StatusLine &status);

} // namespace orvu_ui::atspi
