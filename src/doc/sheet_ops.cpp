/*
 * Adds, removes, renames, recolours, moves and copies sheets in the workbook's sheets list. Moving
 * and copying share one path: read_content gathers a sheet's cells, stored format texts, colour,
 * charts and comments into a SheetContent, a sheet map is inserted, and write_content replays the
 * content into it. Sheets are found by index throughout, so content is read before the list
 * changes and written once the new map sits at its final index.
 */
#include "src/doc/sheet_ops.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "src/doc/annotations.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/values.hpp"
#include "src/doc/workbook.hpp"

namespace plenko::doc {

namespace {

void put_identity(crdt::Document &doc, const crdt::ObjId &sheet, std::string_view identity) {
    put_text(doc, sheet, "resource_id", identity.empty() ? sheet.to_string() : std::string(identity));
}

// Everything a sheet copy carries over, read before the list changes.
struct SheetContent {
    SheetView view;
    std::map<model::CellCoord, std::string> format_texts;
    std::optional<std::uint32_t> color;
    std::vector<SheetChart> charts;
    std::vector<CommentThread> comments;
};

SheetContent read_content(crdt::Document &doc, std::size_t index) {
    SheetContent c;
    // USD decides only whether a format reads as General; the texts are copied as stored.
    c.view = read_sheet_with_format_texts(doc, index, model::Currency::USD, c.format_texts);
    c.color = read_sheet_color(doc, index);
    c.charts = read_charts(doc, index);
    c.comments = read_comments(doc, index);
    return c;
}

// Formats go in as their stored texts rather than being rebuilt from view.formats, so the target
// holds exactly what the source held; a colour is put only when the source had one.
void write_content(crdt::Document &doc, std::size_t index, const SheetContent &c) {
    for (const auto &[coord, raw] : c.view.raw)
        write_cell_raw(doc, index, coord.col, coord.row, raw);
    for (const auto &[coord, text] : c.format_texts)
        write_cell_format_text(doc, index, coord.col, coord.row, text);
    for (const SheetChart &chart : c.charts)
        write_chart(doc, index, chart);
    for (const CommentThread &comment : c.comments)
        write_comment(doc, index, comment);
    if (c.color) write_sheet_color(doc, index, c.color);
}

} // namespace

std::size_t append_sheet(crdt::Document &doc, std::string_view name, std::string_view identity) {
    return insert_sheet_at(doc, SIZE_MAX, name, identity);
}

std::size_t append_sheet_named(crdt::Document &doc, std::string_view name) {
    return append_sheet(doc, name, "");
}

std::size_t insert_sheet_at(crdt::Document &doc, std::size_t index, std::string_view name,
                            std::string_view identity) {
    crdt::ObjId sheets = get_or_create_sheets(doc);
    // Any out-of-range index becomes an append: with 3 sheets, index 7 inserts at 3, which is also
    // how append_sheet's SIZE_MAX lands last.
    std::size_t at = std::min(index, length_of(doc, sheets));
    crdt::ObjId sheet = insert_fresh_object(doc, sheets, at, crdt::ObjType::Map);
    put_identity(doc, sheet, identity);
    put_text(doc, sheet, "name", name);
    put_fresh_object(doc, sheet, "cells", crdt::ObjType::Map);
    create_sheet_child_maps(doc, sheet);
    return at;
}

void create_sheet_child_maps(crdt::Document &doc, const crdt::ObjId &sheet) {
    put_fresh_object(doc, sheet, "charts", crdt::ObjType::Map);
    put_fresh_object(doc, sheet, "comments", crdt::ObjType::Map);
    put_fresh_object(doc, sheet, "comment_replies", crdt::ObjType::Map);
}

bool delete_sheet(crdt::Document &doc, std::size_t index) {
    crdt::ObjId sheets = get_or_create_sheets(doc);
    std::size_t n = length_of(doc, sheets);
    // Refuses when fewer than two sheets exist or the index is past the end; otherwise reports
    // whether the library's delete succeeded.
    if (n < 2 || index >= n) return false;
    return doc.delete_at(sheets, index).has_value();
}

void rename_sheet(crdt::Document &doc, std::size_t index, std::string_view name) {
    if (auto sheet = sheet_map_at(doc, index)) put_text(doc, *sheet, "name", name);
}

void write_sheet_color(crdt::Document &doc, std::size_t index, std::optional<std::uint32_t> color) {
    auto sheet = sheet_map_at(doc, index);
    if (!sheet) return;
    if (color)
        put_integer(doc, *sheet, "color", *color);
    else
        delete_key(doc, *sheet, "color");
}

void move_sheet(crdt::Document &doc, std::size_t from, std::size_t to) {
    std::size_t n = sheet_count(doc);
    // Both indices refer to the list before the move; equal ones leave it untouched.
    if (from == to || from >= n || to >= n) return;
    // An element that is not a sheet map has nothing to carry and no identity to keep.
    if (!sheet_map_at(doc, from)) return;
    // Identity and content are read first because the delete below removes the source map.
    std::string identity = sheet_identity(doc, from).value_or(std::string());
    SheetContent content = read_content(doc, from);

    crdt::ObjId sheets = get_or_create_sheets(doc);
    (void)doc.delete_at(sheets, from);
    crdt::ObjId sheet =
        insert_fresh_object(doc, sheets, std::min(to, length_of(doc, sheets)), crdt::ObjType::Map);
    // The identity is put as read, even when empty, so the moved sheet does not take the new map's
    // object-id text.
    put_text(doc, sheet, "resource_id", identity);
    put_text(doc, sheet, "name", content.view.name);
    put_fresh_object(doc, sheet, "cells", crdt::ObjType::Map);
    write_content(doc, to, content);
}

std::optional<std::size_t> duplicate_sheet(crdt::Document &doc, std::size_t index,
                                           std::string_view new_identity) {
    if (!sheet_map_at(doc, index)) return std::nullopt;
    SheetContent content = read_content(doc, index);
    // The copy goes right after its source, leaving the source's index unchanged: sheet 2 named Q1
    // gives Q1 copy at 3, and later sheets shift by one.
    std::size_t copy = insert_sheet_at(doc, index + 1, content.view.name + " copy", new_identity);
    write_content(doc, copy, content);
    return copy;
}

std::optional<std::size_t> append_sheet_copy(crdt::Document &doc, crdt::Document &from, std::size_t index,
                                             std::string_view name, std::string_view identity) {
    if (!sheet_map_at(from, index)) return std::nullopt;
    SheetContent content = read_content(from, index);
    // Content is read from `from` and written into `doc`; only the appended sheet's index in `doc`
    // is used for the writes.
    std::size_t copy = append_sheet(doc, name, identity);
    write_content(doc, copy, content);
    return copy;
}

bool same_sheet_content(crdt::Document &a, std::size_t a_index, crdt::Document &b, std::size_t b_index) {
    SheetContent x = read_content(a, a_index);
    SheetContent y = read_content(b, b_index);
    // Names, identities and the decoded view.formats are not compared; formats count only by their
    // stored texts.
    return x.view.raw == y.view.raw && x.format_texts == y.format_texts && x.color == y.color &&
           x.charts == y.charts && x.comments == y.comments;
}

} // namespace plenko::doc
