/*
 * Tests the A1 cell-reference helpers. parse_a1 turns text into a zero-based CellCoord, and
 * format_a1 turns one back into text. column_letters and column_index convert between a column
 * number and its bare letters. The tables pin optional dollar signs, case folding, surrounding
 * Unicode white space and leading zeros in the row, and the u32 edges where the very top column or
 * row text is refused.
 */
#include "src/model/cell_coord.hpp"

#include <gtest/gtest.h>

using namespace plenko::model;

// Each CellCoord is zero-based {column, row}. In "aa10", A to Z are columns 0 to 25, so AA is 26,
// and row 10 becomes 9. Row text 4294967295 is the largest accepted and becomes index 4294967294.
TEST(ParseA1, AcceptedForms) {
    struct Case {
        const char* text;
        CellCoord want;
    } cases[] = {
        {"A1", {0, 0}},         {"$A$1", {0, 0}},      {"$A1", {0, 0}},          {"A$1", {0, 0}},
        {"b3", {1, 2}},         {" $B$12 ", {1, 11}},  {"aa10", {26, 9}},        {"XFD1048576", {16383, 1048575}},
        {"XFE1", {16384, 0}},   {"A00012", {0, 11}},   {"A4294967295", {0, 4294967294u}},
        {"\u00a0\u3000C7\u2029", {2, 6}},  // Unicode white space, not just ASCII
        {"MWLQKWU1", {4294967294u, 0}},
    };
    for (const auto& c : cases) {
        auto got = parse_a1(c.text);
        ASSERT_TRUE(got.has_value()) << c.text;
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

// Refusals cover a zero row, a missing part, letters after digits, signs and inner spaces, doubled
// dollars, non-ASCII letters or digits, and text one past the top row or column.
TEST(ParseA1, RefusedForms) {
    for (const char* text : {"A0", "A", "1", "1A", "A1B", "A+1", "A 1", "$$A1", "A$$1", "A-1", "", "$",
                             "A4294967296", "\u00c91", "\u00c41", "A1\u00e9", "MWLQKWV1", "A\u0661"}) {
        EXPECT_FALSE(parse_a1(text).has_value()) << text;
    }
}

// format_a1 writes column 4294967295 as MWLQKWV even though parse_a1 refuses that text, so at the
// very top column formatting and parsing do not reverse each other.
TEST(FormatA1, Texts) {
    EXPECT_EQ(format_a1(0, 0), "A1");
    EXPECT_EQ(format_a1(16383, 1048575), "XFD1048576");
    EXPECT_EQ(format_a1(26, 9), "AA10");
    EXPECT_EQ(format_a1(0, 4294967295u), "A4294967295");
    EXPECT_EQ(format_a1(4294967295u, 0), "MWLQKWV1");
}

TEST(ColumnLetters, KnownValues) {
    std::pair<std::uint32_t, const char*> cases[] = {{0, "A"},    {25, "Z"},    {26, "AA"},   {51, "AZ"},
                                                     {52, "BA"},  {701, "ZZ"},  {702, "AAA"}, {16383, "XFD"},
                                                     {4294967294u, "MWLQKWU"}, {4294967295u, "MWLQKWV"}};
    for (auto [col, text] : cases) EXPECT_EQ(column_letters(col), text) << col;
}

// The first loop checks every column below MAX_COLS, and on the diagonal cell it also checks that
// parse_a1 reverses format_a1.
TEST(ColumnIndex, RoundTripsEveryGridColumnAndTheU32Edge) {
    for (std::uint32_t c = 0; c < MAX_COLS; ++c) {
        auto back = column_index(column_letters(c));
        ASSERT_TRUE(back.has_value()) << c;
        ASSERT_EQ(*back, c);
        ASSERT_EQ(parse_a1(format_a1(c, c)), (CellCoord{c, c}));
    }
    // A spread of columns across the whole u32 range, and the last few below the edge.
    for (std::uint64_t c = 0; c <= 4294967294u; c += 104729 * 97) {
        // c is a 64-bit counter, so stepping past 4294967294 ends the loop instead of wrapping
        // round in u32.
        EXPECT_EQ(column_index(column_letters(static_cast<std::uint32_t>(c))), static_cast<std::uint32_t>(c));
    }
    for (std::uint32_t c = 4294967290u; c <= 4294967294u; ++c) EXPECT_EQ(column_index(column_letters(c)), c);
    // Letters exist for 4294967295, but column_index refuses them, so the u32 maximum never
    // round-trips.
    EXPECT_FALSE(column_index(column_letters(4294967295u)).has_value());
}

TEST(ColumnIndex, RefusesNonLetters) {
    EXPECT_FALSE(column_index("").has_value());
    EXPECT_FALSE(column_index("A1").has_value());
    EXPECT_FALSE(column_index("\u00c9").has_value());
    // Eight Zs overflow u32 and are refused, while lower-case letters read like upper case.
    EXPECT_FALSE(column_index("ZZZZZZZZ").has_value());
    EXPECT_EQ(column_index("xfd"), 16383u);
}
