#pragma once
// Reading and evaluating one sheet for the view model, whole or, after the interface's own cell
// edits, cell by cell.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/crdt/document.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// One sheet read and evaluated: the view, its raw texts as the evaluator takes them, the values,
// the cells formatted as Text, the display formats (the sheet's own, or the format inferred for a formula
// without one) and the cells each formula reads.
struct EvaluatedSheet {
    doc::SheetView view;
    formula::CellMap cells;
    formula::TextCells text_cells; // formatted as Text: read as text by formulas
    formula::ValueMap values;
    std::map<model::CellCoord, model::NumberFormat> display_formats;
    std::map<model::CellCoord, std::vector<formula::RangeBounds>> formula_refs;
};

EvaluatedSheet evaluate_sheet_at(crdt::Document &doc, std::size_t index, model::Currency currency);

// The search record of an evaluated sheet: every non-empty cell with its display text, by row.
SheetRecord search_record_of(std::string identity, const EvaluatedSheet &sheet);

// The display text of a value in a format; empty for an empty value.
std::string search_display(const formula::CellValue *value, const model::NumberFormat *format);

// Brings the active sheet's cache, the grid and the sheet's search record up to date with the
// cells of the known edit, reading and evaluating only what those cells can change. False when
// the edit cannot be applied that way (the caller then rebuilds the sheet whole).
bool patch_active_sheet(PlenkoApp &app, crdt::Document &doc, const KnownCellEdit &edit,
                        model::Currency currency);

// Records a cell-writing action the interface dispatched, so the next refresh can follow it
// cell by cell; any other action forgets what was recorded.
void note_dispatched_action(PlenkoApp &app, crdt::Document &doc, std::vector<crdt::ChangeHash> heads_before,
                            const actions::PlenkoAction &action);

} // namespace plenko::app
