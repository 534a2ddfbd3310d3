/*
 * Checks parse_csv, which reads CSV text into a SheetGrid of plain text cells, and write_csv,
 * which writes a grid back out, plus the file-level import_csv and export_csv. By default parsing
 * enforces limits on cell count, rectangle area, cell size, total input size and UTF-8 validity.
 * CsvLimits::GridOnly keeps only the grid's column and row bounds and the UTF-8 check. Round-trip
 * tests feed write_csv output back into parse_csv.
 */
#include "src/interchange/csv.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "src/interchange/import_limits.hpp"

namespace plenko::interchange {
namespace {

// The grid as "A1=text" entries in row-major order, for compact expectations.
std::vector<std::string> listing(const SheetGrid &g) {
    std::vector<std::string> out;
    for (const auto &pc : g.cells()) {
        // Every parsed cell must carry the general format and no formula, so fields are read as
        // plain text.
        EXPECT_TRUE(pc.cell.format.is_general());
        EXPECT_FALSE(pc.cell.formula);
        out.push_back(std::to_string(pc.pos.col) + "," + std::to_string(pc.pos.row) + "=" + pc.cell.text);
    }
    return out;
}

SheetGrid parse_ok(std::string_view text) {
    auto g = parse_csv(text, "S");
    // On failure the parser's message is printed and an empty grid returned, so the case's later
    // checks fail too.
    EXPECT_TRUE(g.has_value()) << (g ? "" : g.error());
    return g ? *g : SheetGrid{};
}

TEST(CsvRead, Fields) {
    struct Case {
        std::string_view text;
        std::vector<std::string> cells;
        std::uint32_t rows, cols;
    };
    const Case cases[] = {
        {"a,b\r\nc,d\r\n", {"0,0=a", "1,0=b", "0,1=c", "1,1=d"}, 2, 2},
        {"\"x,y\"", {"0,0=x,y"}, 1, 1},
        {"\"say \"\"hi\"\" now\"", {"0,0=say \"hi\" now"}, 1, 1},
        {"a,,c", {"0,0=a", "2,0=c"}, 1, 3},
        {"\"one\ntwo\",b", {"0,0=one\ntwo", "1,0=b"}, 1, 2},
        {"", {}, 1, 1},
        {"\"\",x", {"1,0=x"}, 1, 2},                 // quoted empty field: no cell
        {"a\"b\"c", {"0,0=abc"}, 1, 1},              // quotes inside a field
        {"\"ab\"cd,e", {"0,0=abcd", "1,0=e"}, 1, 2}, // text after a closing quote
        {"\xEF\xBB\xBF"
         "a,b",
         {"0,0=a", "1,0=b"},
         1,
         2}, // one BOM dropped
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "a",
         {"0,0=\xEF\xBB\xBF"
          "a"},
         1,
         1},                                       // only one
        {" a , b ", {"0,0= a ", "1,0= b "}, 1, 2}, // no trimming
        {"a\r\rb", {"0,0=ab"}, 1, 1},              // lone CR outside quotes dropped
        {"\"a\r\"", {"0,0=a\r"}, 1, 1},            // kept inside quotes
        {"\n\n,,x\n", {"2,2=x"}, 3, 3},
        {"\"unterminated,\nrest", {"0,0=unterminated,\nrest"}, 1, 1},
        {"h\xC3\xA9,\xE2\x82\xAC", {"0,0=h\xC3\xA9", "1,0=\xE2\x82\xAC"}, 1, 2},
    };
    // Listings print column then row. Empty input still yields a 1 by 1 grid with no cells, and
    // empty fields, quoted or not, make no cell but still count toward the width. A final LF
    // starts no new row, and an unterminated quote takes the rest of the input into its field.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text));
        auto g = parse_ok(c.text);
        EXPECT_EQ(listing(g), c.cells);
        EXPECT_EQ(g.row_count(), c.rows);
        EXPECT_EQ(g.col_count(), c.cols);
    }
}

