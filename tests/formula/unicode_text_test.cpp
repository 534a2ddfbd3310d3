/*
 * Tests the Unicode text helpers. These cover full case mappings that can change a text's length,
 * proper casing word by word, and find and search by character position. Search ignores case but
 * still reports positions in the original haystack.
 */
#include "src/formula/unicode_text.hpp"

#include <gtest/gtest.h>

using namespace plenko::formula;

TEST(UnicodeText, FullCaseMappings) {
    // Full mappings may lengthen the text: ß uppercases to SS, and İ lowercases to i followed by a
    // combining dot.
    EXPECT_EQ(upper_full("straße"), "STRASSE");
    EXPECT_EQ(lower_full("İ"), "i\u0307");
    EXPECT_EQ(lower_full("ΟΔΟΣ"), "οδος"); // final sigma in whole-text mapping
    EXPECT_EQ(upper_full("ǆ"), "Ǆ");
}

TEST(UnicodeText, ProperCase) {
    struct Case {
        const char *in;
        const char *want;
    } cases[] = {
        {"hello wORLD", "Hello World"},
        {"o'neil", "O'Neil"},
        {"abc1def", "Abc1Def"},
        {"HELLO", "Hello"},
        {"ßa", "SSa"},
        {"élan VITAL", "Élan Vital"},
        {"", ""},
    };
    // Any non-letter, including a digit or an apostrophe, ends a word, giving Abc1Def and O'Neil;
    // the rest of each word is lowered, and ß at a word's start becomes SS.
    for (const auto &c : cases)
        EXPECT_EQ(proper_case(c.in), c.want) << c.in;
}

TEST(UnicodeText, FindAndSearchPositions) {
    auto find = [](const char *n, const char *h, std::size_t from) {
        return find_chars(to_chars(n), to_chars(h), from);
    };
    auto search = [](const char *n, const char *h, std::size_t from) {
        return search_chars_ignoring_case(to_chars(n), to_chars(h), from);
    };
    // find_chars is case-sensitive and counts characters from the given start. An empty needle
    // matches at that start as far as the haystack's length, and not past it.
    EXPECT_EQ(find("c", "abcabc", 3), 5u);
    EXPECT_EQ(find("B", "abc", 0), std::nullopt);
    EXPECT_EQ(find("", "abc", 3), 3u);
    EXPECT_EQ(find("", "abc", 4), std::nullopt);
    EXPECT_EQ(search("B", "abc", 0), 1u);
    // "İ" lowers to two characters; positions stay those of the original haystack.
    EXPECT_EQ(search("x", "İİx", 0), 2u);
    EXPECT_EQ(search("i", "aİ", 0), 1u);
    EXPECT_EQ(search("X", "İİx", 2), 2u);
    EXPECT_EQ(search("", "İİx", 3), 3u);
    EXPECT_EQ(search("Σ", "ΟΔΟΣ", 0), 3u); // a word-final sigma still matches
    EXPECT_EQ(search("€", "a€", 0), 1u);
}
