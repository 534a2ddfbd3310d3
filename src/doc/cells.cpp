/*
 * Stores each cell of a sheet as an entry in the sheet's `cells` Map. The entry is keyed by
 * "col,row" text and holds the raw input under "raw" and a number-format spec under "fmt". Writers
 * use get_or_create_cells, and clearing the text of an unformatted cell deletes its entry.
 * read_sheet, read_cells and cell_keys_canonical only look up the existing `cells` Map, and they
 * parse format specs with a default currency the caller gives. CellSeeder writes cells from A1
 * references.
 */
#include "src/doc/cells.hpp"

#include "src/doc/values.hpp"
#include "src/doc/workbook.hpp"
#include "src/model/number.hpp"

namespace plenko::doc {

// The column comes first, in plain decimal: column 2, row 7 gives "2,7".
std::string cell_key(std::uint32_t col, std::uint32_t row) {
    return std::to_string(col) + ',' + std::to_string(row);
}

// Splits at the first comma, so "2,7" gives column 2, row 7. A key with no comma, or with a part
// parse_u32 rejects, gives none.
std::optional<model::CellCoord> parse_cell_key(std::string_view key) {
    std::size_t comma = key.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto col = model::parse_u32(key.substr(0, comma), true);
    auto row = model::parse_u32(key.substr(comma + 1), true);
    if (!col || !row) return std::nullopt;
    return model::CellCoord{*col, *row};
}

void write_cell_raw(crdt::Document &doc, std::size_t sheet, std::uint32_t col, std::uint32_t row,
                    std::string_view text) {
    auto cells = get_or_create_cells(doc, sheet);
    if (!cells) return;
    std::string key = cell_key(col, row);
    if (!text.empty()) {
        put_text(doc, take_or_put_map(doc, *cells, key), "raw", text);
        return;
    }
    auto entry = map_at(doc, *cells, key);
    if (!entry) return;
    // A formatted cell keeps its entry with empty raw text, so the format survives. An unformatted
    // cell's entry is deleted.
    if (value_at(doc, *entry, "fmt"))
        put_text(doc, *entry, "raw", "");
    else
        delete_key(doc, *cells, key);
}

void write_cell_format_text(crdt::Document &doc, std::size_t sheet, std::uint32_t col, std::uint32_t row,
                            std::string_view spec_text) {
    auto cells = get_or_create_cells(doc, sheet);
    if (!cells) return;
    // The spec text is stored unparsed, and readers parse it with their own default currency.
    put_text(doc, take_or_put_map(doc, *cells, cell_key(col, row)), "fmt", spec_text);
}

void write_cell_format(crdt::Document &doc, std::size_t sheet, std::uint32_t col, std::uint32_t row,
                       const model::NumberFormat &format) {
    write_cell_format_text(doc, sheet, col, row, model::format_spec_text(format));
}

std::string read_cell_raw(crdt::Document &doc, std::size_t sheet, std::uint32_t col, std::uint32_t row) {
    auto cells = get_or_create_cells(doc, sheet);
    if (!cells) return {};
    auto entry = map_at(doc, *cells, cell_key(col, row));
    if (!entry) return {};
    // A missing cell, or a missing or non-text raw value, reads as empty, the same as a cleared
    // cell.
    return text_at(doc, *entry, "raw").value_or(std::string());
}

namespace {

SheetView read_view(crdt::Document &doc, std::size_t index, model::Currency default_currency,
                    std::map<model::CellCoord, std::string> *format_texts) {
    SheetView view;
    auto sheet = sheet_map_at(doc, index);
    if (!sheet) return view;
    view.name = text_at(doc, *sheet, "name").value_or(std::string());
    auto cells = map_at(doc, *sheet, "cells");
    if (!cells) return view;
    // Keys that do not parse are skipped. If two keys parse to the same coordinate, the later one
    // in key order overwrites the earlier.
    for (const std::string &key : keys_of(doc, *cells)) {
        auto coord = parse_cell_key(key);
        if (!coord) continue;
        auto entry = map_at(doc, *cells, key);
        if (!entry) continue;
        if (auto raw = text_at(doc, *entry, "raw"); raw && !raw->empty()) view.raw[*coord] = std::move(*raw);
        if (auto fmt = text_at(doc, *entry, "fmt")) {
            model::NumberFormat format = model::parse_format_spec(*fmt, default_currency);
            // A general format is left out of both maps, so a cell absent from `formats` reads as
            // general.
            if (!format.is_general()) {
                view.formats[*coord] = format;
                if (format_texts) (*format_texts)[*coord] = std::move(*fmt);
            }
        }
    }
    return view;
}

} // namespace

namespace {

CellRead read_entry(crdt::Document &doc, const crdt::ObjId &cells, std::uint32_t col, std::uint32_t row,
                    model::Currency default_currency) {
    CellRead out;
    auto entry = map_at(doc, cells, cell_key(col, row));
    if (!entry) return out;
    out.raw = text_at(doc, *entry, "raw").value_or(std::string());
    if (auto fmt = text_at(doc, *entry, "fmt")) {
        model::NumberFormat format = model::parse_format_spec(*fmt, default_currency);
        if (!format.is_general()) out.format = format;
    }
    return out;
}

// This is a lookup only; unlike get_or_create_cells, it puts nothing.
std::optional<crdt::ObjId> cells_of(crdt::Document &doc, std::size_t sheet) {
    auto sheet_map = sheet_map_at(doc, sheet);
    return sheet_map ? map_at(doc, *sheet_map, "cells") : std::nullopt;
}

} // namespace

std::vector<CellRead> read_cells(crdt::Document &doc, std::size_t sheet,
                                 const std::set<model::CellCoord> &coords, model::Currency default_currency) {
    // Returns one result per coordinate, in the set's order. With no cells Map, every result stays
    // at its default.
    std::vector<CellRead> out(coords.size());
    auto cells = cells_of(doc, sheet);
    if (!cells) return out;
    std::size_t i = 0;
    for (const model::CellCoord &c : coords)
        out[i++] = read_entry(doc, *cells, c.col, c.row, default_currency);
    return out;
}

// Compares each parseable key with cell_key's spelling of its own coordinate. Unparseable keys are
// ignored.
bool cell_keys_canonical(crdt::Document &doc, std::size_t sheet) {
    auto cells = cells_of(doc, sheet);
    if (!cells) return true;
    for (const std::string &key : keys_of(doc, *cells)) {
        auto coord = parse_cell_key(key);
        if (coord && key != cell_key(coord->col, coord->row)) return false;
    }
    return true;
}

SheetView read_sheet(crdt::Document &doc, std::size_t sheet, model::Currency default_currency) {
    return read_view(doc, sheet, default_currency, nullptr);
}

SheetView read_sheet_with_format_texts(crdt::Document &doc, std::size_t sheet,
                                       model::Currency default_currency,
                                       std::map<model::CellCoord, std::string> &format_texts) {
    // Cleared first, so texts from an earlier call do not mix with this sheet's.
    format_texts.clear();
    return read_view(doc, sheet, default_currency, &format_texts);
}

void CellSeeder::seed_cell_text(std::string_view reference, std::string_view text) {
    // An unparseable reference writes nothing and reports nothing.
    if (auto c = model::parse_a1(reference)) write_cell_raw(doc_, sheet_, c->col, c->row, text);
}

void CellSeeder::seed_cell_format(std::string_view reference, model::FormatKind kind) {
    if (auto c = model::parse_a1(reference))
        write_cell_format(doc_, sheet_, c->col, c->row, model::NumberFormat{kind});
}

void CellSeeder::seed_euro_cell_format(std::string_view reference, model::FormatKind kind) {
    // Euro currency, with US date style and a 12-hour clock.
    model::NumberFormat format{kind, model::Currency::EUR, model::DateStyle::Us, model::TimeClock::H12};
    if (auto c = model::parse_a1(reference)) write_cell_format(doc_, sheet_, c->col, c->row, format);
}

} // namespace plenko::doc
