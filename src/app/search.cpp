#include "src/app/search.hpp"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/orvu_ui/rw_lock.hpp"
#include "src/actions/resource_ids.hpp"
#include "src/actions/resource_tree.hpp"
#include "src/app/plenko_app.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {

namespace sp = orvu_ui::search::provider;

struct CatalogKeys {
    mutable orvu_ui::RwLock lock;
    std::unordered_set<std::string> keys;
};

struct CatalogCell {
    std::string sheet;
    SearchCell cell;
};

struct CatalogCells {
    mutable orvu_ui::RwLock lock;
    std::unordered_map<std::string, CatalogCell> cells;
};

struct CatalogSnapshot {
    std::vector<SheetRecord> records;
};

namespace {

constexpr std::size_t kProviderSearchLimit = 256;

sp::SearchResult sheet_entry(const SheetRecord &record) {
    sp::SearchResult entry;
    entry.title = record.name;
    entry.category = "Sheets";
    entry.id = sp::SearchResult::action_id(actions::sheet_open_address(record.identity));
    return entry;
}

std::string cell_detail(const SearchCell &cell) {
    if (cell.display.empty() || cell.display == cell.raw) return cell.raw;
    return cell.display + " \u00b7 " + cell.raw;
}

// The entry and search text of one cell.
std::pair<sp::SearchResult, std::string> cell_entry(const SheetRecord &record, const SearchCell &cell) {
    std::string a1 = model::format_a1(cell.col, cell.row);
    sp::SearchResult entry;
    entry.title = record.name + "!" + a1;
    entry.category = "Sheet cells";
    entry.id = sp::SearchResult::action_id(actions::cell_open_address(record.identity, cell.col, cell.row));
    entry.detail = cell_detail(cell);
    std::string text = std::move(a1);
    for (std::string_view part :
         {std::string_view(entry.title), std::string_view(cell.raw), std::string_view(cell.display)}) {
        text.push_back('\0');
        text += part;
    }
    return {std::move(entry), std::move(text)};
}

void upsert_sheet(sp::SearchCatalog &catalog, const SheetRecord &record) {
    catalog.upsert(actions::sheet_resource_id(record.identity), record.name, sheet_entry(record));
}

std::string upsert_cell(sp::SearchCatalog &catalog, const SheetRecord &record, const SearchCell &cell) {
    auto key = actions::cell_resource_id(record.identity, cell.col, cell.row);
    auto [entry, text] = cell_entry(record, cell);
    catalog.upsert(key, text, std::move(entry));
    return key;
}

bool cell_before(const SearchCell &a, const SearchCell &b) {
    return std::pair(a.row, a.col) < std::pair(b.row, b.col);
}

// Whether every sheet identity occurs once and every sheet's cells are strictly in row order:
// what comparing the records key by key relies on.
bool comparable(const std::vector<SheetRecord> &records) {
    std::unordered_set<std::string_view> ids;
    for (const auto &r : records) {
        if (!ids.insert(r.identity).second) return false;
        for (std::size_t i = 1; i < r.cells.size(); ++i)
            if (!cell_before(r.cells[i - 1], r.cells[i])) return false;
    }
    return true;
}

// What one synchronisation changes in the shared key set and cell map.
struct KeyChanges {
    std::vector<std::string> added_sheets;
    std::vector<std::string> removed; // sheet and cell keys
    std::vector<std::pair<std::string, CatalogCell>> cells_set;
};

// Step 3 and 4 of every synchronisation: stale keys leave the catalog while the key set is
// write-locked (its lock is always taken before the catalog's), then the cell map follows.
void publish(SearchBundle &bundle, KeyChanges changes) {
    {
        std::unique_lock lock(bundle.catalog_keys->lock);
        auto &keys = bundle.catalog_keys->keys;
        for (const auto &key : changes.removed) {
            bundle.catalog.remove(key);
            keys.erase(key);
        }
        for (auto &key : changes.added_sheets)
            keys.insert(std::move(key));
        for (const auto &[key, cell] : changes.cells_set)
            keys.insert(key);
    }
    std::unique_lock lock(bundle.catalog_cells->lock);
    auto &cells = bundle.catalog_cells->cells;
    for (const auto &key : changes.removed)
        cells.erase(key);
    for (auto &[key, cell] : changes.cells_set)
        cells.insert_or_assign(std::move(key), std::move(cell));
}

class PlenkoSearchProvider final : public sp::SearchProvider {
  public:
    explicit PlenkoSearchProvider(const SearchBundle &bundle)
        : catalog_(bundle.catalog), keys_(bundle.catalog_keys), cells_(bundle.catalog_cells) {}

