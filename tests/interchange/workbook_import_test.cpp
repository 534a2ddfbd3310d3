/*
 * Imports workbooks and checks the SheetGrids they yield: sheet names and order, cell positions,
 * text, number formats, numbers, formulas and lost-reference flags. Some inputs are fixture files
 * on disk, read by path through import_xlsx and import_ods. Others are archives built in memory by
 * the test helpers and passed as bytes to read_xlsx and read_ods. Each call returns either the
 * grids or an error string. Most tests pin the exact messages for damaged archives, hostile XML
 * and the limits on sheets, cells, bytes per cell and total input, and several bound the time to
 * show a limit acts before the work is done.
 */
#include "src/interchange/workbook_import.hpp"

#include <chrono>
#include <gtest/gtest.h>

#include "src/interchange/zip_reader.hpp"
#include "tests/interchange/zip_test_util.hpp"

namespace plenko::interchange {
namespace {

using model::NumberFormat;
using testing::make_ods;
using testing::make_xlsx;
using testing::make_zip;

// The root comes from the PLENKO_FIXTURES_DIR macro, and the file names below are relative to its
// interchange folder.
const std::string FIXTURES = std::string(PLENKO_FIXTURES_DIR) + "/interchange/";

// Takes the column before the row, as a cell name reads, and swaps them into the {row, col} order
// that find expects; it gives null for an unpopulated position.
const GridCell *at(const SheetGrid &g, std::uint32_t col, std::uint32_t row) {
    return g.find({row, col});
}

// Picks the reader by extension, ODS for .ods and XLSX otherwise. On failure it records a
// non-fatal failure with the error and returns no grids, so the caller's size assertion stops that
// case.
std::vector<SheetGrid> import_ok(const std::string &file) {
    auto path = FIXTURES + file;
    auto r = file.ends_with(".ods") ? import_ods(path) : import_xlsx(path);
    EXPECT_TRUE(r.has_value()) << file << ": " << (r ? "" : r.error());
    return r ? *r : std::vector<SheetGrid>{};
}

// Files written by openpyxl (no cached formula values), Gnumeric and LibreOffice (cached
// values) from one source workbook import to the same grids.
TEST(WorkbookImport, FilesFromOtherProgramsImportToTheExpectedGrids) {
    // Every file is checked against one shared list of expectations, so a difference in how a file
    // was written shows up as a failure traced to that file's name.
    for (std::string file : {"openpyxl_basic.xlsx", "gnumeric_basic.xlsx", "gnumeric_basic.ods",
                             "libreoffice_basic.xlsx", "libreoffice_basic.ods"}) {
        SCOPED_TRACE(file);
        auto grids = import_ok(file);
        ASSERT_EQ(grids.size(), 3u);
        EXPECT_EQ(grids[0].name(), "Data");
        EXPECT_EQ(grids[1].name(), "Other");
        EXPECT_EQ(grids[2].name(), "Empty");
        EXPECT_EQ(grids[2].cell_count(), 0u);
        EXPECT_EQ(grids[2].row_count(), 0u);
        const SheetGrid &d = grids[0];
        // The Data sheet spans rows 0 to 19 in columns A and B, which gives the counts 20 and 2.
        EXPECT_EQ(d.row_count(), 20u);
        EXPECT_EQ(d.col_count(), 2u);

        struct Want {
            std::uint32_t col, row;
            std::string text;
            NumberFormat format;
            std::optional<double> number;
        };
        // Each entry gives column, row, text, format and number, and text cells expect no number.
        // "00123" stays text with its leading zeros rather than becoming the number 123.
        const Want values[] = {
            {0, 0, "label", NumberFormat::text(), {}},
            {1, 1, "7", NumberFormat::general(), 7},
            {1, 2, "2.5", NumberFormat::general(), 2.5},
            {1, 5, "45306", NumberFormat::date(model::DateStyle::Iso), 45306},
            {1, 7, "0.25", NumberFormat::percent(), 0.25},
            {1, 8, "1234.5", NumberFormat::of_currency(model::Currency::EUR), 1234.5},
            {1, 15, "00123", NumberFormat::text(), {}},
            {0, 16, "multi\nline", NumberFormat::text(), {}},
            {1, 17, "1234567.891", NumberFormat::number(), 1234567.891},
            {1, 18, "1.5e-11", NumberFormat::general(), 1.5e-11},
        };
        for (const auto &w : values) {
            SCOPED_TRACE(std::to_string(w.col) + "," + std::to_string(w.row));
            const GridCell *c = at(d, w.col, w.row);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->text, w.text);
            EXPECT_EQ(c->format, w.format);
            EXPECT_EQ(c->number, w.number);
            EXPECT_FALSE(c->formula);
        }
        // The boolean (LibreOffice turns it into =TRUE() on the way) and the time of day.
        EXPECT_EQ(at(d, 1, 4)->text, "TRUE");
        EXPECT_EQ(at(d, 1, 4)->format, NumberFormat::boolean());
        // 9.5 / 24 is the day fraction for nine and a half hours; the tolerance allows for
        // rounding in the stored value.
        EXPECT_NEAR(*at(d, 1, 6)->number, 9.5 / 24, 1e-14);
        EXPECT_EQ(at(d, 1, 6)->format.kind, model::FormatKind::Time);
        EXPECT_NEAR(*at(d, 1, 3)->number, 1.0 / 3, 1e-14);

        // Rows of column B paired with the formula text each reader must give, including error
        // literals such as #REF! written inside the formula.
        const std::pair<std::uint32_t, std::string> formulas[] = {{9, "=SUM(B2:B3)"},
                                                                  {10, "=1/0"},
                                                                  {11, "=NA()"},
                                                                  {12, "=(-2)^2"},
                                                                  {13, "=CONCAT(\"a\",A1)"},
                                                                  {14, "=#REF!*2"},
                                                                  {19, "=IF(B2>5,\"big\",\"small\")"}};
        for (const auto &[row, f] : formulas) {
            const GridCell *c = at(d, 1, row);
            ASSERT_NE(c, nullptr) << row;
            EXPECT_EQ(c->formula, f);
        }
        // Only the first file stores no cached results. For it the expected text is empty, so
        // nothing is computed on import.
        bool cached = file != "openpyxl_basic.xlsx";
        EXPECT_EQ(at(d, 1, 9)->text, cached ? "9.5" : "");
        EXPECT_EQ(at(d, 1, 10)->text, cached ? "#DIV/0!" : "");
        EXPECT_EQ(at(d, 1, 11)->text, cached ? "#N/A" : "");
        EXPECT_EQ(at(d, 1, 12)->text, cached ? "4" : "");
        EXPECT_EQ(at(d, 1, 19)->text, cached ? "big" : "");
        if (cached) {
            // A cached error value such as #DIV/0! comes with text format, not a numeric one.
            EXPECT_EQ(at(d, 1, 10)->format, NumberFormat::text());
        }

        // A sheet whose first cell is C4 keeps it at C4, and its formulas refer to the right cells.
        const SheetGrid &o = grids[1];
        // C4 is column 2, row 3. The formula in E6, at (4, 5), adds one to C4's 21, which gives
        // the cached 22.
        ASSERT_EQ(o.cell_count(), 3u);
        EXPECT_EQ(at(o, 2, 3)->text, "21");
        EXPECT_EQ(at(o, 3, 4)->text, "far");
        EXPECT_EQ(at(o, 4, 5)->formula, "=C4+1");
        EXPECT_EQ(at(o, 4, 5)->text, cached ? "22" : "");
        // A1 stays empty, so the sheet is not moved to start at the origin.
        EXPECT_EQ(at(o, 0, 0), nullptr);
    }
}

TEST(WorkbookImport, DateSystemOf1904AndTheFarCorner) {
    auto mac = import_ok("openpyxl_1904.xlsx");
    ASSERT_EQ(mac.size(), 1u);
    EXPECT_EQ(at(mac[0], 0, 0)->number, 45306.0); // 2024-01-15 either way
    EXPECT_EQ(at(mac[0], 0, 0)->format, NumberFormat::date(model::DateStyle::Iso));

    // The only cell is the last one, column XFD in row 1048576, so the counts are its indices plus
    // one while a single cell is stored.
    auto far = import_ok("openpyxl_far.xlsx");
    ASSERT_EQ(far.size(), 1u);
    EXPECT_EQ(far[0].cell_count(), 1u);
    EXPECT_EQ(far[0].row_count(), 1048576u);
    EXPECT_EQ(far[0].col_count(), 16384u);
    EXPECT_EQ(at(far[0], 16383, 1048575)->text, "corner");
}

TEST(WorkbookImport, EncryptedWorkbooksAreRefused) {
    auto ods = import_ods(FIXTURES + "libreoffice_password.ods");
    ASSERT_FALSE(ods);
    EXPECT_EQ(ods.error(), "the workbook is password protected");

    // An encrypted XLSX is an OLE2 compound file holding an "EncryptedPackage" stream.
    std::string cfb = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0');
    // The stream name is added in two-byte units, each character followed by a zero byte. It comes
    // after a 512-byte header of 8 leading bytes plus 504 zeros, and zero padding follows.
    for (char c : std::string("EncryptedPackage"))
        cfb += std::string{c, '\0'};
    cfb += std::string(1000, '\0');
    // Both readers refuse these same bytes with the same message, so the check comes before either
    // format's own parsing.
    EXPECT_EQ(read_xlsx(cfb).error(), "the workbook is password protected");
    EXPECT_EQ(read_ods(cfb).error(), "the workbook is password protected");
}

// Gives the empty string when the import unexpectedly succeeds, so the caller's equality check
// fails along with the EXPECT_FALSE here.
std::string import_error(const std::string &file) {
    auto r = import_xlsx(FIXTURES + file);
    EXPECT_FALSE(r.has_value()) << file;
    return r ? std::string() : r.error();
}

// Hand-made files (make_xml_fixtures.py) with what real files written by other programs do.
TEST(WorkbookImport, SharedFormulaHeldInsideItsRange) {
    auto grids = import_ok("xml_shared_formula_holder_inside.xlsx");
    ASSERT_EQ(grids.size(), 1u);
    const SheetGrid &g = grids[0];
    struct Want {
        std::uint32_t col, row;
        const char *formula, *text;
    };
    // B2 holds B1*10 for A2:C3, B5 holds A4*2 for A5:B6; A6 would read a cell left of column A,
    // which is no cell, as in a copy there.
    const Want cases[] = {
        {1, 1, "=B1*10", "20"},  {2, 1, "=C1*10", "30"}, {0, 2, "=A2*10", "70"},      {1, 2, "=B2*10", "200"},
        {2, 2, "=C2*10", "300"}, {1, 4, "=A4*2", "8"},   {0, 5, "=#REF!*2", "#REF!"}, {1, 5, "=A5*2", "16"},
    };
    // A3, at (0, 2), shows the shift: it lies one column left of and one row below the holder B2,
    // so B1 becomes A2.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
        const GridCell *cell = at(g, c.col, c.row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->formula, c.formula);
        EXPECT_EQ(cell->text, c.text);
    }
    // A2 lies inside A2:C3 but does not refer to the shared formula, so it has no formula.
    EXPECT_EQ(at(g, 0, 1)->formula, std::nullopt);
}

