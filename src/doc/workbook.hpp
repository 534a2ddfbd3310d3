#pragma once
// The workbook root inside the document, its ordered sheet list and how a sheet is identified.
//
// Document schema (one table for the whole workbook):
//   root.wb                 Map   the workbook root
//   wb.sheets               List  sheet Maps in tab order
//   wb.active               num   initial active sheet index, read once when a workbook opens
//   wb.settings             Map   document settings (doc_settings.hpp)
//   sheet.resource_id       text  the sheet's identity
//   sheet.name              text  the tab name
//   sheet.color             int   optional tab colour, a palette index
//   sheet.cells             Map   "col,row" -> cell entry (cells.hpp)
//   sheet.charts / comments / comment_replies   Maps keyed by id (annotations.hpp)
//
// Every function takes the document first and keeps no state. Reads never fail (absence gives a
// default); writes never report (a failed put or delete is dropped). The get-or-create accessors
// replace a missing or wrongly typed `wb`, `sheets`, `settings` or `cells` by a new empty object,
// and they serve reads too: only peek_sheet_count, sheet_identity and find_sheet_by_identity are
// guaranteed never to change the document.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"

namespace plenko::doc {

// ---- object access ----
crdt::ObjId get_or_create_wb(crdt::Document &doc);
crdt::ObjId get_or_create_sheets(crdt::Document &doc);
crdt::ObjId get_or_create_settings(crdt::Document &doc);
// The sheet Map at an index of `sheets`; none when out of range or not a Map.
std::optional<crdt::ObjId> sheet_map_at(crdt::Document &doc, std::size_t index);
// The `cells` Map of the sheet at the index, created when missing; none when there is no sheet.
std::optional<crdt::ObjId> get_or_create_cells(crdt::Document &doc, std::size_t index);

// ---- sheet list ----
std::size_t sheet_count(crdt::Document &doc);
// The count without creating anything: 0 when `wb` is not a Map or `sheets` not a List.
std::size_t peek_sheet_count(const crdt::Document &doc);
bool has_no_sheets(crdt::Document &doc);
// Names in list order; a missing, non-text or empty name reads "Sheet{n}" with its 1-based position.
std::vector<std::string> read_sheet_names(crdt::Document &doc);
// The sheet's numeric `color` cut to its low 32 bits.
std::optional<std::uint32_t> read_sheet_color(crdt::Document &doc, std::size_t index);
std::vector<std::optional<std::uint32_t>> read_sheet_colors(crdt::Document &doc);
// `wb.active` (0 when absent) clamped to the sheets present (0 when there are none).
std::size_t read_active_sheet(crdt::Document &doc);

// The sheet's identity: its `resource_id` when that is a text scalar (even empty), else the text
// of its map's object id. None when `wb`, `sheets` or the element is missing or of another kind.
std::optional<std::string> sheet_identity(const crdt::Document &doc, std::size_t index);
// Position of the first sheet whose identity equals the text exactly.
std::optional<std::size_t> find_sheet_by_identity(const crdt::Document &doc, std::string_view identity);

} // namespace plenko::doc
