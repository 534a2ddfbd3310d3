/*
 * Table-driven tests of action validation. cases() pairs each action with its expected refusal
 * message, where an empty message means accepted. Each case runs against a fresh three-sheet
 * workbook: validate_action must give that outcome without moving the heads. For refusals,
 * apply_action must refuse with the same message and also write nothing. Helper builders make bulk
 * cell writes, imported sheets with UUID-shaped identities, charts and comments. Further tests
 * cover deleting the only sheet, validation on a document with no workbook, and a batch whose
 * check stops at the count limit.
 */
#include "src/actions/validation.hpp"

#include <gtest/gtest.h>

#include "src/actions/apply.hpp"
#include "tests/actions/workbook_fixture.hpp"

namespace {

using namespace plenko::actions;
using namespace plenko::actions::testing;

// One table row: a label used in failure output, the action, and the refusal expected from it.
struct Case {
    std::string what;
    PlenkoAction action;
    std::string refusal; // empty: accepted
};

// Lays n writes out 100 to a row: write i goes to column i % 100 and row first_row + i / 100.
// Coordinates never repeat and columns stay in 0..99. For example, i = 16383 gives column 83, row
// 163 + first_row.
std::vector<CellWrite> cells(std::size_t n, std::uint32_t first_row = 0, std::string raw = "x") {
    std::vector<CellWrite> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(
            {static_cast<std::uint32_t>(i % 100), first_row + static_cast<std::uint32_t>(i / 100), raw, {}});
    return out;
}

// Same 100-per-row layout starting at row 0, with every format set to "number".
std::vector<FormatWrite> formats(std::size_t n) {
    std::vector<FormatWrite> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({static_cast<std::uint32_t>(i % 100), static_cast<std::uint32_t>(i / 100), "number"});
    return out;
}

// A fresh identity for the n-th imported sheet.
std::string import_id(std::size_t n) {
    // For n = 5 the digits are "100005", padded with six zeros to the twelve-digit last group.
    // Each index thus gets its own identity in UUID form.
    std::string hex = std::to_string(100000 + n);
    return "10000000-0000-4000-8000-" + std::string(12 - hex.size(), '0') + hex;
}

// The sheet name and identity both come from n, so sheets built from different indices differ in
// both.
ImportedSheet imported(std::size_t n, std::vector<CellWrite> cells = {}) {
    return {"Imported " + std::to_string(n), import_id(n), std::move(cells)};
}

ImportSheets import_of(std::size_t sheets) {
    ImportSheets a;
    for (std::size_t i = 0; i < sheets; ++i)
        a.sheets.push_back(imported(i));
    return a;
}

// Leaves the format absent unless one is given.
SetCell set_cell(std::string sheet_id, std::uint32_t col, std::uint32_t row, std::string raw,
                 std::optional<std::string> fmt = {}) {
    return {0, std::move(sheet_id), col, row, std::move(raw), std::move(fmt)};
}

// Every chart built here targets the sheet named ID_A. The four numbers are the range corners c0,
// r0, c1, r1.
PutChart chart(std::string id, std::string title, std::string kind, std::uint32_t c0, std::uint32_t r0,
               std::uint32_t c1, std::uint32_t r1) {
    return {0, ID_A, std::move(id), std::move(title), std::move(kind), c0, r0, c1, r1};
}

// Comment ranges always span rows 0..2; only the columns vary.
PutComment comment(std::string id, std::uint32_t c0, std::uint32_t c1, std::string author, std::string body) {
    return {0, ID_A, std::move(id), c0, 0, c1, 2, std::move(author), std::move(body)};
}

std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += unit;
    return out;
}

// 256 of these make exactly 8 MiB.
const std::string EIGHT_MIB_CELL(32768, 'a');

