#pragma once
// Tracing a change of the document that did not come from the interface's own cell edits (an undo
// or redo, a merge) to the cells of the active sheet it touched, so that the refresh can bring
// just those cells up to date instead of reading the workbook again.

#include <optional>
#include <set>
#include <vector>

#include "platform/crdt/document.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// The active sheet's cells whose content or format differs between the sheet cache's heads and
// `heads`; none when anything else in the document differs too (another sheet, a name, a setting),
// or when a difference cannot be traced to a cell by its canonical key.
std::optional<std::set<model::CellCoord>> changed_active_cells(PlenkoApp &app, crdt::Document &doc,
                                                               const std::vector<crdt::ChangeHash> &heads);

} // namespace plenko::app
