// The palette as the workbook's search, over the sample workbook: commands first, then the sheets
// and cells the search provider finds; opening a result through the shell's search surface; and
// what the status says when something run from the palette fails.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/orvu_ui/search_surface.hpp"
#include "src/actions/dispatch.hpp"
#include "src/app/frame_update.hpp"
#include "src/app/selection_commands.hpp"
#include "src/doc/sheet_ops.hpp"
#include "tests/app/command_fixture.hpp"

namespace plenko::app {
namespace {

using orvu_ui::event::Key;
using orvu_ui::event::Modifiers;
using orvu_ui::event::NamedKey;
using orvu_ui::search::provider::SearchResult;
using testing::SampleWorkbook;

// Wraps the sample workbook with a shell App and its pending operations, so palette results can be
// served the way the shell serves them.
struct PaletteWorkbook : SampleWorkbook {
    orvu_ui::app::App framework;
    orvu_ui::launch::PendingOperations operations;

    PaletteWorkbook() {
        // Registering the app's action namespace lets the framework resolve this app's actions
        // when results are opened.
        actions::register_action_namespace(orvu_ui::app::App::action_registry_mut(framework));
        update_frame(app, doc(), orvu_ui::clock::now()); // fills the search catalog
    }
    auto &palette() { return app.popups.palette; }
    void frame() { update_frame(app, doc(), orvu_ui::clock::now()); }