// Every case assumes the same fresh workbook, so each case is independent of the others.
std::vector<Case> cases() {
    // 32768 bytes is the largest cell input the cases accept; too_big is one byte over.
    const std::string big(32768, 'x');
    const std::string too_big(32769, 'x');
    std::vector<Case> c;
    // ---- ImportSheets ----
    c.push_back(
        {"import without sheets", ImportSheets{}, "an import must contain between one and 64 sheets"});
    c.push_back({"import of 64 sheets", import_of(64), ""});
    c.push_back({"import of 65 sheets", import_of(65), "an import must contain between one and 64 sheets"});
    {
        // Each variant is rebuilt from import_of, so it differs from a valid import in one field
        // only.
        ImportSheets a = import_of(1);
        a.sheets[0].name = " \t";
        c.push_back({"import with a blank name", a,
                     "imported sheet name is empty, too long, or contains control characters"});
        a = import_of(1);
        a.sheets[0].sheet_id = "sheet-1";
        c.push_back({"import identity not a UUID", a, "new sheet identity is not a UUID"});
        a = import_of(1);
        a.sheets[0].sheet_id = ID_B;
        c.push_back({"import identity already in the workbook", a, "new sheet identity already exists"});
        a = import_of(2);
        a.sheets[1].sheet_id = a.sheets[0].sheet_id;
        // Two sheets in one import may not share an identity, even one new to the workbook.
        c.push_back({"import reusing its own identity", a, "an import reuses a sheet identity"});
    }
    // 80000 non-empty cells are refused, while the 65536 writes below, half with empty input,
    // pass. Together they bracket the populated-cell limit.
    c.push_back({"import of 2 x 40000 cells",
                 ImportSheets{{imported(0, cells(40000)), imported(1, cells(40000))}},
                 "an import has too many populated cells"});
    c.push_back({"import of 2 x 32768 cells, some empty",
                 ImportSheets{{imported(0, cells(32768, 0, "")), imported(1, cells(32768))}}, ""});
    // 256 cells of 32768 bytes make 8388608 bytes, exactly 8 MiB, which passes. One more
    // single-byte cell tips the total over.
    c.push_back({"import of exactly 8 MiB", ImportSheets{{imported(0, cells(256, 0, EIGHT_MIB_CELL))}}, ""});
    c.push_back({"import of 8 MiB and one byte",
                 ImportSheets{{imported(0, cells(256, 0, EIGHT_MIB_CELL)), imported(1, cells(1))}},
                 "imported cell input is too large"});
    c.push_back({"imported column past the grid", ImportSheets{{imported(0, {{16384, 0, "x", {}}})}},
                 "imported cell is outside the workbook bounds"});
    c.push_back({"imported row past the grid", ImportSheets{{imported(0, {{0, 1048576, "x", {}}})}},
                 "imported cell is outside the workbook bounds"});
    c.push_back({"imported cell at the grid's far corner",
                 ImportSheets{{imported(0, {{16383, 1048575, big, {}}})}}, ""});
    // An oversized imported cell is reported with the bounds message, not a size message.
    c.push_back({"imported cell of 32769 bytes", ImportSheets{{imported(0, {{0, 0, too_big, {}}})}},
                 "imported cell is outside the workbook bounds"});
    c.push_back({"imported cell of ill-formed UTF-8", ImportSheets{{imported(0, {{0, 0, "a\xc3", {}}})}},
                 "imported cell input is not valid UTF-8"});
    // Format specs are case-sensitive: "General" is refused, while "general" is accepted for
    // SetCell below.
    c.push_back({"imported format not canonical", ImportSheets{{imported(0, {{0, 0, "1", "General"}})}},
                 "imported cell format is invalid"});
    c.push_back({"imported sheet with a cell twice",
                 ImportSheets{{imported(0, {{1, 2, "a", {}}, {1, 2, "b", {}}})}},
                 "an imported sheet contains the same cell more than once"});
    // Duplicates are judged per sheet, so the same coordinate in two sheets is allowed.
    c.push_back({"the same cell in two imported sheets",
                 ImportSheets{{imported(0, {{1, 2, "a", {}}}), imported(1, {{1, 2, "b", {}}})}}, ""});
    // ---- SetCell, SetFormat ----
    c.push_back({"set cell without identity", set_cell("", 0, 0, "x"), "sheet identity is missing"});
    c.push_back({"set cell on an unknown sheet", set_cell(ID_NEW, 0, 0, "x"),
                 "sheet target no longer matches its identity"});
    c.push_back({"set cell whose target is ill-formed UTF-8", set_cell("\xff", 0, 0, "x"),
                 "sheet target no longer matches its identity"});
    c.push_back({"set cell past the last column", set_cell(ID_A, 16384, 0, "x"),
                 "cell coordinate is outside the workbook grid"});
    c.push_back({"set cell past the last row", set_cell(ID_A, 0, 1048576, "x"),
                 "cell coordinate is outside the workbook grid"});
    c.push_back({"set cell at the last cell", set_cell(ID_A, 16383, 1048575, big), ""});
    c.push_back({"set cell of 32769 bytes", set_cell(ID_A, 0, 0, too_big), "cell input is too large"});
    c.push_back({"set cell to nothing", set_cell(ID_A, 0, 0, ""), ""});
    c.push_back({"set cell of ill-formed UTF-8", set_cell(ID_A, 0, 0, "\xed\xa0\x80"),
                 "cell input is not valid UTF-8"});
    for (const char *fmt : {"general", "number", "currency:EUR", "date:Long", "time:H12"})
        c.push_back({std::string("format ") + fmt, set_cell(ID_A, 0, 0, "1", fmt), ""});
    // The spec must match exactly: surrounding space, an empty spec, a missing code and an unknown
    // code are all refused.
    for (const char *fmt : {"General", "currency", "currency:XYZ", "date:iso", " number", ""})
        c.push_back(
            {std::string("format '") + fmt + "'", set_cell(ID_A, 0, 0, "1", fmt), "cell format is invalid"});
    c.push_back({"set format, bad format", SetFormat{0, ID_A, 0, 0, "Number"}, "cell format is invalid"});
    // The coordinate is reported although the format is also bad, so the grid check comes first.
    c.push_back({"set format past the grid, bad format", SetFormat{0, ID_A, 16384, 0, "Number"},
                 "cell coordinate is outside the workbook grid"});
    c.push_back({"set format on an unknown sheet", SetFormat{0, ID_NEW, 0, 0, "number"},
                 "sheet target no longer matches its identity"});
    // ---- SetCells, SetFormats ----
    c.push_back({"16384 cells", SetCells{0, ID_A, cells(16384)}, ""});
    c.push_back({"16385 cells", SetCells{0, ID_A, cells(16385)}, "too many cells in one action"});
    {
        // The bad coordinate at index 16383 is reported ahead of the oversize count. Elements are
        // checked as they are reached, before the 16385th trips the limit.
        SetCells a{0, ID_A, cells(16385)};
        a.cells[16383].col = 20000;
        c.push_back(
            {"16385 cells, a bad one among the first", a, "cell coordinate is outside the workbook grid"});
        a = SetCells{0, ID_A, cells(3)};
        a.cells[1].raw = too_big;
        c.push_back({"cells with one too large", a, "cell input is too large"});
        a = SetCells{0, ID_A, cells(3)};
        a.cells[2].fmt = "percent:9";
        c.push_back({"cells with a bad format", a, "cell format is invalid"});
        a = SetCells{0, ID_A, cells(3)};
        // cells(3) gives (0,0), (1,0) and (2,0). Moving the third to (1,0) repeats the second.
        a.cells[2].row = 0;
        a.cells[2].col = 1;
        c.push_back({"cells naming one cell twice", a, "the same cell appears more than once in one action"});
        // The missing identity is reported before the oversize count.
        a = SetCells{0, "", cells(16385)};
        c.push_back({"cells without identity", a, "sheet identity is missing"});
    }
    c.push_back({"16384 formats", SetFormats{0, ID_A, formats(16384)}, ""});
    c.push_back({"16385 formats", SetFormats{0, ID_A, formats(16385)}, "too many cells in one action"});
    c.push_back({"formats past the grid", SetFormats{0, ID_A, {{0, 1048576, "number"}}},
                 "cell coordinate is outside the workbook grid"});
    c.push_back({"formats, bad format", SetFormats{0, ID_A, {{0, 0, "Number"}}}, "cell format is invalid"});
    c.push_back({"formats naming one cell twice", SetFormats{0, ID_A, {{0, 0, "number"}, {0, 0, "general"}}},
                 "the same cell appears more than once in one action"});
    // An empty batch still needs its sheet to exist.
    c.push_back({"formats on an unknown sheet", SetFormats{0, ID_NEW, {}},
                 "sheet target no longer matches its identity"});
    // ---- sheets ----
    const std::string name_msg = "sheet name is empty, too long, or contains control characters";
    c.push_back({"add sheet", AddSheet{"New", ID_NEW}, ""});
    // 100 characters of four bytes each, 400 bytes in all, pass, while 101 one-byte letters fail.
    // The length limit is therefore not measured in bytes.
    c.push_back({"add sheet named by 100 four-byte characters",
                 AddSheet{repeat("\xf0\x9f\x98\x80", 100), ID_NEW}, ""});
    c.push_back({"add sheet named by 101 letters", AddSheet{std::string(101, 'a'), ID_NEW}, name_msg});
    // Spaces around a name are allowed; a name that is all spaces is not.
    c.push_back({"add sheet named with spaces around", AddSheet{"  word  ", ID_NEW}, ""});
    c.push_back({"add sheet named by spaces", AddSheet{"   ", ID_NEW}, name_msg});
    c.push_back({"add sheet named by nothing", AddSheet{"", ID_NEW}, name_msg});
    c.push_back({"add sheet named with a tab", AddSheet{"a\tb", ID_NEW}, name_msg});
    c.push_back({"add sheet named with U+0085", AddSheet{"a\xc2\x85", ID_NEW}, name_msg});
    c.push_back({"add sheet named with ill-formed UTF-8", AddSheet{"a\xc3", ID_NEW}, name_msg});
    c.push_back({"add sheet, identity a word", AddSheet{"N", "sheet"}, "new sheet identity is not a UUID"});
    c.push_back({"add sheet, identity short of a digit", AddSheet{"N", "0f8fad5b-d9cb-469f-a165-70867728950"},
                 "new sheet identity is not a UUID"});
    c.push_back({"add sheet, no identity", AddSheet{"N", ""}, "new sheet identity is not a UUID"});
    c.push_back({"add sheet, identity taken", AddSheet{"N", ID_C}, "new sheet identity already exists"});
    // The taken identity goes unreported, so the name is checked first.
    c.push_back({"add sheet, bad name before identity", AddSheet{"", ID_C}, name_msg});
    // Uppercase, unhyphenated, braced and urn-prefixed spellings are all accepted as identities.
    for (const char *id :
         {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0f8fad5bd9cb469fa16570867728950e",
          "{0f8fad5b-d9cb-469f-a165-70867728950e}", "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e"})
        c.push_back({std::string("add sheet, identity ") + id, AddSheet{"N", id}, ""});
    // The anchors are the sheet that would follow and the sheet that would precede the new one.
    // They must be current neighbours: A then B passes, A then C fails because B lies between, and
    // a workbook with sheets refuses no anchors at all.
    const std::string anchor_msg = "sheet insertion anchor no longer matches";
    c.push_back({"insert sheet without anchors", InsertSheet{0, {}, {}, "N", ID_NEW}, anchor_msg});
    c.push_back({"insert sheet between A and B", InsertSheet{1, ID_B, ID_A, "N", ID_NEW}, ""});
    c.push_back({"insert sheet between A and C", InsertSheet{1, ID_C, ID_A, "N", ID_NEW}, anchor_msg});
    c.push_back({"insert sheet before A with A after", InsertSheet{0, ID_A, ID_A, "N", ID_NEW}, anchor_msg});
    c.push_back({"insert sheet after B", InsertSheet{2, {}, ID_B, "N", ID_NEW}, ""});
    c.push_back(
        {"insert sheet before an unknown sheet", InsertSheet{2, ID_OTHER, {}, "N", ID_NEW}, anchor_msg});
    c.push_back({"insert sheet, bad name", InsertSheet{2, {}, ID_B, "\n", ID_NEW}, name_msg});
    c.push_back({"insert sheet, identity taken", InsertSheet{2, {}, ID_B, "N", ID_B},
                 "new sheet identity already exists"});
    c.push_back({"delete sheet", DeleteSheet{0, ID_B}, ""});
    c.push_back(
        {"delete an unknown sheet", DeleteSheet{0, ID_NEW}, "sheet target no longer matches its identity"});
    c.push_back({"rename sheet", RenameSheet{0, ID_B, "New name"}, ""});
    // The bad name is reported ahead of the unknown sheet, so names are checked before the lookup
    // here.
    c.push_back({"rename an unknown sheet with a bad name", RenameSheet{0, ID_NEW, ""}, name_msg});
    c.push_back({"rename an unknown sheet", RenameSheet{0, ID_NEW, "x"},
                 "sheet target no longer matches its identity"});
    c.push_back({"move B between A and C", MoveSheet{1, ID_B, 1, ID_C, ID_A}, ""});
    c.push_back({"move C between A and B", MoveSheet{2, ID_C, 1, ID_B, ID_A}, ""});
    c.push_back({"move B between C and A", MoveSheet{1, ID_B, 0, ID_A, ID_C}, anchor_msg});
    // A sheet may not serve as its own neighbour anchor.
    c.push_back({"move B next to itself", MoveSheet{1, ID_B, 0, {}, ID_B}, anchor_msg});
    c.push_back({"move B without anchors", MoveSheet{1, ID_B, 0, {}, {}}, anchor_msg});
    c.push_back({"move an unknown sheet", MoveSheet{1, ID_NEW, 0, ID_A, {}},
                 "sheet target no longer matches its identity"});
    c.push_back({"duplicate sheet", DuplicateSheet{0, ID_A, ID_NEW}, ""});
    c.push_back({"duplicate sheet onto a taken identity", DuplicateSheet{0, ID_A, ID_B},
                 "new sheet identity already exists"});
    c.push_back({"duplicate sheet, identity a word", DuplicateSheet{0, ID_A, "copy"},
                 "new sheet identity is not a UUID"});
    c.push_back({"duplicate an unknown sheet", DuplicateSheet{0, ID_NEW, ID_OTHER},
                 "sheet target no longer matches its identity"});
    c.push_back({"clear tab colour", SetSheetColor{0, ID_A, {}}, ""});
    // Colour 5 passes and 6 is refused. With an unknown sheet, the sheet message wins over the
    // colour.
    c.push_back({"tab colour 5", SetSheetColor{0, ID_A, 5}, ""});
    c.push_back({"tab colour 6", SetSheetColor{0, ID_A, 6}, "sheet color is invalid"});
    c.push_back({"tab colour on an unknown sheet", SetSheetColor{0, ID_NEW, 6},
                 "sheet target no longer matches its identity"});
    // ---- rows and columns ----
    c.push_back({"insert row at 1048574", InsertRow{0, ID_A, 1048574}, ""});
    c.push_back({"insert row at 1048575", InsertRow{0, ID_A, 1048575},
                 "row insertion position is outside the workbook grid"});
    c.push_back({"delete row 1048575", DeleteRow{0, ID_A, 1048575}, ""});
    c.push_back({"delete row 1048576", DeleteRow{0, ID_A, 1048576}, "row is outside the workbook grid"});
    c.push_back({"insert column at 16382", InsertColumn{0, ID_A, 16382}, ""});
    c.push_back({"insert column at 16383", InsertColumn{0, ID_A, 16383},
                 "column insertion position is outside the workbook grid"});
    c.push_back({"delete column 16383", DeleteColumn{0, ID_A, 16383}, ""});
    c.push_back({"delete column 16384", DeleteColumn{0, ID_A, 16384}, "column is outside the workbook grid"});
    // Even an out-of-range position reports the unknown sheet first.
    c.push_back({"insert row on an unknown sheet", InsertRow{0, ID_NEW, 4294967295u},
                 "sheet target no longer matches its identity"});
    c.push_back({"delete column without identity", DeleteColumn{0, "", 0}, "sheet identity is missing"});
    c.push_back({"document settings", SetDocSettings{}, ""});
    // ---- charts and comments ----
    const std::string chart_msg = "chart payload is invalid";
    c.push_back({"chart", chart(ID_NEW, "Sales", "column", 0, 0, 1, 9), ""});
    // A tab is accepted in a chart title, unlike the line breaks refused in comment bodies and
    // replies.
    c.push_back({"chart with a tab in its title", chart(ID_NEW, "Sales\t2024", "line", 0, 0, 0, 0), ""});
    c.push_back({"chart, identity a word", chart("chart", "Sales", "column", 0, 0, 1, 9), chart_msg});
    c.push_back({"chart, blank title", chart(ID_NEW, " \xe3\x80\x80", "column", 0, 0, 1, 9), chart_msg});
    // Titles and comment bodies may reach 4096 bytes; at 4097 a title or author is refused.
    c.push_back(
        {"chart, title of 4096 bytes", chart(ID_NEW, std::string(4096, 't'), "column", 0, 0, 1, 9), ""});
    c.push_back({"chart, title of 4097 bytes", chart(ID_NEW, std::string(4097, 't'), "column", 0, 0, 1, 9),
                 chart_msg});
    c.push_back(
        {"chart, title of ill-formed UTF-8", chart(ID_NEW, "\xc0\xaf", "column", 0, 0, 1, 9), chart_msg});
    // Chart kinds are case-sensitive.
    c.push_back({"chart of kind Column", chart(ID_NEW, "Sales", "Column", 0, 0, 1, 9), chart_msg});
    c.push_back({"chart with c0 > c1", chart(ID_NEW, "Sales", "column", 2, 0, 1, 9), chart_msg});
    c.push_back({"chart with r0 > r1", chart(ID_NEW, "Sales", "column", 0, 9, 1, 0), chart_msg});
    c.push_back({"chart past the last row", chart(ID_NEW, "Sales", "column", 0, 0, 1, 1048576), chart_msg});
    {
        // Every field here is bad, yet the unknown sheet is what gets reported.
        PutChart a = chart("chart", "", "pie", 9, 9, 0, 0);
        a.sheet_id = ID_NEW;
        c.push_back({"bad chart on an unknown sheet", a, "sheet target no longer matches its identity"});
    }
    // Deleting a chart that is absent is accepted; only the identity's form is checked.
    c.push_back({"delete a chart that is not there", DeleteChart{0, ID_A, ID_NEW}, ""});
    c.push_back(
        {"delete chart, identity a word", DeleteChart{0, ID_A, "chart"}, "chart identity is invalid"});
    const std::string comment_msg = "comment payload is invalid";
    c.push_back({"comment", comment(ID_NEW, 0, 3, "Ann", "Check this"), ""});
    c.push_back({"comment with a line break", comment(ID_NEW, 0, 3, "Ann", "Check\nthis"), comment_msg});
    c.push_back({"comment, identity a word", comment("c1", 0, 3, "Ann", "Check"), comment_msg});
    c.push_back({"comment with c0 > c1", comment(ID_NEW, 4, 3, "Ann", "Check"), comment_msg});
    c.push_back({"comment past the last column", comment(ID_NEW, 0, 16384, "Ann", "Check"), comment_msg});
    c.push_back({"comment without author", comment(ID_NEW, 0, 3, " ", "Check"), comment_msg});
    c.push_back({"comment, author of 4097 bytes", comment(ID_NEW, 0, 3, std::string(4097, 'a'), "Check"),
                 comment_msg});
    c.push_back({"comment, body of 4096 bytes", comment(ID_NEW, 0, 3, "Ann", std::string(4096, 'b')), ""});
    const std::string reply_msg = "comment reply payload is invalid";
    c.push_back({"reply", ReplyComment{0, ID_A, ID_NEW, ID_OTHER, "Bo", "Done"}, ""});
    c.push_back({"reply, identity a word", ReplyComment{0, ID_A, ID_NEW, "r1", "Bo", "Done"}, reply_msg});
    c.push_back({"reply to a word", ReplyComment{0, ID_A, "c1", ID_OTHER, "Bo", "Done"}, reply_msg});
    c.push_back(
        {"reply with a carriage return", ReplyComment{0, ID_A, ID_NEW, ID_OTHER, "Bo", "a\rb"}, reply_msg});
    c.push_back({"reply without author", ReplyComment{0, ID_A, ID_NEW, ID_OTHER, "", "Done"}, reply_msg});
    c.push_back({"edit comment", EditComment{0, ID_A, ID_NEW, "Text"}, ""});
    c.push_back(
        {"edit comment to nothing", EditComment{0, ID_A, ID_NEW, ""}, "comment edit payload is invalid"});
    c.push_back({"edit comment, identity a word", EditComment{0, ID_A, "c", "Text"},
                 "comment edit payload is invalid"});
    c.push_back(
        {"delete comment, identity a word", DeleteComment{0, ID_A, "c"}, "comment identity is invalid"});
    c.push_back({"resolve comment, identity a word", SetCommentResolved{0, ID_A, "c", true},
                 "comment identity is invalid"});
    c.push_back({"resolve comment on an unknown sheet", SetCommentResolved{0, ID_NEW, "c", true},
                 "sheet target no longer matches its identity"});
    return c;
}

