#include <gtest/gtest.h>

#include "src/app/status_line.hpp"
#include "tests/app/app_bench.hpp"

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

} // namespace
} // namespace plenko::app
