#include <gtest/gtest.h>

#include <unistd.h>

#include <expected>
#include <filesystem>
#include <functional>

#include "src/app/closing.hpp"
#include "src/app/frame_update.hpp"
#include "src/app/status_line.hpp"
#include "tests/app/app_bench.hpp"
#include "tests/app/command_fixture.hpp"
#include "tests/app/paint_test_support.hpp"
#include "tests/persist/persist_test_util.hpp"

namespace plenko::app {
namespace {

using testing::Bench;

std::string line_of(Bench &b) {
    b.app.view.active_format = active_cell_format(b.app);
    return compose_status_line(b.app);
}

TEST(StatusLine, SummaryOfTheSelectedNumbers) {
    Bench b;
    b.put({{"A1", "2"}, {"A2", "4"}, {"A3", "text"}, {"A4", "TRUE"}});
    b.select("A1", "A9");
    b.app.status.status = "Ready";
    EXPECT_EQ(line_of(b), "Sum 6.00    Avg 3.00    Count 2");
    b.app.status.status = "  ";
    EXPECT_EQ(line_of(b), "Sum 6.00    Avg 3.00    Count 2");
    b.app.status.status = " Copied A1:A9 ";
    EXPECT_EQ(line_of(b), "Copied A1:A9    ·    Sum 6.00    Avg 3.00    Count 2");

    // Overlapping ranges count a cell once; the active cell's percent format shows the figures.
    b.put({{"B1", "50%"}});
    b.app.status.status = "Ready";
    b.app.grid.select_range(0, 0, 0, 1);
    b.app.grid.add_selection_range(0, 1, 1, 0);
    ASSERT_EQ(b.app.grid.cursor, (model::CellCoord{1, 0}));
    EXPECT_EQ(line_of(b), "Sum 650.00%    Avg 216.67%    Count 3");
}

TEST(StatusLine, WithoutSummary) {
    Bench b;
    b.put({{"A1", "2"}, {"B1", "€5"}});
    b.select("A1", "A3");
    EXPECT_EQ(line_of(b), "") << "one number gives no summary; General shows nothing";
    b.app.grid.set_cursor(1, 0);
    EXPECT_EQ(line_of(b), "Currency (EUR)");
    b.app.status.status = "Went to B1";
    EXPECT_EQ(line_of(b), "Went to B1");
}

TEST(StatusLine, NoSummaryBeforeTheFirstRefresh) {
    PlenkoApp app;
    app.grid.resize_grid({{model::CellCoord{0, 0}, "1"}, {model::CellCoord{0, 1}, "2"}}, {},
                         {{model::CellCoord{0, 0}, 1.0}, {model::CellCoord{0, 1}, 2.0}});
    app.grid.select_range(0, 0, 0, 1);
    EXPECT_EQ(selection_number_summary(app), std::nullopt);
    EXPECT_EQ(compose_status_line(app), "");
}

// Which results of imports and exports stand until the next edit or command.
TEST(StatusLine, FileNoticesThatNeedReadingStand) {
    const std::pair<const char *, bool> cases[] = {
        {"Spreadsheet .xlsx operation failed: the file is not a valid XLSX file: Not a zip archive", true},
        {"Spreadsheet operation failed: a spreadsheet import or export is already in progress", true},
        {"File chooser unavailable: no portal", true},
        {"File chooser disconnected before returning a selection", true},
        {"Spreadsheet worker disconnected", true},
        {"Imported 9 cells from .xlsx a.xlsx; 2 formulas that refer to other sheets were imported as their "
         "values",
         true},
        {"Imported 9 cells from .ods a.ods; 1 formula refers to another sheet and could not be kept", true},
        {"Imported 9 cells from .xlsx a.xlsx; 1 formula that refers to another workbook was imported as its "
         "value",
         true},
        {"Imported 9 cells from .csv a.csv", false},
        {"Exported .ods to a.ods", false},
        {"Spreadsheet operation cancelled", false},
        {"Choose where to save…", false},
        {"Pasted into A1", false},
    };
    for (const auto &[status, stands] : cases) {
        SCOPED_TRACE(status);
        PlenkoApp app;
        app.status.status = status;
        hold_file_notice(app, {});
        EXPECT_EQ(app.status.file_warning.has_value(), stands);
        // A routine save does not replace it; the next command's message does.
        take_persistence_status(app, std::string(persist::kSavedStatus), {});
        EXPECT_EQ(app.status.status, stands ? status : persist::kSavedStatus);
        app.status.status = "Jumped to B2";
        expire_file_warning(app, {});
        EXPECT_FALSE(app.status.file_warning.has_value());
    }
}

// While saves fail the line says so first and its pill does not fade: a minute and three edits
// later (the clock is the one the updates are given), past a command's own message, until a save
// succeeds; then it goes.
TEST(UnsavedNotice, StandsWhileSavesFailAndGoesWithTheFirstSave) {
    namespace fs = std::filesystem;
    testing::SampleWorkbook w;
    const fs::path root = fs::temp_directory_path() / ("plenko_unsaved_notice_" + std::to_string(::getpid()));
    const fs::path book = root / "workbook.automerge";
    fs::remove_all(root);
    // The save's rename cannot replace a folder, not even for a process that may write anywhere.
    persist::testing::spit(book / "inside", "x");
    w.app.persistence.workbook_path = [&] { return std::optional<fs::path>(book); };
    // The worker runs at once, so the clock given to the updates is the only one.
    w.app.persistence.spawn = [](std::string,
                                 std::function<void()> work) -> std::expected<void, std::string> {
        work();
        return {};
    };
    layout_chrome(w.app, orvu_ui::Rect{0, 0, 1280, 800});
    const orvu_ui::text_render::TextRenderer renderer;
    const auto t0 = orvu_ui::clock::now();
    auto frames_at = [&](std::chrono::milliseconds at) {
        for (int i = 0; i < 3; ++i)
            update_frame(w.app, w.doc(), t0 + at);
        testing::draw(w.app, renderer);
    };
    const std::string notice = "Could not save workbook: Is a directory; changes will be retried";
    auto expect_notice = [&](const std::string &line) {
        EXPECT_EQ(unsaved_notice(w.app), notice);
        EXPECT_EQ(w.app.status.status_line, line);
        EXPECT_TRUE(w.app.status.status_bubble.is_hovered()) << "the pill does not fade";
        EXPECT_EQ(w.app.status.status_bubble.alpha(t0 + std::chrono::hours(1)), 1.0f);
    };

    w.write("A1", "1");
    frames_at(std::chrono::milliseconds(0));
    expect_notice(notice);
    int second = 20;
    for (const char *edit : {"B1", "C1", "D1"}) {
        w.write(edit, "5");
        frames_at(std::chrono::seconds(second));
        expect_notice(notice);
        frames_at(std::chrono::seconds(second) + std::chrono::milliseconds(1500)); // its retry failed too
        expect_notice(notice);
        second += 20;
    }
    w.app.status.status = "Jumped to B2";
    frames_at(std::chrono::seconds(61));
    expect_notice(notice + "    ·    Jumped to B2");

    fs::remove_all(book);
    frames_at(std::chrono::seconds(63));
    EXPECT_EQ(unsaved_notice(w.app), std::nullopt);
    EXPECT_EQ(w.app.status.status_line, "Workbook saved");
    EXPECT_FALSE(w.app.status.status_bubble.is_hovered());
    EXPECT_TRUE(fs::is_regular_file(book));
    fs::remove_all(root);
}

// The refused quit's message comes first and stays whatever the save says meanwhile.
TEST(UnsavedNotice, ARefusedQuitsMessageTakesThePlaceOfTheSaveFailure) {
    Bench b;
    b.app.persistence.last_save_error = "No space left on device";
    b.app.status.status = persist::save_failure_status("No space left on device");
    EXPECT_EQ(line_of(b), "Could not save workbook: No space left on device; changes will be retried");
    b.app.status.quit_refused = quit_refusal("No space left on device");
    EXPECT_EQ(line_of(b), *b.app.status.quit_refused);
    b.app.persistence.last_save_error.reset(); // a save that did not finish in time: no error yet
    b.app.status.status = "Ready";
    b.put({{"A1", "2"}, {"A2", "4"}});
    b.select("A1", "A2");
    EXPECT_EQ(line_of(b), *b.app.status.quit_refused + "    ·    Sum 6.00    Avg 3.00    Count 2");
}

} // namespace
} // namespace plenko::app
