#include "src/actions/row_col_edit.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

// Keys of the sheet's cells that name a grid coordinate in another spelling than cell_key's
// ("01,2" for "1,2"); documents made elsewhere may hold them. They are removed when their
// coordinate changes, so that no stale copy reads back.
std::map<CellCoord, std::vector<std::string>> alias_keys(const crdt::Document &doc,
                                                         const crdt::ObjId &cells) {
    std::map<CellCoord, std::vector<std::string>> aliases;
    for (std::string &key : doc::keys_of(doc, cells)) {
        if (canonical_key(key)) continue;
        auto coord = doc::parse_cell_key(key);
        if (coord && in_grid(*coord)) aliases[*coord].push_back(std::move(key));
    }
    return aliases;
}

// The in-grid entries of a view map, sorted.
template <class Map> CellTexts in_grid_entries(Map &&map) {
    CellTexts out;
    out.reserve(map.size());
    for (auto &[coord, text] : map)
        if (in_grid(coord)) out.emplace_back(coord, std::move(text));
    return out;
}

// Moves every entry for the edit; rewrites the texts with `rewrite` when given. The order is
// kept: the edit moves the touched coordinate monotonically and keeps the other one.
template <class Rewrite>
CellTexts moved(const CellTexts &old, RowColEdit edit, std::uint32_t at, Rewrite &&rewrite) {
    CellTexts out;
    out.reserve(old.size());
    for (const auto &[coord, text] : old)
        if (auto to = formula::shift_coord_for_edit(edit, at, coord)) out.emplace_back(*to, rewrite(text));
    return out;
}

// Walks a sorted list alongside an ascending sequence of coordinates.
class Cursor {
  public:
    explicit Cursor(const CellTexts &list) : list_(list) {}
    const std::string *at(CellCoord c) {
        while (i_ < list_.size() && list_[i_].first < c)
            ++i_;
        return i_ < list_.size() && list_[i_].first == c ? &list_[i_].second : nullptr;
    }

  private:
    const CellTexts &list_;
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
    std::map<CellCoord, std::string> stored_formats;
    doc::SheetView view = doc::read_sheet_with_format_texts(doc, sheet, model::Currency::USD, stored_formats);
    const CellTexts old_raw = in_grid_entries(view.raw);
    const CellTexts old_fmt = in_grid_entries(stored_formats);

    if (is_insert(edit)) {
        const bool rows = is_row_edit(edit);
        const std::uint32_t last = rows ? model::MAX_ROWS - 1 : model::MAX_COLS - 1;
        auto at_edge = [&](const auto &entry) { return (rows ? entry.first.row : entry.first.col) == last; };
        if (std::any_of(old_raw.begin(), old_raw.end(), at_edge) ||
            std::any_of(old_fmt.begin(), old_fmt.end(), at_edge))
            return std::unexpected(validation_error("the edit would push cells past the edge of the sheet"));
    }

    const CellTexts new_raw = moved(old_raw, edit, at, [&](const std::string &raw) {
        return formula::rewrite_formula_refs(raw, edit, at);
    });
    const CellTexts new_fmt = moved(old_fmt, edit, at, [](const std::string &fmt) { return fmt; });

    std::vector<CellCoord> coords;
    coords.reserve(old_raw.size() + old_fmt.size() + new_raw.size() + new_fmt.size());
    for (const CellTexts *list : {&old_raw, &old_fmt, &new_raw, &new_fmt})
        for (const auto &entry : *list)
            coords.push_back(entry.first);
    std::sort(coords.begin(), coords.end());
    coords.erase(std::unique(coords.begin(), coords.end()), coords.end());

    std::optional<crdt::ObjId> cells;
    if (auto sheet_map = doc::sheet_map_at(doc, sheet)) cells = doc::map_at(doc, *sheet_map, "cells");
    const auto aliases = cells ? alias_keys(doc, *cells) : std::map<CellCoord, std::vector<std::string>>{};

    Cursor raw_before(old_raw), raw_after(new_raw), fmt_before(old_fmt), fmt_after(new_fmt);
    for (CellCoord c : coords) {
        const std::string *ro = raw_before.at(c);
        const std::string *rn = raw_after.at(c);
        const std::string *fo = fmt_before.at(c);
        const std::string *fn = fmt_after.at(c);
        if (same(ro, rn) && same(fo, fn)) continue;

        // Old spellings of this coordinate go; the canonical entry then gets the whole new state.
        const auto alias = aliases.find(c);
        const bool had_aliases = alias != aliases.end();
        if (had_aliases)
            for (const std::string &key : alias->second)
                doc::delete_key(doc, *cells, key);

        if (rn == nullptr && fn == nullptr) {
            const std::string key = doc::cell_key(c.col, c.row);
            if (!had_aliases || doc::value_at(doc, *cells, key)) doc::delete_key(doc, *cells, key);
            continue;
        }
        // The format first: clearing the raw text of an entry without a format removes the entry.
        if (had_aliases || !same(fo, fn)) {
            if (fn)
                doc::write_cell_format_text(doc, sheet, c.col, c.row, *fn);
            else
                doc::write_cell_format(doc, sheet, c.col, c.row, model::NumberFormat{});
        }
        if (had_aliases || !same(ro, rn))
            doc::write_cell_raw(doc, sheet, c.col, c.row, rn ? *rn : std::string());
    }

    shift_annotations(doc, sheet, edit, at);
    return {};
}

} // namespace plenko::actions
