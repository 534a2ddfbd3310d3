/*
 * Keeps a search catalog of sheets and cells in step with the sheet records, and answers searches
 * over it. A snapshot of what was last written (CatalogSnapshot) lets a synchronisation compare
 * the records with it key by key, write only changed entries, and stop at a budget; it remembers
 * the record index and cell place where it resumes. rebuild_search_catalog is the fallback when
 * that comparison is impossible. Each call gathers its removals and its key-set and cell-map
 * changes in KeyChanges and publishes them at its end under the shared locks. The provider reads
 * the catalog and, to resolve a cell result, checks the shared cell map.
 */
#include "src/app/search.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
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

// Identities are inserted and erased only under the write lock, in publish and
// rebuild_search_catalog.
struct CatalogKeys {
    mutable orvu_ui::RwLock lock;
    std::unordered_set<std::string> sheets; // identities
};

// Each list is sorted and has no repeats, which resolve_search_result's binary search relies on.
// Lists either come sorted and deduplicated from rebuild_search_catalog, or come through places
// from the snapshot's ascending cells.
struct CatalogCells {
    mutable orvu_ui::RwLock lock;
    // Sheet identity -> packed (row, col) of its written cells, ascending.
    std::unordered_map<std::string, std::vector<std::uint64_t>> cells;
};

namespace {

// Packs the row above the column, so comparing packed places orders cells by row, then column. For
// example, column 2 of row 1 packs to 2^32 + 2, which sorts after column 9 of row 0.
std::uint64_t place_of(std::uint32_t col, std::uint32_t row) {
    return static_cast<std::uint64_t>(row) << 32 | col;
}

// One cell as its entry was written: its place and both texts in one string (the raw text's
// length, the raw text, the display text), so a typical number cell needs no allocation of its
// own and the snapshot costs little beside the catalog.
struct SyncedCell {
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    std::string texts;

    // The raw length goes first as a little-endian base-128 prefix, seven bits per byte, with the
    // top bit marking that more bytes follow. A raw text of 200 bytes gives 0xC8 then 0x01; one of
    // 5 bytes gives just 0x05. At least one prefix byte is always written, so same() can always
    // read one.
    explicit SyncedCell(const SearchCell &c) : col(c.col), row(c.row) {
        texts.reserve(c.raw.size() + c.display.size() + 1);
        for (std::size_t n = c.raw.size();; n >>= 7) {
            texts.push_back(static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0)));
            if (n < 0x80) break;
        }
        texts += c.raw;
        texts += c.display;
    }
    // Reads the prefix back seven bits at a time until a byte without the top bit. It then
    // compares the place, the raw length, the raw text and the display text that fills the rest.
    // Any difference means the cell's entry must be written again.
    bool same(const SearchCell &c) const {
        std::size_t raw_size = 0;
        std::size_t at = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(texts[at++]);
            raw_size |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if (byte < 0x80) break;
        }
        const std::string_view rest = std::string_view(texts).substr(at);
        return col == c.col && row == c.row && raw_size == c.raw.size() &&
               rest.substr(0, raw_size) == c.raw && rest.substr(raw_size) == c.display;
    }
};

struct SyncedSheet {
    std::string identity;
    std::string name;
    std::vector<SyncedCell> cells;
};

} // namespace

// Sheets follow the records' order once a synchronisation finishes. While one is pending, sheets
// new in this pass sit at the end.
struct CatalogSnapshot {
    std::vector<SyncedSheet> sheets;
    // The unfinished synchronisation: the position in the records of the sheet it works on, and
    // the first place of that sheet not yet in line.
    bool pending = false;
    std::size_t sheet = 0;
    std::uint64_t resume = 0;
};

