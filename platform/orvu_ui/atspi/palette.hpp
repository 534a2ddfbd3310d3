#pragma once
// The command palette, while it is open, as assistive technology sees it: a dialog holding the
// query (or the argument prompt) as an editable text and the rows as a list whose current row is
// selected. The focus is in the text while the user types and on the current row once a key has
// moved it.

#include <optional>

#include "platform/orvu_ui/a11y.hpp"
#include "platform/orvu_ui/widget.hpp"

namespace orvu_ui::atspi {

std::optional<a11y::AccessNode> palette_dialog(const widget::Widget &root);

} // namespace orvu_ui::atspi
