/*
 * Tests for inserting and deleting rows and columns on the three-sheet fixture workbook. Each test
 * writes cells, formats, charts or comments, either through actions or by writing to the document
 * directly. It then applies an edit and compares the sheet's view, and often the exact keys of its
 * cells map. The tests expect cells past the edit point to shift, formula references to be
 * rewritten (a deleted reference becomes #REF!), formats to travel with their cells, and no stale
 * key to remain. They also cover merges with a forked peer, refusals at the grid edge, off-grid
 * cells and unusual key spellings.
 */
#include "src/actions/row_col_edit.hpp"

#include <random>
#include <set>

#include <gtest/gtest.h>

#include "src/doc/annotations.hpp"
#include "src/doc/values.hpp"
#include "tests/actions/workbook_fixture.hpp"

namespace {

using namespace plenko::actions;
using namespace plenko::actions::testing;
using plenko::model::CellCoord;
using plenko::model::NumberFormat;
namespace doc = plenko::doc;

// Parses a spec the same way the view reports formats, so expected and actual formats compare as
// equal values.
NumberFormat fmt(std::string_view spec) {
    return plenko::model::parse_format_spec_usd(spec);
}

// Returns an empty string on success and the refusal message otherwise. Any other kind of error
// yields a fixed marker, so an unexpected error kind fails the comparison instead of matching an
// empty expectation.
std::string refusal(const Checked &result) {
    if (result) return "";
    const auto *refused = result.error().get_if<orvu_actions::action::ActionError::Refused>();
    return refused ? refused->message : "not a refusal";
}

// Unwraps the result without a check, so callers must pass a sheet index whose cells map can be
// had.
crdt::ObjId cells_of(crdt::Document &d, std::size_t sheet) {
    return *doc::get_or_create_cells(d, sheet);
}

// The keys of the sheet's cells map, for checking what exactly was written.
std::vector<std::string> cell_keys(crdt::Document &d, std::size_t sheet) {
    return doc::keys_of(d, cells_of(d, sheet));
}

// Coordinates are {col, row} from zero, so row 3 is A4. A3 "=A4+A5" loses A4 to #REF!, and its A5
// shifts to A4. The cell at A4 and its format are dropped. SUM(A3:A5) moves up to A4 and shrinks
// to A3:A4. The absolute $A$4 still becomes #REF!.
TEST(RowColumnEdit, DeleteRowMovesRewritesAndDrops) {
    crdt::Document d = three_sheets();
    apply_ok(d, SetCells{0,
                         ID_A,
                         {{0, 2, "=A4+A5", "percent"},
                          {0, 3, "gone", "number"},
                          {0, 4, "=SUM(A3:A5)", "date:US"},
                          {1, 0, "=$A$4", {}}}});
    apply_ok(d, SetCell{0, ID_B, 0, 4, "=A4", {}}); // another sheet: untouched
    // The leading field is 99, not the sheet's position, yet the edit lands on the sheet that ID_A
    // names.
    apply_ok(d, DeleteRow{99, ID_A, 3});
    const auto view = view_of(d, 0);
    EXPECT_EQ(view.raw, (std::map<CellCoord, std::string>{
                            {{0, 2}, "=#REF!+A4"}, {{0, 3}, "=SUM(A3:A4)"}, {{1, 0}, "=#REF!"}}));
    EXPECT_EQ(view.formats,
              (std::map<CellCoord, NumberFormat>{{{0, 2}, fmt("percent")}, {{0, 3}, fmt("date:US")}}));
    // Keys are "col,row" strings. The old "0,4" key must be gone rather than left beside its moved
    // copy.
    EXPECT_EQ(cell_keys(d, 0), (std::vector<std::string>{"0,2", "0,3", "1,0"}));
    EXPECT_EQ(view_of(d, 1).raw.at({0, 4}), "=A4");
}

// Inserting column A shifts every column right by one. Relative and absolute references both
// follow: B1 becomes C1, $A$1 becomes $B$1, and D8 at (3,7) lands at (4,7).
TEST(RowColumnEdit, InsertColumnAtZeroMovesEverything) {
    crdt::Document d = three_sheets();
    apply_ok(d, SetCells{0, ID_B, {{0, 0, "1", "number"}, {1, 0, "=A1*2", {}}, {3, 7, "=B1+$A$1", {}}}});
    apply_ok(d, InsertColumn{0, ID_B, 0});
    const auto view = view_of(d, 1);
    EXPECT_EQ(view.raw,
              (std::map<CellCoord, std::string>{{{1, 0}, "1"}, {{2, 0}, "=B1*2"}, {{4, 7}, "=C1+$B$1"}}));
    EXPECT_EQ(view.formats, (std::map<CellCoord, NumberFormat>{{{1, 0}, fmt("number")}}));
    EXPECT_EQ(cell_keys(d, 1), (std::vector<std::string>{"1,0", "2,0", "4,7"}));
}

// A row insert then a delete at the same index gives back every raw text, format, chart and
// comment, on random sheets.
TEST(RowColumnEdit, InsertThenDeleteRestores) {
    // A fixed seed makes every round, and any failure, reproducible.
    std::mt19937 engine(8);
    auto rng = [&engine] { return static_cast<std::uint32_t>(engine()); };
    const std::vector<std::string> texts = {"x",  "=A1",     "=SUM(A1:C9)",    "=$B$3*C4",
                                            "12", "=A10+J1", "=IF(A2>1,B2,C2)"};
    const std::vector<std::string> specs = {"number", "percent", "currency:EUR", "date:Long"};
    for (int round = 0; round < 20; ++round) {
        crdt::Document d = three_sheets();
        SetCells writes{0, ID_A, {}};
        std::set<std::pair<std::uint32_t, std::uint32_t>> used;
        for (int i = 0; i < 40; ++i) {
            std::uint32_t col = rng() % 10, row = rng() % 12;
            // Skips repeated coordinates, because an action naming one cell twice is refused.
            if (!used.insert({col, row}).second) continue;
            std::optional<std::string> f;
            if (rng() % 3 == 0) f = specs[rng() % specs.size()];
            writes.cells.push_back({col, row, texts[rng() % texts.size()], f});
        }
        apply_ok(d, writes);
        apply_ok(
            d, PutChart{0, ID_A, ID_NEW, "T", "column", rng() % 3, rng() % 5, 3 + rng() % 3, 5 + rng() % 5});
        apply_ok(d, PutComment{0, ID_A, ID_OTHER, rng() % 4, rng() % 6, 4, 6, "Ann", "Note"});
        const auto before = view_of(d, 0);
        const auto charts = doc::read_charts(d, 0);
        const auto comments = doc::read_comments(d, 0);
        // Rows and columns written stay below 12, so positions 0..12 include edits above, inside
        // and just past the data.
        const std::uint32_t at = rng() % 13;
        // Even rounds test rows and odd rounds test columns.
        const bool rows = round % 2 == 0;
        if (rows) {
            apply_ok(d, InsertRow{0, ID_A, at});
            apply_ok(d, DeleteRow{0, ID_A, at});
        } else {
            apply_ok(d, InsertColumn{0, ID_A, at});
            apply_ok(d, DeleteColumn{0, ID_A, at});
        }
        EXPECT_EQ(view_of(d, 0), before) << "round " << round << " at " << at;
        EXPECT_EQ(doc::read_charts(d, 0), charts) << "round " << round;
        EXPECT_EQ(doc::read_comments(d, 0), comments) << "round " << round;
    }
}

// A collaborator's edit of a cell that the edit neither moves nor rewrites survives the merge,
// and a cell that only keeps its place is not rewritten.
TEST(RowColumnEdit, UnaffectedCellsAreNotWritten) {
    crdt::Document d = three_sheets();
    apply_ok(d, SetCells{0, ID_A, {{0, 0, "top", "number"}, {1, 1, "=A1", {}}, {0, 9, "low", {}}}});
    // The peer gets its own actor so that its writes merge as concurrent changes rather than as
    // one actor's history.
    crdt::Document peer = std::move(*d.fork_with_actor(std::vector<std::uint8_t>(16, 9)));
    apply_ok(peer, SetCell{0, ID_A, 0, 0, "peer", {}});
    apply_ok(peer, SetCell{0, ID_A, 1, 1, "=A1+1", {}});

    // Inserting at row 5 leaves A1 and B2 in place. If the edit rewrote them, its writes would
    // compete with the peer's in the merge, and the peer's text might not be what the view shows.
    apply_ok(d, InsertRow{0, ID_A, 5});
    ASSERT_TRUE(d.merge(peer).has_value());
    const auto view = view_of(d, 0);
    EXPECT_EQ(view.raw.at({0, 0}), "peer");
    EXPECT_EQ(view.raw.at({1, 1}), "=A1+1");
    EXPECT_EQ(view.raw.at({0, 10}), "low");
    // The moved cell's old slot is removed, not left holding a copy.
    EXPECT_FALSE(view.raw.contains({0, 9}));
    EXPECT_EQ(view.formats.at({0, 0}), fmt("number"));
}

// The format text is written straight into the document, bypassing action validation.
TEST(RowColumnEdit, StoredFormatTextsMoveVerbatim) {
    crdt::Document d = three_sheets();
    // Stored by another program: not canonical, yet read as a currency.
    doc::write_cell_format_text(d, 0, 2, 3, "currency:eur");
    ASSERT_FALSE(view_of(d, 0).formats.empty());
    // Inserting at column 1 moves C4 (2,3) to D4 (3,3). The stored text is copied as written, not
    // re-spelled from the parsed format.
    apply_ok(d, InsertColumn{0, ID_A, 1});
    const auto entry = *doc::map_at(d, cells_of(d, 0), "3,3");
    EXPECT_EQ(doc::text_at(d, entry, "fmt"), "currency:eur");
    EXPECT_EQ(cell_keys(d, 0), std::vector<std::string>{"3,3"});
}

TEST(RowColumnEdit, InsertPushingCellsPastTheEdgeIsRefused) {
    const std::string msg = "the edit would push cells past the edge of the sheet";
    crdt::Document d = three_sheets();
    // The grid's last row index is 1048575 and its last column 16383. A cell on either edge blocks
    // any insert at or before it.
    apply_ok(d, SetCell{0, ID_A, 0, 1048575, "last row", {}});
    apply_ok(d, SetFormat{0, ID_B, 16383, 0, "number"});
    apply_ok(d, PutChart{0, ID_C, ID_NEW, "T", "column", 0, 0, 0, 1048575});
    const auto heads = d.heads();
    EXPECT_EQ(refusal(apply_action(InsertRow{0, ID_A, 0}, d)), msg);
    EXPECT_EQ(refusal(apply_action(InsertRow{0, ID_A, 1048574}, d)), msg);
    // A format alone at column 16383 blocks the column insert, so format-only entries count as
    // cells here.
    EXPECT_EQ(refusal(apply_action(InsertColumn{0, ID_B, 16382}, d)), msg);
    // Refused edits leave the document's heads unchanged, so nothing was written.
    EXPECT_EQ(d.heads(), heads);
    // The other direction, and deletes, are fine; annotations are not cells.
    apply_ok(d, InsertColumn{0, ID_A, 0});
    apply_ok(d, InsertRow{0, ID_B, 0});
    apply_ok(d, DeleteRow{0, ID_A, 0});
    // The chart on sheet C reaches the last row, yet the insert passes, because charts are not
    // checked against the edge.
    apply_ok(d, InsertRow{0, ID_C, 0});
    // The column insert moved the cell to column 1, and the row delete brought it up from 1048575
    // to 1048574.
    EXPECT_EQ(view_of(d, 0).raw, (std::map<CellCoord, std::string>{{{1, 1048574}, "last row"}}));
}

// Cells beyond the grid limits (only in documents made elsewhere) stay as they are.
TEST(RowColumnEdit, CellsOutsideTheGridAreLeftAlone) {
    crdt::Document d = three_sheets();
    // Written directly at row 2000000 and column 20000, beyond the grid.
    doc::write_cell_raw(d, 0, 2, 2000000, "=A1");
    doc::write_cell_raw(d, 0, 20000, 0, "=B2");
    apply_ok(d, SetCell{0, ID_A, 0, 0, "=C3", {}});
    apply_ok(d, InsertRow{0, ID_A, 0});
    apply_ok(d, InsertColumn{0, ID_A, 0});
    apply_ok(d, DeleteRow{0, ID_A, 0});
    const auto view = view_of(d, 0);
    // A1 "=C3" goes to A2 "=C4", then B2 "=D4", then B1 "=D3". The off-grid cells keep both their
    // place and their unrewritten text.
    EXPECT_EQ(view.raw, (std::map<CellCoord, std::string>{
                            {{1, 0}, "=D3"}, {{2, 2000000}, "=A1"}, {{20000, 0}, "=B2"}}));
}

// A coordinate stored under another spelling ("01,2") moves like any other and leaves no copy.
TEST(RowColumnEdit, OtherKeySpellingsMoveWithoutStaleCopies) {
    crdt::Document d = three_sheets();
    const crdt::ObjId cells = cells_of(d, 0);
    // A nonstandard key that the view still reads as (1,2), as the assertion below shows.
    const crdt::ObjId entry = doc::put_fresh_object(d, cells, "01,+2", crdt::ObjType::Map);
    doc::put_text(d, entry, "raw", "odd");
    doc::put_text(d, entry, "fmt", "percent");
    apply_ok(d, SetCell{0, ID_A, 1, 5, "plain", {}});
    ASSERT_EQ(view_of(d, 0).raw.at({1, 2}), "odd");

    // Inserting at row 1 moves (1,2) to (1,3) and (1,5) to (1,6). The new entry is stored under
    // the canonical "1,3", and the "01,+2" key is removed.
    apply_ok(d, InsertRow{0, ID_A, 1});
    auto view = view_of(d, 0);
    EXPECT_EQ(view.raw, (std::map<CellCoord, std::string>{{{1, 3}, "odd"}, {{1, 6}, "plain"}}));
    EXPECT_EQ(view.formats, (std::map<CellCoord, NumberFormat>{{{1, 3}, fmt("percent")}}));
    EXPECT_EQ(cell_keys(d, 0), (std::vector<std::string>{"1,3", "1,6"}));
}

} // namespace