TEST(WorkbookImport, DataDescriptorAfterLocalHeaderSizesIsRead) {
    // The members of this file carry a data descriptor after their data; reading them still yields
    // B1's value and A2's formula.
    auto grids = import_ok("xml_data_descriptor_sizes.xlsx");
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(at(grids[0], 1, 0)->text, "2");
    EXPECT_EQ(at(grids[0], 0, 1)->formula, "=A1+B1");
}

TEST(WorkbookImport, WorksheetDamagedAfterItsCellsIsRefused) {
    // The damage lies after the cells, where reading could stop.
    EXPECT_EQ(import_error("xml_sheet_crc_damaged.xlsx"),
              "the file is not a valid XLSX file: xl/worksheets/sheet1.xml: CRC error");
}

TEST(WorkbookImport, TwoPartsOfOneNameAreRefused) {
    EXPECT_EQ(import_error("xml_duplicate_part.xlsx"),
              "the file is not a valid XLSX file: it holds two parts named xl/worksheets/sheet1.xml");
    // Part names are compared without regard to case; ODS shares the archive reader.
    auto ods = read_ods(make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                  {"content.xml", "<a/>"},
                                  {"Content.XML", "<a/>"}}));
    // Names are compared without regard to case, so Content.XML clashes with content.xml, and the
    // message names the second of the two.
    EXPECT_EQ(ods.error(), "the file is not a valid ODS file: it holds two parts named Content.XML");
}

