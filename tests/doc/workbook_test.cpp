/*
 * Tests for the workbook accessors under the document root. Creating accessors such as sheet_count
 * build the wb map and its sheets list when missing, and replace them when they are of the wrong
 * kind. peek_sheet_count, sheet_identity and find_sheet_by_identity only read and must leave heads
 * and saved bytes unchanged on every odd shape. The remaining tests fix how names, the active
 * sheet and colours fall back or clamp when stored values are absent or of other kinds. They also
 * fix how identities come from resource_id text or else from object-id text.
 */
#include "src/doc/workbook.hpp"

#include <functional>
#include <gtest/gtest.h>

#include "src/doc/sheet_ops.hpp"
#include "tests/doc/doc_test_util.hpp"

namespace plenko::doc {
namespace {

using crdt::ObjId;
using crdt::ObjType;
using crdt::Scalar;
using testing::doc_with_actor;
using testing::put;

TEST(Workbook, SheetCountOnAnEmptyDocumentCreatesTheRootAndPeekDoesNot) {
    crdt::Document doc = doc_with_actor(1);
    auto before = doc.heads();
    // Peeking at an empty document reports zero sheets and writes nothing.
    EXPECT_EQ(peek_sheet_count(doc), 0u);
    EXPECT_EQ(doc.heads(), before);

    // The creating count writes the wb map and an empty sheets list, so the heads move.
    EXPECT_EQ(sheet_count(doc), 0u);
    EXPECT_NE(doc.heads(), before);
    ObjId wb = testing::wb_of(doc);
    EXPECT_EQ(*doc.keys(wb), std::vector<std::string>{"sheets"});
    EXPECT_EQ(length_of(doc, testing::sheets_of(doc)), 0u);
    EXPECT_TRUE(has_no_sheets(doc));

    // Once the objects are there, reading again writes nothing.
    auto after = doc.heads();
    sheet_count(doc);
    read_sheet_names(doc);
    EXPECT_EQ(doc.heads(), after);
}

// Documents of every odd shape: the non-creating reads leave each exactly as it was.
std::vector<std::pair<const char *, std::function<void(crdt::Document &)>>> odd_shapes() {
    // The shapes are: no wb, wb as text or as a list, sheets as a map or an integer, list elements
    // that are not proper sheet maps, and ordinary sheets.
    return {
        {"empty", [](crdt::Document &) {}},
        {"wb text", [](crdt::Document &d) { put(d, ObjId::root(), "wb", Scalar::str("x")); }},
        {"wb list", [](crdt::Document &d) { (void)d.put_object(ObjId::root(), "wb", ObjType::List); }},
        {"sheets map",
         [](crdt::Document &d) {
             ObjId wb = *d.put_object(ObjId::root(), "wb", ObjType::Map);
             ObjId sheets = *d.put_object(wb, "sheets", ObjType::Map);
             (void)d.put_object(sheets, "0", ObjType::Map);
         }},
        {"sheets int",
         [](crdt::Document &d) {
             ObjId wb = *d.put_object(ObjId::root(), "wb", ObjType::Map);
             put(d, wb, "sheets", Scalar::integer(3));
         }},
        {"odd elements",
         [](crdt::Document &d) {
             ObjId wb = *d.put_object(ObjId::root(), "wb", ObjType::Map);
             ObjId sheets = *d.put_object(wb, "sheets", ObjType::List);
             (void)d.insert(sheets, 0, Scalar::str("not a sheet"));
             (void)d.insert_object(sheets, 1, ObjType::List);
             (void)d.insert_object(sheets, 2, ObjType::Map); // no resource_id, no cells
         }},
        {"real sheets",
         [](crdt::Document &d) {
             append_sheet_named(d, "A");
             append_sheet(d, "B", "id-b");
         }},
    };
}

TEST(Workbook, PeekIdentityAndFindNeverChangeTheDocument) {
    for (auto &[name, make] : odd_shapes()) {
        crdt::Document doc = doc_with_actor(1);
        make(doc);
        auto before = doc.heads();
        peek_sheet_count(doc);
        for (std::size_t i = 0; i < 4; ++i)
            sheet_identity(doc, i);
        find_sheet_by_identity(doc, "id-b");
        find_sheet_by_identity(doc, "nothing");
        EXPECT_EQ(doc.heads(), before) << name;
        // Two saves giving equal bytes show that nothing was added between them.
        EXPECT_TRUE(doc.save() == doc.save()) << name;
    }
}

TEST(Workbook, WrongKindsAreReplacedByTheCreatingAccessors) {
    crdt::Document doc = doc_with_actor(1);
    ObjId wb = *doc.put_object(ObjId::root(), "wb", ObjType::Map);
    (void)doc.put_object(wb, "sheets", ObjType::Map);
    // A sheets map counts as no sheets when peeking, and the creating count then replaces it with
    // a list.
    EXPECT_EQ(peek_sheet_count(doc), 0u);
    EXPECT_EQ(sheet_count(doc), 0u);
    EXPECT_TRUE(list_at(doc, wb, "sheets").has_value());

    crdt::Document doc2 = doc_with_actor(2);
    // A wb that is an integer is replaced when the first sheet is appended.
    put(doc2, ObjId::root(), "wb", Scalar::integer(1));
    EXPECT_EQ(append_sheet_named(doc2, "S"), 0u);
    EXPECT_EQ(peek_sheet_count(doc2), 1u);
    EXPECT_EQ(read_sheet_names(doc2), std::vector<std::string>{"S"});
}

TEST(Workbook, SheetCountsElementsOfEveryKind) {
    crdt::Document doc = doc_with_actor(1);
    ObjId sheets = get_or_create_sheets(doc);
    (void)doc.insert(sheets, 0, Scalar::str("x"));
    append_sheet_named(doc, "Real");
    EXPECT_EQ(sheet_count(doc), 2u);
    EXPECT_EQ(peek_sheet_count(doc), 2u);
    // The string element counts as a sheet but has no sheet map. So its name falls back to Sheet1,
    // it has no identity, and no cells map can be created for it.
    EXPECT_FALSE(sheet_map_at(doc, 0).has_value());
    EXPECT_TRUE(sheet_map_at(doc, 1).has_value());
    // Index 2 is past the end.
    EXPECT_FALSE(sheet_map_at(doc, 2).has_value());
    EXPECT_EQ(read_sheet_names(doc), (std::vector<std::string>{"Sheet1", "Real"}));
    EXPECT_EQ(sheet_identity(doc, 0), std::nullopt);
    EXPECT_FALSE(get_or_create_cells(doc, 0).has_value());
}

TEST(Workbook, NamesFallBackToTheirPosition) {
    crdt::Document doc = doc_with_actor(1);
    append_sheet_named(doc, "");
    append_sheet_named(doc, "Data");
    append_sheet_named(doc, "x");
    append_sheet_named(doc, "y");
    append_sheet_named(doc, "z");
    (void)doc.delete_key(testing::sheet_of(doc, 2), "name");
    put(doc, testing::sheet_of(doc, 3), "name", Scalar::integer(5));
    (void)doc.put_object(testing::sheet_of(doc, 4), "name", ObjType::Text);
    // Empty, deleted, integer and text-object names all fall back to Sheet plus the one-based
    // position, while Data is kept.
    EXPECT_EQ(read_sheet_names(doc),
              (std::vector<std::string>{"Sheet1", "Data", "Sheet3", "Sheet4", "Sheet5"}));
}

TEST(Workbook, ActiveSheetIsClampedToTheSheetsPresent) {
    struct Case {
        std::optional<Scalar> active;
        std::size_t sheets, want;
    };
    // The value is read as a number, then clamped to between 0 and the count minus one. So 7 with
    // three sheets gives 2, negatives give 0 and 1.9 truncates to 1. Text, absence and zero sheets
    // all give 0, and 1e300 saturates and then clamps to 2.
    const Case cases[] = {
        {Scalar::integer(7), 3, 2},       {Scalar::integer(-4), 3, 0}, {Scalar::f64(1.9), 3, 1},
        {Scalar::str("2"), 3, 0},         {Scalar::uint(2), 3, 2},     {std::nullopt, 3, 0},
        {Scalar::integer(2), 0, 0},       {Scalar::counter(1), 3, 1},  {Scalar::f64(-0.5), 3, 0},
        {Scalar::uint(UINT64_MAX), 3, 0}, // reads as -1
        {Scalar::f64(1e300), 3, 2},
    };
    for (const Case &c : cases) {
        crdt::Document doc = doc_with_actor(1);
        for (std::size_t i = 0; i < c.sheets; ++i)
            append_sheet_named(doc, "S");
        // Absent cases write nothing, so the missing key is what gets read.
        if (c.active) put(doc, get_or_create_wb(doc), "active", *c.active);
        EXPECT_EQ(read_active_sheet(doc), c.want)
            << (c.active ? crdt::kind_name(c.active->kind()) : "absent");
    }
}

TEST(Workbook, ColoursReadAsTheLow32BitsOfAnyNumber) {
    crdt::Document doc = doc_with_actor(1);
    const std::optional<Scalar> stored[] = {
        Scalar::integer(4294967298), Scalar::uint(5), Scalar::f64(3.7), Scalar::str("2"), std::nullopt,
        Scalar::integer(-1)};
    for (const auto &s : stored) {
        std::size_t i = append_sheet_named(doc, "S");
        if (s) put(doc, *sheet_map_at(doc, i), "color", *s);
    }
    // 4294967298 is 2^32 plus 2, so its low bits are 2. 3.7 truncates to 3, text and absence give
    // no colour, and -1 gives all 32 bits set.
    std::vector<std::optional<std::uint32_t>> want = {2u, 5u, 3u, std::nullopt, std::nullopt, 4294967295u};
    EXPECT_EQ(read_sheet_colors(doc), want);
    // Only six sheets exist, so index 6 has no colour.
    EXPECT_EQ(read_sheet_color(doc, 6), std::nullopt);
}

TEST(Workbook, IdentityIsTheResourceIdTextElseTheObjectIdText) {
    crdt::Document doc = doc_with_actor(1);
    EXPECT_EQ(append_sheet_named(doc, "Sheet1"), 0u);
    ObjId first = testing::sheet_of(doc, 0);
    // append_sheet_named stores the sheet's object-id text as its resource_id.
    EXPECT_EQ(text_at(doc, first, "resource_id"), first.to_string());
    EXPECT_EQ(sheet_identity(doc, 0), first.to_string());
    // The exact text is pinned because identities are stored and matched as plain strings.
    EXPECT_EQ(first.to_string(), "3@01010101010101010101010101010101");

    append_sheet(doc, "B", "7f0c1f44-0ad2-4d71-9d55-0d0bd9ac6a11");
    append_sheet(doc, "C", "dup");
    append_sheet(doc, "D", "dup");
    append_sheet(doc, "E", "x");
    ObjId e = testing::sheet_of(doc, 4);
    put(doc, e, "resource_id", Scalar::str(""));
    append_sheet(doc, "F", "y");
    ObjId f = testing::sheet_of(doc, 5);
    put(doc, f, "resource_id", Scalar::integer(9));

    EXPECT_EQ(sheet_identity(doc, 1), "7f0c1f44-0ad2-4d71-9d55-0d0bd9ac6a11");
    EXPECT_EQ(sheet_identity(doc, 4), ""); // an empty text is still the identity
    EXPECT_EQ(sheet_identity(doc, 5), f.to_string());
    EXPECT_EQ(sheet_identity(doc, 6), std::nullopt);
    // Two sheets share dup and the first match wins; matching is exact, so DUP finds nothing.
    EXPECT_EQ(find_sheet_by_identity(doc, "dup"), 2u);
    EXPECT_EQ(find_sheet_by_identity(doc, ""), 4u);
    // A non-text resource_id falls back to the object-id text, which find_sheet_by_identity also
    // matches.
    EXPECT_EQ(find_sheet_by_identity(doc, f.to_string()), 5u);
    EXPECT_EQ(find_sheet_by_identity(doc, first.to_string()), 0u);
    EXPECT_EQ(find_sheet_by_identity(doc, "DUP"), std::nullopt);
}

TEST(Workbook, ObjectIdIdentitiesSurviveSaveAndLoad) {
    crdt::Document doc = doc_with_actor(1);
    append_sheet_named(doc, "A");
    std::string id = *sheet_identity(doc, 0);
    (void)doc.delete_key(testing::sheet_of(doc, 0), "resource_id");
    auto bytes = doc.save();
    auto loaded = crdt::Document::load(bytes);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(sheet_identity(*loaded, 0), id);
    EXPECT_EQ(find_sheet_by_identity(*loaded, id), 0u);
}

} // namespace
} // namespace plenko::doc
