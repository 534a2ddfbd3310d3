/*
 * Stages each named screenshot scene on a running application and its document, using the same
 * grid, clipboard, commit and tab operations that real input uses. apply_shot_scene maps a scene
 * name either to a popup or overlay flag or to one staging function. Scenes that write cells or
 * send actions refresh from the document before their last step. Scenes that change the status end
 * with poke_status, which composes the line again and pins it so the pill shows the result.
 */
#include "src/app/shot_scenes.hpp"

#include <vector>

#include "src/actions/constructors.hpp"
#include "src/app/clipboard.hpp"
#include "src/app/commits.hpp"
#include "src/app/refresh.hpp"
#include "src/app/selection_commands.hpp"
#include "src/app/status_line.hpp"
#include "src/app/tab_commands.hpp"

namespace plenko::app {

void poke_status(PlenkoApp &app) {
    // A scene changes the status after the update that composed the line; compose it again so
    // the pill shows what the scene left.
    app.status.status_line = compose_status_line(app);
    // Pinning keeps the pill shown, the poke stamps the bubble with the current clock time, and
    // the redraw flag makes the next frame paint the new line.
    app.status.status_pinned = true;
    app.status.status_bubble.poke(orvu_ui::clock::now());
    app.input.redraw = true;
}

void stage_editing(PlenkoApp &app) {
    app.grid.begin_formula_bar_edit();
}

// Starts a formula at column 2, row 9 (set_cursor takes the column first), points at (1, 1), types
// "+" and points at (2, 1), leaving the editor in point mode with two pointed cells.
void stage_point_mode(PlenkoApp &app) {
    app.grid.set_cursor(2, 9);
    app.grid.begin_cell_edit(std::string("="));
    app.grid.point_at_cell_once(1, 1);
    app.grid.insert_editor_text("+");
    app.grid.point_at_cell_once(2, 1);
}

void stage_summary(PlenkoApp &app) {
    // Selects column 1, rows 1 to 5; the composed line then includes the selection summary when
    // those cells hold two or more numbers.
    app.grid.select_range(1, 1, 1, 5);
    poke_status(app);
}

void stage_multiselect(PlenkoApp &app) {
    app.grid.select_range(1, 1, 1, 5);
    // Adds a second range, column 4, rows 1 to 6, beside the first rather than replacing it.
    app.grid.add_selection_range(4, 1, 4, 6);
    poke_status(app);
}

void stage_tab_menu(PlenkoApp &app) {
    open_tab_menu(app, 0);
}

void stage_formula_bar_selection(PlenkoApp &app) {
    app.grid.set_cursor(4, 1);
    app.grid.begin_formula_bar_edit();
    app.grid.set_editor_caret(5, false);
    // The caret is placed at 5, then moved to 10 with the flag set, so the scene shows the text
    // between offsets 5 and 10 selected.
    app.grid.set_editor_caret(10, true);
}

void stage_command_palette(PlenkoApp &app, crdt::Document &doc) {
    open_command_palette(app, doc);
}

void stage_scrollbars(PlenkoApp &app) {
    app.grid.scroll_by(540, 260);
}

void stage_fill_series(PlenkoApp &app, crdt::Document &doc) {
    // Each seed is text, column, row: headings on row 14 in columns 0 to 3, starting values on row
    // 15, and Count also gets 2 on row 16 so its fill continues from two cells.
    std::vector<grid::PendingWrite> seeds{{"Fill demo", 0, 14}, {"Count", 1, 14}, {"Weekday", 2, 14},
                                          {"Task", 3, 14},      {"1", 1, 15},     {"2", 1, 16},
                                          {"Mon", 2, 15},       {"Task 1", 3, 15}};
    commit_cell_writes(app, doc, seeds);
    // Each fill drags from the current selection to row 20 and is committed before the next column
    // is set up: two cells for Count, a single cell for Weekday and for Task.
    app.grid.select_range(1, 15, 1, 16);
    app.grid.drag_fill_to(1, 20);
    commit_fill_drag(app, doc);
    app.grid.set_cursor(2, 15);
    app.grid.drag_fill_to(2, 20);
    commit_fill_drag(app, doc);
    app.grid.set_cursor(3, 15);
    app.grid.drag_fill_to(3, 20);
    commit_fill_drag(app, doc);
    // Selects all three filled columns over rows 15 to 20 and refreshes, so the grid shows what
    // the fills committed.
    app.grid.select_range(1, 15, 3, 20);
    refresh_from_document(app, doc);
    poke_status(app);
}

void stage_paste_formula(PlenkoApp &app, crdt::Document &doc) {
    // Copies column 4, row 1 and pastes it one column to the right; the cursor is set to the paste
    // target again and the sheet refreshed so the pasted formula shows in place.
    app.grid.set_cursor(4, 1);
    copy_selection(app, doc, false);
    app.grid.set_cursor(5, 1);
    paste_clipboard(app, doc);
    app.grid.set_cursor(5, 1);
    refresh_from_document(app, doc);
    poke_status(app);
}

void stage_import_error(PlenkoApp &app) {
    app.status.status = "Excel import failed: the workbook is password protected";
    poke_status(app);
}

void stage_conflict(PlenkoApp &app) {
    app.status.status = "Budget was updated by a collaborator; showing the latest value";
    poke_status(app);
}

void stage_reduced_motion(PlenkoApp &app) {
    app.set_reduced_motion(true);
    app.status.status = "Changes saved";
    poke_status(app);
}

// The scene's identities are fixed, so the cards come in the same order (the document lists
// charts by identity) and two renders are the same picture.
constexpr std::string_view kSceneChartIds[] = {"00000000-0000-4000-8000-00000000c001",
                                               "00000000-0000-4000-8000-00000000c002"};
constexpr std::string_view kSceneCommentId = "00000000-0000-4000-8000-00000000d001";
constexpr std::string_view kSceneReplyId = "00000000-0000-4000-8000-00000000e001";

// Sends two charts, a comment, a reply and the resolution in that order: the reply and the resolve
// both name the comment by the identity given to it here.
void stage_charts_and_comments(PlenkoApp &app, crdt::Document &doc) {
    const auto sheet = static_cast<actions::Index>(app.view.active_sheet);
    const std::string id = cached_sheet_identity(doc, app.view.active_sheet);
    auto spend = actions::new_chart_action(sheet, id, "Quarterly spend", false, 1, 1, 4, 6);
    // The generated chart identity is replaced before sending, which is what keeps the cards in a
    // fixed order.
    std::get<actions::PutChart>(spend).chart_id = kSceneChartIds[0];
    send_action(app, doc, spend);
    auto trend = actions::new_chart_action(sheet, id, "Monthly trend", true, 1, 1, 3, 6);
    std::get<actions::PutChart>(trend).chart_id = kSceneChartIds[1];
    send_action(app, doc, trend);
    auto comment = actions::new_comment_action(sheet, id, 1, 1, 4, 1, "Reviewer",
                                               "Check the rent increase before sending this budget.");
    const std::string comment_id(kSceneCommentId);
    std::get<actions::PutComment>(comment).comment_id = comment_id;
    send_action(app, doc, comment);
    auto reply = actions::reply_comment_action(sheet, id, comment_id, "Planner", "I will verify the change.");
    std::get<actions::ReplyComment>(reply).reply_id = kSceneReplyId;
    send_action(app, doc, reply);
    // Resolving comes after the reply, so the resolved thread holds both messages.
    send_action(app, doc, actions::SetCommentResolved{sheet, id, comment_id, true});
    refresh_from_document(app, doc);
    app.status.status = "2 charts and 1 resolved comment thread added";
    poke_status(app);
}

// Both "charts" and "comments" stage the same scene. The menu names, "docsettings" and "loading"
// only set a flag and do not poke the status.
void apply_shot_scene(PlenkoApp &app, crdt::Document &doc, std::string_view name) {
    if (name == "file")
        app.popups.open_menu = kFileMenu;
    else if (name == "format")
        app.popups.open_menu = kFormatMenu;
    else if (name == "more")
        app.popups.open_menu = kMoreMenu;
    else if (name == "docsettings")
        app.popups.settings_panel_open = true;
    else if (name == "editing")
        stage_editing(app);
    else if (name == "pointmode")
        stage_point_mode(app);
    else if (name == "summary")
        stage_summary(app);
    else if (name == "multiselect")
        stage_multiselect(app);
    else if (name == "tabmenu")
        stage_tab_menu(app);
    else if (name == "fbarselect")
        stage_formula_bar_selection(app);
    else if (name == "commandpalette")
        stage_command_palette(app, doc);
    else if (name == "scrollbars")
        stage_scrollbars(app);
    else if (name == "fillseries")
        stage_fill_series(app, doc);
    else if (name == "pasteformula")
        stage_paste_formula(app, doc);
    else if (name == "loading")
        app.status.loading_overlay = true;
    else if (name == "error")
        stage_import_error(app);
    else if (name == "conflict")
        stage_conflict(app);
    else if (name == "reducedmotion")
        stage_reduced_motion(app);
    else if (name == "charts" || name == "comments")
        stage_charts_and_comments(app, doc);
}

} // namespace plenko::app
