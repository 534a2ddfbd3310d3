#pragma once
// The commands the event routing hands over to: toolbar and dropdown commands, the sheet-tab
// popup, the settings chips, the name box, the formula view, the command palette and the
// annotation hit regions. The routing decides when one runs; these decide what it does.

#include <cstddef>

#include "platform/crdt/document.hpp"
#include "src/app/chrome_records.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

void run_menu_command(PlenkoApp &app, crdt::Document &doc, MenuCommand command);
void open_tab_menu(PlenkoApp &app, std::size_t sheet);
void run_tab_menu_command(PlenkoApp &app, crdt::Document &doc, std::size_t sheet, TabMenuCommand command);
void activate_settings_chip(PlenkoApp &app, crdt::Document &doc, const SettingsChip &chip);
void open_name_box(PlenkoApp &app);
void toggle_formula_view(PlenkoApp &app);
void open_command_palette(PlenkoApp &app);
// Runs the command of the first annotation hit region under (x, y); false when there is none.
bool run_annotation_hit(PlenkoApp &app, crdt::Document &doc, double x, double y);

} // namespace plenko::app
