/*
 * Tests the selection-driven command list, the command palette, the name box and the fills against
 * the SampleWorkbook fixture. Small helpers turn selection_specs into names, test membership and
 * type text into the palette followed by Enter. Palette tests register the action namespace on a
 * fresh framework App, which run_invocation needs to resolve the palette's invocation. Each test
 * then checks the document, the shell state's dispatch queue or the status text. Refused
 * operations are checked by comparing document heads before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/orvu_ui/app.hpp"
#include "platform/orvu_ui/invocation.hpp"
#include "src/actions/dispatch.hpp"
#include "src/actions/validation.hpp"
#include "src/app/event_routing.hpp"
#include "src/app/selection_commands.hpp"
#include "src/app/selection_context.hpp"
#include "src/doc/workbook.hpp"
#include "tests/app/command_fixture.hpp"

namespace plenko::app {
namespace {

using orvu_ui::event::Key;
using orvu_ui::event::Modifiers;
using orvu_ui::event::NamedKey;
using testing::SampleWorkbook;

// Returns the spec names in the order selection_specs gives them, so tests can compare the exact
// list and order.
std::vector<std::string> spec_names(const PlenkoApp &app, const crdt::Document &) {
    std::vector<std::string> names;
    for (const auto &spec : selection_specs(app))
        names.push_back(spec.name());
    return names;
}

// True when any spec name equals the given name exactly.
bool offers(const PlenkoApp &app, const crdt::Document &doc, std::string_view name) {
    auto names = spec_names(app, doc);
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Sends one typed key per character, then Enter; with empty text this only presses Enter, which
// accepts the first visible entry.
void palette_keys(PlenkoApp &app, std::string_view text) {
    for (char c : text)
        app.popups.palette.handle_event(Key::typed(std::string(1, c)), Modifiers::none());
    app.popups.palette.handle_event(Key::named(NamedKey::Enter), Modifiers::none());
}

TEST(AutoSumRun, OneTestForNumbersAndFormulas) {
    struct Case {
        std::string raw;
        bool member;
    };
    // Surrounding spaces, exponents, "inf" and a leading '=' count as members. A thousands
    // separator, plain text, the empty string and a space before '=' do not. The raw text is
    // streamed in quotes so a failing blank case is visible.
    for (const Case &c : std::vector<Case>{{"42", true},
                                           {" 12 ", true},
                                           {"-1.5e3", true},
                                           {"inf", true},
                                           {"=A4*2", true},
                                           {"1,000", false},
                                           {"total", false},
                                           {"", false},
                                           {" =A1", false}})
        EXPECT_EQ(autosum_member(c.raw), c.member) << '"' << c.raw << '"';
}

TEST(SelectionSpecs, AutoSumOfferedOnlyOverARunAbove) {
    SampleWorkbook wb;
    // Sales on sheet 2 is left alone; column H of Budget is empty.
    wb.write("H1", "label");
    wb.write("H2", "1");
    wb.write("H3", " 12 ");
    wb.write("H4", "=H2*2");
    wb.cursor("H5");
    ASSERT_TRUE(offers(wb.app, wb.doc(), "autosum-active"));
    // Row index 4 is H5 and column 7 is H. Walking up from H5, rows H4, H3 and H2 are members and
    // "label" in H1 stops the run, giving 3.
    EXPECT_EQ(
        autosum_run_length(4, [&](std::uint32_t row) { return std::string(wb.app.grid.cell_input(7, row)); }),
        3u);
    // The autosum action writes the run's sum into the cursor's cell.
    for (const auto &spec : selection_specs(wb.app))
        if (spec.name() == "autosum-active") {
            // execute encodes the action without applying it, so the test can inspect the payload.
            auto encoded = spec.execute();
            EXPECT_NE(encoded.payload.find("=SUM(H2:H4)"), std::string::npos) << encoded.payload;
        }
    // Emptying H4, the cell directly above the cursor, breaks the run, so autosum is no longer
    // offered.
    wb.write("H4", "");
    EXPECT_FALSE(offers(wb.app, wb.doc(), "autosum-active"));
    wb.write("H4", "total");
    EXPECT_FALSE(offers(wb.app, wb.doc(), "autosum-active"));
    // With the cursor in H1 there is no row above, so nothing is offered.
    wb.cursor("H1");
    EXPECT_FALSE(offers(wb.app, wb.doc(), "autosum-active"));
}

TEST(SelectionSpecs, FixedOrderAndTheTwoOperationsAtWorkbookLevel) {
    SampleWorkbook wb;
    wb.select("B2", "C3");
    EXPECT_EQ(spec_names(wb.app, wb.doc()),
              (std::vector<std::string>{"insert-column-chart", "insert-line-chart", "comment-selection",
                                        "sum-selection", "insert-row-active", "delete-row-active",
                                        "insert-column-active", "delete-column-active", "format-currency",
                                        "format-percent", "clear-format", "fill-down", "fill-right",
                                        "autosum-active", "go-to-cell", "toggle-formula-view"}));
    // selection_actions splits the same specs into a group for the active sheet, with its A1
    // selection and sheet identity, and the two workbook-level specs.
    auto context = selection_actions(wb.app);
    ASSERT_TRUE(context.active.has_value());
    EXPECT_EQ(context.active->selection, "B2:C3");
    EXPECT_EQ(context.active->sheet_id, wb.app.view.sheet_records[0].identity);
    ASSERT_EQ(context.app_specs.size(), 2u);
    EXPECT_EQ(context.app_specs[0].name(), "go-to-cell");
    EXPECT_EQ(context.app_specs[1].name(), "toggle-formula-view");
    for (const auto &spec : context.active->specs)
        EXPECT_TRUE(spec.name() != "go-to-cell" && spec.name() != "toggle-formula-view");
    // Only the two delete specs are marked destructive; every other spec must report false.
    for (const auto &spec : selection_specs(wb.app))
        EXPECT_EQ(spec.is_destructive(),
                  spec.name() == "delete-row-active" || spec.name() == "delete-column-active");

    // A selection of one row still offers fill-down, with no writes.
    wb.select("B2", "D2");
    for (const auto &spec : selection_specs(wb.app))
        if (spec.name() == "fill-down") {
            // Filling down a single row has no target rows, so the payload's cells array is empty.
            EXPECT_NE(spec.execute().payload.find("\"cells\":[]"), std::string::npos);
        }
}

TEST(SelectionSpecs, FormulaViewLabelFollowsTheFlag) {
    SampleWorkbook wb;
    auto label = [&] {
        for (const auto &spec : selection_specs(wb.app))
            if (spec.name() == "toggle-formula-view") return spec.label();
        return std::string();
    };
    // The label follows grid.formula_view; each toggle flips the flag and sets a matching status.
    EXPECT_EQ(label(), "Show formulas");
    toggle_formula_view(wb.app);
    EXPECT_TRUE(wb.app.grid.formula_view);
    EXPECT_EQ(wb.app.status.status, "Showing formulas");
    EXPECT_EQ(label(), "Hide formulas");
    toggle_formula_view(wb.app);
    EXPECT_EQ(wb.app.status.status, "Showing results");
}

TEST(SelectedCells, OverlapsGivenOnceInSelectionOrder) {
    SampleWorkbook wb;
    wb.select("A1", "B2");
    // The arguments are zero-based column and row corners, so (1,1,2,2) is B2:C3, overlapping the
    // first range at B2.
    wb.app.grid.add_selection_range(1, 1, 2, 2); // B2:C3
    std::vector<std::string> got;
    for (auto c : selected_cells(wb.app.grid, 100))
        got.push_back(model::format_a1(c));
    // Each range is walked row by row in the order it was added, and B2 is skipped the second
    // time. The first range gives A1, B1, A2, B2; the second adds only C2, B3 and C3.
    EXPECT_EQ(got, (std::vector<std::string>{"A1", "B1", "A2", "B2", "C2", "B3", "C3"}));
    // The second argument caps the result, here at the first three cells.
    EXPECT_EQ(selected_cells(wb.app.grid, 3).size(), 3u);

    // A whole-grid range repeated: the second adds nothing and is stepped over by rows.
    wb.app.grid.select_range(0, 0, model::MAX_COLS - 1, model::MAX_ROWS - 1);
    wb.app.grid.add_selection_range(0, 0, model::MAX_COLS - 1, model::MAX_ROWS - 1);
    wb.app.grid.add_selection_range(5, 5, 6, 6);
    // The first range alone holds far more cells than the cap, yet exactly 10 come back.
    EXPECT_EQ(selected_cells(wb.app.grid, 10).size(), 10u);
}

TEST(CommandPalette, OpensWithGoToFirstAndRunsAnActionThroughTheExecutor) {
    SampleWorkbook wb;
    wb.app.popups.open_menu = kFormatMenu;
    wb.app.popups.popup = TabPopup{1};
    open_name_box(wb.app);
    wb.cursor("C4");
    // Opening the palette closes the open menu, the tab popup and the name box.
    open_command_palette(wb.app, wb.doc());
    auto &palette = wb.app.popups.palette;
    ASSERT_TRUE(palette.is_open());
    EXPECT_EQ(wb.app.popups.open_menu, kNoMenu);
    EXPECT_FALSE(wb.app.popups.popup.has_value());
    EXPECT_FALSE(wb.app.popups.name_box.has_value());
    ASSERT_FALSE(palette.entries().empty());
    EXPECT_EQ(palette.entries()[0].name(), "go-to-cell");
    // The go-to entry is first, and its text is already filled with the cursor's reference.
    EXPECT_EQ(palette.entries()[0].text, "C4");
    for (const auto &entry : palette.entries())
        EXPECT_NE(entry.name(), "commands");

    // A fresh framework App with the Plenko namespace registered, so run_invocation can resolve
    // the palette's action.
    orvu_ui::app::App framework;
    actions::register_action_namespace(orvu_ui::app::App::action_registry_mut(framework));

    // Typing filters; Enter runs the one match through the registry and the executor.
    palette_keys(wb.app, "as percent");
    auto invocation = wb.app.take_palette_invocation();
    ASSERT_TRUE(invocation.has_value());
    EXPECT_EQ(invocation->action.name(), "format-percent");
    auto result = orvu_ui::launch::run_invocation(wb.app, framework, wb.state, *invocation, "plenko");
    EXPECT_EQ(result.kind, orvu_ui::launch::InvocationResult::Kind::Dispatched) << result.message;
    // The action applied the percent format to the cursor cell C4.
    EXPECT_EQ(wb.stored_format("C4"), model::NumberFormat::percent());
    // The undo history finds the command's step in the shell's state.
    auto first = wb.state.take_dispatch();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->label, "Format as percent");
    // Exactly one dispatch was queued; a second take finds nothing.
    EXPECT_FALSE(wb.state.take_dispatch().has_value());

    // The go-to entry prompts with the cursor's reference already typed.
    open_command_palette(wb.app, wb.doc());
    palette_keys(wb.app, "");
    // Enter on go-to-cell does not run it; it switches the palette to prompting for a value.
    ASSERT_TRUE(wb.app.popups.palette.is_prompting());
    wb.app.popups.palette.handle_event(Key::named(NamedKey::Enter), Modifiers::none());
    invocation = wb.app.take_palette_invocation();
    ASSERT_TRUE(invocation.has_value());
    EXPECT_EQ(invocation->action.name(), "go-to-cell");
    // The second Enter runs go-to-cell with the prompt's text, C4, as its "value" argument.
    EXPECT_EQ(invocation->args.text("value"), std::optional<std::string>("C4"));
}

// With the second sheet on screen, "Delete sheet" lists its entry first, so Enter deletes it; the
// first sheet's entry follows, labelled with that sheet's name.
TEST(CommandPalette, SheetCommandsActOnTheSheetOnScreen) {
    // The first pass has Sales (index 1) on screen, the second Budget (index 0); names[active]
    // maps each index to its sample sheet name.
    for (std::size_t active : {std::size_t{1}, std::size_t{0}}) {
        SampleWorkbook wb;
        wb.app.view.active_sheet = active;
        // Refreshing after changing active_sheet is what makes the palette's entries reflect the
        // sheet on screen.
        refresh_from_document(wb.app, wb.doc());
        open_command_palette(wb.app, wb.doc());
        auto &palette = wb.app.popups.palette;
        for (char c : std::string("delete sheet"))
            palette.handle_event(Key::typed(std::string(1, c)), Modifiers::none());
        auto visible = palette.visible_entries();
        // "delete sheet" leaves only the two delete entries, one per sheet.
        ASSERT_EQ(visible.size(), 2u);
        const std::string names[] = {"Budget", "Sales"};
        EXPECT_EQ(palette.entries()[visible[0]].action.resource_label, names[active]);
        EXPECT_EQ(palette.entries()[visible[1]].action.resource_label, names[1 - active]);
        EXPECT_EQ(palette.entries()[0].name(), "go-to-cell"); // still first of all

        orvu_ui::app::App framework;
        actions::register_action_namespace(orvu_ui::app::App::action_registry_mut(framework));
        palette.handle_event(Key::named(NamedKey::Enter), Modifiers::none());
        auto invocation = wb.app.take_palette_invocation();
        ASSERT_TRUE(invocation.has_value());
        auto result = orvu_ui::launch::run_invocation(wb.app, framework, wb.state, *invocation, "plenko");
        EXPECT_EQ(result.kind, orvu_ui::launch::InvocationResult::Kind::Dispatched) << result.message;
        ASSERT_EQ(doc::sheet_count(wb.doc()), 1u);
        // Enter ran the first visible entry, so only the sheet that was not on screen remains.
        EXPECT_EQ(doc::read_sheet_names(wb.doc()), std::vector<std::string>{names[1 - active]});
    }
}

TEST(CommandPalette, PromptsForTheEditOfAResourceOnly) {
    SampleWorkbook wb;
    // An unknown chart resource is refused and leaves the palette closed.
    EXPECT_FALSE(prompt_palette_argument(wb.app, wb.doc(), "plenko.chart:nope:nope", "x"));
    EXPECT_FALSE(wb.app.popups.palette.is_open());
    const std::string sheet = "plenko.sheet:" + wb.app.view.sheet_records[0].identity;
    // A sheet has "rename" but no "edit".
    EXPECT_FALSE(prompt_palette_argument(wb.app, wb.doc(), sheet, "x"));
}

TEST(NameBox, OpensOnTheCursorAndGoesWhereItIsTold) {
    SampleWorkbook wb;
    wb.cursor("D7");
    wb.app.popups.open_menu = kFileMenu;
    open_command_palette(wb.app, wb.doc());
    // Opening the name box closes the File menu, but the palette stays open.
    open_name_box(wb.app);
    ASSERT_TRUE(wb.app.popups.name_box.has_value());
    EXPECT_EQ(wb.app.popups.name_box->text(), "D7");
    EXPECT_EQ(wb.app.popups.name_box->id(), "sheet_name_box");
    EXPECT_EQ(wb.app.popups.name_box->font_size(), 14.0f);
    EXPECT_EQ(wb.app.popups.open_menu, kNoMenu);
    EXPECT_TRUE(wb.app.popups.palette.is_open());

    // The filter keeps white space out; typing replaces the selected text.
    wb.app.popups.name_box->handle_event(Key::typed(" "), Modifiers::none());
    for (const char *k : {"b", "3"})
        wb.app.popups.name_box->handle_event(Key::typed(k), Modifiers::none());
    // The space was dropped, and "b" replaced the selected "D7"; lowercase is kept as typed.
    EXPECT_EQ(wb.app.popups.name_box->text(), "b3");
    {
        orvu_ui::widget::EventCtx ctx;
        bool consumed = false;
        // Enter reaches the name box through route_event and is consumed there.
        route_event(wb.app, wb.doc(), Key::named(NamedKey::Enter), Modifiers::none(), ctx, consumed, 1.0,
                    orvu_ui::clock::Instant{});
        EXPECT_TRUE(consumed);
    }
    EXPECT_FALSE(wb.app.popups.name_box.has_value());
    // The lowercase "b3" moved the cursor to B3, which is zero-based column 1, row 2.
    EXPECT_EQ(wb.app.grid.cursor, (model::CellCoord{1, 2}));
    EXPECT_EQ(wb.app.status.status, "Went to B3");

    struct Case {
        std::string entry;
        std::string status;
        std::string selection;
    };
    // A reversed range is normalised and a padded one-cell range collapses to C2. Malformed or
    // out-of-grid entries only set an error status and keep the previous selection C2. XFE1 and
    // row 1048577 are each one past the grid, while XFD1048576 is accepted.
    for (const Case &c : std::vector<Case>{
             {"B3:A1", "Went to A1:B3", "A1:B3"},
             {" C2 : C2 ", "Went to C2", "C2"},
             {"B3:", "Invalid cell reference: B3:", "C2"},
             {"hello", "Invalid cell reference: hello", "C2"},
             {"XFE1", "Cell reference is outside the grid: XFE1", "C2"},
             {"A1:A1048577", "Cell reference is outside the grid: A1:A1048577", "C2"},
             {"XFD1048576", "Went to XFD1048576", "XFD1048576"},
         }) {
        go_to_reference(wb.app, c.entry);
        EXPECT_EQ(wb.app.status.status, c.status) << c.entry;
        EXPECT_EQ(wb.app.grid.selection_reference(), c.selection) << c.entry;
    }
    const auto extent = wb.app.grid.extent_rows;
    // A row number far beyond the grid must leave the grid's row extent unchanged.
    go_to_reference(wb.app, "A4294967295");
    EXPECT_EQ(wb.app.grid.extent_rows, extent);
}

TEST(Fills, DownAndRightShiftReferencesAndOneLineIsRefused) {
    SampleWorkbook wb;
    wb.select("E2", "E4");
    // The top row's formula in E2 is copied down, with its row references shifted to each target
    // row.
    fill_down(wb.app, wb.doc());
    EXPECT_EQ(wb.app.status.status, "Filled down E2:E4");
    EXPECT_EQ(wb.raw("E3"), "=SUM(B3:D3)");
    EXPECT_EQ(wb.raw("E4"), "=SUM(B4:D4)");

    wb.select("B7", "D7");
    fill_down(wb.app, wb.doc());
    // A one-row selection has nothing to fill down and is refused with a status message.
    EXPECT_EQ(wb.app.status.status, "Select two or more rows to fill down");
    fill_right(wb.app, wb.doc());
    EXPECT_EQ(wb.app.status.status, "Filled right B7:D7");
    // Filling right shifts column references: B7's sum over rows 2 to 6 becomes a sum over D2:D6.
    // The number format is copied too.
    EXPECT_EQ(wb.raw("D7"), "=SUM(D2:D6)");
    EXPECT_EQ(wb.stored_format("D7"), wb.stored_format("B7"));

    wb.select("B7", "B9");
    fill_right(wb.app, wb.doc());
    // A one-column selection is refused for fill right.
    EXPECT_EQ(wb.app.status.status, "Select two or more columns to fill right");
}

TEST(Fills, CountedBeforeAnythingIsBuilt) {
    SampleWorkbook wb;
    const auto heads = wb.doc().heads();
    // Columns A and B over rows 1 to 10,000; filling down writes the 9,999 rows below the first in
    // each column. That is counted and refused before anything is built.
    wb.app.grid.select_range(0, 0, 1, 9999); // 2 x 9,999 writes
    fill_down(wb.app, wb.doc());
    EXPECT_EQ(wb.app.status.status, "Too many cells in one action");
    wb.app.grid.select_range(0, 0, model::MAX_COLS - 1, model::MAX_ROWS - 1);
    fill_right(wb.app, wb.doc());
    EXPECT_EQ(wb.app.status.status, "Too many cells in one action");
    // Unchanged heads show that neither refused fill wrote anything to the document.
    EXPECT_EQ(wb.doc().heads(), heads);
    // The palette's specs over the same selection stay bounded and are refused when run.
    orvu_ui::app::App framework;
    actions::register_action_namespace(orvu_ui::app::App::action_registry_mut(framework));
    for (const auto &spec : selection_specs(wb.app)) {
        if (spec.name() != "fill-down" && spec.name() != "format-percent") continue;
        // Each chosen spec is wrapped in a FlatAction with no arguments and run through the
        // executor like a palette pick.
        orvu_ui::widget::command_palette::PaletteInvocation invocation{
            orvu_actions::resource::FlatAction{"r", "k", "l", spec}, {}};
        auto result = orvu_ui::launch::run_invocation(wb.app, framework, wb.state, invocation, "plenko");
        EXPECT_EQ(result.kind, orvu_ui::launch::InvocationResult::Kind::Failed) << spec.name();
        // Both fail with the lowercase form of the status text, and the heads check afterwards
        // shows nothing was applied.
        EXPECT_EQ(result.message, "too many cells in one action") << spec.name();
    }
    EXPECT_EQ(wb.doc().heads(), heads);
}

TEST(PlenkoAppOperations, TakesItsOwnOperationNamespace) {
    PlenkoApp app;
    // The app's default operation namespaces are exactly this one set.
    EXPECT_EQ(app.operation_specs_default(), (std::set<std::string>{"plenko.operation"}));
}

} // namespace
} // namespace plenko::app
