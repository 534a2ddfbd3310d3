#pragma once
// What the application offers for the current selection: the selection's action specs (listed by
// the resource tree and the command palette), the palette's filling and argument prompt, the
// name box, the formula view, fills over the selection, and the cell lists the format commands
// write.
//
// Commands over selections never enumerate a selection blindly: the cells a command would write
// are counted first, and one that would write more than a cell-batch action takes is refused
// before any list is built.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_actions/resource.hpp"
#include "src/actions/action.hpp"
#include "src/actions/resource_tree.hpp"
#include "src/app/plenko_app.hpp"
#include "src/grid/grid_state.hpp"

namespace plenko::app {

// ---- AutoSum ----

// Whether a raw cell text continues an AutoSum run: a formula, or a text the formula engine reads
// as a number (white space around it allowed). The one test both AutoSum paths use.
bool autosum_member(std::string_view raw);
// How many cells directly above `row` belong to the run, reading each raw text with `raw_at`.
std::uint32_t autosum_run_length(std::uint32_t row, const std::function<std::string(std::uint32_t)> &raw_at);
// "=SUM({top}:{above})" over a run of `length` cells ending just above (col, row).
std::string autosum_text(std::uint32_t col, std::uint32_t row, std::uint32_t length);

// ---- the selection ----

// The A1 text of the selection's bounding rectangle: "B3" for one cell, "B3:D9" otherwise.
std::string selection_label(const grid::GridState &grid);
// The selected cells in selection order (ranges oldest first, each row by row, a cell of an
// earlier range not repeated), at most `limit` of them. Cells covered twice cost no work per cell.
std::vector<model::CellCoord> selected_cells(const grid::GridState &grid, std::uint64_t limit);
// The selected cells that hold input or a stored format, in selection order: what clearing the
// format has to write.
std::vector<model::CellCoord> formatted_or_populated_cells(const PlenkoApp &app);

// The writes of a fill over the selection's bounding rectangle: each later row (down) or column
// (right) gets the first one's input, references shifted, and its format. At most `limit` writes.
enum class FillDirection : std::uint8_t { Down, Right };
std::uint64_t fill_write_count(const grid::GridState &grid, FillDirection direction);
std::vector<actions::TypedCellWrite> fill_writes(const grid::GridState &grid, FillDirection direction,
                                                 std::uint64_t limit);

// ---- the palette ----

// The palette's order: "go-to-cell" before everything else, the rest as they come.
bool is_unpinned(const orvu_actions::resource::FlatAction &action);
bool palette_order(const orvu_actions::resource::FlatAction &a, const orvu_actions::resource::FlatAction &b);
// Moves the actions of the sheet whose resource is `active_sheet_resource` (its own and those of
// its charts, comments and selection) ahead of every other sheet's, keeping all else in place: a
// query that matches the same command of several sheets selects the one of the sheet on screen.
// The actions of a sheet are one run of the tree's order, from its own first action to the next
// sheet's.
void active_sheet_first(std::vector<orvu_actions::resource::FlatAction> &flat,
                        std::string_view active_sheet_resource);

// Fills the palette with every action of the resource tree and opens it; the go-to entry comes
// first and starts with the cursor's reference.
void open_command_palette(PlenkoApp &app, crdt::Document &doc);
// Opens the palette straight into the argument of the "edit" action of the resource; false (and
// nothing opens) when the resource has none.
bool prompt_palette_argument(PlenkoApp &app, crdt::Document &doc, std::string_view resource_id,
                             std::string initial_text);
// Shows what failed of a command or search result taken from the palette: a refusal as the
// commands show theirs, a failed operation as "Spreadsheet operation failed: {}", a result whose
// sheet is gone as "That sheet no longer exists".
void show_palette_failure(PlenkoApp &app, const orvu_ui::widget::InvocationFailure &failure);

// ---- name box, go to, formula view ----

void open_name_box(PlenkoApp &app);
// Moves the cursor to "B3" or selects "A1:C4"; anything else only sets a status. A reference
// beyond the grid is refused with a status rather than growing the grid out to it.
void go_to_reference(PlenkoApp &app, std::string_view text);
void toggle_formula_view(PlenkoApp &app);

// ---- fills ----

// Commits an open edit, then fills the selection down (right); a selection of one row (column),
// or one that would write more cells than an action takes, only sets the status.
void fill_down(PlenkoApp &app, crdt::Document &doc);
void fill_right(PlenkoApp &app, crdt::Document &doc);

} // namespace plenko::app