TEST(CsvRead, Limits) {
    // 65,536 cells in 256 rows of 256 columns: accepted; one more refused.
    std::string rowtext;
    // 256 columns by 256 rows is exactly 65,536 cells.
    for (int c = 0; c < 256; ++c)
        rowtext += (c ? ",1" : "1");
    rowtext += '\n';
    std::string text;
    for (int r = 0; r < 256; ++r)
        text += rowtext;
    auto ok = parse_csv(text, "S");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->cell_count(), 65536u);
    // The extra 1 lands on a 257th row, making 65,537 populated cells.
    text += "1";
    auto refused = parse_csv(text, "S");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "more than 65536 populated cells");

    // A cell in the 16,385th column; empty fields that far out are fine.
    EXPECT_EQ(parse_csv(std::string(16384, ',') + "x", "S").error(), OUTSIDE_GRID_MESSAGE);
    // Trailing commas with no text make no cell, so the x on the next line lands in A2.
    EXPECT_TRUE(parse_csv(std::string(16384, ',') + "\nx", "S"));
    // 1,048,576 line feeds put x on row index 1048576, one past the last row.
    EXPECT_EQ(parse_csv(std::string(1048576, '\n') + "x", "S").error(), OUTSIDE_GRID_MESSAGE);

    // The rectangle from A1: 1000 columns by 1001 rows needs 1,001,000 cells.
    std::string wide = std::string(999, ',') + "x" + std::string(1000, '\n') + "y";
    EXPECT_EQ(parse_csv(wide, "S").error(),
              "CSV dimensions require 1001000 cells, above the 1000000 import limit");

    // Input sizes: one cell, then all cells together.
    EXPECT_TRUE(parse_csv(std::string(32768, 'a'), "S"));
    EXPECT_FALSE(parse_csv(std::string(32769, 'a'), "S"));
    // An unterminated quote still counts its 40,000 bytes as one cell.
    EXPECT_FALSE(parse_csv("\"" + std::string(40000, 'a'), "S"));
    std::string big;
    for (int i = 0; i < 300; ++i)
        big += std::string(30000, 'b') + "\n";
    // Each line is 30,000 bytes, under the per-cell limit, but 300 lines total 9,000,000 bytes,
    // above the 8,388,608 of 8 MiB.
    EXPECT_EQ(parse_csv(big, "S").error(), "the imported cell input is larger than 8 MiB");

    EXPECT_EQ(parse_csv("a,\xFF", "S").error(), "the file is not valid UTF-8 text");
}

