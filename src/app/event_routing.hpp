#pragma once
// Routing one input event to the grid, its editor and the chrome.

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/event.hpp"
#include "platform/orvu_ui/widget.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// Sets `consumed` when the event was taken; input that would change the document is held back
// while the workbook is still opening.
void route_event(PlenkoApp &app, crdt::Document &doc, const orvu_ui::event::Event &event,
                 orvu_ui::event::Modifiers modifiers, orvu_ui::widget::EventCtx &ctx, bool &consumed,
                 double scale);

} // namespace plenko::app
