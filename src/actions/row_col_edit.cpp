#include "src/actions/row_col_edit.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/doc/anchor_shift.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/values.hpp"
#include "src/doc/workbook.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/number_format.hpp"

namespace plenko::actions {

namespace {

using formula::RowColEdit;
using model::CellCoord;

// Sorted by coordinate, each coordinate once.
using CellTexts = std::vector<std::pair<CellCoord, std::string>>;

bool is_row_edit(RowColEdit edit) {
    return edit == RowColEdit::InsertRow || edit == RowColEdit::DeleteRow;
}
bool is_insert(RowColEdit edit) {
    return edit == RowColEdit::InsertRow || edit == RowColEdit::InsertColumn;
}
bool in_grid(CellCoord c) {
    return c.col < model::MAX_COLS && c.row < model::MAX_ROWS;
}

// A decimal number as cell_key writes it: digits without a sign or a leading zero.
bool canonical_number(std::string_view digits) {
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool canonical_key(std::string_view key) {
    const std::size_t comma = key.find(',');
    return comma != std::string_view::npos && canonical_number(key.substr(0, comma)) &&
           canonical_number(key.substr(comma + 1));
}

// The sheet's cells as the sheet reader sees them, restricted to the grid: non-empty raw texts
// and the stored texts of formats other than General, sorted by coordinate. Keys that name a
// coordinate in another spelling than cell_key's ("01,2" for "1,2"), which documents made
// elsewhere may hold, are listed so that no stale copy is left when their coordinate changes.
struct SheetCells {
    CellTexts raw;
    CellTexts fmt;
    std::map<CellCoord, std::vector<std::string>> aliases;
    // The entry Maps under canonical keys, sorted by coordinate: a rewritten cell's entry is
    // written without looking it up again.
    std::vector<std::pair<CellCoord, crdt::ObjId>> entries;
};

// Of several entries for one coordinate the reader keeps the last in key order. Sorting
// (coordinate, position) pairs keeps that order among equal coordinates, and the texts are moved
// once, into their sorted places.
template <class T> void sort_keeping_last(std::vector<std::pair<CellCoord, T>> &list) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        order[i] = {(std::uint64_t{list[i].first.col} << 32) | list[i].first.row,
                    static_cast<std::uint32_t>(i)};
    std::sort(order.begin(), order.end());
    std::vector<std::pair<CellCoord, T>> sorted;
    sorted.reserve(list.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + 1 < order.size() && order[i + 1].first == order[i].first) continue;
        sorted.push_back(std::move(list[order[i].second]));
    }
    list = std::move(sorted);
}

SheetCells read_cells(const crdt::Document &doc, const crdt::ObjId &cells) {
    SheetCells out;
    // Format texts repeat across a sheet; each distinct one is parsed once.
    std::unordered_map<std::string, bool> general;
    for (std::string &key : doc::keys_of(doc, cells)) {
        auto coord = doc::parse_cell_key(key);
        if (!coord || !in_grid(*coord)) continue;
        auto entry = doc::map_at(doc, cells, key);
        if (!entry) continue;
        if (auto raw = doc::text_at(doc, *entry, "raw"); raw && !raw->empty())
            out.raw.emplace_back(*coord, std::move(*raw));
        if (auto fmt = doc::text_at(doc, *entry, "fmt")) {
            auto known = general.find(*fmt);
            if (known == general.end())
                known = general.emplace(*fmt, model::parse_format_spec_usd(*fmt).is_general()).first;
            if (!known->second) out.fmt.emplace_back(*coord, std::move(*fmt));
        }
        if (canonical_key(key))
            out.entries.emplace_back(*coord, std::move(*entry));
        else
            out.aliases[*coord].push_back(std::move(key));
    }
    sort_keeping_last(out.raw);
    sort_keeping_last(out.fmt);
    sort_keeping_last(out.entries); // one canonical key per coordinate: nothing is dropped
    return out;
}

// Moves every entry for the edit, passing its text through `change`. The order is kept: the
// edit moves the touched coordinate monotonically and keeps the other one.
template <class Change>
CellTexts moved(const CellTexts &old, RowColEdit edit, std::uint32_t at, Change &&change) {
    CellTexts out;
    out.reserve(old.size());
    for (const auto &[coord, text] : old)
        if (auto to = formula::shift_coord_for_edit(edit, at, coord)) out.emplace_back(*to, change(text));
    return out;
}

// Walks a list sorted by coordinate alongside an ascending sequence of coordinates.
template <class T> class Cursor {
  public:
    explicit Cursor(const std::vector<std::pair<CellCoord, T>> &list) : list_(list) {}
    const T *at(CellCoord c) {
        while (i_ < list_.size() && list_[i_].first < c)
            ++i_;
        return i_ < list_.size() && list_[i_].first == c ? &list_[i_].second : nullptr;
    }

  private:
    const std::vector<std::pair<CellCoord, T>> &list_;
    std::size_t i_ = 0;
};

bool same(const std::string *a, const std::string *b) {
    return a == nullptr ? b == nullptr : b != nullptr && *a == *b;
}

void shift_annotations(crdt::Document &doc, std::size_t sheet, RowColEdit edit, std::uint32_t at) {
    switch (edit) {
    case RowColEdit::InsertRow:
        doc::shift_annotations_row_insert(doc, sheet, at);
        break;
    case RowColEdit::DeleteRow:
        doc::shift_annotations_row_delete(doc, sheet, at);
        break;
    case RowColEdit::InsertColumn:
        doc::shift_annotations_column_insert(doc, sheet, at);
        break;
    case RowColEdit::DeleteColumn:
        doc::shift_annotations_column_delete(doc, sheet, at);
        break;
    }
}

} // namespace

