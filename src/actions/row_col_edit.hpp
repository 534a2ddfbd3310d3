#pragma once
// Inserting or deleting one row or column of a sheet: its cells move, every formula of the sheet
// has its references rewritten, and its charts and comments follow.
//
// Only what changes is written: a cell whose coordinate or raw text changes is written, a
// coordinate left empty loses its cell entry, and every other cell is not touched, so a
// collaborator's concurrent edit of an unaffected cell survives a merge. Stored format texts move
// with their cells as they are. Cells outside the grid limits (only in documents made elsewhere)
// are neither moved nor rewritten. An insert that would push a populated cell past the last row
// or column is refused before anything is written.

#include <cstddef>
#include <cstdint>

#include "platform/crdt/document.hpp"
#include "src/actions/validation.hpp"
#include "src/formula/reference_rewrite.hpp"

namespace plenko::actions {

// `sheet` is the sheet's position; `at` has been validated for the edit.
Checked edit_rows_or_columns(crdt::Document &doc, std::size_t sheet, formula::RowColEdit edit,
                             std::uint32_t at);

} // namespace plenko::actions
