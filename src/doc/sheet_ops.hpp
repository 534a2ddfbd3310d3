#pragma once
// Operations on whole sheets. The action layer validates indices and identities first; these are
// defensive on their own and never report a document-library error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/crdt/document.hpp"

namespace plenko::doc {

// A new sheet at the end; returns its index (the old count). An empty identity stores the new
// sheet map's object-id text as `resource_id`.
std::size_t append_sheet(crdt::Document &doc, std::string_view name, std::string_view identity);
std::size_t append_sheet_named(crdt::Document &doc, std::string_view name);
// A new sheet at min(index, count); returns where it went.
std::size_t insert_sheet_at(crdt::Document &doc, std::size_t index, std::string_view name,
                            std::string_view identity);
// Empty `charts`, `comments` and `comment_replies` Maps on a new sheet map.
void create_sheet_child_maps(crdt::Document &doc, const crdt::ObjId &sheet);

// Removes the sheet with everything in it; the last sheet is never deleted.
bool delete_sheet(crdt::Document &doc, std::size_t index);
void rename_sheet(crdt::Document &doc, std::size_t index, std::string_view name);
// A colour is put as an integer; none removes it.
void write_sheet_color(crdt::Document &doc, std::size_t index, std::optional<std::uint32_t> color);

// Moves the sheet so that it ends at `to`, keeping its identity, cells, formats (stored texts
// unchanged), charts, comments with replies, and colour. Cell entries with neither content nor a
// format other than General are not carried over.
void move_sheet(crdt::Document &doc, std::size_t from, std::size_t to);
// A copy named "{name} copy" right after the sheet, with the new identity (the copy's object-id
// text when empty) and the same chart, comment and reply ids; none when there is no sheet.
std::optional<std::size_t> duplicate_sheet(crdt::Document &doc, std::size_t index,
                                           std::string_view new_identity);

// A copy of sheet `index` of another document `from`, appended with the name and identity given
// and carrying what duplicate_sheet carries; none when `from` has no sheet map there.
std::optional<std::size_t> append_sheet_copy(crdt::Document &doc, crdt::Document &from, std::size_t index,
                                             std::string_view name, std::string_view identity);
// Whether two sheets (of the same or of two documents) hold the same cells, stored format texts,
// colour, charts, and comments with their replies; their names and identities aside.
bool same_sheet_content(crdt::Document &a, std::size_t a_index, crdt::Document &b, std::size_t b_index);

} // namespace plenko::doc
