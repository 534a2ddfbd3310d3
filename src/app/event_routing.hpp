#pragma once
// Routing one input event through the window: an open inline editor takes everything, then the
// palette, popups and panels, then the chrome, then the grid.

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/clock.hpp"
#include "platform/orvu_ui/event.hpp"
#include "platform/orvu_ui/widget.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// Logical pixels one wheel line scrolls.
inline constexpr double kWheelLine = 48.0;
// Two presses on the same cell at most this many whole milliseconds apart edit it.
inline constexpr long kDoubleClickMs = 349;

// Sets `consumed` when the event was taken; input that would change the document is held back
// while the workbook is still opening. Positions in events are physical pixels.
void route_event(PlenkoApp &app, crdt::Document &doc, const orvu_ui::event::Event &event,
                 orvu_ui::event::Modifiers modifiers, orvu_ui::widget::EventCtx &ctx, bool &consumed,
                 double scale);
// The same with the time of the event given (double clicks are timed by it).
void route_event(PlenkoApp &app, crdt::Document &doc, const orvu_ui::event::Event &event,
                 orvu_ui::event::Modifiers modifiers, orvu_ui::widget::EventCtx &ctx, bool &consumed,
                 double scale, orvu_ui::clock::Instant now);

} // namespace plenko::app