    // Opens the palette, types the query and waits (a bounded while) for the search's answer.
    void search(std::string_view query) {
        open_command_palette(app, doc());
        // The query is typed one character at a time, as separate typed-key events.
        for (char c : query)
            palette().handle_event(Key::typed(std::string(1, c)), Modifiers::none());
        // Polls up to 400 frames 5 ms apart, about two seconds, and stops at the first non-empty
        // result list. A query with no results waits the full bound.
        for (int i = 0; i < 400 && palette().visible_results().empty(); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Lists the rows in palette order: commands prefixed "command:", then results as
    // "category:title". Row positions therefore match the palette's cursor positions.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (std::size_t i : palette().visible_entries())
            out.push_back("command:" + palette().entries()[i].name());
        for (const auto &r : palette().visible_results())
            out.push_back(r.category + ":" + r.title);
        return out;
    }
    std::optional<SearchResult> result_titled(std::string_view title) {
        for (const auto &r : palette().visible_results())
            if (r.title == title) return r;
        return std::nullopt;
    }
    // Runs what the palette left through the shell, then the next frame.
    void serve() {
        orvu_ui::launch::serve_palette(app, framework, state, operations, "plenko");
        frame();
    }
    // Returns the list size for an unknown name. That is never a valid index, so a comparison
    // against a real sheet index fails.
    std::size_t sheet_index(std::string_view name) {
        for (std::size_t i = 0; i < app.view.sheet_names.size(); ++i)
            if (app.view.sheet_names[i] == name) return i;
        return app.view.sheet_names.size();
    }
};

bool contains(const std::vector<std::string> &list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(PaletteSearch, ListsCommandsFirstThenCellsAndSheets) {
    PaletteWorkbook wb;
    wb.search("sum");
    auto rows = wb.titles();
    ASSERT_FALSE(wb.palette().visible_entries().empty());
    ASSERT_FALSE(wb.palette().visible_results().empty());
    EXPECT_TRUE(contains(rows, "command:sum-selection"));
    // Every command comes before every search result.
    auto first_result = std::find_if(rows.begin(), rows.end(),
                                     [](const std::string &r) { return !r.starts_with("command:"); });
    EXPECT_TRUE(std::all_of(first_result, rows.end(),
                            [](const std::string &r) { return !r.starts_with("command:"); }));
    EXPECT_TRUE(contains(rows, "Sheet cells:Budget!E2")) << ::testing::PrintToString(rows);
    EXPECT_LE(wb.palette().visible_results().size(),
              orvu_ui::widget::command_palette::CommandPalette::kSearchLimit);

    wb.search("sales");
    EXPECT_TRUE(contains(wb.titles(), "Sheets:Sales")) << ::testing::PrintToString(wb.titles());
}

TEST(PaletteSearch, FindsACellByRawInputDisplayedValueAndA1Name) {
    struct Case {
        std::string query;
        std::string title;
        std::string detail;
    };
    // A cell's detail is its displayed value and its raw input joined by a middle dot. For plain
    // text it is the text alone.
    const std::vector<Case> cases{
        {"Groceries", "Budget!A3", "Groceries"},                      // raw input
        {"=SUM(B2:D2)", "Budget!E2", "$3,600.00 \u00b7 =SUM(B2:D2)"}, // a formula's raw input
        {"3,600.00", "Budget!E2", "$3,600.00 \u00b7 =SUM(B2:D2)"},    // its displayed value
        {"b12", "Budget!B12", "18.00% \u00b7 0.18"},                  // the A1 name
        {"Sales!F2", "Sales!F2", ""},                                 // the qualified name
    };
    PaletteWorkbook wb;
    for (const auto &c : cases) {
        wb.search(c.query);
        auto found = wb.result_titled(c.title);
        ASSERT_TRUE(found.has_value()) << c.query << ": " << ::testing::PrintToString(wb.titles());
        EXPECT_EQ(found->category, "Sheet cells");
        // An empty expected detail means only the title and category are checked.
        if (!c.detail.empty()) {
            EXPECT_EQ(found->detail, c.detail) << c.query;
        }
    }
}

// A cell of several lines is one row of results: its detail is painted on one line.
TEST(PaletteSearch, AResultOfSeveralLinesIsPaintedOnOneLine) {
    PaletteWorkbook wb;
    // The input mixes a bare newline with a carriage return and newline pair.
    wb.write("H9", "alpha\nbeta\r\ngamma");
    wb.frame();
    // Waits, within the same bound, until the catalog has synced, so the new cell can be found.
    for (int i = 0; i < 400 && search_sync_pending(wb.app.search_catalog); ++i) {
        wb.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    wb.search("gamma");
    auto found = wb.result_titled("Budget!H9");
    ASSERT_TRUE(found.has_value()) << ::testing::PrintToString(wb.titles());
    // The palette is given a rect before drawing.
    wb.palette().set_rect(orvu_ui::Rect{0, 0, 900, 500});
    orvu_ui::Scene scene;
    const auto renderer = orvu_ui::text_render::TextRenderer::with_fixed_metrics();
    wb.palette().draw(scene, orvu_ui::Affine::identity(), renderer, orvu_ui::Theme::light(),
                      orvu_ui::presence::PresenceCtx::empty());
    bool shown = false;
    for (const auto &c : scene.commands())
        if (const auto *t = std::get_if<orvu_ui::scene_cmd::Text>(&c)) {
            // No text run may carry a carriage return or newline. The first break shows as a
            // space, so the detail begins "alpha beta".
            EXPECT_EQ(t->run.text.find_first_of("\r\n"), std::string::npos) << t->run.text;
            shown = shown || t->run.text.starts_with("alpha beta");
        }
    EXPECT_TRUE(shown) << "the detail shows with its line breaks as spaces";
}

TEST(PaletteSearch, OpensACellAndASheetThroughTheirResources) {
    PaletteWorkbook wb;
    // A cell on the other sheet: Enter on its row activates the sheet and moves the cursor there.
    wb.search("Sales!E3");
    auto rows = wb.titles();
    auto at = std::find(rows.begin(), rows.end(), "Sheet cells:Sales!E3");
    ASSERT_NE(at, rows.end()) << ::testing::PrintToString(rows);
    // The row's index in the titles list is also the palette's cursor position for it.
    wb.palette().set_cursor(static_cast<std::size_t>(at - rows.begin()));
    wb.palette().handle_event(Key::named(NamedKey::Enter), Modifiers::none());
    EXPECT_FALSE(wb.palette().is_open());
    // Enter on a result leaves no palette invocation behind. It is served through the shell
    // instead, and the sheet and cursor change only after that.
    EXPECT_FALSE(wb.app.take_palette_invocation().has_value());
    wb.serve();
    EXPECT_EQ(wb.app.view.active_sheet, wb.sheet_index("Sales"));
    // E3 is column 4, row 2.
    EXPECT_EQ(wb.app.grid.cursor, (model::CellCoord{4, 2}));
    EXPECT_EQ(wb.app.status.status, "Went to Sales!E3");

    // A sheet result activates the sheet.
    wb.search("Budget");
    auto sheet = wb.result_titled("Budget");
    ASSERT_TRUE(sheet.has_value()) << ::testing::PrintToString(wb.titles());
    EXPECT_EQ(sheet->category, "Sheets");
    // Opens the result directly through the shell's search surface, without the palette.
    auto opened = orvu_ui::launch::open_search_result(wb.app, wb.framework, wb.state, *sheet, "plenko");
    EXPECT_EQ(opened.kind, orvu_ui::launch::InvocationResult::Kind::Performed) << opened.message;
    wb.frame();
    EXPECT_EQ(wb.app.view.active_sheet, wb.sheet_index("Budget"));
    EXPECT_EQ(wb.app.status.status, "Went to Budget!A1");
}

TEST(PaletteSearch, ResultsWhoseCellOrSheetWentAwayNeverCrash) {
    PaletteWorkbook wb;
    wb.search("Groceries");
    // All three results are captured before the cell is emptied and the sheet is deleted.
    auto cell = wb.result_titled("Budget!A3");
    wb.search("Sales");
    auto sheet = wb.result_titled("Sales");
    wb.search("North");
    auto on_sales = wb.result_titled("Sales!A2");
    ASSERT_TRUE(cell && sheet && on_sales);
    wb.palette().close();

    // The cell was emptied: its place still exists, so the result goes there.
    wb.write("A3", "");
    wb.frame();
    auto opened = orvu_ui::launch::open_search_result(wb.app, wb.framework, wb.state, *cell, "plenko");
    EXPECT_EQ(opened.kind, orvu_ui::launch::InvocationResult::Kind::Performed) << opened.message;
    wb.frame();
    EXPECT_EQ(wb.app.status.status, "Went to Budget!A3");

    // The sheet was deleted: neither its sheet result nor its cell's opens anything.
    ASSERT_TRUE(doc::delete_sheet(wb.doc(), wb.sheet_index("Sales")));
    wb.frame();
    for (const SearchResult &gone : {*sheet, *on_sales}) {
        // The status is reset first, so the check sees the reported failure and not an earlier
        // message.
        wb.app.status.status = "Ready";
        auto r = orvu_ui::launch::open_search_result(wb.app, wb.framework, wb.state, gone, "plenko");
        EXPECT_EQ(r.kind, orvu_ui::launch::InvocationResult::Kind::Failed) << gone.title;
        auto failure = orvu_ui::launch::invocation_failure(r);
        ASSERT_TRUE(failure.has_value());
        wb.app.report_invocation_failure(*failure);
        EXPECT_EQ(wb.app.status.status, "That sheet no longer exists") << gone.title;
    }
    // A result with no action address at all is refused the same way.
    SearchResult odd{"Odd", "Sheet cells", "no address", std::nullopt, std::nullopt, {}, 0};
    EXPECT_EQ(orvu_ui::launch::open_search_result(wb.app, wb.framework, wb.state, odd, "plenko").kind,
              orvu_ui::launch::InvocationResult::Kind::Failed);
}

TEST(PaletteFailures, ShowTheirMessageInTheStatus) {
    PaletteWorkbook wb;
    // The document heads are recorded to show that the refused action changed nothing.
    const auto heads = wb.doc().heads();
    // A refused action: the capitalised refusal, as the menu's commands show it.
    go_to_reference(wb.app, "A1:XFD1048576");
    open_command_palette(wb.app, wb.doc());
    for (char c : std::string_view("as percent"))
        wb.palette().handle_event(Key::typed(std::string(1, c)), Modifiers::none());
    wb.palette().handle_event(Key::named(NamedKey::Enter), Modifiers::none());
    wb.serve();
    EXPECT_EQ(wb.app.status.status, "Too many cells in one action");
    EXPECT_EQ(wb.doc().heads(), heads);

    // A failed operation: opening a sheet that was deleted after the palette listed it.
    wb.app.grid.set_cursor(0, 0);
    // The sheet's resource and its open action are resolved while the sheet still exists. They are
    // then run after it is deleted.
    const std::string sales = wb.app.view.sheet_records[wb.sheet_index("Sales")].identity;
    auto found = wb.app.resolve_address(wb.doc(), "plenko.sheet:" + sales);
    ASSERT_TRUE(found.has_value());
    const auto resource = *found;
    const auto *open = resource.find_action("open");
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(doc::delete_sheet(wb.doc(), wb.sheet_index("Sales")));
    wb.frame();
    orvu_ui::widget::command_palette::PaletteInvocation invocation{
        {resource.id, resource.kind, resource.label, *open}, {}};
    auto r = orvu_ui::launch::run_invocation(wb.app, wb.framework, wb.state, invocation, "plenko");
    ASSERT_EQ(r.kind, orvu_ui::launch::InvocationResult::Kind::Failed);
    wb.app.report_invocation_failure(*orvu_ui::launch::invocation_failure(r));
    EXPECT_EQ(wb.app.status.status, "Spreadsheet operation failed: sheet no longer exists");
}

TEST(PaletteSearch, EnterBeforeTheAnswerRunsTheFirstResultWhenItArrives) {
    PaletteWorkbook wb;
    open_command_palette(wb.app, wb.doc());
    for (char c : std::string_view("Entertainment"))
        wb.palette().handle_event(Key::typed(std::string(1, c)), Modifiers::none());
    // "Entertainment" matches no command, so Enter arrives before any search result exists.
    ASSERT_TRUE(wb.palette().visible_entries().empty());
    wb.palette().handle_event(Key::named(NamedKey::Enter), Modifiers::none());
    // The palette stays open until the first result arrives and is then run, so the loop waits for
    // the palette to close.
    for (int i = 0; i < 400 && wb.palette().is_open(); ++i) {
        wb.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(wb.palette().is_open());
    wb.serve();
    EXPECT_EQ(wb.app.status.status, "Went to Budget!A6");
}

} // namespace
} // namespace plenko::app
