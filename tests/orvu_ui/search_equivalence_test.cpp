// The catalog against a plain model of what it promises: entries kept in a list, a search that
// tries every entry. Random upserts (new, changed, equal, refused), removals and queries must give
// the same results in the same order, the same pages and the same statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "platform/orvu_ui/search_provider.hpp"

using namespace orvu_ui::search::provider;
using orvu_actions::door::ActionAddress;

namespace {

// The number records insertion order and breaks ties between equal scores; the text is stored
// already normalised.
struct ModelEntry {
    std::uint64_t number;
    std::string normalized;
    SearchResult result;
};

// Reference catalog kept as simple as possible: a map by key, a running insertion number and a
// generation that counts each change.
struct Model {
    std::map<std::string, ModelEntry> entries;
    // Numbers are never reused, so a key that is removed and added again sorts after the entries
    // that stayed.
    std::uint64_t next = 0;
    std::uint64_t generation = 0;

    void upsert(const std::string &key, const std::string &text, const SearchResult &r) {
        auto address = r.action_address();
        // Refused as the catalog refuses: an empty key, an id without an action address, or an
        // address naming another resource. A refusal leaves the generation alone.
        if (key.empty() || !address || address->resource != key) return;
        const std::string n = normalize_search_text(text);
        auto it = entries.find(key);
        if (it != entries.end()) {
            // An equal text and result changes nothing. A real change bumps the generation but
            // keeps the entry's number, so it keeps its place among ties.
            if (it->second.normalized == n && it->second.result == r) return;
            ++generation;
            it->second.normalized = n;
            it->second.result = r;
            return;
        }
        ++generation;
        entries.emplace(key, ModelEntry{next++, n, r});
    }
    // erase returns 0 or 1, so only an actual removal bumps the generation.
    void remove(const std::string &key) { generation += entries.erase(key); }