namespace {

// Caps provider_search, which takes no limit of its own.
constexpr std::size_t kProviderSearchLimit = 256;
constexpr std::string_view kCellKeyPrefix = "plenko.cell:";

sp::SearchResult sheet_entry(const SheetRecord &record) {
    sp::SearchResult entry;
    entry.title = record.name;
    entry.category = "Sheets";
    entry.id = sp::SearchResult::action_id(actions::sheet_open_address(record.identity));
    return entry;
}

// Shows the display text before the raw text only when they differ. Raw "=A1+1" showing "3" gives
// "3 · =A1+1", while a number typed as "42" gives just "42".
std::string cell_detail(const SearchCell &cell) {
    if (cell.display.empty() || cell.display == cell.raw) return cell.raw;
    return cell.display + " \u00b7 " + cell.raw;
}

// The entry and search text of one cell.
std::pair<sp::SearchResult, std::string> cell_entry(const SheetRecord &record, const SearchCell &cell) {
    // The catalog's text for a cell is the A1 name, the title, the raw text and the display text,
    // joined by NUL characters.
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

// Returns the key it wrote so that rebuild_search_catalog can mark it live.
std::string upsert_cell(sp::SearchCatalog &catalog, const SheetRecord &record, const SearchCell &cell) {
    auto key = actions::cell_resource_id(record.identity, cell.col, cell.row);
    auto [entry, text] = cell_entry(record, cell);
    catalog.upsert(key, text, std::move(entry));
    return key;
}

// A template, so that a snapshot cell and a record cell compare the same way, by packed place.
template <typename A, typename B> bool cell_before(const A &a, const B &b) {
    return place_of(a.col, a.row) < place_of(b.col, b.row);
}

// Whether every sheet identity occurs once and every sheet's cells are strictly in row order:
// what comparing the records key by key relies on.
template <typename Sheet> bool comparable(const std::vector<Sheet> &sheets) {
    // The test is strict, so a repeated place counts as out of order too.
    std::unordered_set<std::string_view> ids;
    for (const auto &r : sheets) {
        if (!ids.insert(r.identity).second) return false;
        for (std::size_t i = 1; i < r.cells.size(); ++i)
            if (!cell_before(r.cells[i - 1], r.cells[i])) return false;
    }
    return true;
}

// The result is ascending whenever the snapshot's cells are, which continue_search_sync keeps.
std::vector<std::uint64_t> places(const std::vector<SyncedCell> &cells) {
    std::vector<std::uint64_t> out;
    out.reserve(cells.size());
    for (const auto &c : cells)
        out.push_back(place_of(c.col, c.row));
    return out;
}

// What one call changes in the shared key set and cell map.
struct KeyChanges {
    std::vector<std::string> removed;      // sheet and cell keys that leave the catalog
    std::vector<std::string> sheets_added; // identities
    std::vector<std::string> sheets_gone;  // identities
    std::vector<std::pair<std::string, std::vector<std::uint64_t>>> cells_set; // identity, places
};

// Stale keys leave the catalog while the key set is write-locked (its lock is always taken
// before the catalog's), then the cell map follows.
void publish(SearchBundle &bundle, const KeyChanges &changes) {
    {
        // sheets_gone is applied before sheets_added, so an identity found in both ends up
        // present.
        std::unique_lock lock(bundle.catalog_keys->lock);
        auto &sheets = bundle.catalog_keys->sheets;
        for (const auto &key : changes.removed)
            bundle.catalog.remove(key);
        for (const auto &id : changes.sheets_gone)
            sheets.erase(id);
        for (const auto &id : changes.sheets_added)
            sheets.insert(id);
    }
    // The cell map has its own lock, taken only after the key set's is released, so a reader can
    // briefly see a sheet's keys changed before its cells.
    std::unique_lock lock(bundle.catalog_cells->lock);
    auto &cells = bundle.catalog_cells->cells;
    for (const auto &id : changes.sheets_gone)
        cells.erase(id);
    for (const auto &[id, list] : changes.cells_set)
        cells.insert_or_assign(id, list);
}

// The parts of a cell key ("plenko.cell:" identity ":" column ":" row), read from the right so
// an identity may hold ":"; none for any other key.
struct CellKey {
    std::string_view sheet;
    std::uint32_t col = 0;
    std::uint32_t row = 0;
};
// Example: "plenko.cell:a:b:3:7" gives sheet "a:b", column 3, row 7.
std::optional<CellKey> parse_cell_key(std::string_view key) {
    if (!key.starts_with(kCellKeyPrefix)) return std::nullopt;
    key.remove_prefix(kCellKeyPrefix.size());
    // Each number must be non-empty, all digits and fit in 32 bits. from_chars reports an error on
    // overflow, and a trailing character leaves ptr short of the end.
    auto number = [](std::string_view text, std::uint32_t &out) {
        auto r = std::from_chars(text.data(), text.data() + text.size(), out);
        return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
    };
    const std::size_t row_at = key.rfind(':');
    // A row_at of 0 would leave no room for the column's colon, and row_at - 1 would wrap.
    if (row_at == std::string_view::npos || row_at == 0) return std::nullopt;
    const std::size_t col_at = key.rfind(':', row_at - 1);
    if (col_at == std::string_view::npos) return std::nullopt;
    // The sheet view points into key, so it lives only as long as the caller's text.
    CellKey out{key.substr(0, col_at)};
    if (!number(key.substr(col_at + 1, row_at - col_at - 1), out.col) ||
        !number(key.substr(row_at + 1), out.row))
        return std::nullopt;
    return out;
}

// Every method is const, and the cell map's lock is only ever taken shared here.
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
        // Only cell keys resolve; sheet results and any other address give none.
        const auto key = parse_cell_key(address.resource);
        if (!key) return std::nullopt;
        {
            // The shared lock covers just the lookup. The cell must be in its sheet's sorted list,
            // so a result for a cell that a synchronisation has since dropped resolves to nothing.
            std::shared_lock lock(cells_->lock);
            auto it = cells_->cells.find(std::string(key->sheet));
            if (it == cells_->cells.end() ||
                !std::binary_search(it->second.begin(), it->second.end(), place_of(key->col, key->row)))
                return std::nullopt;
        }
        // The address is rebuilt from the parsed parts and must equal the one given, so only an
        // address of the form cell_open_address produces resolves.
        if (actions::cell_open_address(key->sheet, key->col, key->row) != address) return std::nullopt;
        return actions::cell_resource(key->sheet, key->col, key->row);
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
    // The default budget has no deadline, so this synchronisation finishes in the one call.
    sync_search_catalog(bundle, records);
    return bundle;
}

// Every record's sheet and cell entries are upserted first, so live entries never leave the
// catalog. Only keys that the old snapshot held and the records no longer produce are removed.
void rebuild_search_catalog(SearchBundle &bundle, const std::vector<SheetRecord> &records) {
    std::unordered_set<std::string> live;
    KeyChanges changes;
    for (const auto &record : records) {
        upsert_sheet(bundle.catalog, record);
        live.insert(actions::sheet_resource_id(record.identity));
        for (const auto &cell : record.cells)
            live.insert(upsert_cell(bundle.catalog, record, cell));
    }
    auto &snap = *bundle.synced;
    for (const auto &sheet : snap.sheets) {
        if (auto key = actions::sheet_resource_id(sheet.identity); !live.contains(key))
            changes.removed.push_back(std::move(key));
        for (const auto &cell : sheet.cells)
            if (auto key = actions::cell_resource_id(sheet.identity, cell.col, cell.row); !live.contains(key))
                changes.removed.push_back(std::move(key));
        // Every old identity is marked gone, which clears it from the key set and the cell map;
        // the records' identities go back in below.
        changes.sheets_gone.push_back(sheet.identity);
    }
    // Resetting the snapshot also ends any pending synchronisation. The records are copied as
    // given, so if they repeat an identity or hold unsorted cells, the next synchronisation fails
    // the comparable test and rebuilds again.
    snap = CatalogSnapshot{};
    for (const auto &record : records) {
        SyncedSheet sheet{record.identity, record.name, {}};
        sheet.cells.reserve(record.cells.size());
        for (const auto &cell : record.cells)
            sheet.cells.emplace_back(cell);
        snap.sheets.push_back(std::move(sheet));
    }
    // Records that repeat an identity publish its cells together.
    std::unordered_map<std::string, std::vector<std::uint64_t>> cells;
    for (const auto &sheet : snap.sheets) {
        auto &list = cells[sheet.identity];
        for (const auto &cell : sheet.cells)
            list.push_back(place_of(cell.col, cell.row));
    }
    for (auto &[id, list] : cells) {
        // Sorting and dropping repeats keeps each list fit for the provider's binary search, even
        // when the records were unsorted.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    // Between this publish and the assignments below, a reader may find a sheet missing from the
    // key set and the cell map.
    publish(bundle, changes);
    {
        std::unique_lock lock(bundle.catalog_keys->lock);
        for (const auto &[id, list] : cells)
            bundle.catalog_keys->sheets.insert(id);
    }
    std::unique_lock lock(bundle.catalog_cells->lock);
    // The whole map is replaced, so it holds exactly the records' sheets.
    bundle.catalog_cells->cells = std::move(cells);
}

void sync_search_catalog(SearchBundle &bundle, const std::vector<SheetRecord> &records) {
    begin_search_sync(bundle, records, SyncBudget{});
}

bool begin_search_sync(SearchBundle &bundle, const std::vector<SheetRecord> &records, SyncBudget budget) {
    auto &snap = *bundle.synced;
    // Starting over at the first record and place abandons an unfinished position. The snapshot
    // still describes the catalog, so an entry already written is written again only if it
    // differs.
    snap.pending = true;
    snap.sheet = 0;
    snap.resume = 0;
    return continue_search_sync(bundle, records, budget);
}

bool search_sync_pending(const SearchBundle &bundle) {
    return bundle.synced->pending;
}

bool continue_search_sync(SearchBundle &bundle, const std::vector<SheetRecord> &records, SyncBudget budget) {
    auto &snap = *bundle.synced;
    // A finished synchronisation does nothing here, even for changed records; those need
    // begin_search_sync.
    if (!snap.pending) return true;
    // Comparison walks both sides in place order and finds sheets by identity. So if either side
    // is out of order or repeats an identity, this falls back to a full rebuild, finished in this
    // call whatever the budget.
    if (!comparable(records) || !comparable(snap.sheets)) {
        rebuild_search_catalog(bundle, records);
        return true;
    }

    KeyChanges changes;
    // written counts entries upserted and keys removed. The clock is first read once written
    // reaches min_cells, then after every 64 more, so with min_cells 1024 the checks fall at 1024,
    // 1088 and so on.
    std::size_t written = 0;
    std::size_t next_check = budget.min_cells;
    auto out_of_time = [&] {
        if (written < next_check) return false;
        next_check = written + 64; // the clock is read now and then, not for every cell
        return std::chrono::steady_clock::now() >= budget.deadline;
    };
    // A linear search, so each record visited costs a pass over the snapshot's sheets.
    auto find_synced = [&](std::string_view identity) -> SyncedSheet * {
        for (auto &sheet : snap.sheets)
            if (sheet.identity == identity) return &sheet;
        return nullptr;
    };

    // The increment moves to the next record and clears resume, so only the sheet where a call
    // stopped resumes part-way.
    for (; snap.sheet < records.size(); ++snap.sheet, snap.resume = 0) {
        const SheetRecord &record = records[snap.sheet];
        SyncedSheet *old = find_synced(record.identity);
        // A renamed sheet changes the title of every one of its cells; it is done whole, so the
        // snapshot never holds a sheet under two names.
        bool renamed = false;
        // A sheet missing from the snapshot gets its entry and an empty cell list, so all its
        // cells below count as new.
        if (!old) {
            upsert_sheet(bundle.catalog, record);
            snap.sheets.push_back({record.identity, record.name, {}});
            old = &snap.sheets.back();
            changes.sheets_added.push_back(record.identity);
            ++written;
        } else if (old->name != record.name) {
            upsert_sheet(bundle.catalog, record);
            old->name = record.name;
            renamed = true;
            ++written;
        }

        auto &old_cells = old->cells;
        const auto &cells = record.cells;
        auto at_resume = [&](const auto &c) { return place_of(c.col, c.row) < snap.resume; };
        // Both lists are ascending, so partition_point finds the first cell at or after the resume
        // place. Cells before it were brought in line by an earlier call.
        std::size_t t = static_cast<std::size_t>(std::partition_point(cells.begin(), cells.end(), at_resume) -
                                                 cells.begin());
        std::size_t o = static_cast<std::size_t>(
            std::partition_point(old_cells.begin(), old_cells.end(), at_resume) - old_cells.begin());
        // The sheet's new cell list, begun at its first difference.
        std::vector<SyncedCell> merged;
        bool differs = false;
        // A sheet gets a new list only when its first difference appears. The list is seeded with
        // the old cells already passed, all of which matched, so an unchanged sheet copies
        // nothing.
        auto start_differing = [&] {
            if (differs) return;
            differs = true;
            merged.reserve(std::max(cells.size(), old_cells.size()));
            std::move(old_cells.begin(), old_cells.begin() + static_cast<std::ptrdiff_t>(o),
                      std::back_inserter(merged));
        };
        // The cell's key leaves the catalog; the cell itself is simply not carried into merged.
        auto drop = [&](const SyncedCell &cell) {
            changes.removed.push_back(actions::cell_resource_id(record.identity, cell.col, cell.row));
            ++written;
        };
        bool stopped = false;
        for (; t < cells.size(); ++t) {
            const SearchCell &cell = cells[t];
            // A renamed sheet never stops part-way and skips the clock entirely. On a stop, resume
            // is this cell's place, so the next call begins exactly here.
            if (!renamed && out_of_time()) {
                stopped = true;
                snap.resume = place_of(cell.col, cell.row);
                break;
            }
            // Old cells placed before the current record cell are no longer in the records and are
            // dropped.
            while (o < old_cells.size() && cell_before(old_cells[o], cell)) {
                start_differing();
                drop(old_cells[o++]);
            }
            const bool same_place =
                o < old_cells.size() && old_cells[o].col == cell.col && old_cells[o].row == cell.row;
            // An unchanged cell is kept without being written. After a rename no cell counts as
            // unchanged, since every title carries the sheet name.
            if (same_place && !renamed && old_cells[o].same(cell)) {
                if (differs) merged.push_back(std::move(old_cells[o]));
                ++o;
                continue;
            }
            start_differing();
            upsert_cell(bundle.catalog, record, cell);
            merged.emplace_back(cell);
            // A changed cell replaces the old one at the same place; a new cell leaves o where it
            // is.
            if (same_place) ++o;
            ++written;
        }
        // Old cells after the last record cell are dropped only once the whole sheet was walked.
        // After a stop they are kept in merged untouched, since their entries are still in the
        // catalog and the next call compares them.
        if (!stopped) {
            for (; o < old_cells.size(); ++o) {
                start_differing();
                drop(old_cells[o]);
            }
        } else if (differs) {
            std::move(old_cells.begin() + static_cast<std::ptrdiff_t>(o), old_cells.end(),
                      std::back_inserter(merged));
        }
        if (differs) {
            old_cells = std::move(merged);
            // The cell map gets this sheet's new ascending list of places.
            changes.cells_set.emplace_back(record.identity, places(old_cells));
        }
        if (stopped) break;
    }

    // Sheets that left the records are removed only after the last record; until then their
    // entries stay searchable.
    if (snap.sheet == records.size()) {
        // Sheets that are gone take all their entries with them; the rest take the records' order.
        std::unordered_map<std::string_view, std::size_t> position;
        for (std::size_t i = 0; i < records.size(); ++i)
            position.emplace(records[i].identity, i);
        // Identities are unique, and every record put its sheet in the snapshot above, so every
        // slot is filled.
        std::vector<SyncedSheet> ordered(records.size());
        for (auto &sheet : snap.sheets) {
            if (auto it = position.find(sheet.identity); it != position.end()) {
                ordered[it->second] = std::move(sheet);
                continue;
            }
            changes.removed.push_back(actions::sheet_resource_id(sheet.identity));
            for (const auto &cell : sheet.cells)
                changes.removed.push_back(actions::cell_resource_id(sheet.identity, cell.col, cell.row));
            changes.sheets_gone.push_back(sheet.identity);
        }
        snap.sheets = std::move(ordered);
        snap.pending = false;
    }
    publish(bundle, changes);
    // True once the catalog matches the records.
    return !snap.pending;
}

std::unique_ptr<sp::SearchProvider> make_search_provider(const SearchBundle &bundle) {
    return std::make_unique<PlenkoSearchProvider>(bundle);
}

} // namespace plenko::app