TEST(WorkbookImport, NameQualifiedByAnotherSheetBecomesOneReferenceError) {
    // Both formulas use a name qualified by another sheet. The whole qualified name becomes a
    // single #REF!, while a plain reference such as C1 is kept.
    auto grids = import_ok("xml_qualified_name.xlsx");
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(at(grids[0], 0, 0)->formula, "=#REF!*2");
    EXPECT_EQ(at(grids[0], 1, 0)->formula, "=SUM(#REF!)+C1");
}

TEST(WorkbookImport, CellKindsOfXlsx) {
    // Style index 1 uses custom code 164 and is expected as an ISO date. Indices 2 and 3 use
    // built-in codes 10 and 20 and are expected as percent and 24-hour time. No cell refers to the
    // cellStyleXfs entry.
    std::string styles =
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/></numFmts>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"10\"/><xf "
        "numFmtId=\"20\"/></cellXfs>";
    // Four shared strings: a plain one, one of rich runs whose rPh text is dropped, one with
    // _xHHHH_ escapes, and an empty one.
    std::string sst = "<si><t>plain</t></si>"
                      "<si><r><t>rich </t></r><r><rPr><b/></rPr><t>text</t></r><rPh><t>IGNORED</t></rPh></si>"
                      "<si><t>line_x000D_break_x005F_x</t></si>"
                      "<si><t></t></si>";
    // A cell without r follows the one before it, so row 1's second and third cells are B1 and C1,
    // and the row without r is row 2. F1 points at string 99 of four, and D5 at style 77 of four.
    std::string cells =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c>"
        "<c r=\"E1\" t=\"s\"><v>3</v></c><c r=\"F1\" t=\"s\"><v>99</v></c></row>"
        "<row><c t=\"inlineStr\"><is><t>inline</t></is></c><c t=\"b\"><v>0</v></c><c "
        "t=\"e\"><v>#VALUE!</v></c>"
        "<c t=\"str\"><f>\"x\"&amp;\"y\"</f><v>xy</v></c><c t=\"d\"><v>2024-01-15T12:00:00</v></c></row>"
        "<row r=\"5\"><c r=\"A5\" s=\"1\"><v>45306</v></c><c r=\"B5\" s=\"2\"><v>0.5</v></c><c r=\"C5\" "
        "s=\"3\"><v>0.75</v></c>"
        "<c r=\"D5\" s=\"77\"><v>3</v></c><c r=\"E5\"><v> </v></c><c r=\"F5\"><f>F4*2</f></c></row>"
        "<row r=\"7\"><c r=\"A7\"><f t=\"shared\" ref=\"A7:C8\" si=\"0\">A1+$B$1+B$2</f><v>1</v></c>"
        "<c r=\"B7\"><f t=\"shared\" si=\"0\"/><v>2</v></c></row>"
        "<row r=\"8\"><c r=\"C8\"><f t=\"shared\" si=\"0\"/></c>"
        // Outside the range that shares the formula: no sound formula, the value stays.
        "<c r=\"D8\"><f t=\"shared\" si=\"0\"/><v>5</v></c></row>";
    // date1904 switches the whole workbook to the 1904 date system.
    auto grids = read_xlsx(make_xlsx({{"S", cells}}, sst, styles, "<workbookPr date1904=\"1\"/>"));
    ASSERT_TRUE(grids) << grids.error();
    const SheetGrid &g = (*grids)[0];
    EXPECT_EQ(at(g, 0, 0)->text, "plain");
    EXPECT_EQ(at(g, 1, 0)->text, "rich text");
    EXPECT_EQ(at(g, 2, 0)->text, "line\rbreak_x");
    EXPECT_EQ(at(g, 4, 0), nullptr); // an empty shared string is no cell
    EXPECT_EQ(at(g, 5, 0), nullptr); // nor a missing one
    EXPECT_EQ(at(g, 0, 1)->text, "inline");
    EXPECT_EQ(at(g, 1, 1)->text, "FALSE");
    EXPECT_EQ(at(g, 1, 1)->format, NumberFormat::boolean());
    EXPECT_EQ(at(g, 2, 1)->text, "#VALUE!");
    EXPECT_EQ(at(g, 3, 1)->text, "xy");
    EXPECT_EQ(at(g, 3, 1)->formula, "=\"x\"&\"y\"");
    // A t="d" ISO timestamp at noon gives serial 45306.5. Unlike the stored serial in A5 it is not
    // moved by the 1904 setting; A5 gets 45306 + 1462 = 46768.
    EXPECT_EQ(at(g, 4, 1)->number, 45306.5);
    EXPECT_EQ(at(g, 0, 4)->number, 45306 + 1462.0); // the 1904 date system
    EXPECT_EQ(at(g, 0, 4)->format, NumberFormat::date(model::DateStyle::Iso));
    EXPECT_EQ(at(g, 1, 4)->format, NumberFormat::percent());
    EXPECT_EQ(at(g, 2, 4)->format, NumberFormat::time(model::TimeClock::H24));
    EXPECT_EQ(at(g, 2, 4)->number, 0.75);                    // times are not shifted by the date system
    EXPECT_EQ(at(g, 3, 4)->format, NumberFormat::general()); // unknown style
    // A value that is only a space makes no cell.
    EXPECT_EQ(at(g, 4, 4), nullptr);
    // A formula with no cached value still makes a cell, with empty text.
    EXPECT_EQ(at(g, 5, 4)->text, "");
    EXPECT_EQ(at(g, 5, 4)->formula, "=F4*2");
    EXPECT_EQ(at(g, 0, 6)->formula, "=A1+$B$1+B$2");
    // B7 lies one column right of the holder A7, so the relative parts move one column: A1 becomes
    // B1 and B$2 becomes C$2, while $B$1 stays.
    EXPECT_EQ(at(g, 1, 6)->formula, "=B1+$B$1+C$2");
    // C8 is two columns right and one row down: A1 becomes C2, and B$2 becomes D$2 because its row
    // is fixed.
    EXPECT_EQ(at(g, 2, 7)->formula, "=C2+$B$1+D$2");
    EXPECT_EQ(at(g, 3, 7)->formula, std::nullopt);
    EXPECT_EQ(at(g, 3, 7)->text, "5");
}

