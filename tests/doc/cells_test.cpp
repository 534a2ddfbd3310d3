/*
 * Tests cell storage: each cell is an entry of the sheet's cells map keyed "column,row", holding
 * raw text under raw and a format under fmt. Writers create, update and remove entries, keeping an
 * entry while it still holds content or a format. read_sheet builds a SheetView of the sheet name,
 * raw texts and formats from the entries it can parse, taking the currency of a bare currency
 * format from its argument. Bad keys, non-map entries and values of the wrong kind are skipped by
 * the view, and missing sheets read as empty.
 */
#include "src/doc/cells.hpp"

#include <gtest/gtest.h>

#include "src/doc/sheet_ops.hpp"
#include "src/doc/workbook.hpp"
#include "tests/doc/doc_test_util.hpp"

namespace plenko::doc {
namespace {

using crdt::ObjId;
using crdt::ObjType;
using crdt::Scalar;
using model::CellCoord;
using model::Currency;
using model::NumberFormat;
using testing::put;

// cells() assumes the sheet's cells map already exists.
struct CellsTest : ::testing::Test {
    crdt::Document doc = testing::doc_with_actor(1);
    void SetUp() override { append_sheet_named(doc, "S"); }
    ObjId cells() { return *map_at(doc, testing::sheet_of(doc, 0), "cells"); }
    std::optional<ObjId> entry(std::string_view key) { return map_at(doc, cells(), key); }
};

// Column comes first; the parser takes one optional plus and leading zeros in each part and
// rejects everything else, including values over 4294967295.
TEST(CellKey, FormsAndParses) {
    EXPECT_EQ(cell_key(0, 0), "0,0");
    EXPECT_EQ(cell_key(1, 2), "1,2");
    EXPECT_EQ(cell_key(4294967295u, 4294967295u), "4294967295,4294967295");
    struct Case {
        const char *key;
        std::optional<CellCoord> want;
    };
    const Case cases[] = {
        {"1,2", CellCoord{1, 2}},
        {"+1,2", CellCoord{1, 2}},
        {"01,2", CellCoord{1, 2}},
        {"1,+02", CellCoord{1, 2}},
        {"4294967295,0", CellCoord{4294967295u, 0}},
        {"a,1", std::nullopt},
        {"1", std::nullopt},
        {"1,2,3", std::nullopt},
        {"-1,2", std::nullopt},
        {"4294967296,0", std::nullopt},
        {",1", std::nullopt},
        {"1,", std::nullopt},
        {" 1,2", std::nullopt},
        {"++1,2", std::nullopt},
        {"+,2", std::nullopt},
        {"1.0,2", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parse_cell_key(c.key), c.want) << c.key;
}

TEST_F(CellsTest, WritingRawCreatesTheEntryAndClearingKeepsAFormat) {
    write_cell_raw(doc, 0, 3, 4, "42");
    ASSERT_TRUE(entry("3,4"));
    // A fresh entry holds only raw, with no fmt key.
    EXPECT_EQ(*doc.keys(*entry("3,4")), std::vector<std::string>{"raw"});
    EXPECT_EQ(text_at(doc, *entry("3,4"), "raw"), "42");
    EXPECT_EQ(read_cell_raw(doc, 0, 3, 4), "42");

    // Content and format: clearing the content keeps the entry with its format.
    write_cell_raw(doc, 0, 0, 0, "x");
    write_cell_format(doc, 0, 0, 0, NumberFormat::percent());
    write_cell_raw(doc, 0, 0, 0, "");
    EXPECT_EQ(text_at(doc, *entry("0,0"), "raw"), "");
    EXPECT_EQ(text_at(doc, *entry("0,0"), "fmt"), "percent");
    // The view leaves out the now-empty raw but still reports the format.
    SheetView view = read_sheet(doc, 0, Currency::USD);
    EXPECT_EQ(view.raw.count({0, 0}), 0u);
    EXPECT_EQ(view.formats.at({0, 0}), NumberFormat::percent());

    // Content only: clearing removes the entry.
    write_cell_raw(doc, 0, 3, 4, "");
    EXPECT_FALSE(value_at(doc, cells(), "3,4"));

    // Nothing there: clearing changes nothing.
    auto before = doc.heads();
    write_cell_raw(doc, 0, 9, 9, "");
    EXPECT_EQ(doc.heads(), before);

    // Any value at `fmt` keeps the entry, even one that is not text.
    write_cell_raw(doc, 0, 5, 5, "y");
    put(doc, *entry("5,5"), "fmt", Scalar::integer(1));
    write_cell_raw(doc, 0, 5, 5, "");
    EXPECT_EQ(text_at(doc, *entry("5,5"), "raw"), "");

    // A value of another kind at the key: writing text replaces it, clearing leaves it.
    put(doc, cells(), "6,6", Scalar::str("junk"));
    write_cell_raw(doc, 0, 6, 6, "");
    EXPECT_EQ(text_at(doc, cells(), "6,6"), "junk");
    write_cell_raw(doc, 0, 6, 6, "z");
    EXPECT_EQ(read_cell_raw(doc, 0, 6, 6), "z");
}

TEST_F(CellsTest, FormatWritesKeepRawAndGeneralIsWrittenButNotRecorded) {
    // General is stored as text but left out of the view's formats, so only the EUR format at
    // (2,2) is counted.
    write_cell_format(doc, 0, 1, 1, NumberFormat::general());
    EXPECT_EQ(text_at(doc, *entry("1,1"), "fmt"), "general");
    write_cell_raw(doc, 0, 2, 2, "=A1");
    write_cell_format(doc, 0, 2, 2, NumberFormat::of_currency(Currency::EUR));
    EXPECT_EQ(text_at(doc, *entry("2,2"), "raw"), "=A1");
    SheetView view = read_sheet(doc, 0, Currency::USD);
    EXPECT_EQ(view.formats.size(), 1u);
    EXPECT_EQ(view.formats.at({2, 2}), NumberFormat::of_currency(Currency::EUR));
    EXPECT_EQ(view.raw.at({2, 2}), "=A1");
}

TEST_F(CellsTest, CellsMapOfAnotherKindIsReplacedByWritersAndSkippedByTheView) {
    // cells holds text instead of a map; read_sheet treats the sheet as empty and writes nothing.
    put(doc, testing::sheet_of(doc, 0), "cells", Scalar::str("x"));
    auto before = doc.heads();
    EXPECT_EQ(read_sheet(doc, 0, Currency::USD).raw.size(), 0u);
    EXPECT_EQ(doc.heads(), before);
    // read_cell_raw goes through the creating accessor.
    EXPECT_EQ(read_cell_raw(doc, 0, 0, 0), "");
    EXPECT_TRUE(map_at(doc, testing::sheet_of(doc, 0), "cells"));
    // Text again: write_cell_format also replaces it with a map.
    put(doc, testing::sheet_of(doc, 0), "cells", Scalar::str("x"));
    write_cell_format(doc, 0, 0, 0, NumberFormat::number());
    EXPECT_EQ(read_sheet(doc, 0, Currency::USD).formats.at({0, 0}), NumberFormat::number());
}

TEST_F(CellsTest, ViewReadsKeysAndValuesByTheRules) {
    auto cell = [&](std::string_view key) { return *doc.put_object(cells(), key, ObjType::Map); };
    for (const char *bad : {"a,1", "1", "1,2,3", "-1,2"})
        put(doc, cell(bad), "raw", Scalar::str(bad));
    // "+1,2" parses to (1,2); the integer raw at 7,7 and the text value at 9,9 are skipped, while
    // whitespace-only raw is kept.
    put(doc, cell("+1,2"), "raw", Scalar::str("plus"));
    put(doc, cell("7,7"), "raw", Scalar::integer(5));
    put(doc, cell("8,8"), "raw", Scalar::str("   "));
    put(doc, cells(), "9,9", Scalar::str("not a map"));
    ObjId c = cell("4,4");
    // A bare "currency" takes the currency passed to read_sheet, USD in one view and EUR in the
    // other; its empty raw is omitted.
    put(doc, c, "fmt", Scalar::str("currency"));
    put(doc, c, "raw", Scalar::str(""));
    ObjId big = cell("4294967295,4294967295");
    put(doc, big, "raw", Scalar::str("far"));

    SheetView usd = read_sheet(doc, 0, Currency::USD);
    EXPECT_EQ(usd.name, "S");
    std::map<CellCoord, std::string> want = {
        {{1, 2}, "plus"}, {{8, 8}, "   "}, {{4294967295u, 4294967295u}, "far"}};
    EXPECT_EQ(usd.raw, want);
    EXPECT_EQ(usd.formats.at({4, 4}), NumberFormat::of_currency(Currency::USD));
    EXPECT_EQ(read_sheet(doc, 0, Currency::EUR).formats.at({4, 4}), NumberFormat::of_currency(Currency::EUR));
}

TEST_F(CellsTest, OfTwoKeysForOneCellTheLaterInKeyOrderWins) {
    // Bytewise key order: "+1,2" < "01,2" < "1,2".
    auto cell = [&](std::string_view key, const char *raw, const char *fmt) {
        ObjId m = *doc.put_object(cells(), key, ObjType::Map);
        if (raw) put(doc, m, "raw", Scalar::str(raw));
        if (fmt) put(doc, m, "fmt", Scalar::str(fmt));
    };
    cell("1,2", "plain", nullptr);
    cell("01,2", "zero", "percent");
    cell("+1,2", "plus", "number");
    SheetView view = read_sheet(doc, 0, Currency::USD);
    EXPECT_EQ(view.raw.at({1, 2}), "plain");
    EXPECT_EQ(view.formats.at({1, 2}), NumberFormat::percent());
}

TEST_F(CellsTest, MissingSheetsGiveEmptyViewsAndWritersDoNothing) {
    SheetView none = read_sheet(doc, 5, Currency::USD);
    EXPECT_EQ(none, SheetView{});
    auto before = doc.heads();
    write_cell_raw(doc, 5, 0, 0, "x");
    write_cell_format(doc, 5, 0, 0, NumberFormat::number());
    // read_cell_raw on a missing sheet returns empty text and creates nothing.
    EXPECT_EQ(read_cell_raw(doc, 5, 0, 0), "");
    EXPECT_EQ(doc.heads(), before);
}

TEST_F(CellsTest, ViewIsOrderedByColumnThenRow) {
    write_cell_raw(doc, 0, 1, 0, "b1");
    write_cell_raw(doc, 0, 0, 10, "a11");
    write_cell_raw(doc, 0, 0, 2, "a3");
    write_cell_raw(doc, 0, 10, 0, "k1");
    std::vector<std::string> order;
    for (const auto &[coord, raw] : read_sheet(doc, 0, Currency::USD).raw)
        order.push_back(raw);
    // Order is numeric, column then row: (0,2) precedes (0,10), though the text "0,10" sorts
    // before "0,2".
    EXPECT_EQ(order, (std::vector<std::string>{"a3", "a11", "b1", "k1"}));
}

TEST_F(CellsTest, SeedersPlaceTextAndFormatsByA1Reference) {
    // Letters give the column and the number minus one the row: B3 is (1,2), C1 is (2,0).
    CellSeeder seed(doc, 0);
    seed.seed_cell_text("B3", "Total");
    // An unparseable reference writes nothing, so the map ends with six entries.
    seed.seed_cell_text("not a ref", "x");
    seed.seed_cell_format("C1", model::FormatKind::Currency);
    // The euro seeder stores currency:EUR for Currency, and percent and time:H12 for the other two
    // kinds used here.
    seed.seed_euro_cell_format("C2", model::FormatKind::Currency);
    seed.seed_euro_cell_format("C3", model::FormatKind::Percent);
    seed.seed_cell_format("D1", model::FormatKind::Date);
    seed.seed_euro_cell_format("D2", model::FormatKind::Time);
    EXPECT_EQ(read_cell_raw(doc, 0, 1, 2), "Total");
    EXPECT_EQ(text_at(doc, *entry("2,0"), "fmt"), "currency:USD");
    EXPECT_EQ(text_at(doc, *entry("2,1"), "fmt"), "currency:EUR");
    EXPECT_EQ(text_at(doc, *entry("2,2"), "fmt"), "percent");
    EXPECT_EQ(text_at(doc, *entry("3,0"), "fmt"), "date:ISO");
    EXPECT_EQ(text_at(doc, *entry("3,1"), "fmt"), "time:H12");
    EXPECT_EQ(doc.keys(cells())->size(), 6u);
}

} // namespace
} // namespace plenko::doc
