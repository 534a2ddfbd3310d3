#pragma once
// Every change the interface makes to the workbook is one action handed to the action system
// here; the cell edits of the grid, fill drags, fills over the selection and new sheets are
// committed through it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_actions/action.hpp"
#include "src/actions/action.hpp"
#include "src/app/plenko_app.hpp"
#include "src/fill/fill_series.hpp"
#include "src/grid/grid_state.hpp"

namespace plenko::app {

// What validation answers to a batch of more cell writes than one action accepts, as the status
// shows it. Commands over selections count their writes first and refuse with this before
// building them.
inline constexpr std::string_view kTooManyCells = "Too many cells in one action";
// True when `writes` cell writes are more than one action accepts.
bool over_batch_limit(std::uint64_t writes);

// Encodes the action with its history label and applies it through the executor, filling the
// heads slot the framework reads.
std::expected<void, orvu_actions::action::ActionError> dispatch_action(PlenkoApp &app, crdt::Document &doc,
                                                                       const actions::PlenkoAction &action);
// dispatch_action with the result dropped: a refused edit leaves the document as it was.
void send_action(PlenkoApp &app, crdt::Document &doc, const actions::PlenkoAction &action);
// dispatch_action for commands that report: a refusal becomes the status (its message with the
// first letter capitalised). True when the action was applied.
bool dispatch_or_report(PlenkoApp &app, crdt::Document &doc, const actions::PlenkoAction &action);
// The text a refusal shows in the status.
std::string refusal_status(const orvu_actions::action::ActionError &error);
// The text with its first letter made a capital (ASCII letters only), as refusals are shown.
std::string capitalise_first(std::string text);

// The identity of the sheet at that position of the document; empty when there is none there or
// the sheet has no identity.
std::string cached_sheet_identity(const crdt::Document &doc, std::size_t index);
std::string active_sheet_identity(const PlenkoApp &app, const crdt::Document &doc);

// Parses each pending text as typed input and writes them all as one SetCells action on the
// active sheet, then refreshes. Nothing is dispatched for an empty list; a list longer than one
// action accepts is refused with kTooManyCells before anything is built. A refusal is the status;
// when the writes came with an edit the grid took, that edit opens again (refused_edit.hpp). True
// unless the writes were refused.
bool commit_cell_writes(PlenkoApp &app, crdt::Document &doc, std::vector<grid::PendingWrite> &pending);

enum class EditCommit { NoEdit, Committed, Refused };
// Ends in-cell editing with a write and commits it. Refused: the edit is open again, and the
// caller's command must not go on as if it had landed (switching sheets would leave it behind).
EditCommit commit_open_edit(PlenkoApp &app, crdt::Document &doc);

// Carries out the fill a fill-handle drag left in the grid (none: nothing happens). The writes of
// all source columns (or rows) together count against the batch limit.
void commit_fill_drag(PlenkoApp &app, crdt::Document &doc);

// Adds "Sheet{count + 1}" at the end and makes it active.
void add_sheet(PlenkoApp &app, crdt::Document &doc);

// The sheets a placed sheet will stand between, as InsertSheet and MoveSheet name them.
struct InsertionAnchors {
    std::optional<std::string> before_sheet_id; // stands just after the placed sheet
    std::optional<std::string> after_sheet_id;  // stands just before it
    friend bool operator==(const InsertionAnchors &, const InsertionAnchors &) = default;
};
// For a sheet placed at `position`; `moving` (a document position) is the sheet that moves, left
// out of the list.
InsertionAnchors insertion_anchors(const PlenkoApp &app, std::size_t position,
                                   std::optional<std::size_t> moving);

// One cell of the active sheet as the grid holds it: raw input, value and format.
fill::SourceCell cell_snapshot(const PlenkoApp &app, std::uint32_t col, std::uint32_t row);

} // namespace plenko::app
