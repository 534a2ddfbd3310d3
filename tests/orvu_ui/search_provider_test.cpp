/*
 * Unit tests for SearchCatalog and its text helpers. They cover which upserts are refused, stored
 * or left unchanged, and how searches rank whole words, prefixes and substrings, seen through a
 * copy of the catalog. They also cover how query_page cursors stop being current once the catalog
 * changes, and what normalize_search_text, index_tokens and index_grams return. The last test
 * checks the ASCII branch of normalisation against ICU's case folding and its whitespace and
 * control classes.
 */
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "platform/orvu_ui/search_provider.hpp"

using namespace orvu_ui::search::provider;
using orvu_actions::door::ActionAddress;

namespace {

// Builds a result whose id carries the address {key, "open"}; upsert accepts it only under that
// same key.
SearchResult entry(const std::string& key, const std::string& title, std::optional<std::string> detail = {}) {
    SearchResult r;
    r.title = title;
    r.category = "Sheet cells";
    r.id = SearchResult::action_id(ActionAddress{key, "open"});
    r.detail = std::move(detail);
    return r;
}

// Comparing titles alone keeps the expected orders readable.
std::vector<std::string> titles(const std::vector<SearchResult>& rs) {
    std::vector<std::string> out;
    for (const auto& r : rs)
        out.push_back(r.title);
    return out;
}

} // namespace

TEST(SearchCatalog, UpsertRefusesBadEntriesAndSkipsEqualOnes) {
    SearchCatalog c("Plenko");
    EXPECT_EQ(c.name(), "Plenko");
    EXPECT_EQ(c.upsert("", "x", entry("", "x")), Upsert::Refused);
    SearchResult no_address = entry("k", "x");
    no_address.id = "plain id";
    EXPECT_EQ(c.upsert("k", "x", no_address), Upsert::Refused);
    EXPECT_EQ(c.upsert("k", "x", entry("other", "x")), Upsert::Refused); // address of another resource
    // The refusals stored nothing and left the generation at 0.
    EXPECT_EQ(c.stats().entries, 0u);
    EXPECT_EQ(c.stats().generation, 0u);

    EXPECT_EQ(c.upsert("k", "Budget", entry("k", "Budget")), Upsert::Stored);
    const auto after = c.stats();
    EXPECT_EQ(c.upsert("k", "  BUDGET ", entry("k", "Budget")), Upsert::Unchanged); // same normalised text
    EXPECT_EQ(c.stats().generation, after.generation);
    // A different detail makes the result unequal, so the same text is stored again and the
    // generation advances while the entry count stays at 1.
    EXPECT_EQ(c.upsert("k", "Budget", entry("k", "Budget", "detail")), Upsert::Stored);
    EXPECT_GT(c.stats().generation, after.generation);
    EXPECT_EQ(c.stats().entries, 1u);
    EXPECT_EQ(entry("k", "x").action_address(), (std::optional<ActionAddress>(ActionAddress{"k", "open"})));
}