    // Quality of one query word: 3 for a whole token, 2 for a token prefix, 1 for a substring of
    // the normalised text, which may cross a token boundary, and 0 for none.
    static int quality(const ModelEntry &e, std::string_view word) {
        const auto tokens = index_tokens(e.normalized);
        if (std::find(tokens.begin(), tokens.end(), word) != tokens.end()) return 3;
        for (const auto &t : tokens)
            if (t.starts_with(word)) return 2;
        return e.normalized.find(word) != std::string::npos ? 1 : 0;
    }
    // Each word must match. Entries with a higher total sort first, and earlier insertion wins
    // ties. For "rent", an entry with the token "rent" scores 3 and one holding "parent" scores 1.
    // An empty query has no words, so every entry matches with total 0 and results come in
    // insertion order.
    std::vector<SearchResult> search(std::string_view query) const {
        const auto words = index_tokens(normalize_search_text(query));
        std::vector<std::pair<std::pair<int, std::uint64_t>, const SearchResult *>> ranked;
        for (const auto &[key, e] : entries) {
            int total = 0;
            bool all = true;
            for (const auto &w : words) {
                const int q = quality(e, w);
                all = all && q > 0;
                total += q;
            }
            // A word given twice counts twice.
            if (all) ranked.push_back({{-total, e.number}, &e.result});
        }
        // The key (-total, number) sorts the best total first. Numbers are unique, so no two keys
        // tie and the sort need not be stable.
        std::sort(ranked.begin(), ranked.end(), [](auto &a, auto &b) { return a.first < b.first; });
        std::vector<SearchResult> out;
        for (auto &[rank, r] : ranked)
            out.push_back(*r);
        return out;
    }
    // Grams and tokens are counted once across all entries, not once per entry.
    CatalogStats stats() const {
        std::set<std::string> grams, tokens;
        for (const auto &[key, e] : entries) {
            for (auto &g : index_grams(e.normalized))
                grams.insert(g);
            for (auto &t : index_tokens(e.normalized))
                tokens.insert(t);
        }
        return {generation, grams.size(), tokens.size(), entries.size()};
    }
};

TEST(SearchEquivalence, RandomChangesAndQueriesMatchAPlainModel) {
    // With a fixed seed a failure repeats; each assertion prints the step.
    std::mt19937 rng(20261215);
    // These words stress normalisation: case variants, ß against ss, accents, digits with
    // punctuation, formula and sheet references, and one empty word.
    const std::vector<std::string> words{"Rent",        "rental", "RENT",     "Straße", "strasse",
                                         "ab",          "x",      "12",       "123",    "1234.5",
                                         "=SUM(A1:B2)", "été",    "Data!B12", "b1",     ""};
    auto pick = [&](const std::vector<std::string> &v) { return v[rng() % v.size()]; };
    auto text = [&] {
        std::string t;
        for (unsigned n = rng() % 4; n > 0; --n)
            t += pick(words) + (rng() % 3 ? " " : std::string(1, '\0'));
        return t;
    };
    SearchCatalog catalog("Plenko");
    Model model;
    std::size_t checks = 0;
    for (int step = 0; step < 3000; ++step) {
        // Only 60 keys over 3000 steps, so changing and removing existing keys happens often.
        const std::string key = "k:" + std::to_string(rng() % 60);
        // One case in six removes; the other five upsert.
        switch (rng() % 6) {
        case 0:
            catalog.remove(key);
            model.remove(key);
            break;
        default: {
            SearchResult r;
            r.title = pick(words);
            r.category = rng() % 2 ? "Sheet cells" : "Sheets";
            const std::string action = rng() % 5 ? "open" : "op#en%";
            // About one id in twenty names another resource, and one in ten is the escaped form,
            // so refused upserts come up often.
            const std::string resource = rng() % 20 ? key : "other";
            r.id = rng() % 10 ? SearchResult::action_id({resource, action})
                              : std::string(kActionIdPrefix) + "k%3A1#open"; // escaped, not canonical
            if (rng() % 2) r.detail = pick(words);
            if (rng() % 8 == 0) r.icon = "icon";
            if (rng() % 8 == 0) r.keywords = {pick(words), pick(words)};
            r.score = rng() % 3;
            const std::string t = text();
            catalog.upsert(key, t, r);
            model.upsert(key, t, r);
            if (rng() % 4 == 0) { // the same again changes nothing
                catalog.upsert(key, t, r);
                model.upsert(key, t, r);
            }
        }
        }
        // After every step the generation, counts, grams and tokens must agree exactly.
        const auto s = catalog.stats(), m = model.stats();
        ASSERT_EQ(s.generation, m.generation) << step;
        ASSERT_EQ(s.entries, m.entries) << step;
        ASSERT_EQ(catalog.size(), m.entries) << step;
        ASSERT_EQ(s.grams, m.grams) << step;
        ASSERT_EQ(s.tokens, m.tokens) << step;
        for (int q = 0; q < 4; ++q) {
            // Query 0 is empty and matches everything, queries 1 and 2 are one word, and query 3
            // is two words.
            const std::string query =
                q == 0 ? std::string() : pick(words) + (q == 3 ? " " + pick(words) : "");
            const auto expected = model.search(query);
            ASSERT_EQ(catalog.search_limited(query, 1000), expected) << step << " '" << query << "'";
            // The limit runs from 0 to 4; a limited search must return a prefix of the full
            // result.
            const std::size_t limit = rng() % 5;
            ASSERT_EQ(catalog.search_limited(query, limit),
                      std::vector<SearchResult>(expected.begin(),
                                                expected.begin() + std::min(limit, expected.size())));
            // A cursor at the current generation with offset 2 resumes at the third result; the
            // page holds at most 3.
            const auto page = catalog.query_page(query, SearchCursor{s.generation, 2}, 3);
            const std::size_t from = std::min<std::size_t>(2, expected.size());
            ASSERT_EQ(page.results,
                      std::vector<SearchResult>(expected.begin() + from,
                                                expected.begin() + std::min(from + 3, expected.size())));
            // Offset 2 plus a page of 3 reaches 5, so a next cursor exists only when results
            // remain beyond that.
            ASSERT_EQ(page.next.has_value(), expected.size() > 5);
            checks += 4; // results, limited results, a page, its cursor
        }
    }
    // 3000 steps times 4 queries times 4 checks gives 48000, which shows that no step skipped its
    // checks.
    EXPECT_EQ(checks, 48000u);
}

} // namespace
