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

} // namespace
} // namespace plenko::app