TEST(SearchCatalog, FindsWordsPrefixesAndSubstringsRankedAndShared) {
    using namespace std::string_literals; // the texts hold NUL separators
    SearchCatalog c("Plenko");
    const SearchCatalog shared = c; // a clone sees the same entries
    c.upsert("plenko.sheet:1", "Budget", entry("plenko.sheet:1", "Budget"));
    c.upsert("plenko.cell:1:0:0", "A1\0Budget!A1\0Rent\0Rent"s, entry("plenko.cell:1:0:0", "Budget!A1"));
    c.upsert("plenko.cell:1:1:1", "B2\0Budget!B2\0=SUM(B2:D2)\0" "3600"s,
             entry("plenko.cell:1:1:1", "Budget!B2"));
    c.upsert("plenko.cell:1:2:2", "C3\0Budget!C3\0Parent fee\0Parent fee"s,
             entry("plenko.cell:1:2:2", "Budget!C3"));

    // A1 holds "rent" as a whole token, and C3 holds it only as a substring of "parent", so A1
    // ranks first.
    EXPECT_EQ(titles(shared.search_limited("rent", 10)), (std::vector<std::string>{"Budget!A1", "Budget!C3"}));
    // "budget" is in all four entries; "rent" narrows them to two, and case plays no part.
    EXPECT_EQ(titles(shared.search_limited("RENT budget", 10)), (std::vector<std::string>{"Budget!A1", "Budget!C3"}));
    // A substring of the formula text, including its parenthesis.
    EXPECT_EQ(titles(shared.search_limited("sum(", 10)), std::vector<std::string>{"Budget!B2"});
    // A prefix of the token 3600.
    EXPECT_EQ(titles(shared.search_limited("36", 10)), std::vector<std::string>{"Budget!B2"});
    // Every query word must match, so one unknown word empties the result.
    EXPECT_TRUE(shared.search_limited("rent nothing", 10).empty());
    EXPECT_EQ(shared.search_limited("budget", 2).size(), 2u);
    EXPECT_EQ(shared.search_limited("", 10).size(), 4u); // everything, in storage order
    // The sheet entry was upserted first.
    EXPECT_EQ(shared.search_limited("", 10).front().title, "Budget");

    EXPECT_TRUE(c.remove("plenko.cell:1:0:0"));
    // Removing an absent key reports false.
    EXPECT_FALSE(c.remove("plenko.cell:1:0:0"));
    EXPECT_EQ(titles(shared.search_limited("rent", 10)), std::vector<std::string>{"Budget!C3"});
    EXPECT_EQ(shared.stats().entries, 3u);
}

TEST(SearchCatalog, PagesWithCursorsThatExpireOnChange) {
    SearchCatalog c("Plenko");
    for (int i = 0; i < 5; ++i) {
        const std::string key = "k" + std::to_string(i);
        c.upsert(key, "item " + std::to_string(i), entry(key, "item " + std::to_string(i)));
    }
    // Five results in pages of 2: the next cursor holds the generation and the offset to resume
    // from.
    auto p1 = c.query_page("item", std::nullopt, 2);
    EXPECT_EQ(titles(p1.results), (std::vector<std::string>{"item 0", "item 1"}));
    ASSERT_TRUE(p1.next);
    EXPECT_TRUE(c.cursor_is_current(*p1.next));
    auto p2 = c.query_page("item", p1.next, 2);
    EXPECT_EQ(titles(p2.results), (std::vector<std::string>{"item 2", "item 3"}));
    auto p3 = c.query_page("item", p2.next, 2);
    EXPECT_EQ(titles(p3.results), std::vector<std::string>{"item 4"});
    EXPECT_FALSE(p3.next);
    // Removing an entry advances the generation, so the cursor taken before it is no longer
    // current.
    c.remove("k0");
    EXPECT_FALSE(c.cursor_is_current(*p1.next));
    // A stale cursor is ignored and the page starts from the top; with k0 gone, item 1 comes
    // first.
    EXPECT_EQ(c.query_page("item", p1.next, 2).results.front().title, "item 1"); // starts over
}

TEST(SearchText, NormalisationTokensAndGrams) {
    // NUL, tab and control characters become spaces, runs collapse, and the ends are trimmed.
    // Folding lowers É but leaves ß as it is.
    EXPECT_EQ(normalize_search_text(std::string("  Straße") + '\0' + "ÉTÉ\t x \x01"), "straße été x");
    // Tokens come back sorted and without duplicates.
    EXPECT_EQ(index_tokens("b a b"), (std::vector<std::string>{"a", "b"}));
    // Grams are three Unicode scalars, not three bytes, taken inside each token: "abcd" gives two
    // and "é€x" gives one.
    EXPECT_EQ(index_grams("abcd é€x"), (std::vector<std::string>{"abc", "bcd", "é€x"}));
}

// ASCII is normalised without asking ICU; it must still agree with ICU on every character.
TEST(SearchText, AsciiNormalisesAsIcuDoes) {
    for (int c = 0; c < 0x80; ++c) {
        // Whitespace or control characters, by ICU's classes, collapse into the single space
        // between x and y; every other character is case-folded by ICU.
        const bool gap = u_isUWhiteSpace(c) || u_iscntrl(c);
        const char folded = static_cast<char>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        const std::string expected = gap ? "x y" : std::string{'x', folded, 'y'};
        EXPECT_EQ(normalize_search_text(std::string{'x', static_cast<char>(c), 'y'}), expected) << "character " << c;
    }
}
