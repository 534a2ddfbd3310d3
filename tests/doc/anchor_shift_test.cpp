/*
 * Tests how row and column inserts and deletes move the corners of a sheet's charts and comments.
 * The fixture makes a one-sheet document, writes annotations through the annotation writers, runs
 * a shift, then reads each annotation back by id and compares its four coordinates. Inserts add
 * one to every coordinate at or past the line, stop at the largest 32-bit value, and store the
 * rectangle in ascending order. Deletes drop a chart with a corner on the line, collapse a comment
 * onto its surviving corner, and remove a comment when no corner survives.
 */
#include "src/doc/anchor_shift.hpp"

#include <gtest/gtest.h>

#include "src/doc/annotations.hpp"
#include "src/doc/sheet_ops.hpp"
#include "tests/doc/doc_test_util.hpp"

namespace plenko::doc {
namespace {

// Corners in the order the annotation structs carry them; the defaulted equality lets EXPECT_EQ
// compare optional ranges directly.
struct Range {
    std::uint32_t c0, r0, c1, r1;
    friend bool operator==(const Range &, const Range &) = default;
};

// Returns the corners of the first item with the id, or nullopt when none has it, which is how the
// tests see a deletion.
template <class T> std::optional<Range> range_of(const std::vector<T> &items, std::string_view id) {
    for (const T &i : items)
        if (i.id == id) return Range{i.c0, i.r0, i.c1, i.r1};
    return std::nullopt;
}

struct AnchorShiftTest : ::testing::Test {
    crdt::Document doc = testing::doc_with_actor(1);
    void SetUp() override { append_sheet(doc, "S", "id"); }
    void add_chart(const char *id, Range r) {
        write_chart(doc, 0, {id, "t", ChartKind::Column, r.c0, r.r0, r.c1, r.r1});
    }
    // Each comment gets one reply keyed by its id plus "-reply", so the delete tests can check
    // that replies go with their comment.
    void add_comment(const char *id, Range r) {
        write_comment(
            doc, 0, {id, "a", "b", {{std::string(id) + "-reply", "x", "y"}}, r.c0, r.r0, r.c1, r.r1, false});
    }
    std::optional<Range> chart(std::string_view id) { return range_of(read_charts(doc, 0), id); }
    std::optional<Range> comment(std::string_view id) { return range_of(read_comments(doc, 0), id); }
};

TEST_F(AnchorShiftTest, InsertMovesCornersAtOrPastTheLineAndNormalises) {
    add_chart("below", {0, 3, 2, 7});
    add_chart("above", {0, 0, 2, 2});
    // Corners (4,5) and (1,2): the insert at row 3 turns row 5 into 6 and the result is stored
    // ascending as {1,2,4,6}.
    add_comment("reversed", {4, 5, 1, 2});
    shift_annotations_row_insert(doc, 0, 3);
    EXPECT_EQ(chart("below"), (Range{0, 4, 2, 8}));
    EXPECT_EQ(chart("above"), (Range{0, 0, 2, 2}));
    EXPECT_EQ(comment("reversed"), (Range{1, 2, 4, 6}));

    shift_annotations_row_insert(doc, 0, 0);
    EXPECT_EQ(comment("reversed"), (Range{1, 3, 4, 7}));
    shift_annotations_column_insert(doc, 0, 2);
    EXPECT_EQ(chart("below"), (Range{0, 5, 3, 9}));
    EXPECT_EQ(comment("reversed"), (Range{1, 3, 5, 7}));
}

TEST_F(AnchorShiftTest, InsertSaturatesAtTheLargestCoordinate) {
    // r0 is one below the largest value and becomes the largest; r1 is already there and stays
    // instead of wrapping to zero.
    add_chart("edge", {4294967295u, 4294967294u, 0, 4294967295u});
    add_comment("edge", {0, 4294967295u, 0, 4294967295u});
    shift_annotations_row_insert(doc, 0, 0);
    EXPECT_EQ(chart("edge"), (Range{0, 4294967295u, 4294967295u, 4294967295u}));
    EXPECT_EQ(comment("edge"), (Range{0, 4294967295u, 0, 4294967295u}));
    shift_annotations_column_insert(doc, 0, 4294967295u);
    EXPECT_EQ(chart("edge"), (Range{0, 4294967295u, 4294967295u, 4294967295u}));
}

TEST_F(AnchorShiftTest, DeleteRemovesChartsWithACornerOnTheLine) {
    add_chart("spans", {0, 2, 1, 9});
    add_chart("starts", {0, 4, 1, 9});
    add_chart("ends", {0, 1, 1, 4});
    // Row 4 is removed: "spans" keeps r0 2 and its r1 9 drops to 8, while the other two have a
    // corner on row 4.
    shift_annotations_row_delete(doc, 0, 4);
    EXPECT_EQ(chart("spans"), (Range{0, 2, 1, 8}));
    EXPECT_EQ(chart("starts"), std::nullopt);
    EXPECT_EQ(chart("ends"), std::nullopt);
}

TEST_F(AnchorShiftTest, DeleteCollapsesCommentsOntoTheirOtherCorner) {
    add_comment("second", {1, 2, 3, 4});
    add_comment("first", {1, 4, 3, 8});
    add_comment("only", {0, 4, 5, 4});
    add_comment("spans", {3, 9, 0, 1});
    // "second" loses (3,4) and keeps (1,2); "first" loses (1,4) and keeps (3,8), whose row drops
    // to 7; "only" has both corners on row 4.
    shift_annotations_row_delete(doc, 0, 4);
    EXPECT_EQ(comment("second"), (Range{1, 2, 1, 2}));
    EXPECT_EQ(comment("first"), (Range{3, 7, 3, 7}));
    EXPECT_EQ(comment("only"), std::nullopt);
    EXPECT_EQ(comment("spans"), (Range{0, 1, 3, 8}));
    // The deleted comment's replies go with it; the others' stay.
    auto comments = read_comments(doc, 0);
    EXPECT_EQ(comments.size(), 3u);
    for (const auto &c : comments)
        EXPECT_EQ(c.replies.size(), 1u) << c.id;
    EXPECT_FALSE(map_at(doc, *get_or_create_child_map(doc, 0, "comment_replies"), "only-reply"));
}

TEST_F(AnchorShiftTest, ColumnDeleteTakesTheSurvivingCornerWhole) {
    add_comment("column", {0, 5, 0, 9});
    add_comment("wide", {0, 5, 2, 9});
    add_comment("back", {3, 1, 0, 6});
    // "wide" keeps (2,9), its column shifted to 1; "back" keeps (3,1), which becomes (2,1).
    shift_annotations_column_delete(doc, 0, 0);
    EXPECT_EQ(comment("column"), std::nullopt);
    EXPECT_EQ(comment("wide"), (Range{1, 9, 1, 9}));
    EXPECT_EQ(comment("back"), (Range{2, 1, 2, 1}));
}

TEST_F(AnchorShiftTest, AnEmptySheetIsLeftAloneAndUnmovedAnnotationsStay) {
    auto before = doc.heads();
    shift_annotations_row_insert(doc, 0, 0);
    shift_annotations_column_delete(doc, 0, 0);
    EXPECT_EQ(doc.heads(), before);

    add_chart("still", {0, 0, 1, 1});
    shift_annotations_row_insert(doc, 0, 10);
    EXPECT_EQ(chart("still"), (Range{0, 0, 1, 1}));
}

} // namespace
} // namespace plenko::doc
