#pragma once
// The commands of the toolbar buttons and of the File, Format and More dropdowns.

#include "platform/crdt/document.hpp"
#include "src/app/chrome_records.hpp"
#include "src/app/plenko_app.hpp"
#include "src/model/number_format.hpp"

namespace plenko::app {

// The number format a set-format command (codes 0-7) stands for; an option byte out of range
// gives the kind's first option.
model::NumberFormat menu_command_format(MenuCommand command);

// Carries out one command; every command ends with a redraw.
void run_menu_command(PlenkoApp &app, crdt::Document &doc, MenuCommand command);

// The pieces of it, each with its status: commit an open edit, then set the format on every
// selected cell; set General on the selected cells that hold input or a format; write the sum of
// the numbers above the cursor into it.
void apply_selection_format(PlenkoApp &app, crdt::Document &doc, const model::NumberFormat &format);
void clear_selection_format(PlenkoApp &app, crdt::Document &doc);
void auto_sum(PlenkoApp &app, crdt::Document &doc);
void open_settings_panel(PlenkoApp &app);

} // namespace plenko::app
