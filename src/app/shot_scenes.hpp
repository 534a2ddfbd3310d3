#pragma once
// The screenshot scenes: each stages the application, after its first update on the sample
// workbook, the way a user would have left it, using the same operations as real input.

#include <string_view>

#include "platform/crdt/document.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// Marks the status so the pill stays shown, and pokes the bubble.
void poke_status(PlenkoApp &app);

void stage_editing(PlenkoApp &app);
void stage_point_mode(PlenkoApp &app);
void stage_summary(PlenkoApp &app);
void stage_multiselect(PlenkoApp &app);
void stage_tab_menu(PlenkoApp &app);
void stage_formula_bar_selection(PlenkoApp &app);
void stage_command_palette(PlenkoApp &app, crdt::Document &doc);
void stage_scrollbars(PlenkoApp &app);
void stage_fill_series(PlenkoApp &app, crdt::Document &doc);
void stage_paste_formula(PlenkoApp &app, crdt::Document &doc);
void stage_import_error(PlenkoApp &app);
void stage_conflict(PlenkoApp &app);
void stage_reduced_motion(PlenkoApp &app);
void stage_charts_and_comments(PlenkoApp &app, crdt::Document &doc);

// Applies the scene of that exact name; any other name (or none) changes nothing.
void apply_shot_scene(PlenkoApp &app, crdt::Document &doc, std::string_view name);

} // namespace plenko::app