// Like refusal(), but a non-refusal error carries its diagnostic, so a failing case shows what
// went wrong.
std::string outcome(const Checked &result) {
    if (result) return "";
    const auto *refused = result.error().get_if<orvu_actions::action::ActionError::Refused>();
    return refused ? refused->message : "not a refusal: " + std::string(result.error().diagnostic());
}

TEST(Validation, EveryRuleAndMessage) {
    for (const Case &c : cases()) {
        // A fresh workbook per case, so sheet deletes or renames in one case cannot affect the
        // next.
        crdt::Document live = three_sheets();
        const auto heads = live.heads();
        EXPECT_EQ(outcome(validate_action(c.action, live)), c.refusal) << c.what;
        // Equal heads show that validation wrote nothing.
        EXPECT_EQ(live.heads(), heads) << c.what;
        if (!c.refusal.empty()) {
            // Applying runs the same checks first and writes nothing.
            EXPECT_EQ(outcome(apply_action(c.action, live)), c.refusal) << c.what;
            EXPECT_EQ(live.heads(), heads) << c.what;
        }
    }
}

TEST(Validation, DeletingTheOnlySheetIsRefused) {
    // A workbook holding a single sheet.
    crdt::Document doc = doc_with_actor(1);
    plenko::doc::append_sheet(doc, "Only", ID_A);
    const auto heads = doc.heads();
    EXPECT_EQ(outcome(apply_action(DeleteSheet{0, ID_A}, doc)), "the last sheet cannot be deleted");
    EXPECT_EQ(doc.heads(), heads);
    // The sheet list still holds only that one sheet.
    EXPECT_EQ(sheet_ids(doc), std::vector<std::string>{ID_A});
}

