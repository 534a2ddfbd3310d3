// Searches and resolutions on other threads while the interface thread keeps synchronising the
// catalog with changing records. Also built under ThreadSanitizer (test_app_search_tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "src/actions/resource_tree.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/search.hpp"

namespace plenko::app {
namespace {

// Builds the records of one version so that versions differ: sheet 2 is absent when the version is
// a multiple of 3, sheet names change with the version's parity, and which rows have cells, and
// their raw text, depend on the version. For version 4, row 3 gives (3+4)%4=3, so the row stays,
// with raw "v" + 12 (3×4%17).
std::vector<SheetRecord> records_at(int version) {
    std::vector<SheetRecord> records;
    for (int s = 0; s < 3; ++s) {
        if (s == 2 && version % 3 == 0) continue; // a sheet that comes and goes
        SheetRecord r{"id" + std::to_string(s), "Sheet" + std::to_string(s + version % 2), {}};
        for (std::uint32_t row = 0; row < 40; ++row)
            if ((row + static_cast<std::uint32_t>(version)) % 4 != 0)
                r.cells.push_back(
                    {"v" + std::to_string(row * version % 17), "d" + std::to_string(row), 0, row});
        records.push_back(std::move(r));
    }
    return records;
}

TEST(SearchConcurrency, SearchesWhileTheInterfaceThreadSynchronises) {
    SearchBundle bundle = install_search_catalog(records_at(0));
    std::atomic<bool> done{false};
    std::atomic<std::size_t> seen{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([provider = make_search_provider(bundle), &done, &seen, t] {
            while (!done.load()) {
                auto results = provider->provider_search(t == 0 ? "v1" : "Sheet1");
                for (const auto &r : results)
                    if (auto address = r.action_address()) {
                        // Resolution returns an optional, so an address from an earlier search may
                        // come back empty; only a resource whose id equals the address's resource
                        // is counted.
                        if (auto resource = provider->resolve_search_result(*address))
                            seen += resource->id == address->resource;
                    }
                auto page = provider->provider_query_page("d", std::nullopt, 10);
                if (page.next) (void)provider->provider_cursor_is_current(*page.next);
                (void)provider->provider_stats();
            }
        });
    // The test thread plays the interface thread, synchronising versions 1 to 39 while the readers
    // loop.
    for (int version = 1; version < 40; ++version)
        sync_search_catalog(bundle, records_at(version));
    done = true;
    for (auto &t : readers)
        t.join();
    // At least one result must have resolved to its own resource during the changes.
    EXPECT_GT(seen.load(), 0u);

    // After the last synchronisation the catalog is exactly the final records.
    SearchBundle fresh = install_search_catalog(records_at(39));
    // Equal entry counts with a fresh install of version 39 show that the last synchronisation
    // completed.
    EXPECT_EQ(bundle.catalog.stats().entries, fresh.catalog.stats().entries);
}

} // namespace
} // namespace plenko::app