// Builds rows × cols cells, each holding the number 1, with no r attributes, so positions follow
// document order.
std::string rows_of_cells(int rows, int cols) {
    std::string s;
    for (int r = 0; r < rows; ++r) {
        s += "<row>";
        for (int c = 0; c < cols; ++c)
            s += "<c><v>1</v></c>";
        s += "</row>";
    }
    return s;
}

TEST(WorkbookImport, XlsxLimitsHoldWhileReading) {
    // Two sheets of 256 × 128 = 32768 cells make exactly 65536, which passes. One more cell in the
    // second sheet makes 65537 and is refused, so the count spans sheets.
    EXPECT_TRUE(read_xlsx(make_xlsx({{"A", rows_of_cells(256, 128)}, {"B", rows_of_cells(256, 128)}})));
    auto too_many = read_xlsx(make_xlsx(
        {{"A", rows_of_cells(256, 128)}, {"B", rows_of_cells(256, 128) + "<row><c><v>1</v></c></row>"}}));
    EXPECT_EQ(too_many.error(), "the workbook contains more than 65536 populated cells");

    std::vector<std::pair<std::string, std::string>> sheets;
    // 65 empty sheets exceed 64. Dropping one reaches the limit exactly, which passes.
    for (int i = 0; i < 65; ++i)
        sheets.push_back({"S" + std::to_string(i), ""});
    EXPECT_EQ(read_xlsx(make_xlsx(sheets)).error(), "the workbook contains more than 64 sheets");
    sheets.pop_back();
    EXPECT_TRUE(read_xlsx(make_xlsx(sheets)));

    // Row 1048577 is one past the last grid row, and column XFE is one past the last column XFD.
    EXPECT_EQ(read_xlsx(make_xlsx({{"S", "<row r=\"1048577\"><c><v>1</v></c></row>"}})).error(),
              "a cell is outside the supported workbook grid");
    EXPECT_EQ(read_xlsx(make_xlsx({{"S", "<row><c r=\"XFE1\"><v>1</v></c></row>"}})).error(),
              "a cell is outside the supported workbook grid");
    // A cell with a style but no value is no cell, so its row outside the grid is not refused.
    EXPECT_TRUE(read_xlsx(make_xlsx({{"S", "<row r=\"1048577\"><c s=\"1\"/></row>"}}))); // nothing there
    // Each reference is malformed: row zero, no letters, empty, too many letters, dollar signs,
    // letters after the row, or 100 letters.
    for (std::string ref :
         std::vector<std::string>{"A0", "1", "", "AAAAAAAA1", "$A$1", "A1B", std::string(100, 'Z') + "1"}) {
        auto r = read_xlsx(make_xlsx({{"S", "<row><c r=\"" + ref + "\"><v>1</v></c></row>"}}));
        // Long references are cut to their first 20 characters plus an ellipsis in the message, so
        // the 101-character one shows 20 Z's.
        std::string shown = ref.size() > 20 ? ref.substr(0, 20) + "\u2026" : ref;
        EXPECT_EQ(r.error(),
                  "the file is not a valid XLSX file: the cell reference \"" + shown + "\" is malformed");
    }

    // 32769 bytes is one over the 32768-byte cap for one cell.
    std::string big = "<row><c t=\"inlineStr\"><is><t>" + std::string(32769, 'x') + "</t></is></c></row>";
    EXPECT_EQ(read_xlsx(make_xlsx({{"S", big}})).error(), "a cell holds more than 32768 bytes of input");
    std::string many;
    // 300 cells each showing one 30000-byte shared string hold 9000000 bytes, over the 8388608 of
    // 8 MiB, although each cell is under the per-cell cap. The string counts once per cell that
    // shows it.
    for (int i = 0; i < 300; ++i)
        many += "<row><c t=\"s\"><v>0</v></c></row>";
    EXPECT_EQ(read_xlsx(make_xlsx({{"S", many}}, "<si><t>" + std::string(30000, 'y') + "</t></si>")).error(),
              "the imported cell input is larger than 8 MiB");
    // A formula's cached value is no input, but one long shared string shown by many formula
    // cells is held many times: it has a budget too.
    std::string formulas;
    // The same 300 × 30000 bytes, now cached values of formula cells, reach the separate budget
    // for cached values instead.
    for (int i = 0; i < 300; ++i)
        formulas += "<row><c t=\"s\"><f>1</f><v>0</v></c></row>";
    EXPECT_EQ(
        read_xlsx(make_xlsx({{"S", formulas}}, "<si><t>" + std::string(30000, 'y') + "</t></si>")).error(),
        "the cached values of the imported formulas are larger than 8 MiB");
}

