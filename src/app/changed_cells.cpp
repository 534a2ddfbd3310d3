#include "src/app/changed_cells.hpp"

#include <string_view>

#include "src/doc/cells.hpp"
#include "src/doc/values.hpp"
#include "src/doc/workbook.hpp"

namespace plenko::app {
namespace {

using model::CellCoord;

// Only canonical keys: those are the keys the cell-by-cell read looks at.
std::optional<CellCoord> canonical_coord(std::string_view key) {
    auto coord = doc::parse_cell_key(key);
    if (!coord || doc::cell_key(coord->col, coord->row) != key) return std::nullopt;
    return coord;
}

void note_entry(CellEntryIndex &index, const crdt::Document &doc, std::string_view key, CellCoord coord) {
    if (auto entry = doc::map_at(doc, index.cells, key)) index.entries.emplace(*entry, coord);
}

void fill_index(CellEntryIndex &index, const crdt::Document &doc) {
    for (const std::string &key : doc::keys_of(doc, index.cells))
        if (auto coord = canonical_coord(key)) note_entry(index, doc, key, *coord);
}

} // namespace

std::optional<std::set<CellCoord>> changed_active_cells(PlenkoApp &app, crdt::Document &doc,
                                                        const std::vector<crdt::ChangeHash> &heads) {
    const auto &cache = app.view.sheet_cache;
    if (!cache || !cache->canonical_keys || app.view.workbook_heads != cache->heads) return std::nullopt;
    auto sheet = doc::sheet_map_at(doc, cache->sheet_index);
    auto cells_map = sheet ? doc::map_at(doc, *sheet, "cells") : std::nullopt;
    if (!cells_map) return std::nullopt;
    auto diff = doc.diff(cache->heads, heads);
    if (!diff) return std::nullopt;
    auto &index = app.view.entry_index;
    // Entries replaced over and over (a paste into empty cells undone and redone) would make the
    // index grow without end; past twice the sheet's cells it starts again, filled when needed.
    const std::size_t limit = 2 * (cache->view.raw.size() + cache->view.formats.size()) + 1024;
    if (!index || index->cells != *cells_map || index->entries.size() > limit)
        index = CellEntryIndex{*cells_map, {}};

    std::set<CellCoord> cells;
    // The keys of the cells Map first: entries the change made are indexed from them, so that
    // their content, reported as objects of their own, is traced without reading every key.
    for (const auto &d : *diff) {
        if (d.obj != *cells_map) continue;
        for (const std::string &key : d.keys) {
            auto coord = canonical_coord(key);
            if (!coord) return std::nullopt;
            cells.insert(*coord);
            note_entry(*index, doc, key, *coord);
        }
    }
    bool filled = false;
    for (const auto &d : *diff) {
        if (d.obj == *cells_map) continue;
        auto it = index->entries.find(d.obj);
        if (it == index->entries.end() && !filled) {
            fill_index(*index, doc);
            filled = true;
            it = index->entries.find(d.obj);
        }
        if (it == index->entries.end()) return std::nullopt;
        cells.insert(it->second);
    }
    return cells;
}

} // namespace plenko::app