// Read for the harness rather than imported: none of the import limits, but still the grid.
TEST(CsvRead, GridOnlyDropsTheImportLimitsButKeepsTheGrid) {
    std::string column;
    for (int r = 0; r < 65537; ++r)
        column += "1\n";
    std::string big;
    for (int i = 0; i < 300; ++i)
        big += std::string(30000, 'b') + "\n";
    struct Case {
        const char *what;
        std::string text;
        std::size_t cells;
        std::uint32_t rows, cols;
    };
    const Case cases[] = {
        {"cell count", column, 65537, 65537, 1},
        {"sparse rectangle", ",b\n" + std::string(1048574, '\n') + ",c", 2, 1048576, 2},
        {"cell size", std::string(40000, 'a'), 1, 1, 1},
        {"quoted cell size", "\"" + std::string(40000, 'a') + "\"", 1, 1, 1},
        {"input size", big, 300, 300, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every text fails the default limits yet parses with GridOnly.
        EXPECT_FALSE(parse_csv(c.text, "S"));
        auto g = parse_csv(c.text, "S", CsvLimits::GridOnly);
        ASSERT_TRUE(g.has_value()) << g.error();
        EXPECT_EQ(g->cell_count(), c.cells);
        EXPECT_EQ(g->row_count(), c.rows);
        EXPECT_EQ(g->col_count(), c.cols);
    }
    // b fills row 0. After 1 + 1,048,574 line feeds, c lands on row index 1048575, the last row,
    // so the rectangle is 2 by 1,048,576.
    auto last = parse_csv(",b\n" + std::string(1048574, '\n') + ",c", "S", CsvLimits::GridOnly);
    ASSERT_TRUE(last);
    // PlacedCell positions and find take the row first.
    EXPECT_EQ(last->find({1048575, 1})->text, "c");

    EXPECT_EQ(parse_csv(std::string(16384, ',') + "x", "S", CsvLimits::GridOnly).error(),
              OUTSIDE_GRID_MESSAGE);
    // 16,383 commas put x in the last column, which is allowed.
    EXPECT_TRUE(parse_csv(std::string(16383, ',') + "x", "S", CsvLimits::GridOnly));
    EXPECT_EQ(parse_csv(std::string(1048576, '\n') + "x", "S", CsvLimits::GridOnly).error(),
              OUTSIDE_GRID_MESSAGE);
    EXPECT_EQ(parse_csv("a,\xFF", "S", CsvLimits::GridOnly).error(), "the file is not valid UTF-8 text");
}

SheetGrid grid_of(std::vector<PlacedCell> cells) {
    SheetGrid g("S", std::move(cells));
    // extend_to gives the grid at least one row and one column, so even an empty grid writes one
    // empty line.
    g.extend_to(1, 1);
    return g;
}

GridCell text(std::string t) {
    GridCell c;
    c.text = std::move(t);
    return c;
}

TEST(CsvWrite, PadsRowsQuotesWhenNeededAndEndsEveryRowWithLf) {
    // With the row first, c at row 1, column 2 makes a 2 by 3 grid, and every row is padded to
    // three fields.
    EXPECT_EQ(write_csv(grid_of({{{0, 0}, text("a")}, {{1, 2}, text("c")}})), "a,,\n,,c\n");
    EXPECT_EQ(write_csv(grid_of({})), "\n");
    EXPECT_EQ(write_csv(grid_of({{{0, 0}, text("x,y")},
                                 {{0, 1}, text("say \"hi\"")},
                                 {{0, 2}, text("cr\ronly")},
                                 {{0, 3}, text("two\nlines")}})),
              "\"x,y\",\"say \"\"hi\"\"\",\"cr\ronly\",\"two\nlines\"\n");
    SheetGrid empty_import("E");
    // A grid that was never extended has no rows and writes nothing.
    EXPECT_EQ(write_csv(empty_import), "");
}

TEST(CsvWrite, NumbersKeepEveryBit) {
    GridCell third = text("0.3333333333");
    third.number = 1.0 / 3.0;
    GridCell tiny = text("0");
    tiny.number = 1.5e-11;
    GridCell inf = text("\xE2\x88\x9E");
    inf.number = 1.0 / 0.0;
    // A stored number is written with enough digits to read back the same double, not as its
    // display text. A non-finite number falls back to its text.
    std::string out = write_csv(grid_of({{{0, 0}, third}, {{0, 1}, tiny}, {{0, 2}, inf}}));
    EXPECT_EQ(out, "0.3333333333333333,1.5e-11,\xE2\x88\x9E\n");
}

TEST(CsvWrite, RoundTripKeepsTexts) {
    std::vector<std::string> texts = {"\xEF\xBB\xBF"
                                      "starts with a BOM",
                                      "with,comma",
                                      "q\"uote",
                                      "multi\nline",
                                      "cr\r\nlf",
                                      " pad "};
    std::vector<PlacedCell> cells;
    for (std::uint32_t i = 0; i < texts.size(); ++i)
        cells.push_back({{i, i % 3}, text(texts[i])});
    SheetGrid g = grid_of(cells);
    auto back = parse_csv(write_csv(g), "S");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cells().size(), g.cells().size());
    // Every cell compares equal after the trip, including the leading BOM, comma, quote, LF, CR LF
    // and padding spaces.
    for (std::size_t i = 0; i < g.cells().size(); ++i)
        EXPECT_EQ(back->cells()[i], g.cells()[i]);
}

TEST(CsvFiles, ImportNamesTheSheetAfterTheFileAndExportWritesTheFirstGrid) {
    // The process id keeps concurrent runs from sharing a directory.
    auto dir = std::filesystem::temp_directory_path() / ("plenko-csv-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / "Budget 2024.csv";
    { std::ofstream(path, std::ios::binary) << "a,b\n1,2\n"; }
    auto grids = import_csv(path);
    ASSERT_TRUE(grids);
    ASSERT_EQ(grids->size(), 1u);
    // The sheet takes the file name without its extension.
    EXPECT_EQ((*grids)[0].name(), "Budget 2024");
    EXPECT_EQ((*grids)[0].cell_count(), 4u);
    // A name that is only an extension is kept whole, and a path with no file name falls back to
    // "Imported".
    EXPECT_EQ(imported_sheet_name(".csv"), ".csv");
    EXPECT_EQ(imported_sheet_name("dir/"), "Imported");

    auto out = dir / "out.csv";
    ASSERT_TRUE(export_csv(out, *grids));
    auto again = import_csv(out);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)[0].cells().size(), 4u);
    // An empty list of grids cannot be exported.
    EXPECT_EQ(export_csv(out, {}).error(), "there is no active sheet to export");
    EXPECT_FALSE(import_csv(dir / "missing.csv"));
    EXPECT_EQ(import_csv(dir).error(), "the selected path is not a regular file");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace plenko::interchange
