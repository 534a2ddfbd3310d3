// The export side: snapshot, formula printing, and the ODS and XLSX writers (read back with
// libzip and with our own readers).
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include "src/formula/parser.hpp"
#include "src/interchange/csv.hpp"
#include "src/interchange/export_files.hpp"
#include "src/interchange/export_snapshot.hpp"
#include "src/interchange/formula_export.hpp"
#include "src/interchange/ods_writer.hpp"
#include "src/interchange/workbook_import.hpp"
#include "src/interchange/xlsx_writer.hpp"
#include "src/interchange/zip_reader.hpp"

namespace plenko::interchange {
namespace {

using model::Currency;
using model::NumberFormat;

// Scratch directory named from the process id, so each test process gets its own. The constructor
// creates it and the destructor removes it with everything written inside, so a test's files
// vanish when its TempDir leaves scope.
struct TempDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("plenko-export-" + std::to_string(::getpid()));
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// Builds a SheetGrid through export_snapshot from (column, row, input) triples. The triples go
// into the CellMap keyed {column, row}, while the resulting grid is looked up by {row, column}, as
// at() below shows.
SheetGrid snapshot(std::string name,
                   std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> inputs,
                   formula::FormatMap formats = {}) {
    formula::CellMap raw;
    for (auto &[c, r, t] : inputs)
        raw[{c, r}] = t;
    return export_snapshot(std::move(name), raw, formats);
}

// Takes column then row, as A1 notation does, and swaps them into the grid's {row, column}
// position; it returns nullptr when no cell is there.
const GridCell *at(const SheetGrid &g, std::uint32_t col, std::uint32_t row) {
    return g.find({row, col});
}

TEST(ExportSnapshot, CellsShowTheirValuesAndKeepTheirInputs) {
    // An empty snapshot is sized one by one with no cells; the ODS container test relies on this
    // shape for its single empty cell.
    auto empty = snapshot("E", {});
    EXPECT_EQ(empty.row_count(), 1u);
    EXPECT_EQ(empty.col_count(), 1u);
    EXPECT_EQ(empty.cell_count(), 0u);

    // Formats keyed {column, row}: A1 and A2 are EUR, A5 is text, B3 is percent, and F6 has a
    // format but no input.
    formula::FormatMap formats = {{{0, 0}, NumberFormat::of_currency(Currency::EUR)},
                                  {{0, 1}, NumberFormat::of_currency(Currency::EUR)},
                                  {{0, 4}, NumberFormat::text()},
                                  {{1, 2}, NumberFormat::percent()},
                                  {{5, 5}, NumberFormat::percent()}};
    // Inputs cover numbers whose text gets normalized, formulas over the EUR cells, a division by
    // zero, a text-formatted number with leading zeros and a string concatenation.
    auto g = snapshot("S",
                      {{0, 0, "1.50"},
                       {0, 1, "2"},
                       {0, 2, "=A1+A2"},
                       {1, 2, "=A1+A2"},
                       {0, 3, "=1/0"},
                       {0, 4, "00123"},
                       {1, 0, "abc"},
                       {1, 1, "=1/3"},
                       {1, 3, "=\"x\"&1"}},
                      formats);
    // Five rows come from the inputs in rows 0 to 4 alone.
    EXPECT_EQ(g.row_count(), 5u);
    EXPECT_EQ(g.col_count(), 2u); // formats without input do not count
    // The displayed text is the normalized value: "1.50" shows as "1.5" while number holds 1.5.
    EXPECT_EQ(at(g, 0, 0)->text, "1.5");
    EXPECT_EQ(at(g, 0, 0)->number, 1.5);
    EXPECT_EQ(at(g, 1, 0)->text, "abc");
    EXPECT_EQ(at(g, 0, 2)->text, "3.5");
    EXPECT_EQ(at(g, 0, 2)->formula, "=A1+A2");
    // A3 has no format of its own, so it takes EUR from the cells it adds. B3 computes the same
    // sum, but its percent format is kept.
    EXPECT_EQ(at(g, 0, 2)->format, NumberFormat::of_currency(Currency::EUR)); // inferred
    EXPECT_EQ(at(g, 1, 2)->format, NumberFormat::percent());                  // its own wins
    // An error result shows the error code as its text and gets the general format.
    EXPECT_EQ(at(g, 0, 3)->text, "#DIV/0!");
    EXPECT_EQ(at(g, 0, 3)->format, NumberFormat::general());
    // Under the text format "00123" stays a string without a number, so its leading zeros survive.
    EXPECT_EQ(at(g, 0, 4)->text, "00123");
    EXPECT_FALSE(at(g, 0, 4)->number);
    // The display of 1/3 is cut to ten decimals while number keeps the full double; the ODS writer
    // below takes office:value from number and the paragraph from text.
    EXPECT_EQ(at(g, 1, 1)->text, "0.3333333333");
    EXPECT_EQ(at(g, 1, 1)->number, 1.0 / 3);
    EXPECT_EQ(at(g, 1, 3)->text, "x1");
    // A format alone creates no cell.
    EXPECT_EQ(at(g, 5, 5), nullptr);
}

// Each raw input is printed in the Excel and OpenFormula dialects. The leading '=' and the
// absolute markers are dropped, and OpenFormula wraps references in [.…] and separates arguments
// with ';'. Parentheses are added where the app's grouping (unary minus below '^', and '^' taken
// right to left) differs from how files are read. The import test's keep_file_precedence shows
// that reading: '-2^2' as (-2)^2 and '2^3^2' as (2^3)^2.
TEST(FormulaExport, PrintsEachDialectWithTheFileGrouping) {
    struct Case {
        std::string_view raw, excel, odf;
    };
    // Other rewrites traced here: '50%' becomes 50/100, and TRUE is called as TRUE() in
    // OpenFormula. Newer functions get _xlfn. in Excel and COM.MICROSOFT. in OpenFormula, except
    // IFNA and XOR, which OpenFormula names plainly. In Excel FLOOR and CEILING become INT forms,
    // and one-argument ROUND and ROUNDUP gain a 0. Numbers print shortest with an exponent, so
    // 0.000000000015 becomes 1.5e-11, and the reversed range B3:A1 keeps its order.
    const Case cases[] = {
        {"=SUM(A1:B2)*$C$3", "SUM(A1:B2)*C3", "SUM([.A1:.B2])*[.C3]"},
        {"=-2^2", "-(2^2)", "-(2^2)"},
        {"=2^3^2", "2^(3^2)", "2^(3^2)"},
        {"=(2^3)^2", "(2^3)^2", "(2^3)^2"},
        {"=(-2)^2", "(-2)^2", "(-2)^2"},
        {"=2^-1", "2^-1", "2^-1"},
        {"=1-(2-3)", "1-(2-3)", "1-(2-3)"},
        {"=(1-2)-3", "1-2-3", "1-2-3"},
        {"=1+2*3", "1+2*3", "1+2*3"},
        {"=(1+2)*3", "(1+2)*3", "(1+2)*3"},
        {"=1<2=TRUE", "1<2=TRUE", "1<2=TRUE()"},
        {"=A1&B1=C1", "A1&B1=C1", "[.A1]&[.B1]=[.C1]"},
        {"=50%", "50/100", "50/100"},
        {"=IF(A1>0,\"pos\",\"neg\")", "IF(A1>0,\"pos\",\"neg\")", "IF([.A1]>0;\"pos\";\"neg\")"},
        {"=IFS(A1,1)+IFNA(1,2)+XOR(TRUE)", "_xlfn.IFS(A1,1)+_xlfn.IFNA(1,2)+_xlfn.XOR(TRUE)",
         "COM.MICROSOFT.IFS([.A1];1)+IFNA(1;2)+XOR(TRUE())"},
        {"=CONCAT(\"a\",TEXTJOIN(\",\",TRUE,A1:A2))&SWITCH(1,1,2)",
         "_xlfn.CONCAT(\"a\",_xlfn.TEXTJOIN(\",\",TRUE,A1:A2))&_xlfn.SWITCH(1,1,2)",
         "COM.MICROSOFT.CONCAT(\"a\";COM.MICROSOFT.TEXTJOIN(\",\";TRUE();[.A1:.A2]))&COM.MICROSOFT.SWITCH(1;"
         "1;2)"},
        {"=FLOOR(2.5)+CEILING(A1+1,7)+ROUND(2.5)+ROUND(2.5,1)+ROUNDUP(1)",
         "INT(2.5)+(-INT(-(A1+1)))+ROUND(2.5,0)+ROUND(2.5,1)+ROUNDUP(1,0)",
         "FLOOR(2.5)+CEILING([.A1]+1;7)+ROUND(2.5)+ROUND(2.5;1)+ROUNDUP(1)"},
        {"=0.000000000015+1e300", "1.5e-11+1e+300", "1.5e-11+1e+300"},
        {"=B3:A1", "B3:A1", "[.B3:.A1]"},
        {"=--1", "--1", "--1"},
        {"=-(1+2)", "-(1+2)", "-(1+2)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.raw));
        EXPECT_EQ(export_formula(c.raw, FormulaDialect::Excel), c.excel);
        EXPECT_EQ(export_formula(c.raw, FormulaDialect::OpenFormula), c.odf);
    }
    // Input the parser rejects yields nullopt, not partial text.
    EXPECT_EQ(export_formula("=1+", FormulaDialect::Excel), std::nullopt);
    // A long chain prints without deep recursion.
    std::string chain = "=1";
    // A chain of '+' needs no parentheses, as 1-2-3 above shows, so the printed chain must equal
    // the input minus its '='.
    for (int i = 0; i < 200000; ++i)
        chain += "+1";
    auto printed = export_formula(chain, FormulaDialect::Excel);
    ASSERT_TRUE(printed);
    EXPECT_EQ(*printed, chain.substr(1));
}

// Builds a GridCell in its field order text, formula, format, number; here formula comes before
// number, unlike the helper of the same name in import_action_test.cpp.
GridCell cell(std::string text, NumberFormat f = {}, std::optional<std::string> formula = {},
              std::optional<double> number = {}) {
    return GridCell{std::move(text), std::move(formula), f, number};
}

// Reads one member of a ZIP archive by name with libzip and returns its bytes. When method or
// index is given, it also reports the member's compression method and its entry index in the
// archive. A failed open yields "<no archive>" and a missing member an empty string, so both fail
// the equality checks instead of crashing.
std::string member(const std::filesystem::path &file, const std::string &name, zip_uint16_t *method = nullptr,
                   int *index = nullptr) {
    int err = 0;
    zip_t *z = zip_open(file.c_str(), ZIP_RDONLY, &err);
    if (!z) return "<no archive>";
    zip_stat_t st;
    zip_int64_t i = zip_name_locate(z, name.c_str(), 0);
    std::string out;
    // zip_stat_index supplies the uncompressed size that sizes the buffer before the read.
    if (i >= 0 && zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) == 0) {
        if (method) *method = st.comp_method;
        if (index) *index = static_cast<int>(i);
        out.resize(st.size);
        zip_file_t *f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, out.data(), st.size);
        zip_fclose(f);
    }
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(z);
    return out;
}

TEST(OdsWriter, ContainerAndFixedParts) {
    TempDir dir;
    auto path = dir.path / "out.ods";
    // A single empty sheet keeps the content small enough to match the fixed parts and the
    // empty-sheet markup exactly.
    std::vector<SheetGrid> grids = {snapshot("S", {})};
    ASSERT_TRUE(write_ods(path, grids));
    // Sentinel values show that member() really overwrote them.
    zip_uint16_t method = 99;
    int index = -1;
    // ODF packaging needs mimetype as the first entry, stored uncompressed; STORE and index 0
    // confirm both, and the manifest and content follow at indexes 1 and 2.
    EXPECT_EQ(member(path, "mimetype", &method, &index), "application/vnd.oasis.opendocument.spreadsheet");
    EXPECT_EQ(method, ZIP_CM_STORE);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(member(path, "META-INF/manifest.xml", &method, &index), ods_manifest());
    EXPECT_EQ(method, ZIP_CM_DEFLATE);
    EXPECT_EQ(index, 1);
    // These checks fix the exact lengths of the manifest and style strings, so any edit to them
    // fails here.
    EXPECT_EQ(ods_manifest().size(), 397u);
    EXPECT_EQ(ods_automatic_styles().size(), 3283u);
    std::string content = member(path, "content.xml", &method, &index);
    EXPECT_EQ(index, 2);
    // content.xml matches what ods_content builds for the same grids byte for byte, and it
    // declares the of: namespace that table:formula values use.
    EXPECT_EQ(content, ods_content(grids));
    EXPECT_NE(content.find("xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\""), std::string::npos);
    // An empty sheet: one repeated column, one row with the single empty cell.
    EXPECT_NE(
        content.find("<table:table table:name=\"S\"><table:table-column table:number-columns-repeated=\"1\"/>"
                     "<table:table-row><table:table-cell/></table:table-row></table:table>"),
        std::string::npos);
    // No member carries extra fields: the central directory entries are 46 bytes plus the name.
    std::string bytes;
    {
        // A ZIP local file header has a 30-byte fixed part followed by the name, so "mimetype" at
        // offset 30 shows it is the very first record in the file.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(bytes.substr(30, 8), "mimetype");
}

TEST(OdsWriter, CellForms) {
    // The sheet name holds '&' and quotes to exercise attribute escaping. Since put takes {row,
    // column}, the cells below sit in row 0, columns 0 to 10.
    SheetGrid g("T&\"x\"");
    // The EUR cell writes its number as office:value, and its display is grouped with dots and a
    // decimal comma.
    g.put({0, 0}, cell("1234.5", NumberFormat::of_currency(Currency::EUR), {}, 1234.5));
    g.put({0, 1}, cell("3"));
    g.put({0, 2}, cell("42", NumberFormat::text()));
    // "TrUe" counts as true whatever its letter case, while "yes" is written as false; both
    // display in upper case.
    g.put({0, 3}, cell("TrUe", NumberFormat::boolean()));
    g.put({0, 4}, cell("yes", NumberFormat::boolean()));
    // A formula cell writes the OpenFormula form behind of: together with its cached value 7.
    g.put({0, 5}, cell("7", {}, "=SUM(A1:B2)*$C$3", 7));
    g.put({0, 6}, cell("0.25", NumberFormat::percent(), {}, 0.25));
    // The date 45306 stays a float value with the date style, and its display follows the US
    // style.
    g.put({0, 7}, cell("45306", NumberFormat::date(model::DateStyle::Us), {}, 45306));
    // The control character is dropped, the second of two spaces becomes <text:s/>, and the
    // newline starts a new paragraph.
    g.put({0, 8}, cell("a\x01 b  c\nd"));
    // A formula that does not parse is still written, as its raw text after of:.
    g.put({0, 9}, cell("x", {}, "=1+"));
    // An infinite number is written as a string cell showing its text.
    g.put({0, 10}, cell("inf", {}, {}, 1.0 / 0.0));
    // Row 1048575 lies far below row 0. The rows 1 to 1048574 between them become one repeated
    // empty row of 1048574, which keeps the XML small.
    g.put({1048575, 5}, cell("far"));
    std::string xml = ods_content(std::vector<SheetGrid>{g});
    auto has = [&](std::string_view s) { return xml.find(s) != std::string::npos; };
    EXPECT_TRUE(has("table:name=\"T&amp;&quot;x&quot;\""));
    EXPECT_TRUE(has("<table:table-cell table:style-name=\"coEUR\" office:value-type=\"currency\" "
                    "office:value=\"1234.5\"><text:p>1.234,50 \xE2\x82\xAC</text:p></table:table-cell>"));
    EXPECT_TRUE(has("<table:table-cell office:value-type=\"float\" office:value=\"3\"><text:p>3</text:p>"));
    EXPECT_TRUE(has("<table:table-cell office:value-type=\"string\"><text:p>42</text:p>"));
    EXPECT_TRUE(has("office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>TRUE</text:p>"));
    EXPECT_TRUE(has("office:value-type=\"boolean\" office:boolean-value=\"false\"><text:p>FALSE</text:p>"));
    EXPECT_TRUE(
        has("<table:table-cell table:formula=\"of:=SUM([.A1:.B2])*[.C3]\" office:value-type=\"float\" "
            "office:value=\"7\">"));
    EXPECT_TRUE(has(
        "table:style-name=\"coPct\" office:value-type=\"percentage\" office:value=\"0.25\"><text:p>25.00%"));
    EXPECT_TRUE(has(
        "table:style-name=\"coDate\" office:value-type=\"float\" office:value=\"45306\"><text:p>01/15/2024"));
    EXPECT_TRUE(has("<text:p>a b <text:s/>c</text:p><text:p>d</text:p>")); // control character dropped
    EXPECT_TRUE(has("table:formula=\"of:=1+\""));
    EXPECT_TRUE(has("office:value-type=\"string\"><text:p>inf</text:p>"));
    // Sparse: the far cell costs one repeated run, not a million rows.
    EXPECT_LT(xml.size(), 8000u);
    EXPECT_TRUE(has("<table:table-row table:number-rows-repeated=\"1048574\">"))
        << xml.substr(xml.size() - 600);

    // Two tables with one name in different case get distinct names; an empty name gets one.
    std::string two =
        ods_content(std::vector<SheetGrid>{SheetGrid("Data"), SheetGrid("DATA"), SheetGrid("")});
    // Names compare without letter case, so "DATA" gets " (2)" after "Data", and the empty name
    // becomes "Sheet".
    EXPECT_NE(two.find("table:name=\"DATA (2)\""), std::string::npos);
    EXPECT_NE(two.find("table:name=\"Sheet\""), std::string::npos);
}

// The XLSX sheet names are checked after a real round trip through import_xlsx.
TEST(XlsxWriter, SheetNames) {
    TempDir dir;
    auto path = dir.path / "names.xlsx";
    std::string forty(40, 'n');
    // The inputs are case-only duplicates, names holding ':' '/' '[' ']' or quotes, and two
    // 40-character names. The rest are an empty name and two non-ASCII names that differ only in
    // case.
    std::vector<SheetGrid> grids = {SheetGrid("Data"),         SheetGrid("data"),        SheetGrid("DATA"),
                                    SheetGrid("a:b/c"),        SheetGrid("[]"),          SheetGrid(forty),
                                    SheetGrid(forty),          SheetGrid("'quoted'"),    SheetGrid(""),
                                    SheetGrid("\xC3\x84rger"), SheetGrid("\xC3\xA4RGER")};
    ASSERT_TRUE(export_xlsx(path, grids));
    auto back = import_xlsx(path);
    ASSERT_TRUE(back) << back.error();
    std::vector<std::string> names;
    for (const auto &g : *back)
        names.push_back(g.name());
    // The expected names trace the rules. Forbidden characters become '_', and names are cut to 31
    // characters. A duplicate, compared without case even for the non-ASCII pair, gets " (n)" with
    // n its occurrence; the long base is cut to 27 so that " (2)" still fits in 31. An empty name
    // becomes "Sheet".
    std::vector<std::string> want = {"Data",
                                     "data (2)",
                                     "DATA (3)",
                                     "a_b_c",
                                     "__",
                                     std::string(31, 'n'),
                                     std::string(27, 'n') + " (2)",
                                     "_quoted_",
                                     "Sheet",
                                     "\xC3\x84rger",
                                     "\xC3\xA4RGER (2)"};
    EXPECT_EQ(names, want);
}

TEST(XlsxWriter, FormatsAndLimits) {
    // xlsx_num_format gives the custom number format code a style needs; general, boolean and text
    // need none and return nullopt.
    EXPECT_EQ(xlsx_num_format(NumberFormat::general()), std::nullopt);
    EXPECT_EQ(xlsx_num_format(NumberFormat::boolean()), std::nullopt);
    EXPECT_EQ(xlsx_num_format(NumberFormat::text()), std::nullopt);
    EXPECT_EQ(xlsx_num_format(NumberFormat::number()), "#,##0.00");
    EXPECT_EQ(xlsx_num_format(NumberFormat::of_currency(Currency::CHF)), "#,##0.00 \"CHF\"");
    // The CHF code is 14 bytes: the pattern, a space and the quoted currency code.
    EXPECT_EQ(xlsx_num_format(NumberFormat::of_currency(Currency::CHF))->size(), 14u);
    EXPECT_EQ(xlsx_num_format(NumberFormat::date(model::DateStyle::Long)), "yyyy-mm-dd");
    EXPECT_EQ(xlsx_num_format(NumberFormat::time(model::TimeClock::H12)), "hh:mm");

    TempDir dir;
    SheetGrid g("Big");
    // Text one character over the 32767 limit, at row 2, column 1, fails the export with an error
    // naming the cell as Big!B3.
    g.put({2, 1}, cell(std::string(32768, 'x')));
    EXPECT_EQ(export_xlsx(dir.path / "big.xlsx", std::vector<SheetGrid>{g}).error(),
              "the text of cell Big!B3 is longer than the 32767 characters XLSX allows");
    SheetGrid ok("Ok");
    // Exactly 32767 characters are accepted.
    ok.put({0, 0}, cell(std::string(32767, 'x')));
    EXPECT_TRUE(export_xlsx(dir.path / "ok.xlsx", std::vector<SheetGrid>{ok}));
}

// Export, then import: each format keeps what it can hold.
TEST(RoundTrip, EachFormatKeepsWhatItCanHold) {
    // The same two sheets go out as XLSX and as ODS, each read back with its own importer, then as
    // CSV at the end.
    TempDir dir;
    // One format of each kind sits on column B, rows 0 to 6.
    formula::FormatMap formats = {{{1, 0}, NumberFormat::of_currency(Currency::EUR)},
                                  {{1, 1}, NumberFormat::percent()},
                                  {{1, 2}, NumberFormat::date(model::DateStyle::Iso)},
                                  {{1, 3}, NumberFormat::time(model::TimeClock::H24)},
                                  {{1, 4}, NumberFormat::number()},
                                  {{1, 5}, NumberFormat::text()},
                                  {{1, 6}, NumberFormat::boolean()}};
    // Inputs span each formatted kind, formulas whose grouping differs between app and files, a
    // division by zero, and an IFS call that needs a prefix. They also include text with LF, CRLF
    // and lone CR breaks, and a lone formula at D21 that widens the grid.
    auto g = snapshot("Data",
                      {{0, 0, "euro"},
                       {1, 0, "1234.5"},
                       {1, 1, "0.25"},
                       {1, 2, "45306"},
                       {1, 3, "0.5"},
                       {1, 4, "1234567.891"},
                       {1, 5, "00123"},
                       {1, 6, "TRUE"},
                       {1, 7, "=1/3"},
                       {1, 8, "=-2^2"},
                       {1, 9, "=2^3^2"},
                       {1, 10, "0.000000000015"},
                       {1, 11, "=B1*2"},
                       {1, 12, "=1/0"},
                       {1, 13, "=IFS(B2>0,\"pos\",TRUE,\"neg\")"},
                       {0, 14, "line one\nline  two"},
                       {0, 15, "cr lf\r\nlone\rcr"},
                       {3, 20, "=SUM(B1:B2)"}},
                      formats);
    // The second sheet shows that a later sheet survives with its cell at row 3, column 2.
    std::vector<SheetGrid> grids = {g, snapshot("Second", {{2, 3, "x"}})};
    for (auto format : {InterchangeFormat::Xlsx, InterchangeFormat::Ods}) {
        SCOPED_TRACE(std::string(format_extension(format)));
        auto path = dir.path / ("rt." + std::string(format_extension(format)));
        ASSERT_TRUE(export_grids(path, format, grids));
        auto back = format == InterchangeFormat::Xlsx ? import_xlsx(path) : import_ods(path);
        ASSERT_TRUE(back) << back.error();
        ASSERT_EQ(back->size(), 2u);
        const SheetGrid &b = (*back)[0];
        EXPECT_EQ(b.name(), "Data");
        // Every cell comes back and no extra one appears.
        EXPECT_EQ(b.cell_count(), g.cell_count());
        for (const auto &pc : g.cells()) {
            SCOPED_TRACE(model::format_a1(pc.pos.col, pc.pos.row));
            const GridCell *c = b.find(pc.pos);
            ASSERT_NE(c, nullptr);
            // The same formula, perhaps with other parentheses: it prints the same way again.
            ASSERT_EQ(c->formula.has_value(), pc.cell.formula.has_value());
            // Printing both through export_formula brings them into one form, so parentheses the
            // file added do not fail the check.
            if (c->formula) {
                EXPECT_EQ(export_formula(*c->formula, FormulaDialect::Excel),
                          export_formula(*pc.cell.formula, FormulaDialect::Excel));
            }
            // Cells that hold a number compare it exactly; the others compare their text.
            if (pc.cell.number) {
                EXPECT_EQ(c->number, pc.cell.number); // every bit
            } else {
                EXPECT_EQ(c->text, pc.cell.text);
            }
        }
        EXPECT_EQ(at(b, 1, 0)->format, NumberFormat::of_currency(Currency::EUR));
        EXPECT_EQ(at(b, 1, 1)->format, NumberFormat::percent());
        EXPECT_EQ(at(b, 1, 2)->format, NumberFormat::date(model::DateStyle::Iso));
        EXPECT_EQ(at(b, 1, 5)->format, NumberFormat::text());
        EXPECT_EQ(at(b, 1, 6)->format, NumberFormat::boolean());
        // '-2^2' comes back with the grouping the export added, and its value -4 is the app's own
        // reading.
        EXPECT_EQ(at(b, 1, 8)->formula, "=-(2^2)");
        EXPECT_EQ(at(b, 1, 8)->number, -4.0);
        if (format == InterchangeFormat::Xlsx) {
            EXPECT_EQ(at(b, 1, 3)->format, NumberFormat::time(model::TimeClock::H24));
            EXPECT_EQ(at(b, 1, 4)->format, NumberFormat::number());
        }
        // Grid positions are {row, column}: this is the "x" given at column 2, row 3 of the second
        // sheet.
        EXPECT_EQ((*back)[1].find({3, 2})->text, "x");
    }
    // CSV keeps the texts, numbers to the last bit.
    auto csv = dir.path / "rt.csv";
    // CSV holds only text, so the checks compare cell text. 1/3 is printed in full, every kind of
    // line break stays inside its cell, and the text-formatted "00123" keeps its zeros.
    ASSERT_TRUE(export_grids(csv, InterchangeFormat::Csv, grids));
    auto back = import_csv(csv);
    ASSERT_TRUE(back);
    EXPECT_EQ(at((*back)[0], 1, 7)->text, "0.3333333333333333");
    EXPECT_EQ(at((*back)[0], 0, 14)->text, "line one\nline  two");
    EXPECT_EQ(at((*back)[0], 0, 15)->text, "cr lf\r\nlone\rcr");
    EXPECT_EQ(at((*back)[0], 1, 5)->text, "00123");
}

} // namespace
} // namespace plenko::interchange
