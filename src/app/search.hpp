#pragma once
// The cell search: a catalog of every sheet and every non-empty cell of the workbook, each entry
// carrying the address of the action that opens it, and the provider through which the
// framework's search surfaces query it.
//
// The interface thread keeps the catalog in step with the view model's sheet records; providers
// may be used from any thread meanwhile. The catalog guards its entries with its own lock; the
// keys written and the cells they stand for are shared, read-write-locked records. A reader may
// see a catalog that is partly synchronised (new entries in, stale ones not yet out).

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
    // The keys written by the last synchronisation.
    std::shared_ptr<CatalogKeys> catalog_keys;
    // Cell key -> the sheet identity and the cell it stands for.
    std::shared_ptr<CatalogCells> catalog_cells;
    // The records as last synchronised, so the next synchronisation writes only what differs.
    // Interface thread only.
    std::shared_ptr<CatalogSnapshot> synced;
};

// A new bundle brought in line with the records.
SearchBundle install_search_catalog(const std::vector<SheetRecord> &records);

// Brings the catalog in line with the records (each sheet's cells sorted by row, then column).
// Only entries whose sheet name or cell texts changed since the last synchronisation are
// written, and only keys that disappeared are removed; the catalog ends exactly as
// `rebuild_search_catalog` would leave it.
void sync_search_catalog(SearchBundle &bundle, const std::vector<SheetRecord> &records);

// The plain synchronisation that writes every entry again and drops the keys no longer live.
// Used when the records cannot be compared key by key (a repeated sheet identity, cells out of
// order).
void rebuild_search_catalog(SearchBundle &bundle, const std::vector<SheetRecord> &records);

// A provider over the bundle's catalog, keys and cells, usable from any thread.
std::unique_ptr<orvu_ui::search::provider::SearchProvider> make_search_provider(const SearchBundle &bundle);

} // namespace plenko::app
