#pragma once
// Rewriting of the references in a formula's raw text, for the two reasons a stored formula's
// text changes without the user typing it: rows or columns inserted or deleted around it, and the
// formula being copied, pasted or filled elsewhere.
//
// Both rewriters find references with the shared scanner (reference_scanner.hpp), leave every
// other byte as it was and never fail. A reference token has the exact form: optional "$"
// (column anchor), ASCII letters naming a valid column, optional "$" (row anchor), ASCII digits.
// Text that does not begin with "=" is no formula and comes back unchanged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/model/cell_coord.hpp"

namespace plenko::formula {

enum class RowColEdit : std::uint8_t { DeleteRow, InsertRow, DeleteColumn, InsertColumn };

// Where the cell at `c` ends up after the edit at position `p`; none when its row or column is the
// one deleted. Coordinates pushed past the last u32 index stay at that index.
std::optional<model::CellCoord> shift_coord_for_edit(RowColEdit edit, std::uint32_t p, model::CellCoord c);

// One candidate token rewritten for the edit: none when the token is not a reference; "#REF!"
// (replacing the anchors too) when its target was deleted. Anchors do not protect a reference
// from a structural edit, and every reference is rebuilt in canonical form (upper-case letters,
// no leading zeros in the row).
std::optional<std::string> rewrite_ref_token(std::string_view token, RowColEdit edit, std::uint32_t p);

// The raw text with every reference rewritten for the edit at position `p`. A range is two
// references rewritten independently, so deleting its last row leaves "A1:#REF!".
std::string rewrite_formula_refs(std::string_view raw, RowColEdit edit, std::uint32_t p);

inline std::string rewrite_refs_insert_row(std::string_view raw, std::uint32_t p) {
    return rewrite_formula_refs(raw, RowColEdit::InsertRow, p);
}
inline std::string rewrite_refs_delete_row(std::string_view raw, std::uint32_t p) {
    return rewrite_formula_refs(raw, RowColEdit::DeleteRow, p);
}
inline std::string rewrite_refs_insert_column(std::string_view raw, std::uint32_t p) {
    return rewrite_formula_refs(raw, RowColEdit::InsertColumn, p);
}
inline std::string rewrite_refs_delete_column(std::string_view raw, std::uint32_t p) {
    return rewrite_formula_refs(raw, RowColEdit::DeleteColumn, p);
}

// The raw text of a formula copied by (dc, dr): the unanchored parts of every reference move,
// clamped at column A and row 1 and at the largest u32 index; nothing becomes "#REF!" and no grid
// bound applies. Row number 0 ("A0") is accepted and moved as well. Deltas of (0, 0) and texts
// that are no formulas come back unchanged.
std::string shift_formula_refs(std::string_view raw, std::int64_t dc, std::int64_t dr);

// The raw text of a shared formula as the cell at (dc, dr) from the one that holds it reads it:
// the unanchored parts of every reference move as in a copy, and a reference moved off the grid
// (MAX_COLS by MAX_ROWS) becomes "#REF!", anchors and all, since no cell there could be meant.
// A range's two ends are moved independently, as in rewrite_formula_refs.
std::string shift_formula_refs_in_grid(std::string_view raw, std::int64_t dc, std::int64_t dr);

} // namespace plenko::formula
