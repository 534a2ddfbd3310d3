#pragma once
// What the application offers for its current state, as the action system lists it: the sheets
// in tab order, the workbook-level specs, and the active sheet's selection with the specs offered
// for it. Rebuilt on every use and kept nowhere, so the specs always reflect the selection of the
// moment.

#include <cstdint>
#include <optional>
#include <string>

#include "src/actions/resource_tree.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// The A1 text of the selection rectangle: "B2" for one cell, "B2:D9" otherwise.
std::string selection_label(const PlenkoApp &app);

// The identity of the sheet at a tab position as the sheet records know it; empty when there is
// none.
std::string record_identity_at(const PlenkoApp &app, std::size_t index);

// The top row of the run of numbers and formulas directly above the cursor, which AutoSum sums;
// none when the cursor is in row 0 or the cell above does not belong to a run.
std::optional<std::uint32_t> autosum_run_top(const PlenkoApp &app);

// The selection context: app-level specs (the selection specs, in their fixed order), the
// sheets, and the active sheet's part without the two view operations, which stay at the
// workbook level.
// Every action spec of the selection and the cursor, the two view operations last.
std::vector<orvu_actions::resource::ActionSpec> selection_specs(const PlenkoApp &app);
actions::SelectionContext selection_actions(const PlenkoApp &app);

} // namespace plenko::app
