#pragma once
// Every change the interface makes to the workbook is one action handed to the action system
// here; the cell edits of the grid are committed through it.

#include <expected>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_actions/action.hpp"
#include "src/actions/action.hpp"
#include "src/app/plenko_app.hpp"
#include "src/grid/grid_state.hpp"

namespace plenko::app {

// Encodes the action with its history label and applies it through the executor, filling the
// heads slot the framework reads.
std::expected<void, orvu_actions::action::ActionError> dispatch_action(PlenkoApp &app, crdt::Document &doc,
                                                                       const actions::PlenkoAction &action);
// dispatch_action with the result dropped: a refused edit leaves the document as it was.
void send_action(PlenkoApp &app, crdt::Document &doc, const actions::PlenkoAction &action);

// Parses each pending text as typed input and writes them all as one SetCells action on the
// active sheet, then refreshes. Nothing is dispatched for an empty list.
void commit_cell_writes(PlenkoApp &app, crdt::Document &doc, std::vector<grid::PendingWrite> &pending);

// Ends in-cell editing with a write and commits it; true when something was committed.
bool commit_open_edit(PlenkoApp &app, crdt::Document &doc);

} // namespace plenko::app
