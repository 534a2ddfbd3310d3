// Readers search while the interface thread rewrites the catalog; also built with ThreadSanitizer
// (test_search_tsan) so that a missing lock shows as a data race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/orvu_ui/search_provider.hpp"

using namespace orvu_ui::search::provider;

TEST(SearchCatalogConcurrency, ReadersSeeConsistentEntriesWhileTheWriterSynchronises) {
    SearchCatalog catalog("Plenko");
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::atomic<long> bad{0};
    auto reader = [&, clone = catalog]() {
        while (!stop.load()) {
            for (const auto &r : clone.search_limited("cell", 64)) {
                // Every entry is whole: its title always names the key its id carries.
                const auto a = r.action_address();
                if (!a || r.title != "cell " + a->resource) bad.fetch_add(1);
            }
            auto page = clone.query_page("cell 1", std::nullopt, 8);
            if (page.next) (void)clone.cursor_is_current(*page.next);
            (void)clone.stats();
            reads.fetch_add(1);
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back(reader);
    // The writes begin once the readers are under way, however slowly the machine starts threads.
    while (reads.load() == 0)
        std::this_thread::yield();
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 50; ++i) {
            const std::string key = std::to_string((i + round) % 70);
            SearchResult r;
            r.title = "cell " + key;
            r.category = "Sheet cells";
            r.id = SearchResult::action_id({key, "open"});
            r.detail = "round " + std::to_string(round);
            catalog.upsert(key, "cell " + key + " round " + std::to_string(round), r);
        }
        for (int i = 0; i < 10; ++i)
            catalog.remove(std::to_string((round * 7 + i) % 70));
    }
    stop = true;
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(reads.load(), 0);
}