    std::string provider_name() const override { return catalog_.name(); }
    std::optional<std::size_t> provider_stats() const override { return catalog_.size(); }
    bool provider_cursor_is_current(const sp::SearchCursor &cursor) const override {
        return catalog_.cursor_is_current(cursor);
    }
    std::vector<sp::SearchResult> provider_search(std::string_view query) const override {
        return catalog_.search_limited(query, kProviderSearchLimit);
    }
    std::vector<sp::SearchResult> provider_search_limited(std::string_view query,
                                                          std::size_t limit) const override {
        return catalog_.search_limited(query, limit);
    }
    sp::SearchPage provider_query_page(std::string_view query, std::optional<sp::SearchCursor> cursor,
                                       std::size_t page_size) const override {
        return catalog_.query_page(query, cursor, page_size);
    }
    std::optional<orvu_actions::resource::Resource>
    resolve_search_result(const orvu_actions::door::ActionAddress &address) const override {
        std::optional<CatalogCell> found;
        {
            std::shared_lock lock(cells_->lock);
            auto it = cells_->cells.find(address.resource);
            if (it != cells_->cells.end()) found = it->second;
        }
        if (!found) return std::nullopt;
        auto rebuilt = actions::cell_open_address(found->sheet, found->cell.col, found->cell.row);
        if (rebuilt != address) return std::nullopt;
        return actions::cell_resource(found->sheet, found->cell.col, found->cell.row);
    }

  private:
    sp::SearchCatalog catalog_;
    std::shared_ptr<CatalogKeys> keys_; // held so the provider shares the whole bundle
    std::shared_ptr<CatalogCells> cells_;
};

} // namespace

SearchBundle::SearchBundle()
    : catalog("Plenko"), catalog_keys(std::make_shared<CatalogKeys>()),
      catalog_cells(std::make_shared<CatalogCells>()), synced(std::make_shared<CatalogSnapshot>()) {}

SearchBundle install_search_catalog(const std::vector<SheetRecord> &records) {
    SearchBundle bundle;
    sync_search_catalog(bundle, records);
    return bundle;
}

void rebuild_search_catalog(SearchBundle &bundle, const std::vector<SheetRecord> &records) {
    std::unordered_set<std::string> live;
    std::unordered_map<std::string, CatalogCell> cells;
    for (const auto &record : records) {
        upsert_sheet(bundle.catalog, record);
        live.insert(actions::sheet_resource_id(record.identity));
        for (const auto &cell : record.cells) {
            auto key = upsert_cell(bundle.catalog, record, cell);
            live.insert(key);
            cells.insert_or_assign(std::move(key), CatalogCell{record.identity, cell});
        }
    }
    {
        std::unique_lock lock(bundle.catalog_keys->lock);
        for (const auto &key : bundle.catalog_keys->keys)
            if (!live.contains(key)) bundle.catalog.remove(key);
        bundle.catalog_keys->keys = std::move(live);
    }
    {
        std::unique_lock lock(bundle.catalog_cells->lock);
        bundle.catalog_cells->cells = std::move(cells);
    }
    bundle.synced->records = records;
}

void sync_search_catalog(SearchBundle &bundle, const std::vector<SheetRecord> &records) {
    auto &before = bundle.synced->records;
    if (!comparable(records) || !comparable(before)) return rebuild_search_catalog(bundle, records);

    std::unordered_map<std::string_view, SheetRecord *> old_by_id;
    for (auto &r : before)
        old_by_id.emplace(r.identity, &r);

    KeyChanges changes;
    auto set_cell = [&](const SheetRecord &record, const SearchCell &cell) {
        auto key = upsert_cell(bundle.catalog, record, cell);
        changes.cells_set.emplace_back(std::move(key), CatalogCell{record.identity, cell});
    };
    auto drop_cell = [&](const SheetRecord &record, const SearchCell &cell) {
        changes.removed.push_back(actions::cell_resource_id(record.identity, cell.col, cell.row));
    };

    std::vector<SheetRecord> after;
    after.reserve(records.size());
    for (const auto &record : records) {
        auto found = old_by_id.find(record.identity);
        SheetRecord *old = found == old_by_id.end() ? nullptr : found->second;
        // A renamed sheet changes the title of every one of its cells.
        bool renamed = !old || old->name != record.name;
        if (renamed) {
            upsert_sheet(bundle.catalog, record);
            if (!old) changes.added_sheets.push_back(actions::sheet_resource_id(record.identity));
        }
        bool changed = renamed;
        std::size_t o = 0;
        const std::vector<SearchCell> none;
        const auto &old_cells = old ? old->cells : none;
        for (const auto &cell : record.cells) {
            while (o < old_cells.size() && cell_before(old_cells[o], cell)) {
                drop_cell(record, old_cells[o++]);
                changed = true;
            }
            bool same_place =
                o < old_cells.size() && old_cells[o].col == cell.col && old_cells[o].row == cell.row;
            if (same_place && !renamed && old_cells[o] == cell) {
                ++o;
                continue;
            }
            if (same_place) ++o;
            set_cell(record, cell);
            changed = true;
        }
        for (; o < old_cells.size(); ++o) {
            drop_cell(record, old_cells[o]);
            changed = true;
        }
        if (old) {
            // Copy-assigning reuses the old record's buffers; an unchanged record is only moved.
            if (changed) *old = record;
            after.push_back(std::move(*old));
            old_by_id.erase(found);
        } else {
            after.push_back(record);
        }
    }
    // Sheets that are gone take all their entries with them.
    for (auto &[id, old] : old_by_id) {
        changes.removed.push_back(actions::sheet_resource_id(old->identity));
        for (const auto &cell : old->cells)
            drop_cell(*old, cell);
    }
    publish(bundle, std::move(changes));
    bundle.synced->records = std::move(after);
}

std::unique_ptr<sp::SearchProvider> make_search_provider(const SearchBundle &bundle) {
    return std::make_unique<PlenkoSearchProvider>(bundle);
}

} // namespace plenko::app
