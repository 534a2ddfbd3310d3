/*
 * Builds the status line's two nodes with fixed numeric ids, each named and valued by its own
 * text.
 */
#include "platform/orvu_ui/atspi/status.hpp"

namespace orvu_ui::atspi {

std::pair<a11y::AccessNode, a11y::AccessNode> status_nodes(const a11y::StatusLine &status) {
    a11y::AccessNode notice = a11y::AccessNode(a11y::role::kNotification)
                                  .with_label(status.message)
                                  .with_value(status.message)
                                  .with_numeric_id(kNotificationId);
    // Placed nowhere while there is no message: not on screen.
    if (status.message.empty())
        notice = std::move(notice).with_bounds(Rect{});
    else if (status.bounds)
        notice = std::move(notice).with_bounds(*status.bounds);
    a11y::AccessNode bar = a11y::AccessNode(a11y::role::kStatusBar)
                               .with_label(status.line)
                               .with_value(status.line)
                               .with_numeric_id(kStatusBarId);
    // Without bounds the bar is left unplaced, which present still counts as showing; only the
    // notification is hidden, by an empty rectangle.
    if (status.bounds) bar = std::move(bar).with_bounds(*status.bounds);
    return {std::move(notice), std::move(bar)};
}

} // namespace orvu_ui::atspi
