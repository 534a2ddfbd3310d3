// The global search catalog at the size of a large sheet: filling it with one entry per cell as a
// workbook opens, re-storing the cells a recalculation changed, and the searches a search surface
// runs while the user types. Entries are shaped like the application's cell entries: keys with a
// long shared prefix, titles "Data!B12", details and search texts holding the cell's text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/orvu_ui/search_provider.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/search.hpp"

// Every allocation of this program is counted, so a benchmark can report the bytes a structure
// really holds (what malloc handed out for it, not an estimate).
namespace {
std::atomic<std::int64_t> g_live_bytes{0};
void *counted_alloc(std::size_t n) {
    void *p = std::malloc(n == 0 ? 1 : n);
    if (!p) throw std::bad_alloc();
    g_live_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void counted_free(void *p) noexcept {
    if (!p) return;
    g_live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
} // namespace
void *operator new(std::size_t n) {
    return counted_alloc(n);
}
void *operator new[](std::size_t n) {
    return counted_alloc(n);
}
void operator delete(void *p) noexcept {
    counted_free(p);
}
void operator delete[](void *p) noexcept {
    counted_free(p);
}
void operator delete(void *p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    counted_free(p);
}

namespace {

using namespace orvu_ui::search::provider;

constexpr std::uint32_t kCols = 16;
constexpr std::uint32_t kRows = 4096; // 65,536 cells
constexpr std::string_view kSheetId = "3f6c2a9e-8d41-4b7a-9c55-0e21d7b4a8f3";
constexpr const char *kWords[] = {"Rent",       "Salary",    "Travel",    "Office supplies",
                                  "Insurance",  "Utilities", "Marketing", "Parent fee",
                                  "Consulting", "Equipment", "Training",  "Taxes"};

struct CellEntry {
    std::string key;
    std::string text;
    SearchResult entry;
};

std::string column_letters(std::uint32_t col) {
    std::string out;
    for (std::uint32_t c = col + 1; c > 0; c = (c - 1) / 26)
        out.insert(out.begin(), static_cast<char>('A' + (c - 1) % 26));
    return out;
}

// One cell's raw and display texts; `version` changes what a number cell holds.
std::pair<std::string, std::string> cell_texts(std::uint32_t col, std::uint32_t row, std::uint32_t version) {
    std::string raw;
    std::string display;
    if (col == 0) {
        raw = std::string(kWords[row % std::size(kWords)]) + " " + std::to_string(row / 12 + version);
    } else if (col % 5 == 4) {
        raw = "=SUM(B" + std::to_string(row + 1) + ":" + column_letters(col - 1) + std::to_string(row + 1) +
              ")";
        display = std::to_string((row * 131 + col * 17 + version * 7) % 100000) + ".25";
    } else {
        raw = std::to_string((row * 977 + col * 31 + version * 13) % 1000000);
        if (row % 3 == 0) raw += ".5";
    }
    return {std::move(raw), std::move(display)};
}

// One cell's entry as the application builds it.
CellEntry cell(std::uint32_t col, std::uint32_t row, std::uint32_t version) {
    const auto [raw, display] = cell_texts(col, row, version);
    const std::string a1 = column_letters(col) + std::to_string(row + 1);
    CellEntry c;
    c.key = "plenko.cell:" + std::string(kSheetId) + ":" + std::to_string(col) + ":" + std::to_string(row);
    c.entry.title = "Data!" + a1;
    c.entry.category = "Sheet cells";
    c.entry.id = SearchResult::action_id({c.key, "open"});
    c.entry.detail = display.empty() ? raw : display + " \u00b7 " + raw;
    c.text = a1;
    for (const std::string &part : {c.entry.title, raw, display}) {
        c.text.push_back('\0');
        c.text += part;
    }
    return c;
}

std::vector<CellEntry> sheet(std::uint32_t version) {
    std::vector<CellEntry> out;
    out.reserve(kCols * kRows);
    for (std::uint32_t r = 0; r < kRows; ++r)
        for (std::uint32_t c = 0; c < kCols; ++c)
            out.push_back(cell(c, r, version));
    return out;
}

SearchCatalog full_catalog(const std::vector<CellEntry> &cells) {
    SearchCatalog catalog("Plenko");
    for (const auto &c : cells)
        catalog.upsert(c.key, c.text, c.entry);
    return catalog;
}

void BM_FillCells(benchmark::State &st) {
    const auto cells = sheet(0);
    CatalogStats stats;
    for (auto _ : st) {
        st.PauseTiming();
        auto batch = cells; // the application hands over freshly built entries
        auto catalog = std::make_unique<SearchCatalog>("Plenko");
        st.ResumeTiming();
        for (auto &c : batch)
            catalog->upsert(c.key, c.text, std::move(c.entry));
        stats = catalog->stats();
        st.PauseTiming();
        catalog.reset();
        batch.clear();
        st.ResumeTiming();
    }
    st.counters["entries"] = static_cast<double>(stats.entries);
    st.counters["grams"] = static_cast<double>(stats.grams);
    st.counters["tokens"] = static_cast<double>(stats.tokens);
}
BENCHMARK(BM_FillCells)->Unit(benchmark::kMillisecond);

// 1,000 cells spread over the sheet change their text in a full catalog; every pass alternates
// between two texts so each upsert stores.
void BM_UpsertChanged(benchmark::State &st) {
    const auto cells = sheet(0);
    SearchCatalog catalog = full_catalog(cells);
    std::vector<CellEntry> changed[2];
    for (std::uint32_t i = 0; i < 1000; ++i) {
        const std::uint32_t n = i * 65 % (kCols * kRows);
        changed[0].push_back(cell(n % kCols, n / kCols, 1));
        changed[1].push_back(cell(n % kCols, n / kCols, 0));
    }
    std::size_t pass = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto batch = changed[pass++ % 2];
        st.ResumeTiming();
        for (auto &c : batch)
            benchmark::DoNotOptimize(catalog.upsert(c.key, c.text, std::move(c.entry)));
    }
}
BENCHMARK(BM_UpsertChanged)->Unit(benchmark::kMillisecond);

// Removing 1,000 cells and storing them again (cells cleared, then filled).
void BM_RemoveAndRestore(benchmark::State &st) {
    const auto cells = sheet(0);
    SearchCatalog catalog = full_catalog(cells);
    std::vector<CellEntry> picked;
    for (std::uint32_t i = 0; i < 1000; ++i)
        picked.push_back(cells[i * 65 % cells.size()]);
    for (auto _ : st) {
        st.PauseTiming();
        auto batch = picked;
        st.ResumeTiming();
        for (const auto &c : batch)
            catalog.remove(c.key);
        for (auto &c : batch)
            catalog.upsert(c.key, c.text, std::move(c.entry));
    }
}
BENCHMARK(BM_RemoveAndRestore)->Unit(benchmark::kMillisecond);

// What a search surface asks as the user types: a common word (many matches, the provider's limit
// of 256), a cell name, a number's digits, a two-letter start (too short for trigrams), and the
// first page of a paged query.
const char *const kQueries[] = {"rent", "data!b12", "4711", "sa", "travel 2"};

void BM_Search(benchmark::State &st) {
    const auto cells = sheet(0);
    const SearchCatalog catalog = full_catalog(cells);
    const std::string query = kQueries[st.range(0)];
    std::size_t found = 0;
    for (auto _ : st) {
        const auto results = catalog.search_limited(query, 256);
        found = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    st.SetLabel("\"" + query + "\"");
    st.counters["results"] = static_cast<double>(found);
}
BENCHMARK(BM_Search)->DenseRange(0, std::size(kQueries) - 1)->Unit(benchmark::kMicrosecond);

void BM_QueryPage(benchmark::State &st) {
    const auto cells = sheet(0);
    const SearchCatalog catalog = full_catalog(cells);
    for (auto _ : st) {
        const auto page = catalog.query_page("data", std::nullopt, 50);
        benchmark::DoNotOptimize(page.results.data());
    }
}
BENCHMARK(BM_QueryPage)->Unit(benchmark::kMicrosecond);

// The bytes the application's search bundle holds for a 65,536-cell sheet beyond the sheet
// records themselves: the catalog (entries and index) and the published keys and cells.
void BM_BundleBytes(benchmark::State &st) {
    std::vector<plenko::app::SheetRecord> records{{std::string(kSheetId), "Data", {}}};
    for (std::uint32_t r = 0; r < kRows; ++r)
        for (std::uint32_t c = 0; c < kCols; ++c) {
            auto [raw, display] = cell_texts(c, r, 0);
            records[0].cells.push_back({std::move(raw), std::move(display), c, r});
        }
    std::int64_t bytes = 0;
    for (auto _ : st) {
        const std::int64_t before = g_live_bytes.load();
        {
            auto bundle = plenko::app::install_search_catalog(records);
            bytes = g_live_bytes.load() - before;
            benchmark::DoNotOptimize(bundle.catalog.stats());
        }
    }
    st.counters["bytes"] = static_cast<double>(bytes);
    st.counters["MB"] = static_cast<double>(bytes) / 1e6;
    st.counters["per_cell"] = static_cast<double>(bytes) / static_cast<double>(kCols * kRows);
}
BENCHMARK(BM_BundleBytes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