Checked edit_rows_or_columns(crdt::Document &doc, std::size_t sheet, RowColEdit edit, std::uint32_t at) {
    auto sheet_map = doc::sheet_map_at(doc, sheet);
    if (!sheet_map) return {};
    const std::optional<crdt::ObjId> cells = doc::map_at(doc, *sheet_map, "cells");
    const SheetCells old = cells ? read_cells(doc, *cells) : SheetCells{};

    if (is_insert(edit)) {
        const bool rows = is_row_edit(edit);
        const std::uint32_t last = rows ? model::MAX_ROWS - 1 : model::MAX_COLS - 1;
        auto at_edge = [&](const auto &entry) { return (rows ? entry.first.row : entry.first.col) == last; };
        if (std::any_of(old.raw.begin(), old.raw.end(), at_edge) ||
            std::any_of(old.fmt.begin(), old.fmt.end(), at_edge))
            return std::unexpected(validation_error("the edit would push cells past the edge of the sheet"));
    }

    const CellTexts new_raw = moved(old.raw, edit, at, [&](const std::string &raw) {
        return formula::rewrite_formula_refs(raw, edit, at);
    });
    const CellTexts new_fmt = moved(old.fmt, edit, at, [](const std::string &fmt) { return fmt; });

    // Every coordinate that holds something before or after, ascending, each once: the union of
    // the four sorted lists.
    auto coords_of = [](const CellTexts &a, const CellTexts &b) {
        std::vector<CellCoord> out;
        out.reserve(a.size() + b.size());
        std::size_t i = 0, j = 0;
        while (i < a.size() || j < b.size()) {
            if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
                out.push_back(a[i++].first);
            } else {
                if (i < a.size() && a[i].first == b[j].first) ++i;
                out.push_back(b[j++].first);
            }
        }
        return out;
    };
    const std::vector<CellCoord> before = coords_of(old.raw, old.fmt);
    const std::vector<CellCoord> after = coords_of(new_raw, new_fmt);
    std::vector<CellCoord> coords;
    coords.reserve(before.size() + after.size());
    std::ranges::set_union(before, after, std::back_inserter(coords));

    // Written straight into the cells map with the cell writers' entry rules: an entry holds
    // `raw`, `fmt` or both, and goes when it would hold neither.
    Cursor<std::string> raw_before(old.raw), raw_after(new_raw), fmt_before(old.fmt), fmt_after(new_fmt);
    Cursor<crdt::ObjId> entries(old.entries);
    for (CellCoord c : coords) {
        const std::string *ro = raw_before.at(c);
        const std::string *rn = raw_after.at(c);
        const std::string *fo = fmt_before.at(c);
        const std::string *fn = fmt_after.at(c);
        if (same(ro, rn) && same(fo, fn)) continue;

        // Other spellings of this coordinate go; the canonical entry then gets the whole new state.
        const auto alias = old.aliases.find(c);
        const bool had_aliases = alias != old.aliases.end();
        if (had_aliases)
            for (const std::string &key : alias->second)
                doc::delete_key(doc, *cells, key);

        const std::string key = doc::cell_key(c.col, c.row);
        if (rn == nullptr && fn == nullptr) {
            if (!had_aliases || doc::value_at(doc, *cells, key)) doc::delete_key(doc, *cells, key);
            continue;
        }
        const crdt::ObjId *known = entries.at(c);
        std::optional<crdt::ObjId> fresh;
        if (!known) fresh = doc::take_or_put_map(doc, *cells, key);
        const crdt::ObjId &entry = known ? *known : *fresh;
        if (had_aliases || !same(fo, fn))
            doc::put_text(doc, entry, "fmt", fn ? std::string_view(*fn) : std::string_view("general"));
        if (had_aliases || !same(ro, rn)) doc::put_text(doc, entry, "raw", rn ? std::string_view(*rn) : "");
    }

    shift_annotations(doc, sheet, edit, at);
    return {};
}

} // namespace plenko::actions