TEST(WorkbookImport, DamagedArchivesGiveClearErrorsAtOnce) {
    std::string good = make_xlsx({{"S", rows_of_cells(2, 2)}});
    ASSERT_TRUE(read_xlsx(good));
    // The archive is cut in its middle, just before its end, and after 30 bytes. Each cut must
    // give an error with the XLSX prefix, whichever part is lost.
    for (std::size_t cut : {good.size() / 2, good.size() - 10, std::size_t{30}}) {
        auto r = read_xlsx(good.substr(0, cut));
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with("the file is not a valid XLSX file: ")) << r.error();
    }
    EXPECT_TRUE(read_ods("not a zip").error().starts_with("the file is not a valid ODS file: "));
    // A zip without the workbook part is refused, and the message names that part.
    EXPECT_EQ(read_xlsx(make_zip({{"_rels/.rels", "<Relationships/>"}})).error(),
              "the file is not a valid XLSX file: xl/workbook.xml is missing");
    // The row closes while its c is still open, and the XML parser's own error text comes through
    // in the message.
    auto bad_xml = read_xlsx(make_xlsx({{"S", "<row><c><v>1</v></row>"}}));
    EXPECT_TRUE(bad_xml.error().find("mismatched tag") != std::string::npos) << bad_xml.error();

    // A member that unpacks past the cap fails on its declared size, before it is inflated.
    std::string bomb = make_xlsx({{"S", std::string(130 * 1024 * 1024, ' ')}});
    // 130 MiB of spaces packs to under 1 MiB, so the archive is small but unpacks past the 128 MiB
    // limit.
    EXPECT_LT(bomb.size(), 1024u * 1024u);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(read_xlsx(bomb).error(), "the file unpacks to more than 128 MiB, above the import limit");
    // The time bound would fail if the whole member were inflated before the refusal.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));

    // One that lies about its size is stopped while it is read.
    auto zip = ZipReader::open(make_zip({{"m", std::string(4096, 'a')}}), "XLSX", 1000);
    ASSERT_TRUE(zip);
    // The 4096-byte member exceeds the 1000 passed to open. The message gives that cap in whole
    // MiB, and 1000 bytes rounds down to 0.
    EXPECT_EQ(zip->read("m", 1 << 20).error(), "the file unpacks to more than 0 MiB, above the import limit");
}

