#pragma once
// The cell search: a catalog of every sheet and every non-empty cell of the workbook, each entry
// carrying the address of the action that opens it, and the provider through which the
// framework's search surfaces query it.
//
// The interface thread keeps the catalog in step with the view model's sheet records; providers
// may be used from any thread meanwhile. The catalog guards its entries with its own lock; the
// keys written and the cells they stand for are shared, read-write-locked records. A reader may
// see a catalog that is partly synchronised (new entries in, stale ones not yet out).

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "platform/orvu_actions/door.hpp"
#include "platform/orvu_actions/resource.hpp"
#include "platform/orvu_ui/search_provider.hpp"

namespace plenko::app {

struct SheetRecord;
struct CatalogKeys;
struct CatalogCells;
struct CatalogSnapshot;

// The search bundle: copies share one state.
struct SearchBundle {
    // The catalog "Plenko" with no entries, an empty key set and an empty cell map.
    SearchBundle();

    orvu_ui::search::provider::SearchCatalog catalog;
    // The sheets whose entries are written.
    std::shared_ptr<CatalogKeys> catalog_keys;
    // Sheet identity -> the cells whose entries are written (coordinates only: resolving a result
    // needs no texts, and the catalog holds them already).
    std::shared_ptr<CatalogCells> catalog_cells;
    // What the catalog holds, sheet by sheet, so a synchronisation writes only what differs, and
    // where an unfinished synchronisation goes on. Interface thread only.
    std::shared_ptr<CatalogSnapshot> synced;
};

// How much of a synchronisation one call may do: it stops at the deadline, but only after
// writing at least `min_cells` entries, so a small workbook is always done in one call.
struct SyncBudget {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    std::size_t min_cells = 1024;
};

// A new bundle brought in line with the records.
SearchBundle install_search_catalog(const std::vector<SheetRecord> &records);

// Brings the catalog in line with the records (each sheet's cells sorted by row, then column).
// Only entries whose sheet name or cell texts changed since the last synchronisation are
// written, and only keys that disappeared are removed; the catalog ends holding the entries
// `rebuild_search_catalog` would leave.
void sync_search_catalog(SearchBundle &bundle, const std::vector<SheetRecord> &records);

// The same in slices: starts a synchronisation towards the records (abandoning an unfinished
// one) and does what the budget allows; true when the catalog is in line. Until then searches
// answer from what is written, and `continue_search_sync` with the same records goes on; any
// change to the records starts over with this call. A large workbook's first fill so spreads
// over the frames after it opens. After every call the catalog, the keys, the cells and the
// snapshot agree; entries first stored in one go come in the order a whole synchronisation
// gives them.
bool begin_search_sync(SearchBundle &bundle, const std::vector<SheetRecord> &records, SyncBudget budget);
bool continue_search_sync(SearchBundle &bundle, const std::vector<SheetRecord> &records, SyncBudget budget);
bool search_sync_pending(const SearchBundle &bundle);

// The plain synchronisation that writes every entry again and drops the keys no longer live.
// Used when the records cannot be compared key by key (a repeated sheet identity, cells out of
// order).
void rebuild_search_catalog(SearchBundle &bundle, const std::vector<SheetRecord> &records);

// A provider over the bundle's catalog, keys and cells, usable from any thread.
std::unique_ptr<orvu_ui::search::provider::SearchProvider> make_search_provider(const SearchBundle &bundle);

} // namespace plenko::app
