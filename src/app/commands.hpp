#pragma once
// The commands the event routing hands over to: toolbar and dropdown commands, the sheet-tab
// popup, the settings chips, the name box, the formula view, the command palette and the
// annotation hit regions. The routing decides when one runs; these decide what it does.

#include <cstddef>

#include "platform/crdt/document.hpp"
#include "src/app/bound_nodes.hpp"
#include "src/app/chrome_records.hpp"
#include "src/app/menu_commands.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/selection_commands.hpp"
#include "src/app/tab_commands.hpp"

namespace plenko::app {

void activate_settings_chip(PlenkoApp &app, crdt::Document &doc, const SettingsChip &chip);
// Runs the command of the first annotation hit region under (x, y); false when there is none.
bool run_annotation_hit(PlenkoApp &app, crdt::Document &doc, double x, double y);

} // namespace plenko::app