// Both readers mark a formula whose references to another sheet became "#REF!", cells sharing
// an XLSX formula included, whether or not the file stores a value for it.
TEST(WorkbookImport, FormulasThatLostReferencesAreMarked) {
    // Only the first of the three flags is set, the one every marked formula here is expected to
    // carry.
    const LostReferences sheet{true, false, false};
    // [$Rates.A1] names another sheet and becomes #REF!, though a sheet Rates exists. [.A1] stays
    // on the same sheet and is not marked, and the third cell is marked despite its cached value.
    auto ods =
        read_ods(make_ods("<table:table table:name=\"Report\"><table:table-row>"
                          "<table:table-cell table:formula=\"of:=[$Rates.A1]*2\"/>"
                          "<table:table-cell table:formula=\"of:=[.A1]+1\"/>"
                          "<table:table-cell table:formula=\"of:=[$Rates.B1]\" office:value-type=\"float\" "
                          "office:value=\"3\"/>"
                          "</table:table-row></table:table>"
                          "<table:table table:name=\"Rates\"/>"));
    ASSERT_TRUE(ods) << ods.error();
    EXPECT_EQ(at((*ods)[0], 0, 0)->formula, "=#REF!*2");
    EXPECT_EQ(at((*ods)[0], 0, 0)->lost, sheet);
    EXPECT_FALSE(at((*ods)[0], 1, 0)->lost.any());
    EXPECT_EQ(at((*ods)[0], 2, 0)->lost, sheet);

    // The sheet shares Rates!A1*2 over A1:C1. B1 takes it from A1 and is marked too, while C1 has
    // its own formula and is not marked.
    auto xlsx =
        read_xlsx(make_xlsx({{"Report", "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:C1\" si=\"0\">"
                                        "Rates!A1*2</f></c><c r=\"B1\"><f t=\"shared\" si=\"0\"/></c>"
                                        "<c r=\"C1\"><f>A1+1</f></c></row>"},
                             {"Rates", ""}}));
    ASSERT_TRUE(xlsx) << xlsx.error();
    EXPECT_EQ(at((*xlsx)[0], 1, 0)->formula, "=#REF!*2");
    EXPECT_EQ(at((*xlsx)[0], 0, 0)->lost, sheet);
    EXPECT_EQ(at((*xlsx)[0], 1, 0)->lost, sheet);
    EXPECT_FALSE(at((*xlsx)[0], 2, 0)->lost.any());
}

