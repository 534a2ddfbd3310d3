#include "src/actions/sum_selection.hpp"

#include <gtest/gtest.h>

#include "src/actions/constructors.hpp"

namespace {

using namespace plenko::actions;
using plenko::model::CellCoord;

TEST(SumSelection, OneTotalUnderEveryColumn) {
    auto w = sum_selection_writes(1, 1, 3, 5); // B2:D6
    ASSERT_EQ(w.size(), 3u);
    const char *texts[] = {"=SUM(B2:B6)", "=SUM(C2:C6)", "=SUM(D2:D6)"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(w[i].input, texts[i]);
        EXPECT_EQ(w[i].coord, (CellCoord{1 + i, 6}));
        EXPECT_FALSE(w[i].format.has_value());
    }
    auto one = sum_selection_writes(2, 3, 2, 3); // C4
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].input, "=SUM(C4:C4)");
    EXPECT_EQ(one[0].coord, (CellCoord{2, 4}));
}

TEST(SumSelection, EdgesOfTheGridAndOfU32) {
    // Below the grid's last row: the write lands outside the grid, for validation to refuse.
    auto last = sum_selection_writes(0, 0, 0, 1048575);
    EXPECT_EQ(last[0].input, "=SUM(A1:A1048576)");
    EXPECT_EQ(last[0].coord.row, 1048576u);
    // The row saturates at the last u32 index.
    auto top = sum_selection_writes(0, 0, 0, 4294967295u);
    EXPECT_EQ(top[0].coord.row, 4294967295u);
    // The widest selection makes one write per column, and a SetCells carries them all.
    auto wide = sum_selection_writes(0, 0, 16383, 9);
    ASSERT_EQ(wide.size(), 16384u);
    EXPECT_EQ(wide.back().input, "=SUM(XFD1:XFD10)");
    auto action = set_cells_action(0, "s1", wide);
    ASSERT_TRUE(std::holds_alternative<SetCells>(action));
    EXPECT_EQ(std::get<SetCells>(action).cells.size(), 16384u);
    EXPECT_FALSE(std::get<SetCells>(action).cells[0].fmt.has_value());
    // A rectangle ending at the last u32 column ends.
    EXPECT_EQ(sum_selection_writes(4294967294u, 0, 4294967295u, 0).size(), 2u);
}

} // namespace