// On a document without a workbook nothing names a sheet, only new sheets and settings pass, and
// a refusal does not even create the workbook root.
TEST(Validation, OnAnEmptyDocument) {
    const std::string missing = "sheet target no longer matches its identity";
    // Anchorless insertion, refused in a populated workbook, passes here, while any anchor fails
    // because no sheet exists.
    const std::vector<Case> table = {
        {"import", import_of(1), ""},
        {"add sheet", AddSheet{"N", ID_NEW}, ""},
        {"insert sheet without anchors", InsertSheet{5, {}, {}, "N", ID_NEW}, ""},
        {"insert sheet after A", InsertSheet{5, {}, ID_A, "N", ID_NEW},
         "sheet insertion anchor no longer matches"},
        {"settings", SetDocSettings{}, ""},
        {"set cell", set_cell(ID_A, 0, 0, "x"), missing},
        {"set cells", SetCells{0, ID_A, {}}, missing},
        {"set formats", SetFormats{0, ID_A, {}}, missing},
        {"delete sheet", DeleteSheet{0, ID_A}, missing},
        {"move sheet", MoveSheet{0, ID_A, 0, {}, {}}, missing},
        {"insert row", InsertRow{0, ID_A, 0}, missing},
        {"chart", chart(ID_NEW, "T", "line", 0, 0, 0, 0), missing},
        {"comment", comment(ID_NEW, 0, 0, "a", "b"), missing},
        {"set cell without identity", set_cell("", 0, 0, "x"), "sheet identity is missing"},
        {"add sheet with a bad identity", AddSheet{"N", "x"}, "new sheet identity is not a UUID"},
    };
    for (const Case &c : table) {
        // A new, empty document per case.
        crdt::Document doc = doc_with_actor(2);
        EXPECT_EQ(outcome(validate_action(c.action, doc)), c.refusal) << c.what;
        EXPECT_TRUE(doc.heads().empty()) << c.what;
        if (!c.refusal.empty()) {
            EXPECT_EQ(outcome(apply_action(c.action, doc)), c.refusal) << c.what;
            EXPECT_TRUE(doc.heads().empty()) << c.what;
            // The root map has no keys, so the workbook root was not created.
            EXPECT_TRUE(doc.keys(crdt::ObjId::root())->empty()) << c.what;
        }
    }
}

// The count limit is met as each element is reached, so nothing past the 16385th is looked at.
TEST(Validation, OversizedBatchStopsAtTheLimit) {
    // The 16386th write repeats (0,0) with an invalid format. Only the count is reported, which
    // shows the check stopped at the limit.
    crdt::Document doc = three_sheets();
    SetCells a{0, ID_A, cells(16385)};
    a.cells.push_back({0, 0, "duplicate of the first", "not even a format"});
    EXPECT_EQ(outcome(validate_action(a, doc)), "too many cells in one action");
}

} // namespace