TEST(WorkbookImport, OdsCellsRepeatsAndTexts) {
    // D1 is a year-month date style, expected as ISO. C1 is a currency style with two decimals and
    // a symbol, expected as EUR. ceD and ceC are the cell styles that tie cells to them.
    std::string styles =
        "<number:date-style "
        "style:name=\"D1\"><number:year/><number:text>-</number:text><number:month/></number:date-style>"
        "<number:currency-style style:name=\"C1\"><number:number number:decimal-places=\"2\"/><number:text> "
        "</number:text>"
        "<number:currency-symbol>\xE2\x82\xAC</number:currency-symbol></number:currency-style>"
        "<style:style style:name=\"ceD\" style:family=\"table-cell\" style:data-style-name=\"D1\"/>"
        "<style:style style:name=\"ceC\" style:family=\"table-cell\" style:data-style-name=\"C1\"/>";
    std::string body =
        "<table:table table:name=\"T&amp;1\"><table:table-column table:number-columns-repeated=\"3\"/>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
        "table:number-columns-repeated=\"1000\"/></table:table-row>"
        "<table:table-row><table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" "
        "office:value=\"7\"><text:p>7</text:p></table:table-cell>"
        "<table:covered-table-cell/><table:table-cell office:value-type=\"string\"><text:p>a<text:s "
        "text:c=\"3\"/>b<text:tab/>c</text:p>"
        "<text:p>second<text:line-break/>third</text:p><office:annotation><text:p>note</text:p></"
        "office:annotation><draw:custom-shape "
        "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"><text:p>shape</text:p></"
        "draw:custom-shape></table:table-cell></table:table-row>"
        "<table:table-header-rows><table:table-row><table:table-cell table:style-name=\"ceD\" "
        "office:value-type=\"float\" office:value=\"45306\"/>"
        "<table:table-cell table:style-name=\"ceC\" office:value-type=\"float\" office:value=\"1.5\"/>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-15T06:00:00\"/>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT36H\"/>"
        "<table:table-cell office:value-type=\"boolean\" "
        "office:boolean-value=\"true\"><text:p>WAHR</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"currency\" office:currency=\"GBP\" office:value=\"2\"/>"
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.5\"/>"
        "<table:table-cell table:formula=\"of:=[.A3]*2\"/></table:table-row></table:table-header-rows>"
        "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
        "table:number-columns-repeated=\"16384\"/></table:table-row>"
        "</table:table><table:table table:name=\"Empty\"/>";
    auto grids = read_ods(make_ods(body, styles));
    // The last row repeats 1048000 times from row 4, past the grid's 1048576 rows, but it holds
    // only empty cells, so the import still succeeds.
    ASSERT_TRUE(grids) << grids.error();
    ASSERT_EQ(grids->size(), 2u);
    const SheetGrid &g = (*grids)[0];
    EXPECT_EQ(g.name(), "T&1");
    // A3 and B3 come from one repeated cell, D3 holds text, and the header row adds eight cells: 3
    // + 8 = 11. The repeated empty rows and cells add none.
    EXPECT_EQ(g.cell_count(), 11u);
    // The two repeated empty rows take rows 0 and 1, so the values sit in row 2.
    EXPECT_EQ(at(g, 0, 2)->text, "7");
    EXPECT_EQ(at(g, 1, 2)->text, "7");
    // The covered cell takes column C without making a cell, so the string cell lands in D.
    EXPECT_EQ(at(g, 2, 2), nullptr);
    // text:s with c=3 gives three spaces and text:tab gives a tab; paragraphs and line-break give
    // newlines. Annotation and shape text are left out.
    EXPECT_EQ(at(g, 3, 2)->text, "a   b\tc\nsecond\nthird");
    // Header rows are read as ordinary rows, so this one follows at row 3.
    EXPECT_EQ(at(g, 0, 3)->format, NumberFormat::date(model::DateStyle::Iso));
    EXPECT_EQ(at(g, 1, 3)->format, NumberFormat::of_currency(model::Currency::EUR));
    // The 06:00 part of the date value adds a quarter day: 45306.25.
    EXPECT_EQ(at(g, 2, 3)->number, 45306.25);
    // PT36H is 36 hours, that is 1.5 days, and it is kept past one day.
    EXPECT_EQ(at(g, 3, 3)->number, 1.5);
    EXPECT_EQ(at(g, 3, 3)->format, NumberFormat::time(model::TimeClock::H24));
    // The boolean value decides the text, not the paragraph shown in the cell.
    EXPECT_EQ(at(g, 4, 3)->text, "TRUE");
    EXPECT_EQ(at(g, 5, 3)->format, NumberFormat::of_currency(model::Currency::GBP));
    EXPECT_EQ(at(g, 6, 3)->format, NumberFormat::percent());
    EXPECT_EQ(at(g, 7, 3)->formula, "=A3*2");
    EXPECT_EQ(at(g, 7, 3)->text, "");
    EXPECT_EQ((*grids)[1].cell_count(), 0u);
}

// The XML declaration and root with the namespaces these parts use. Parts built from it are left
// unclosed where a test needs that.
const std::string ODS_HEAD =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>";

// Package parts never declare entities: a declaration is refused before anything is expanded
// or fetched, and nesting is capped, so a small member costs little time and memory.
TEST(WorkbookImport, HostileXmlIsRefusedAtOnce) {
    // Drops the XML declaration from ODS_HEAD so that the given prolog, with its DOCTYPE, opens
    // the part.
    auto ods = [](std::string prolog, std::string body) {
        return read_ods(
            make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                      {"content.xml", prolog + ODS_HEAD.substr(ODS_HEAD.find("?>") + 2) + body +
                                          "</office:spreadsheet></office:body></office:document-content>"}}));
    };
    // The cell uses entity e, so an accepted declaration would be expanded here.
    std::string cell =
        "<table:table table:name=\"T\"><table:table-row><table:table-cell "
        "office:value-type=\"string\"><text:p>&e;</text:p></table:table-cell></table:table-row>"
        "</table:table>";
    // Entity a is ten characters, and each level refers ten times to the one before, over nine
    // levels from e0 to e. e0 is 100 characters, and e would be 10^10.
    std::string laughs = "<!DOCTYPE office:document-content [<!ENTITY a \"aaaaaaaaaa\">";
    std::string prev = "a";
    for (int i = 0; i < 9; ++i) {
        std::string name = i == 8 ? "e" : "e" + std::to_string(i);
        laughs += "<!ENTITY " + name + " \"" + [&] {
            std::string refs;
            for (int k = 0; k < 10; ++k)
                refs += "&" + prev + ";";
            return refs;
        }() + "\">";
        prev = name;
    }
    const std::string refused = "the file is not a valid ODS file: content.xml: it declares entities";
    // All three get the same message, whether the entity is nested, external or short.
    EXPECT_EQ(ods(laughs + "]>", cell).error(), refused);
    EXPECT_EQ(ods("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>", cell).error(), refused);
    EXPECT_EQ(ods("<!DOCTYPE x [<!ENTITY e \"short\">]>", cell).error(), refused);

    std::string deep;
    // 100000 span elements are opened and never closed, so the depth limit must stop the parser
    // before the part ends.
    for (int i = 0; i < 100000; ++i)
        deep += "<text:span>";
    auto nested = ods("", "<table:table table:name=\"T\"><table:table-row><table:table-cell "
                          "office:value-type=\"string\"><text:p>" +
                              deep);
    EXPECT_EQ(nested.error(),
              "the file is not a valid ODS file: content.xml: elements are nested too deeply");
}

