/*
 * Tests the sheet-tab context menu, the inline rename editor and activation of bound nodes against
 * a SampleWorkbook whose sheets start as Budget and Sales. Tab commands go through
 * run_tab_menu_command by way of the tab helper, and rename_to types into the editable label
 * before committing with finish_sheet_rename. Each test checks the view afterwards (sheet names,
 * active sheet, tab colours) together with the status message. Where a command is refused, the
 * test shows that nothing changed, in the last-sheet case by comparing document heads. Bound nodes
 * are addressed by string ids under the plenko. prefix, and unknown ids or unsupported activations
 * return false.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "src/actions/constructors.hpp"
#include "src/app/bound_nodes.hpp"
#include "src/app/commits.hpp"
#include "src/app/tab_commands.hpp"
#include "tests/app/command_fixture.hpp"

namespace plenko::app {
namespace {

using orvu_ui::event::Key;
using orvu_ui::event::Modifiers;
using orvu_ui::event::NamedKey;
using orvu_ui::widget::Activation;
using testing::SampleWorkbook;

using Names = std::vector<std::string>;

// value defaults to 0; the Colours test passes the palette index through it.
void tab(SampleWorkbook &wb, std::size_t sheet, std::uint32_t tag, std::uint32_t value = 0) {
    run_tab_menu_command(wb.app, wb.doc(), sheet, TabMenuCommand{tag, value});
}

// Opens the rename editor on the given sheet, sends each character as its own typed key event,
// presses Enter and then commits. The ASSERT returns only from this helper, so a caller keeps
// running even if no editor opened.
void rename_to(SampleWorkbook &wb, std::size_t sheet, std::string_view text) {
    tab(wb, sheet, kTabRename);
    ASSERT_TRUE(wb.app.popups.rename_label.has_value());
    auto &label = wb.app.popups.rename_label->label;
    for (char c : text)
        label.handle_event(Key::typed(std::string(1, c)), Modifiers::none());
    label.handle_event(Key::named(NamedKey::Enter), Modifiers::none());
    // The commit is a separate step after the Enter event; once it has run, rename_label is empty
    // again, as the first rename shows.
    finish_sheet_rename(wb.app, wb.doc());
}

// Opening a tab menu closes the toolbar menu and the settings panel, so only the tab popup stays
// open.
TEST(TabMenu, OpensForOneSheetAndClosesTheOthers) {
    SampleWorkbook wb;
    wb.app.popups.open_menu = kFileMenu;
    wb.app.popups.settings_panel_open = true;
    open_tab_menu(wb.app, 1);
    EXPECT_EQ(wb.app.popups.popup, (TabPopup{1}));
    EXPECT_EQ(wb.app.popups.open_menu, kNoMenu);
    EXPECT_FALSE(wb.app.popups.settings_panel_open);
}

TEST(TabMenu, RenameThroughTheEditableLabel) {
    SampleWorkbook wb;
    wb.app.chrome.bounds = {0, 0, 1000, 800};
    // Sheet 1's tab spans x 94 to 174, which is 80 wide; the narrow-window cases fall back to
    // exactly that width.
    wb.app.chrome.tab_hits = {{{10, 760, 90, 790}, 0}, {{94, 760, 174, 790}, 1}};
    open_tab_menu(wb.app, 1);
    tab(wb, 1, kTabRename);
    ASSERT_TRUE(wb.app.popups.rename_label.has_value());
    const auto &rename = *wb.app.popups.rename_label;
    EXPECT_FALSE(wb.app.popups.popup.has_value());
    EXPECT_EQ(rename.sheet, 1u);
    EXPECT_EQ(rename.label.text(), "Sales");
    EXPECT_EQ(rename.label.id(), "sheet_tab_rename");
    EXPECT_EQ(rename.label.font_size(), 14.0f);
    EXPECT_TRUE(rename.label.is_editing());
    // The editor starts at the tab's left edge and is 150 wide (94 to 244) in a 1000-wide window,
    // so it is wider than the tab.
    EXPECT_EQ(rename.rect, (orvu_ui::Rect{94, 760, 244, 790}));
    // A narrow window keeps the editor inside it, but never narrower than the tab.
    wb.app.chrome.bounds = {0, 0, 200, 800};
    // In a 200-wide window the right edge is pulled in to 192, which is 8 short of the window
    // edge. At 150 wide the same rule would end before the tab's right edge at 174, so the tab
    // width wins.
    EXPECT_EQ(rename_label_rect(wb.app, 1), (orvu_ui::Rect{94, 760, 192, 790}));
    wb.app.chrome.bounds = {0, 0, 150, 800};
    EXPECT_EQ(rename_label_rect(wb.app, 1), (orvu_ui::Rect{94, 760, 174, 790}));
    // Cleared so that the kTabRename inside rename_to opens a fresh editor.
    wb.app.popups.rename_label.reset();

    // Leading and trailing spaces are trimmed: "  Revenue " is stored as "Revenue".
    rename_to(wb, 1, "  Revenue ");
    EXPECT_FALSE(wb.app.popups.rename_label.has_value());
    EXPECT_EQ(wb.app.view.sheet_names, (Names{"Budget", "Revenue"}));
    EXPECT_EQ(wb.app.status.status, "Renamed sheet to Revenue");

    // A name the document refuses shows why and changes nothing.
    rename_to(wb, 0, std::string(101, 'x'));
    // The 101-character name is refused, both names stay as they were, and the status gives the
    // reason.
    EXPECT_EQ(wb.app.view.sheet_names, (Names{"Budget", "Revenue"}));
    EXPECT_EQ(wb.app.status.status, "Sheet name is empty, too long, or contains control characters");
}

TEST(TabMenu, DuplicateInsertAndMoves) {
    SampleWorkbook wb;
    // Duplicating sheet 0 puts the copy at index 1 and makes it active; B2 on the copy reads 1200,
    // so the cell contents came with it.
    tab(wb, 0, kTabDuplicate);
    EXPECT_EQ(wb.app.status.status, "Duplicated sheet");
    EXPECT_EQ(wb.app.view.sheet_names.size(), 3u);
    EXPECT_EQ(wb.app.view.active_sheet, 1u);
    EXPECT_EQ(wb.raw("B2", 1), "1200");

    // Inserting after the last sheet (index 2) appends a sheet named Sheet4 and makes it active at
    // index 3.
    tab(wb, 2, kTabInsertSheet);
    EXPECT_EQ(wb.app.status.status, "Inserted sheet");
    EXPECT_EQ(wb.app.view.sheet_names.back(), "Sheet4");
    EXPECT_EQ(wb.app.view.sheet_names.size(), 4u);
    EXPECT_EQ(wb.app.view.active_sheet, 3u);

    // Inserting after sheet 1 places the new sheet at index 2 and shifts the later sheets right.
    // It is named Sheet5 because Sheet4 already exists.
    tab(wb, 1, kTabInsertSheet);
    EXPECT_EQ(wb.app.view.sheet_names[2], "Sheet5");
    EXPECT_EQ(wb.app.view.active_sheet, 2u);

    const Names before = wb.app.view.sheet_names;
    wb.app.status.status = "Ready";
    // redraw is cleared first so the check below shows that even the no-op moves request a redraw.
    wb.app.input.redraw = false;
    // Moving the first sheet left and the last sheet right change neither the order nor the
    // status.
    tab(wb, 0, kTabMoveLeft);
    tab(wb, before.size() - 1, kTabMoveRight);
    EXPECT_EQ(wb.app.view.sheet_names, before);
    EXPECT_EQ(wb.app.status.status, "Ready");
    EXPECT_TRUE(wb.app.input.redraw);

    // Sheet 0 swaps places with sheet 1, and the active index becomes 1.
    tab(wb, 0, kTabMoveRight);
    EXPECT_EQ(wb.app.status.status, "Moved sheet right");
    EXPECT_EQ(wb.app.view.sheet_names[1], before[0]);
    EXPECT_EQ(wb.app.view.sheet_names[0], before[1]);
    EXPECT_EQ(wb.app.view.active_sheet, 1u);
    tab(wb, 1, kTabMoveLeft);
    EXPECT_EQ(wb.app.status.status, "Moved sheet left");
    EXPECT_EQ(wb.app.view.sheet_names, before);
    EXPECT_EQ(wb.app.view.active_sheet, 0u);
}

TEST(TabMenu, DeleteKeepsTheActiveSheetAndTheLastOne) {
    SampleWorkbook wb;
    tab(wb, 1, kTabInsertSheet); // Budget, Sales, Sheet3
    // Sheet3 is made active so that deleting an earlier sheet shows the active index dropping from
    // 2 to 1 and still pointing at Sheet3.
    activate_sheet(wb.app, wb.doc(), 2);
    tab(wb, 0, kTabDelete);
    EXPECT_EQ(wb.app.status.status, "Deleted sheet");
    EXPECT_EQ(wb.app.view.sheet_names, (Names{"Sales", "Sheet3"}));
    EXPECT_EQ(wb.app.view.active_sheet, 1u);

    // Deleting the active sheet at index 1 leaves only Sales, and the active index goes back to 0.
    tab(wb, 1, kTabDelete);
    EXPECT_EQ(wb.app.view.sheet_names, (Names{"Sales"}));
    EXPECT_EQ(wb.app.view.active_sheet, 0u);
    // Heads are taken here so the refused delete of the last sheet can be shown to write nothing
    // to the document.
    const auto heads = wb.doc().heads();
    tab(wb, 0, kTabDelete);
    EXPECT_EQ(wb.app.status.status, "A workbook keeps at least one sheet");
    EXPECT_EQ(wb.doc().heads(), heads);
}

TEST(TabMenu, Colours) {
    SampleWorkbook wb;
    // Palette index 3 is stored as sheet 1's colour, and clearing it resets the colour to nullopt.
    tab(wb, 1, kTabSetColour, 3);
    EXPECT_EQ(wb.app.status.status, "Set tab colour");
    EXPECT_EQ(wb.app.view.sheet_colors[1], std::optional<std::uint32_t>(3));
    tab(wb, 1, kTabClearColour);
    EXPECT_EQ(wb.app.status.status, "Cleared tab colour");
    EXPECT_EQ(wb.app.view.sheet_colors[1], std::nullopt);
    // Past the palette: refused, and said so.
    tab(wb, 1, kTabSetColour, 6);
    // Index 6 is refused and the colour stays cleared. The test does not pin the refusal text; it
    // only requires a different message that starts with a capital letter.
    EXPECT_EQ(wb.app.view.sheet_colors[1], std::nullopt);
    EXPECT_NE(wb.app.status.status, "Set tab colour");
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(wb.app.status.status[0])));
}

TEST(BoundNodes, ToolbarTabsAndChrome) {
    SampleWorkbook wb;
    // The return value says whether the id was recognised and the press was handled.
    auto press = [&](std::string_view id) {
        return activate_bound_node(wb.app, id, Activation::press(), wb.doc());
    };
    EXPECT_TRUE(press("plenko.toolbar.file"));
    EXPECT_EQ(wb.app.popups.open_menu, kFileMenu);
    EXPECT_TRUE(press("plenko.toolbar.format"));
    EXPECT_EQ(wb.app.popups.open_menu, kFormatMenu);
    // Pressing the format button while its own menu is open closes it.
    EXPECT_TRUE(press("plenko.toolbar.format"));
    EXPECT_EQ(wb.app.popups.open_menu, kNoMenu);

    EXPECT_TRUE(press("plenko.toolbar.formula-view"));
    EXPECT_TRUE(wb.app.grid.formula_view);
    EXPECT_TRUE(press("plenko.toolbar.settings"));
    EXPECT_TRUE(wb.app.popups.settings_panel_open);
    EXPECT_TRUE(press("plenko.name-box"));
    EXPECT_TRUE(wb.app.popups.name_box.has_value());
    EXPECT_TRUE(press("plenko.formula-bar"));
    EXPECT_TRUE(wb.app.grid.editor.has_value());

    // Tabs are addressed by the sheet record's identity, not by index, so an identity that no
    // record has returns false.
    EXPECT_TRUE(press("plenko.tab:" + wb.app.view.sheet_records[1].identity));
    EXPECT_EQ(wb.app.view.active_sheet, 1u);
    EXPECT_FALSE(press("plenko.tab:no-such-sheet"));
    EXPECT_TRUE(press("plenko.new-sheet"));
    EXPECT_EQ(wb.app.view.sheet_names.size(), 3u);
    // With the cursor at B3, autosum finds no numeric run above it and says so in the status.
    wb.cursor("B3");
    EXPECT_TRUE(press("plenko.toolbar.autosum"));
    EXPECT_EQ(wb.app.status.status, "No numeric run above");

    // A bare prefix is not a node, and a set_text activation on the name box is not handled.
    EXPECT_FALSE(press("plenko.toolbar"));
    EXPECT_FALSE(activate_bound_node(wb.app, "plenko.name-box", Activation::set_text("B2"), wb.doc()));
}

TEST(BoundNodes, AnnotationCards) {
    SampleWorkbook wb;
    const std::string sheet = wb.app.view.sheet_records[0].identity;
    // One chart and one comment are created through dispatch_action. The refresh that follows is
    // what fills the view's chart and comment lists with their ids.
    ASSERT_TRUE(
        dispatch_action(wb.app, wb.doc(), actions::new_chart_action(0, sheet, "Spend", false, 1, 1, 3, 5)));
    ASSERT_TRUE(
        dispatch_action(wb.app, wb.doc(), actions::new_comment_action(0, sheet, 2, 3, 2, 3, "You", "Check")));
    refresh_from_document(wb.app, wb.doc());
    ASSERT_EQ(wb.app.view.charts.size(), 1u);
    ASSERT_EQ(wb.app.view.comments.size(), 1u);
    const std::string chart = wb.app.view.charts[0].id;
    const std::string comment = wb.app.view.comments[0].id;
    // Card ids take the form kind:id:verb under the plenko.annotation: prefix.
    auto press = [&](const std::string &rest, Activation how = Activation::press()) {
        return activate_bound_node(wb.app, "plenko.annotation:" + rest, how, wb.doc());
    };

    // Each of these is rejected: an unknown id, an extra segment, a verb that charts lack, and a
    // focus activation in place of a press.
    EXPECT_FALSE(press("chart:unknown:open"));
    EXPECT_FALSE(press("chart:" + chart + ":open:extra"));
    EXPECT_FALSE(press("chart:" + chart + ":toggle"));
    EXPECT_FALSE(press("chart:" + chart + ":open", Activation::focus()));
    // Opening the chart moves the cursor to B2 (column 1, row 1).
    EXPECT_TRUE(press("chart:" + chart + ":open"));
    EXPECT_EQ(wb.app.grid.cursor, (model::CellCoord{1, 1}));
    EXPECT_EQ(wb.app.status.status, "Opened B2");

    // Editing a chart leaves the palette prompting. It is closed here so the next command starts
    // without it.
    EXPECT_TRUE(press("chart:" + chart + ":edit"));
    EXPECT_EQ(wb.app.status.status, "Edit chart: title | type | source range");
    EXPECT_TRUE(wb.app.popups.palette.is_prompting());
    wb.app.popups.palette.close();

    EXPECT_TRUE(press("comment:" + comment + ":edit"));
    EXPECT_EQ(wb.app.status.status, "Editing comment");
    wb.app.popups.palette.close();
    // A reply adds one entry with a fixed body.
    EXPECT_TRUE(press("comment:" + comment + ":reply"));
    EXPECT_EQ(wb.app.status.status, "Replied to comment");
    ASSERT_EQ(wb.app.view.comments[0].replies.size(), 1u);
    EXPECT_EQ(wb.app.view.comments[0].replies[0].body, "Thanks — noted.");
    // Each toggle flips the resolved flag and reports which way it went.
    EXPECT_TRUE(press("comment:" + comment + ":toggle"));
    EXPECT_EQ(wb.app.status.status, "Resolved comment");
    EXPECT_TRUE(wb.app.view.comments[0].resolved);
    EXPECT_TRUE(press("comment:" + comment + ":toggle"));
    EXPECT_EQ(wb.app.status.status, "Reopened comment");
    EXPECT_FALSE(wb.app.view.comments[0].resolved);

    // Deleting a card removes it from the view list after the command.
    EXPECT_TRUE(press("comment:" + comment + ":delete"));
    EXPECT_EQ(wb.app.status.status, "Deleted comment");
    EXPECT_TRUE(wb.app.view.comments.empty());
    EXPECT_TRUE(press("chart:" + chart + ":delete"));
    EXPECT_EQ(wb.app.status.status, "Deleted chart");
    EXPECT_TRUE(wb.app.view.charts.empty());

    // A card command on something gone says so.
    run_annotation_command(wb.app, wb.doc(), PromptChartEdit{chart});
    // Commands that name a deleted chart or comment report in the status that it is gone.
    EXPECT_EQ(wb.app.status.status, "Chart no longer exists");
    run_annotation_command(wb.app, wb.doc(), PromptCommentEdit{comment});
    EXPECT_EQ(wb.app.status.status, "Comment no longer exists");
}

} // namespace
} // namespace plenko::app
