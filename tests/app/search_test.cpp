/*
 * Exercises the app's search provider over sheet records: each sheet and each non-empty cell
 * becomes one entry titled by sheet name or by "Sheet!A1". Records come either from a sample
 * workbook, through refresh_from_document into app.view.sheet_records, or are built by hand and
 * passed to install_search_catalog, sync_search_catalog, rebuild_search_catalog or the sliced
 * begin/continue pair. Providers made from a bundle with make_search_provider read that bundle's
 * catalog. The checks cover titles, categories, details, the result cap, stale entries after
 * edits, and whether each way of filling the catalog ends where a plain install or rebuild does.
 */
#include <gtest/gtest.h>

#include <random>

#include "src/actions/resource_ids.hpp"
#include "src/actions/resource_tree.hpp"
#include "src/app/opening.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"
#include "src/app/search.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/workbook.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {
namespace {

namespace sp = orvu_ui::search::provider;
// Large enough that provider_search_limited and search_limited return every entry, where
// provider_search stops at 256 results.
constexpr std::size_t kAll = 1'000'000;

// The entry with this title, if the provider finds it by its own title.
std::optional<sp::SearchResult> find_titled(const sp::SearchProvider &p, const std::string &title) {
    // The search can return other entries as well, so only an exact title match is taken.
    for (auto &r : p.provider_search_limited(title, kAll))
        if (r.title == title) return r;
    return std::nullopt;
}

// workbook_open is set before refresh_from_document, which fills app.view.sheet_records and the
// catalog that the app's provider reads.
struct SampleApp {
    PlenkoApp app;
    crdt::Document doc;
    SampleApp() {
        write_sample_workbook(doc);
        app.life.workbook_open = true;
        refresh_from_document(app, doc);
    }
};

TEST(Search, EverySheetAndNonEmptyCellIsFoundAndResolvesToItsCell) {
    SampleApp s;
    auto providers = s.app.search_provider();
    ASSERT_EQ(providers.size(), 1u);
    const auto &p = *providers.front();
    EXPECT_EQ(p.provider_name(), "Plenko");

    // The entry count is one per sheet plus one per non-empty cell, and it must equal
    // provider_stats at the end.
    std::size_t expected = 0;
    ASSERT_EQ(s.app.view.sheet_records.size(), 2u);
    for (const auto &record : s.app.view.sheet_records) {
        expected += 1 + record.cells.size();
        auto sheet = find_titled(p, record.name);
        ASSERT_TRUE(sheet) << record.name;
        EXPECT_EQ(sheet->category, "Sheets");
        EXPECT_FALSE(sheet->detail);
        EXPECT_EQ(sheet->action_address(), actions::sheet_open_address(record.identity));
        for (const auto &cell : record.cells) {
            // Cell titles use zero-based col and row in A1 form, so col 4, row 1 gives "E2".
            std::string title = record.name + "!" + model::format_a1(cell.col, cell.row);
            auto found = find_titled(p, title);
            ASSERT_TRUE(found) << title;
            EXPECT_EQ(found->category, "Sheet cells");
            auto address = found->action_address();
            ASSERT_TRUE(address) << title;
            auto resource = p.resolve_search_result(*address);
            ASSERT_TRUE(resource) << title;
            EXPECT_EQ(resource->id, actions::cell_resource_id(record.identity, cell.col, cell.row));
            EXPECT_EQ(resource->label, model::format_a1(cell.col, cell.row));
        }
    }
    EXPECT_EQ(p.provider_stats(), expected);

    // A cell is found by its raw text and by its display text.
    auto rent = p.provider_search("Rent");
    ASSERT_FALSE(rent.empty());
    EXPECT_EQ(rent.front().title, "Budget!A2");
    EXPECT_EQ(rent.front().detail, "Rent");
    auto e2 = find_titled(p, "Budget!E2");
    ASSERT_TRUE(e2);
    // The first record is Budget; E2 is looked up as col 4, row 1 to get its display text.
    const auto &e2_cell = s.app.view.sheet_records[0].cells;
    auto it = std::find_if(e2_cell.begin(), e2_cell.end(), [](auto &c) { return c.col == 4 && c.row == 1; });
    ASSERT_NE(it, e2_cell.end());
    // A formula cell's detail is its display text, a middle dot, then the raw formula; Rent's raw
    // and display are equal, so its detail is "Rent" alone.
    EXPECT_EQ(e2->detail, it->display + " \u00b7 =SUM(B2:D2)");
    EXPECT_FALSE(p.provider_search(it->display).empty());

    // A sheet entry is resolved by the widget, not by the provider; a forged action is refused.
    EXPECT_FALSE(p.resolve_search_result(actions::sheet_open_address(s.app.view.sheet_records[0].identity)));
    auto forged = actions::cell_open_address(s.app.view.sheet_records[0].identity, 0, 1);
    // Same sheet and cell as a valid cell-open address, but with another action; the provider must
    // still refuse it.
    forged.action = "delete";
    EXPECT_FALSE(p.resolve_search_result(forged));
}

TEST(Search, DetailsAndTheSearchCap) {
    // Each cell is raw text, display text, col, row; rows 2 to 301 add 300 cells whose raw text
    // contains "x".
    std::vector<SheetRecord> records{
        {"s1", "Budget", {{"Rent", "Rent", 0, 1}, {"=SUM(B2:D2)", "3600", 4, 1}}}};
    for (std::uint32_t r = 2; r < 302; ++r)
        records[0].cells.push_back({"x" + std::to_string(r), "", 0, r});
    auto bundle = install_search_catalog(records);
    auto p = make_search_provider(bundle);
    EXPECT_EQ(find_titled(*p, "Budget!A2")->detail, "Rent");
    EXPECT_EQ(find_titled(*p, "Budget!E2")->detail, "3600 \u00b7 =SUM(B2:D2)");
    // With an empty display, the detail is the raw text alone.
    EXPECT_EQ(find_titled(*p, "Budget!A3")->detail, "x2"); // empty display
    // The default search stops at 256 results; a limit of 1000 returns all 300.
    EXPECT_EQ(p->provider_search("x").size(), 256u);
    EXPECT_EQ(p->provider_search_limited("x", 1000).size(), 300u);
}

TEST(Search, DeletedCellsAndSheetsLeaveNoStaleEntriesAndRenamesKeepKeys) {
    SampleApp s;
    // The provider is taken once, before any edit, and still sees each later refresh, so it reads
    // the app's current catalog.
    auto p = std::move(s.app.search_provider().front());
    const std::string budget = s.app.view.sheet_records[0].identity;
    const std::string sales = s.app.view.sheet_records[1].identity;
    auto stats_before = *p->provider_stats();

    // Clears col 0, row 8 (A9), which removes exactly one entry.
    doc::write_cell_raw(s.doc, 0, 0, 8, ""); // A9 "Monthly budget"
    refresh_from_document(s.app, s.doc);
    EXPECT_FALSE(find_titled(*p, "Budget!A9"));
    EXPECT_FALSE(p->resolve_search_result(actions::cell_open_address(budget, 0, 8)));
    EXPECT_EQ(*p->provider_stats(), stats_before - 1);

    // After a rename, the titles follow the new name while the action address keeps the sheet
    // identity, and the count does not change.
    doc::rename_sheet(s.doc, 0, "Plan");
    refresh_from_document(s.app, s.doc);
    EXPECT_FALSE(find_titled(*p, "Budget!A2"));
    auto a2 = find_titled(*p, "Plan!A2");
    ASSERT_TRUE(a2);
    EXPECT_EQ(a2->action_address(), actions::cell_open_address(budget, 0, 1));
    EXPECT_EQ(*p->provider_stats(), stats_before - 1);

    // Counted before the delete: the sheet's own entry plus one per cell.
    std::size_t sales_entries = 1 + s.app.view.sheet_records[1].cells.size();
    ASSERT_TRUE(doc::delete_sheet(s.doc, 1));
    refresh_from_document(s.app, s.doc);
    EXPECT_FALSE(find_titled(*p, "Sales"));
    EXPECT_FALSE(find_titled(*p, "Sales!A2"));
    EXPECT_FALSE(p->resolve_search_result(actions::cell_open_address(sales, 0, 1)));
    EXPECT_EQ(*p->provider_stats(), stats_before - 1 - sales_entries);
    // The empty query lists every entry, so no title may still name the deleted sheet.
    for (const auto &r : p->provider_search_limited("", kAll))
        EXPECT_EQ(r.title.find("Sales"), std::string::npos) << r.title;
}

// Random changes to the records, synchronised key by key, leave the catalog exactly as the plain
// rebuild does: the same entries in the same order, the same change count, the same resolutions.
TEST(Search, KeyByKeySyncMatchesAPlainRebuild) {
    // The fixed seed makes each run repeat the same 300 steps; context names the failing step.
    std::mt19937 rng(1234);
    std::vector<SheetRecord> records;
    SearchBundle followed;
    SearchBundle rebuilt;
    auto pf = make_search_provider(followed);
    auto pr = make_search_provider(rebuilt);
    int next_sheet = 0;
    for (int step = 0; step < 300; ++step) {
        // Cases: 0 adds a sheet, 1 removes one, 2 renames one from only five names so duplicates
        // arise, 3 swaps first and last, and 4 to 7 edit three cells.
        switch (rng() % 8) {
        case 0:
            records.push_back({"id" + std::to_string(next_sheet), "Sheet" + std::to_string(next_sheet), {}});
            ++next_sheet;
            break;
        case 1:
            if (!records.empty()) records.erase(records.begin() + rng() % records.size());
            break;
        case 2:
            if (!records.empty()) records[rng() % records.size()].name = "N" + std::to_string(rng() % 5);
            break;
        case 3:
            if (records.size() > 1) std::swap(records.front(), records.back());
            break;
        default:
            if (records.empty()) break;
            auto &cells = records[rng() % records.size()].cells;
            for (int k = 0; k < 3; ++k) {
                SearchCell cell{"v" + std::to_string(rng() % 7),
                                rng() % 2 ? "d" + std::to_string(rng() % 3) : "",
                                static_cast<std::uint32_t>(rng() % 5), static_cast<std::uint32_t>(rng() % 6)};
                // Cells stay sorted by (row, col), so the records stay row-major; an existing
                // position is replaced rather than doubled.
                auto at = std::lower_bound(cells.begin(), cells.end(), cell, [](auto &a, auto &b) {
                    return std::pair(a.row, a.col) < std::pair(b.row, b.col);
                });
                bool present = at != cells.end() && at->col == cell.col && at->row == cell.row;
                // About one in three edits deletes the cell, if it is present.
                if (rng() % 3 == 0) {
                    if (present) cells.erase(at);
                } else if (present) {
                    *at = cell;
                } else {
                    cells.insert(at, cell);
                }
            }
        }
        // Both bundles get the same records at each step: one is synchronised, the other is
        // rebuilt from scratch.
        sync_search_catalog(followed, records);
        rebuild_search_catalog(rebuilt, records);
        const std::string context = "step " + std::to_string(step);
        auto a = followed.catalog.stats(), b = rebuilt.catalog.stats();
        // Equal generations mean the synchronisation counted changes exactly as the rebuild did.
        ASSERT_EQ(a.generation, b.generation) << context;
        ASSERT_EQ(a.entries, b.entries) << context;
        ASSERT_EQ(followed.catalog.search_limited("", kAll), rebuilt.catalog.search_limited("", kAll))
            << context;
        // The query has two words and exercises multi-word matching on both catalogs.
        ASSERT_EQ(pf->provider_search("v3 d1"), pr->provider_search("v3 d1")) << context;
        for (const auto &r : records)
            for (const auto &c : r.cells) {
                auto address = actions::cell_open_address(r.identity, c.col, c.row);
                // Every cell of the current records must resolve through the synchronised catalog.
                ASSERT_TRUE(pf->resolve_search_result(address)) << context;
            }
    }
}

// The catalog's entries as a sorted list, to compare catalogs whose entries were stored in
// another order.
std::vector<std::string> entry_set(const SearchBundle &bundle) {
    std::vector<std::string> out;
    for (const auto &r : bundle.catalog.search_limited("", kAll))
        out.push_back(r.id + "|" + r.title + "|" + r.category + "|" + r.detail.value_or("-"));
    // Sorting removes storage order, so catalogs filled in different orders can be compared.
    std::sort(out.begin(), out.end());
    return out;
}

// A synchronisation done in slices, with the records changing between slices, ends holding what
// a plain rebuild of the last records holds, and resolves exactly the cells they have; searches
// between slices answer from what is written. Without changes it gives the whole
// synchronisation's catalog exactly: same order, same change count.
TEST(Search, SlicedSyncEndsAsAPlainRebuild) {
    std::mt19937 rng(77);
    // About four in five positions of rows × 3 columns get a cell; half of them have display "d",
    // the rest an empty one.
    auto sheet = [&](const std::string &id, const std::string &name, std::uint32_t rows) {
        SheetRecord r{id, name, {}};
        for (std::uint32_t row = 0; row < rows; ++row)
            for (std::uint32_t col = 0; col < 3; ++col)
                if (rng() % 5)
                    r.cells.push_back({"v" + std::to_string(rng() % 50), rng() % 2 ? "d" : "", col, row});
        return r;
    };
    // The deadline is steady_clock's earliest time point and so is always past; how far a call
    // gets then rests on the other field, 64, not on machine speed.
    const SyncBudget one_slice{std::chrono::steady_clock::time_point::min(), 64};

    std::vector<SheetRecord> records{sheet("a", "Alpha", 200), sheet("b", "Beta", 150)};
    SearchBundle whole = install_search_catalog(records);
    SearchBundle sliced;
    int slices = 1;
    // begin_search_sync returns true when done at once; each continue returns true once the
    // synchronisation is complete; slices counts the calls.
    for (bool done = begin_search_sync(sliced, records, one_slice); !done;
         done = continue_search_sync(sliced, records, one_slice)) {
        ++slices;
        // What is written so far is found and resolved.
        auto found = make_search_provider(sliced)->provider_search("Alpha!A1");
        ASSERT_FALSE(found.empty());
        EXPECT_TRUE(make_search_provider(sliced)->resolve_search_result(*found.front().action_address()));
    }
    EXPECT_GT(slices, 5);
    // With the records unchanged, slicing gives the exact order and generation of a whole install.
    EXPECT_EQ(sliced.catalog.search_limited("", kAll), whole.catalog.search_limited("", kAll));
    EXPECT_EQ(sliced.catalog.stats().generation, whole.catalog.stats().generation);

    // Each round changes the records, then runs at most three more slices, so a begin often comes
    // while the last synchronisation is still pending.
    for (int round = 0; round < 40; ++round) {
        switch (rng() % 5) {
        case 0:
            records.push_back(sheet("s" + std::to_string(round), "New" + std::to_string(round), 60));
            break;
        case 1:
            if (records.size() > 1) records.erase(records.begin() + rng() % records.size());
            break;
        case 2:
            records[rng() % records.size()].name = "Renamed" + std::to_string(round);
            break;
        case 3:
            if (records.size() > 1) std::swap(records.front(), records.back());
            break;
        default: {
            auto &r = records[rng() % records.size()];
            r = sheet(r.identity, r.name, 100 + rng() % 100);
        }
        }
        // A few slices of this version, then the records change again.
        bool done = begin_search_sync(sliced, records, one_slice);
        for (unsigned n = rng() % 4; n > 0 && !done; --n)
            done = continue_search_sync(sliced, records, one_slice);
        // The return value of the last call agrees with search_sync_pending.
        EXPECT_EQ(done, !search_sync_pending(sliced));
    }
    // Runs the remaining slices of the last synchronisation until it reports done.
    while (!continue_search_sync(sliced, records, one_slice)) {
    }
    SearchBundle rebuilt = install_search_catalog(records);
    // After interrupted synchronisations, order and generation can differ, so entries are compared
    // as sorted sets, along with gram and token counts.
    EXPECT_EQ(entry_set(sliced), entry_set(rebuilt));
    EXPECT_EQ(sliced.catalog.stats().grams, rebuilt.catalog.stats().grams);
    EXPECT_EQ(sliced.catalog.stats().tokens, rebuilt.catalog.stats().tokens);
    auto p = make_search_provider(sliced);
    std::size_t resolved = 0;
    // Rows below 200 cover every sheet, since none here has more than 200 rows.
    for (const auto &r : records)
        for (std::uint32_t row = 0; row < 200; ++row)
            for (std::uint32_t col = 0; col < 3; ++col) {
                const bool has = std::any_of(r.cells.begin(), r.cells.end(),
                                             [&](auto &c) { return c.col == col && c.row == row; });
                EXPECT_EQ(
                    p->resolve_search_result(actions::cell_open_address(r.identity, col, row)).has_value(),
                    has);
                resolved += has;
            }
    EXPECT_GT(resolved, 0u);
    // A cell of a sheet that is gone resolves to nothing.
    EXPECT_FALSE(p->resolve_search_result(actions::cell_open_address("nowhere", 0, 0)));
}

// A large sheet's catalog fills over the frames after the refresh; the loop is kept ticking
// until it is done, an edit meanwhile is taken in, and the end is the whole synchronisation's.
TEST(Search, ALargeSheetFillsOverFramesAndTakesInEditsMeanwhile) {
    PlenkoApp app;
    crdt::Document doc;
    // 2500 rows × 8 columns gives 20000 cells holding 0 to 19999, enough to spread the fill over
    // frames.
    auto sheet = doc::append_sheet_named(doc, "Data");
    for (std::uint32_t row = 0; row < 2500; ++row)
        for (std::uint32_t col = 0; col < 8; ++col)
            doc::write_cell_raw(doc, sheet, col, row, std::to_string(row * 8 + col));
    doc.commit();
    app.life.workbook_open = true;
    refresh_from_document(app, doc);
    int frames = 0;
    bool edited = false;
    // While the fill is pending, the app must ask for animation frames; each pass stands for one
    // frame, and the cap turns a hang into a failure.
    while (search_sync_pending(app.search_catalog)) {
        EXPECT_TRUE(app.needs_animation_frame());
        if (!edited) {
            // An edit and refresh during the fill; the pending fill must take in the new text.
            doc::write_cell_raw(doc, sheet, 0, 0, "edited meanwhile");
            doc.commit();
            refresh_from_document(app, doc);
            edited = true;
        }
        continue_search_fill(app);
        ASSERT_LT(++frames, 10000);
    }
    if (!edited) { // the machine filled it all at once: the edit then follows the usual way
        doc::write_cell_raw(doc, sheet, 0, 0, "edited meanwhile");
        doc.commit();
        refresh_from_document(app, doc);
    }
    // The end state is compared with a whole install of the app's final records.
    SearchBundle whole = install_search_catalog(app.view.sheet_records);
    EXPECT_EQ(entry_set(app.search_catalog), entry_set(whole));
    auto p = make_search_provider(app.search_catalog);
    auto found = p->provider_search("meanwhile");
    ASSERT_EQ(found.size(), 1u);
    // col 0, row 0 is A1.
    EXPECT_EQ(found.front().title, "Data!A1");
    // 19999 = 2499 × 8 + 7, so it is row 2499, col 7, titled H2500.
    EXPECT_EQ(p->provider_search("19999").front().title, "Data!H2500");
}

} // namespace
} // namespace plenko::app