TEST(WorkbookImport, OdsRepeatsCountEveryCopyAtOnce) {
    auto t0 = std::chrono::steady_clock::now();
    // A billion copies of a row with one number would be a billion cells. The time bound below
    // shows the copies are counted, not made one by one.
    auto rows = read_ods(
        make_ods("<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"1000000000\">"
                 "<table:table-cell office:value-type=\"float\" "
                 "office:value=\"1\"/></table:table-row></table:table>"));
    EXPECT_EQ(rows.error(), "the workbook contains more than 65536 populated cells");
    // The repeat count is larger than any 64-bit count, yet it gives the same cell-limit error
    // rather than a parse failure.
    auto cols = read_ods(
        make_ods("<table:table table:name=\"T\"><table:table-row>"
                 "<table:table-cell table:number-columns-repeated=\"99999999999999999999\" "
                 "office:value-type=\"float\" office:value=\"1\"/></table:table-row></table:table>"));
    EXPECT_EQ(cols.error(), "the workbook contains more than 65536 populated cells");
    auto far = read_ods(
        make_ods("<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"1048576\">"
                 "<table:table-cell/></table:table-row><table:table-row>"
                 "<table:table-cell office:value-type=\"float\" "
                 "office:value=\"1\"/></table:table-row></table:table>"));
    // The 1048576 empty rows fill every grid row from 0 to 1048575, so the populated row after
    // them is row 1048576, outside the grid.
    EXPECT_EQ(far.error(), "a cell is outside the supported workbook grid");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));

    // A cached value repeated with its formula counts for every copy.
    auto values =
        read_ods(make_ods("<table:table table:name=\"T\"><table:table-row><table:table-cell "
                          "table:number-columns-repeated=\"300\" "
                          "table:formula=\"of:=1\" office:value-type=\"string\" office:string-value=\"" +
                          std::string(30000, 'q') + "\"/></table:table-row></table:table>"));
    // 300 copies of a 30000-byte cached string make 9000000 bytes, over 8 MiB, because the value
    // counts once for each copy.
    EXPECT_EQ(values.error(), "the cached values of the imported formulas are larger than 8 MiB");
    // A row is refused as its cells arrive, not when it ends: these rows never do.
    auto unfinished = [](std::string rows) {
        return read_ods(make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                  {"content.xml", ODS_HEAD + "<table:table table:name=\"T\">" + rows}}))
            .error();
    };
    const std::string one = "<table:table-cell office:value-type=\"float\" office:value=\"1\"/>";
    std::string wide = "<table:table-row>";
    // 16385 cells in one row, one more than the 16384 columns.
    for (int i = 0; i < 16385; ++i)
        wide += one;
    EXPECT_EQ(unfinished(wide), "a cell is outside the supported workbook grid");
    // Four rows of 16384 cells make 65536, the limit, so one more cell in the next row goes over.
    EXPECT_EQ(unfinished("<table:table-row table:number-rows-repeated=\"4\"><table:table-cell "
                         "table:number-columns-repeated=\"16384\" office:value-type=\"float\" "
                         "office:value=\"1\"/></table:table-row><table:table-row>" +
                         one),
              "the workbook contains more than 65536 populated cells");
    // "of:=1" plus 20000 "+1" is 5 + 40000 = 40005 bytes, over the 32768 cap for one cell.
    std::string sum = "of:=1";
    for (int i = 0; i < 20000; ++i)
        sum += "+1";
    EXPECT_EQ(unfinished("<table:table-row><table:table-cell table:formula=\"" + sum + "\">"),
              "a cell holds more than 32768 bytes of input"); // before it is converted

    std::string tables;
    // 65 tables exceed the 64-sheet limit, as for XLSX.
    for (int i = 0; i < 65; ++i)
        tables += "<table:table table:name=\"S" + std::to_string(i) + "\"/>";
    EXPECT_EQ(read_ods(make_ods(tables)).error(), "the workbook contains more than 64 sheets");
}

} // namespace
} // namespace plenko::interchange
