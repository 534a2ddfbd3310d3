/*
 * Finds, and on demand creates, the workbook objects of a CRDT document: the `wb` map under the
 * root, its `sheets` list, its `settings` map and each sheet's `cells` map. The get-or-create
 * chain always resolves `wb` before `sheets`, so every accessor taking a mutable document may
 * write those objects before it reads. The peek helpers walk the same path read-only and stop at
 * the first missing step. Sheets are addressed by list position, and identity lookups compare the
 * text each sheet's identity resolves to.
 */
#include "src/doc/workbook.hpp"

#include <algorithm>

#include "src/doc/values.hpp"

namespace plenko::doc {

namespace {

// Read-only twin of get_or_create_sheets: none as soon as `wb` or `sheets` is missing, and nothing
// is written on the way.
std::optional<crdt::ObjId> peek_sheets(const crdt::Document &doc) {
    auto wb = map_at(doc, crdt::ObjId::root(), "wb");
    if (!wb) return std::nullopt;
    return list_at(doc, *wb, "sheets");
}

// Any text `resource_id` wins, even an empty one, because only its absence falls through to the
// object id's text.
std::string identity_of(const crdt::Document &doc, const crdt::ObjId &sheet) {
    if (auto id = text_at(doc, sheet, "resource_id")) return std::move(*id);
    return sheet.to_string();
}

} // namespace

crdt::ObjId get_or_create_wb(crdt::Document &doc) {
    return take_or_put_map(doc, crdt::ObjId::root(), "wb");
}

crdt::ObjId get_or_create_sheets(crdt::Document &doc) {
    crdt::ObjId wb = get_or_create_wb(doc);
    // An existing List is reused; otherwise put_fresh_object writes a new empty List over whatever
    // sat at `sheets`.
    if (auto sheets = list_at(doc, wb, "sheets")) return *sheets;
    return put_fresh_object(doc, wb, "sheets", crdt::ObjType::List);
}

crdt::ObjId get_or_create_settings(crdt::Document &doc) {
    return take_or_put_map(doc, get_or_create_wb(doc), "settings");
}

std::optional<crdt::ObjId> sheet_map_at(crdt::Document &doc, std::size_t index) {
    crdt::ObjId sheets = get_or_create_sheets(doc);
    // The sheets list is created first, so even an out-of-range read can write to the document; an
    // index equal to the length is already out of range.
    if (index >= length_of(doc, sheets)) return std::nullopt;
    return map_at(doc, sheets, index);
}

std::optional<crdt::ObjId> get_or_create_cells(crdt::Document &doc, std::size_t index) {
    auto sheet = sheet_map_at(doc, index);
    if (!sheet) return std::nullopt;
    // Only an existing sheet gets a `cells` map; a missing index creates nothing below `sheets`.
    return take_or_put_map(doc, *sheet, "cells");
}

std::size_t sheet_count(crdt::Document &doc) {
    return length_of(doc, get_or_create_sheets(doc));
}

std::size_t peek_sheet_count(const crdt::Document &doc) {
    auto sheets = peek_sheets(doc);
    return sheets ? length_of(doc, *sheets) : 0;
}

bool has_no_sheets(crdt::Document &doc) {
    return sheet_count(doc) == 0;
}

std::vector<std::string> read_sheet_names(crdt::Document &doc) {
    crdt::ObjId sheets = get_or_create_sheets(doc);
    std::size_t n = length_of(doc, sheets);
    std::vector<std::string> names;
    names.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<std::string> name;
        // A non-Map element or a non-text name leaves `name` empty and takes the default, e.g. a
        // nameless third sheet reads "Sheet3". Defaults are not checked against real names, so
        // "Sheet2" can appear twice.
        if (auto sheet = map_at(doc, sheets, i)) name = text_at(doc, *sheet, "name");
        if (name && !name->empty())
            names.push_back(std::move(*name));
        else
            names.push_back("Sheet" + std::to_string(i + 1));
    }
    return names;
}

std::optional<std::uint32_t> read_sheet_color(crdt::Document &doc, std::size_t index) {
    auto sheet = sheet_map_at(doc, index);
    if (!sheet) return std::nullopt;
    auto color = number_at(doc, *sheet, "color");
    if (!color) return std::nullopt;
    // Going through uint64 first keeps the low 32 bits: a colour of 4294967297 reads 1.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*color));
}

std::vector<std::optional<std::uint32_t>> read_sheet_colors(crdt::Document &doc) {
    // The count is taken once; each read_sheet_color call then re-resolves the list and checks its
    // index again.
    std::size_t n = sheet_count(doc);
    std::vector<std::optional<std::uint32_t>> colors;
    colors.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        colors.push_back(read_sheet_color(doc, i));
    return colors;
}

std::size_t read_active_sheet(crdt::Document &doc) {
    // Negatives clamp to 0 before the size_t cast, which would otherwise wrap them to huge values.
    std::int64_t active = number_at(doc, get_or_create_wb(doc), "active").value_or(0);
    active = std::max<std::int64_t>(active, 0);
    std::size_t n = sheet_count(doc);
    if (n == 0) return 0;
    // E.g. an `active` of 5 with 3 sheets gives 2.
    return std::min(static_cast<std::size_t>(active), n - 1);
}

std::optional<std::string> sheet_identity(const crdt::Document &doc, std::size_t index) {
    auto sheets = peek_sheets(doc);
    // Same range check as sheet_map_at, but through peek_sheets, so this const path never creates
    // `wb` or `sheets`.
    if (!sheets || index >= length_of(doc, *sheets)) return std::nullopt;
    auto sheet = map_at(doc, *sheets, index);
    if (!sheet) return std::nullopt;
    return identity_of(doc, *sheet);
}

std::optional<std::size_t> find_sheet_by_identity(const crdt::Document &doc, std::string_view identity) {
    auto sheets = peek_sheets(doc);
    if (!sheets) return std::nullopt;
    std::size_t n = length_of(doc, *sheets);
    for (std::size_t i = 0; i < n; ++i) {
        auto sheet = map_at(doc, *sheets, i);
        // A linear scan over computed identities; when two sheets share a `resource_id`, the lower
        // position wins.
        if (sheet && identity_of(doc, *sheet) == identity) return i;
    }
    return std::nullopt;
}

} // namespace plenko::doc
