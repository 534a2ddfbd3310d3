/*
 * Checks trimming against the Unicode White_Space set, and UTF-8 helpers that refuse overlong,
 * surrogate, out-of-range, truncated and stray sequences yet still count, offset and repair text
 * holding them.
 */
#include "src/model/text.hpp"

#include <gtest/gtest.h>

using namespace plenko::model;

TEST(Text, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim_white_space(" \t\n a b \r"), "a b");
    EXPECT_EQ(trim_white_space("\u00a0\u2003x\u3000\u0085"), "x");
    EXPECT_EQ(trim_white_space("\u200bx"), "\u200bx");  // zero-width space is not White_Space
    EXPECT_EQ(trim_white_space("   "), "");
    // An invalid byte is kept, not taken for space.
    EXPECT_EQ(trim_white_space("\xff "), "\xff");
    EXPECT_EQ(trim_start_white_space("  a "), "a ");
    EXPECT_EQ(trim_end_white_space("  a\u2028"), "  a");
}

TEST(Text, Utf8ValidationAndCounting) {
    EXPECT_TRUE(is_valid_utf8("h\u00e9llo \U0001F600"));
    for (const char* bad : {"\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82", "\x80", "\xff"})
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
    EXPECT_EQ(scalar_count("h\u00e9\U0001F600"), 3u);
    // Each invalid byte counts as one scalar, and an index past the end clamps to the byte length.
    EXPECT_EQ(scalar_count("a\xffz"), 3u);
    EXPECT_EQ(sanitize_utf8("a\xff"), "a\uFFFD");
    EXPECT_EQ(byte_offset_of_scalar("\u00e9a", 1), 2u);
    EXPECT_EQ(byte_offset_of_scalar("ab", 9), 2u);
    std::string s;
    append_utf8(s, 0x1F600);
    // A surrogate code point is written as U+FFFD.
    append_utf8(s, 0xD800);
    EXPECT_EQ(s, "\U0001F600\uFFFD");
}
