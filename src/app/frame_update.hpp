#pragma once
// The per-frame update: opening the workbook, collecting what background work left, refreshing
// the view model, composing the status line, and the save trigger.

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/clock.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

void update_frame(PlenkoApp &app, crdt::Document &doc, orvu_ui::clock::Instant now);

// Takes a finished load or save; opens the workbook when the load's outcome is in.
void collect_persistence(PlenkoApp &app, crdt::Document &doc, orvu_ui::clock::Instant now);

} // namespace plenko::app
