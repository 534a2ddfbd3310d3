/*
 * Tests for edits to the sheet list: append and insert with identity and empty child maps, delete,
 * rename, colour, move and duplicate. An edit aimed at a missing index, or a delete of the last
 * sheet, must leave the document heads unchanged. A move rebuilds the sheet as a new object and
 * keeps its identity. A duplicate inserts a copy right after the source under a new identity. Both
 * carry cells, formats, colour, charts and comments.
 */
#include "src/doc/sheet_ops.hpp"

#include <gtest/gtest.h>

#include "src/doc/annotations.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/workbook.hpp"
#include "tests/doc/doc_test_util.hpp"

namespace plenko::doc {
namespace {

using crdt::ObjId;
using crdt::Scalar;
using model::Currency;
using model::NumberFormat;

// Unwraps the key list; callers here pass only maps that exist.
std::vector<std::string> keys(const crdt::Document &doc, const ObjId &map) {
    return *doc.keys(map);
}

TEST(SheetOps, NewSheetsCarryIdentityNameAndEmptyChildMaps) {
    crdt::Document doc = testing::doc_with_actor(1);
    EXPECT_EQ(append_sheet(doc, "A", "id-a"), 0u);
    EXPECT_EQ(append_sheet(doc, "B", "id-b"), 1u);
    EXPECT_EQ(append_sheet(doc, "C", "id-c"), 2u);
    // An index past the end appends, so asking for 10 with three sheets gives index 3.
    EXPECT_EQ(insert_sheet_at(doc, 10, "D", "id-d"), 3u);
    // An empty identity makes the sheet's identity its own object-id text, as the sheet_identity
    // check below shows.
    EXPECT_EQ(insert_sheet_at(doc, 1, "E", ""), 1u);
    EXPECT_EQ(read_sheet_names(doc), (std::vector<std::string>{"A", "E", "B", "C", "D"}));
    ObjId e = testing::sheet_of(doc, 1);
    // The expected keys are listed in sorted order.
    EXPECT_EQ(keys(doc, e), (std::vector<std::string>{"cells", "charts", "comment_replies", "comments",
                                                      "name", "resource_id"}));
    EXPECT_EQ(sheet_identity(doc, 1), e.to_string());
    for (const char *child : {"cells", "charts", "comments", "comment_replies"})
        EXPECT_EQ(length_of(doc, *map_at(doc, e, child)), 0u) << child;
    EXPECT_EQ(read_sheet_color(doc, 1), std::nullopt);
}

TEST(SheetOps, DeleteNeverRemovesTheLastSheet) {
    crdt::Document doc = testing::doc_with_actor(1);
    append_sheet_named(doc, "Only");
    auto before = doc.heads();
    // Deleting the only sheet is refused and writes nothing, which unchanged heads confirm.
    EXPECT_FALSE(delete_sheet(doc, 0));
    EXPECT_EQ(doc.heads(), before);
    append_sheet_named(doc, "Two");
    // Index 2 is past the end of two sheets, so this is refused too.
    EXPECT_FALSE(delete_sheet(doc, 2));
    EXPECT_TRUE(delete_sheet(doc, 0));
    EXPECT_EQ(read_sheet_names(doc), std::vector<std::string>{"Two"});
}

TEST(SheetOps, RenameAndColourTouchOnlyExistingSheets) {
    crdt::Document doc = testing::doc_with_actor(1);
    append_sheet_named(doc, "A");
    rename_sheet(doc, 0, "Budget");
    // The largest 32-bit value round-trips both as the read colour and as the stored number.
    write_sheet_color(doc, 0, 4294967295u);
    EXPECT_EQ(read_sheet_names(doc), std::vector<std::string>{"Budget"});
    EXPECT_EQ(read_sheet_color(doc, 0), 4294967295u);
    EXPECT_EQ(number_at(doc, testing::sheet_of(doc, 0), "color"), 4294967295);
    // Writing no colour removes the key instead of storing a null.
    write_sheet_color(doc, 0, std::nullopt);
    EXPECT_FALSE(value_at(doc, testing::sheet_of(doc, 0), "color"));
    auto before = doc.heads();
    // Index 1 does not exist, so neither call may write.
    rename_sheet(doc, 1, "X");
    write_sheet_color(doc, 1, 3u);
    EXPECT_EQ(doc.heads(), before);
}

// A sheet with content of every kind, for the move and copy tests.
void fill_sheet(crdt::Document &doc, std::size_t i) {
    // The sheet gets a formula, a number with a percent format, a code-less currency format and an
    // empty General cell, plus a colour, one chart and one comment with a reply.
    write_cell_raw(doc, i, 0, 0, "=B1*2");
    write_cell_raw(doc, i, 1, 0, "21");
    write_cell_format(doc, i, 1, 0, NumberFormat::percent());
    // Stored without a code: it follows the workbook currency wherever the sheet goes.
    write_cell_format_text(doc, i, 2, 0, "currency");
    write_cell_format(doc, i, 3, 0, NumberFormat::general()); // neither content nor a real format
    write_sheet_color(doc, i, 3u);
    write_chart(doc, i, {"ch1", "Sales", ChartKind::Line, 0, 0, 1, 5});
    write_comment(doc, i, {"cm1", "ann", "check", {{"r1", "bob", "ok"}}, 1, 1, 2, 2, true});
}

TEST(SheetOps, MoveKeepsEverythingOfTheSheetAndItsIdentity) {
    crdt::Document doc = testing::doc_with_actor(1);
    append_sheet(doc, "A", "id-a");
    append_sheet(doc, "B", "id-b");
    append_sheet(doc, "C", "id-c");
    fill_sheet(doc, 0);
    SheetView before_view = read_sheet(doc, 0, Currency::GBP);
    auto charts = read_charts(doc, 0);
    auto comments = read_comments(doc, 0);

    // Moving from 0 to 2 places A last; the sheet is rebuilt, yet its cells, colour, charts,
    // comments and identity must read as before.
    move_sheet(doc, 0, 2);
    EXPECT_EQ(read_sheet_names(doc), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(sheet_identity(doc, 2), "id-a");
    EXPECT_EQ(read_sheet(doc, 2, Currency::GBP), before_view);
    EXPECT_EQ(read_sheet_color(doc, 2), 3u);
    EXPECT_EQ(read_charts(doc, 2), charts);
    EXPECT_EQ(read_comments(doc, 2), comments);
    ObjId cells = *map_at(doc, testing::sheet_of(doc, 2), "cells");
    EXPECT_EQ(text_at(doc, *map_at(doc, cells, "2,0"), "fmt"), "currency"); // verbatim
    EXPECT_FALSE(value_at(doc, cells, "3,0"));                              // dropped: General, no content
    EXPECT_EQ(read_sheet(doc, 2, Currency::JPY).formats.at({2, 0}), NumberFormat::of_currency(Currency::JPY));

    // Moving back and then finding by identity shows that the stored identity, not the object id,
    // locates the sheet.
    move_sheet(doc, 2, 0);
    EXPECT_EQ(read_sheet_names(doc), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(find_sheet_by_identity(doc, "id-a"), 0u);
}

TEST(SheetOps, MoveOfASheetWithoutStoredIdentityStoresItsOldObjectIdText) {
    crdt::Document doc = testing::doc_with_actor(1);
    append_sheet(doc, "A", "id-a");
    append_sheet(doc, "B", "id-b");
    ObjId a = testing::sheet_of(doc, 0);
    (void)doc.delete_key(a, "resource_id");
    (void)doc.delete_key(a, "name");
    (void)doc.delete_key(a, "charts");
    (void)doc.delete_key(a, "comments");
    // With resource_id deleted, the identity falls back to the object-id text of the current
    // object.
    std::string old_identity = *sheet_identity(doc, 0);
    EXPECT_EQ(old_identity, a.to_string());
    move_sheet(doc, 0, 1);
    ObjId moved = testing::sheet_of(doc, 1);
    // The moved sheet is a new object, so its identity survives only because the old object-id
    // text is written as its resource_id.
    EXPECT_NE(moved, a);
    EXPECT_EQ(text_at(doc, moved, "resource_id"), old_identity);
    EXPECT_EQ(text_at(doc, moved, "name"), ""); // a missing name is written as empty text
    // A sheet without charts or comments gets no such maps.
    EXPECT_EQ(keys(doc, moved), (std::vector<std::string>{"cells", "name", "resource_id"}));
}

TEST(SheetOps, MoveOutOfRangeOrOntoItselfDoesNothing) {
    crdt::Document doc = testing::doc_with_actor(1);
    append_sheet(doc, "A", "id-a");
    append_sheet(doc, "B", "id-b");
    auto before = doc.heads();
    // Moving onto itself, to an index equal to the count, or from a missing index is ignored
    // without a write.
    move_sheet(doc, 0, 0);
    move_sheet(doc, 0, 2);
    move_sheet(doc, 5, 0);
    EXPECT_EQ(doc.heads(), before);
}

TEST(SheetOps, DuplicateInsertsACopyAfterTheSourceWithTheSameAnnotationIds) {
    crdt::Document doc = testing::doc_with_actor(1);
    append_sheet(doc, "A", "id-a");
    append_sheet(doc, "Budget", "id-b");
    append_sheet(doc, "C", "id-c");
    fill_sheet(doc, 1);
    // The copy goes directly after the source at index 2, pushing C on by one, and its name is the
    // source name plus " copy".
    EXPECT_EQ(duplicate_sheet(doc, 1, "id-copy"), 2u);
    EXPECT_EQ(read_sheet_names(doc), (std::vector<std::string>{"A", "Budget", "Budget copy", "C"}));
    EXPECT_EQ(sheet_identity(doc, 2), "id-copy");
    // Both sheets are read with the same currency so that the code-less currency formats compare
    // equal.
    SheetView src = read_sheet(doc, 1, Currency::CHF), copy = read_sheet(doc, 2, Currency::CHF);
    EXPECT_EQ(copy.raw, src.raw);
    EXPECT_EQ(copy.formats, src.formats);
    // Charts and comments compare equal including their ids, so the copy reuses the source's
    // annotation ids.
    EXPECT_EQ(read_charts(doc, 2), read_charts(doc, 1));
    EXPECT_EQ(read_comments(doc, 2), read_comments(doc, 1));
    EXPECT_EQ(read_sheet_color(doc, 2), 3u);

    // A nameless source gives " copy"; an empty identity gives the copy's object-id text.
    (void)doc.delete_key(testing::sheet_of(doc, 0), "name");
    EXPECT_EQ(duplicate_sheet(doc, 0, ""), 1u);
    EXPECT_EQ(text_at(doc, testing::sheet_of(doc, 1), "name"), " copy");
    EXPECT_EQ(sheet_identity(doc, 1), testing::sheet_of(doc, 1).to_string());
    // Sheet 0 never had a colour, so its copy has none.
    EXPECT_EQ(read_sheet_color(doc, 1), std::nullopt);

    // A missing source index gives no result.
    EXPECT_EQ(duplicate_sheet(doc, 9, "x"), std::nullopt);
}

} // namespace
} // namespace plenko::doc
