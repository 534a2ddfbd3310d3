/*
 * Checks the UUID text parser and the constructors that build workbook actions with fresh
 * identities. The helper demands a freshly drawn version 4 UUID in lowercase hyphenated form,
 * while is_uuid_text accepts wider spellings. The constructor cases then check ids, fields and how
 * number formats become spec texts.
 */
#include "src/actions/constructors.hpp"

#include <gtest/gtest.h>

#include "src/actions/uuid.hpp"

namespace {

using namespace plenko::actions;
using plenko::model::CellCoord;
using plenko::model::Currency;
using plenko::model::NumberFormat;

// A fresh id must be 36 characters, with version digit 4 at index 14 and a variant digit 8, 9, a
// or b at index 19. It may contain only lowercase hex and hyphens, and is_uuid_text then checks
// the hyphen layout.
bool is_fresh_v4_text(const std::string &id) {
    if (id.size() != 36 || id[14] != '4') return false;
    if (std::string_view("89ab").find(id[19]) == std::string_view::npos) return false;
    for (char c : id)
        if (!(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return is_uuid_text(id);
}

// Accepted are either case, no hyphens, braces around the hyphenated form, a lowercase urn:uuid:
// prefix, the nil UUID and other versions. Wrong lengths, partial hyphens, stray characters,
// unbalanced or hyphenless braces and an uppercase prefix are refused.
TEST(Uuid, AcceptedSpellings) {
    const std::string_view accepted[] = {
        "0f8fad5b-d9cb-469f-a165-70867728950e",
        "0F8FAD5B-D9CB-469F-A165-70867728950E",
        "0f8fad5bd9cb469fa16570867728950e",
        "{0f8fad5b-d9cb-469f-a165-70867728950e}",
        "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e",
        "00000000-0000-0000-0000-000000000000",
        "6ba7b810-9dad-11d1-80b4-00c04fd430c8", // version 1
    };
    for (auto text : accepted)
        EXPECT_TRUE(is_uuid_text(text)) << text;
    const std::string_view refused[] = {
        "",
        "0f8fad5b-d9cb-469f-a165-70867728950",
        "0f8fad5b-d9cb-469f-a165-70867728950e0",
        "0f8fad5bd9cb-469f-a165-70867728950e",
        "0f8fad5b-d9cb-469f-a165-70867728950g",
        " 0f8fad5b-d9cb-469f-a165-70867728950e",
        "{0f8fad5b-d9cb-469f-a165-70867728950e",
        "{0f8fad5bd9cb469fa16570867728950e}",
        "URN:UUID:0f8fad5b-d9cb-469f-a165-70867728950e",
        "0f8fad5b+d9cb+469f+a165+70867728950e",
        "Sheet1",
    };
    for (auto text : refused)
        EXPECT_FALSE(is_uuid_text(text)) << text;
    // Parsing ignores case and braces and gives the 16 bytes in text order.
    auto bytes = parse_uuid("{0F8FAD5B-d9cb-469f-a165-70867728950e}");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ((*bytes)[0], 0x0f);
    EXPECT_EQ((*bytes)[15], 0x0e);
}

// Each constructor call draws a new id, so two sheets with the same name still differ.
TEST(Constructors, FreshIdentitiesAreDistinctV4Texts) {
    auto a = std::get<AddSheet>(add_sheet_action("Data"));
    auto b = std::get<AddSheet>(add_sheet_action("Data"));
    EXPECT_NE(a.new_sheet_id, b.new_sheet_id);
    EXPECT_TRUE(is_fresh_v4_text(a.new_sheet_id)) << a.new_sheet_id;
    EXPECT_EQ(a.name, "Data");
    EXPECT_TRUE(is_fresh_v4_text(std::get<DuplicateSheet>(duplicate_sheet_action(2, "s")).new_sheet_id));
    EXPECT_TRUE(
        is_fresh_v4_text(std::get<ReplyComment>(reply_comment_action(0, "s", "c", "a", "b")).reply_id));
    auto inserted = std::get<InsertSheet>(insert_sheet_action(3, std::nullopt, std::string("x"), "N"));
    EXPECT_EQ(inserted.at, 3u);
    EXPECT_EQ(inserted.after_sheet_id, "x");
    EXPECT_TRUE(is_fresh_v4_text(inserted.new_sheet_id));
}

// true selects line and false selects column, and each chart or comment gets its own new id.
TEST(Constructors, ChartKindFollowsTheLineFlag) {
    auto column = std::get<PutChart>(new_chart_action(0, "s", "T", false, 0, 0, 1, 5));
    auto line = std::get<PutChart>(new_chart_action(0, "s", "T", true, 0, 0, 1, 5));
    EXPECT_EQ(column.kind, "column");
    EXPECT_EQ(line.kind, "line");
    EXPECT_NE(column.chart_id, line.chart_id);
    EXPECT_EQ(line.r1, 5u);
    auto comment = std::get<PutComment>(new_comment_action(1, "s", 2, 9, 3, 10, "Ann", "Hi"));
    EXPECT_TRUE(is_fresh_v4_text(comment.comment_id));
    EXPECT_EQ(comment.c0, 2u);
    EXPECT_EQ(comment.r0, 9u);
    EXPECT_EQ(comment.author, "Ann");
}

// A missing format stays absent, which apply reads as keep, while general becomes the text
// general, which apply reads as clear.
TEST(Constructors, FormatsBecomeSpecTexts) {
    const TypedCellWrite writes[] = {
        {"12", CellCoord{1, 4}, std::nullopt},
        {"3.5", CellCoord{0, 0}, NumberFormat::of_currency(Currency::EUR)},
    };
    // Each CellCoord becomes the first two fields of its CellWrite.
    auto cells = std::get<SetCells>(set_cells_action(2, "s", writes));
    EXPECT_EQ(cells.sheet, 2u);
    ASSERT_EQ(cells.cells.size(), 2u);
    EXPECT_EQ(cells.cells[0], (CellWrite{1, 4, "12", std::nullopt}));
    EXPECT_EQ(cells.cells[1], (CellWrite{0, 0, "3.5", "currency:EUR"}));

    auto one = std::get<SetCell>(set_cell_action(0, "s", 3, 7, "x", NumberFormat::general()));
    EXPECT_EQ(one.fmt, "general");
    EXPECT_EQ(std::get<SetCell>(set_cell_action(0, "s", 3, 7, "x", std::nullopt)).fmt, std::nullopt);

    const std::pair<CellCoord, NumberFormat> formats[] = {{{0, 1}, NumberFormat::general()},
                                                          {{2, 3}, NumberFormat::percent()}};
    auto set = std::get<SetFormats>(set_formats_action(0, "s", formats));
    ASSERT_EQ(set.cells.size(), 2u);
    EXPECT_EQ(set.cells[0].fmt, "general");
    EXPECT_EQ(set.cells[1], (FormatWrite{2, 3, "percent"}));
}

// This is the same {} placeholder under plenko.action that an unencodable spec produces.
TEST(Constructors, EmptyEncodedAction) {
    auto e = empty_encoded_action();
    EXPECT_EQ(e.type_id, "plenko.action");
    EXPECT_EQ(e.payload, "{}");
}

} // namespace
