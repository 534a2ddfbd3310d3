/*
 * Exercises the commit paths that turn typed text, fill drags, fill down and right, and sheet
 * additions into document writes, checking the stored raw text, the pinned number format and the
 * status line afterwards. Most tests drive a Bench, which puts cells by A1 name and reads them
 * back through raw and format_text; a few call commit_cell_writes directly with PendingWrite
 * triples of text, column and row. The size tests share one status, kTooManyCells, and on refusal
 * the whole batch is left unwritten rather than written in part. The last tests read sheet
 * identities and records without committing anything.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "src/app/accessibility.hpp"
#include "src/app/commits.hpp"
#include "src/app/refresh.hpp"
#include "src/app/selection_commands.hpp"
#include "src/doc/cells.hpp"
#include "src/app/selection_context.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/workbook.hpp"
#include "src/formula/cell_display.hpp"
#include "tests/app/app_bench.hpp"

namespace plenko::app {
namespace {

using testing::Bench;

// A percent entry is stored as its fraction, 12% as 0.12, and pins the percent format; a plain
// number pins none.
TEST(Commits, TypedWritesAndTheirFormats) {
    Bench b;
    b.put({{"A1", "12%"}, {"A2", "42"}, {"A3", "abc"}, {"A4", "x"}});
    EXPECT_EQ(b.raw("A1"), "0.12");
    EXPECT_EQ(b.format_text("A1"), "percent");
    EXPECT_EQ(b.format_text("A2"), std::nullopt);
    // Plain text pins no format: a number typed there later is a number again.
    EXPECT_EQ(b.format_text("A3"), std::nullopt);
    // Committing empty text over a cell clears its raw text.
    b.put({{"A4", ""}});
    EXPECT_EQ(b.raw("A4"), "");
}

// A cell formatted as Text keeps what is typed into it, shows it as typed, and formulas read it
// as text; a leading apostrophe makes such a cell anywhere.
TEST(Commits, TextCellsKeepWhatWasTyped) {
    Bench b;
    // Arguments are sheet, column and row, so only A1 gets the Text format, written straight into
    // the document; the refresh after it brings the app's grid up to date before anything is
    // typed.
    doc::write_cell_format(b.doc(), 0, 0, 0, model::NumberFormat::text());
    refresh_from_document(b.app, b.doc());
    b.put({{"A1", "007"},
           {"A2", "'0042"},
           {"A3", "abc"},
           {"B1", "=SUM(A1:A3)"},
           {"B2", "=COUNT(A1:A3)"},
           {"B3", "=A1"},
           {"C1", "5"}});
    // A3 took abc in the first batch; retyping it as 5 in a later batch shows that A3, having no
    // Text format, reads the entry as a number.
    b.put({{"A3", "5"}});
    EXPECT_EQ(b.raw("A1"), "007");
    EXPECT_EQ(b.format_text("A1"), "text");
    EXPECT_EQ(b.raw("A2"), "0042");
    EXPECT_EQ(b.format_text("A2"), "text");
    EXPECT_EQ(b.raw("A3"), "5");
    // shown takes a zero-based column and row, so shown(1, 0) is B1 and shown(1, 2) is B3.
    auto shown = [&](std::uint32_t col, std::uint32_t row) {
        return formula::cell_display_text(b.app.grid.cell_value(col, row), b.app.grid.cell_format(col, row));
    };
    EXPECT_EQ(shown(0, 0), "007");
    EXPECT_EQ(shown(0, 1), "0042");
    EXPECT_EQ(shown(1, 0), "5"); // only A3's 5 is a number
    // COUNT over A1:A3 is 1 for the same reason: 007 and 0042 are text.
    EXPECT_EQ(shown(1, 1), "1");
    // =A1 passes the text through with its leading zeros.
    EXPECT_EQ(shown(1, 2), "007");
}

TEST(Commits, OneBadWriteRefusesTheBatchAndSaysWhy) {
    Bench b;
    // Rows are zero-based, so row MAX_ROWS is one past the last; the valid first write to A1 must
    // not land either.
    std::vector<grid::PendingWrite> pending{{"1", 0, 0}, {"2", 0, model::MAX_ROWS}};
    commit_cell_writes(b.app, b.doc(), pending);
    EXPECT_EQ(b.raw("A1"), "");
    EXPECT_NE(b.app.status.status, "Ready");
    // Typed text over the cell limit is not dropped without a word either.
    pending = {{std::string(40000, 'x'), 0, 0}};
    commit_cell_writes(b.app, b.doc(), pending);
    EXPECT_EQ(b.raw("A1"), "");
    EXPECT_FALSE(b.app.status.status.empty());
    // The refusal message opens with a capital letter; the cast to unsigned char keeps
    // std::isupper defined for any byte.
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(b.app.status.status.front()))) << b.app.status.status;
}

TEST(Commits, DeletingMoreCellsThanOneActionTakesIsRefused) {
    Bench b;
    // 16,385 empty writes down column A, rows 0 through 16,384: one over the 16,384 cells that the
    // fill tests below reach exactly.
    std::vector<grid::PendingWrite> pending(16385, grid::PendingWrite{"", 0, 0});
    for (std::size_t i = 0; i < pending.size(); ++i)
        pending[i].row = static_cast<std::uint32_t>(i);
    commit_cell_writes(b.app, b.doc(), pending);
    EXPECT_EQ(b.app.status.status, kTooManyCells);
    // The pending list is emptied even when the batch is refused.
    EXPECT_TRUE(pending.empty());
}

TEST(Commits, FillDragWritesTheSeriesAndSelectsIt) {
    Bench b;
    b.put({{"A1", "1"}, {"A2", "2"}, {"B1", "Mon"}});
    b.select("A1", "A2");
    // drag_fill_to takes column and row; (0, 4) is A5, so the series 1, 2 continues with 3, 4, 5
    // and A6 stays empty.
    b.app.grid.drag_fill_to(0, 4);
    commit_fill_drag(b.app, b.doc());
    EXPECT_EQ(b.raw("A3"), "3");
    EXPECT_EQ(b.raw("A5"), "5");
    EXPECT_EQ(b.raw("A6"), "");
    EXPECT_EQ(b.app.grid.selection_reference(), "A1:A5");
    EXPECT_EQ(b.app.status.status, "Filled A1:A5");
    // The committed drag clears pending_fill.
    EXPECT_FALSE(b.app.grid.pending_fill);

    b.select("B1", "B1");
    // (3, 0) is D1: a one-cell source of Mon steps through weekday names, giving Tue in C1 and Wed
    // in D1.
    b.app.grid.drag_fill_to(3, 0);
    commit_fill_drag(b.app, b.doc());
    EXPECT_EQ(b.raw("C1"), "Tue");
    EXPECT_EQ(b.raw("D1"), "Wed");
    EXPECT_EQ(b.app.status.status, "Filled B1:D1");
}

TEST(Commits, FillDragCapCountsEveryColumnTogether) {
    Bench b;
    b.put({{"A1", "1"}, {"B1", "2"}});
    // Two columns of 8,192 rows each are exactly the limit; one row more on each is refused.
    b.select("A1", "B1");
    // Row 8193 is B8194: rows 2 through 8194 in both columns are 8,193 each, 16,386 cells against
    // 16,384, so nothing is written and the selection stays on the source.
    b.app.grid.drag_fill_to(1, 8193);
    commit_fill_drag(b.app, b.doc());
    EXPECT_EQ(b.app.status.status, kTooManyCells);
    EXPECT_EQ(b.raw("A2"), "");
    EXPECT_EQ(b.app.grid.selection_reference(), "A1:B1");

    // Row 8192 is B8193: 8,192 new rows in each column, 16,384 cells in all.
    b.app.grid.drag_fill_to(1, 8192);
    commit_fill_drag(b.app, b.doc());
    EXPECT_EQ(b.raw("B8193"), "2");
    EXPECT_EQ(b.app.status.status, "Filled A1:B8193");

    // A source of whole columns is refused before its cells are read, however few are written.
    b.app.grid.select_range(0, 0, 16383, 199999);
    // The drag adds a single row, but across 16,384 columns.
    b.app.grid.drag_fill_to(16383, 200000);
    commit_fill_drag(b.app, b.doc());
    EXPECT_EQ(b.app.status.status, kTooManyCells);
}

TEST(Commits, FillDownAndRight) {
    Bench b;
    b.put({{"A1", "=C1*2"}, {"B1", "5%"}, {"A3", "old"}});
    b.select("A1", "B3");
    // Fill down copies row 1 of the selection into the rows beneath: A1's relative C1 becomes C2
    // and C3, A3's old text is overwritten, and B1's 5% arrives in B3 as 0.05 with the percent
    // format.
    fill_down(b.app, b.doc());
    EXPECT_EQ(b.raw("A2"), "=C2*2");
    EXPECT_EQ(b.raw("A3"), "=C3*2");
    EXPECT_EQ(b.raw("B3"), "0.05");
    EXPECT_EQ(b.format_text("B3"), "percent");
    EXPECT_EQ(b.app.status.status, "Filled down A1:B3");

    b.select("A1", "C1");
    // Fill right copies column A across: C1 is two columns over, so C1 inside the formula becomes
    // E1.
    fill_right(b.app, b.doc());
    EXPECT_EQ(b.raw("C1"), "=E1*2");
    EXPECT_EQ(b.app.status.status, "Filled right A1:C1");

    // Two columns of 8,192 written rows are exactly the limit; one row more is refused.
    b.select("A1", "B8194");
    fill_down(b.app, b.doc());
    EXPECT_EQ(b.app.status.status, kTooManyCells);
    EXPECT_EQ(b.raw("A4"), "");
    b.select("A1", "B8193");
    fill_down(b.app, b.doc());
    EXPECT_EQ(b.raw("A8193"), "=C8193*2");
}

TEST(Commits, AddSheetCountsSheetsForItsName) {
    Bench b;
    doc::append_sheet_named(b.doc(), "Sheet3");
    refresh_from_document(b.app, b.doc());
    // The open edit is discarded, not committed: A1 on sheet 0 stays empty and the editor closes.
    b.app.grid.begin_cell_edit(std::string("dropped"));
    // With three sheets after the add, the new one is named Sheet3 although a sheet of that name
    // already exists.
    add_sheet(b.app, b.doc());
    EXPECT_EQ(b.app.view.sheet_names, (std::vector<std::string>{"Sheet1", "Sheet3", "Sheet3"}));
    EXPECT_EQ(b.app.view.active_sheet, 2u);
    EXPECT_FALSE(b.app.grid.editor);
    EXPECT_EQ(b.raw("A1", 0), "");
    EXPECT_EQ(b.app.status.status, "Added sheet");
}

TEST(Commits, InsertionAnchorsAndIdentities) {
    Bench b;
    doc::append_sheet_named(b.doc(), "B");
    doc::append_sheet_named(b.doc(), "C");
    refresh_from_document(b.app, b.doc());
    // An index past the last sheet yields an empty identity; the anchors below are compared as
    // whole pairs.
    const std::string a = cached_sheet_identity(b.doc(), 0), bb = cached_sheet_identity(b.doc(), 1),
                      c = cached_sheet_identity(b.doc(), 2);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(cached_sheet_identity(b.doc(), 3), "");
    EXPECT_EQ(insertion_anchors(b.app, 1, 1), (InsertionAnchors{c, a}));
    EXPECT_EQ(insertion_anchors(b.app, 0, 1), (InsertionAnchors{a, std::nullopt}));
    EXPECT_EQ(insertion_anchors(b.app, 3, std::nullopt), (InsertionAnchors{std::nullopt, c}));
    EXPECT_EQ(insertion_anchors(b.app, 2, std::nullopt), (InsertionAnchors{c, bb}));
}

TEST(Commits, CellSnapshotReadsTheGrid) {
    Bench b;
    b.put({{"A1", "=2*3"}, {"B1", "5%"}});
    // The snapshot holds the raw formula text, its computed value 6 and the cell's format.
    auto formula = cell_snapshot(b.app, 0, 0);
    EXPECT_EQ(formula.raw, "=2*3");
    EXPECT_EQ(formula.value, formula::CellValue(6.0));
    EXPECT_EQ(cell_snapshot(b.app, 1, 0).format, model::NumberFormat::percent());
    // Column 9, row 9 is J10, never written: raw text empty, value empty, format general.
    auto empty = cell_snapshot(b.app, 9, 9);
    EXPECT_EQ(empty.raw, "");
    EXPECT_TRUE(formula::is_empty(empty.value));
    EXPECT_TRUE(empty.format.is_general());
}

} // namespace
} // namespace plenko::app

namespace plenko::app {
namespace {

// A sheet without an identity has no record: the others keep theirs, by position, in the
// selection commands, the tab nodes and the anchors of a move.
TEST(Commits, ASheetWithoutARecordCostsOnlyItsOwnIdentity) {
    Bench b;
    b.app.view.sheet_names = {"A", "B", "C"};
    // Two records for three names: B has none, and id-c, second in the list, still answers for the
    // third sheet, whose name it carries.
    b.app.view.sheet_records = {SheetRecord{"id-a", "A", {}}, SheetRecord{"id-c", "C", {}}};
    EXPECT_EQ(record_identity_at(b.app, 0), "id-a");
    EXPECT_EQ(record_identity_at(b.app, 1), "");
    EXPECT_EQ(record_identity_at(b.app, 2), "id-c");
    EXPECT_EQ(record_identity_at(b.app, 3), "");
    const auto tabs = sheet_tab_nodes(b.app);
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0].identity, std::optional<std::string>("plenko.tab:id-a"));
    // A sheet with no record gets the tab prefix with nothing after it.
    EXPECT_EQ(tabs[1].identity, std::optional<std::string>("plenko.tab:"));
    EXPECT_EQ(tabs[2].identity, std::optional<std::string>("plenko.tab:id-c"));
    // With C active, the selection context reports the identity from C's record.
    b.app.view.active_sheet = 2;
    const auto context = selection_actions(b.app);
    ASSERT_TRUE(context.active.has_value());
    EXPECT_EQ(context.active->sheet_id, "id-c");

    // Two records with one identity (a copied file): only the moving one is left out.
    b.app.view.sheet_records = {SheetRecord{"x", "A", {}}, SheetRecord{"x", "B", {}},
                                SheetRecord{"y", "C", {}}};
    EXPECT_EQ(insertion_anchors(b.app, 0, 1), (InsertionAnchors{"x", std::nullopt}));
    EXPECT_EQ(insertion_anchors(b.app, 2, 0), (InsertionAnchors{std::nullopt, "y"}));
}

} // namespace
} // namespace plenko::app
