#pragma once
// Typed operations ("plenko.operation") that the action system and the command palette hand the
// root widget: imports and exports through the interchange lifecycle, and the small view
// operations (palette, go to a cell, formula view, revealing a sheet or a cell). Also the file
// choosers the File menu opens, and the per-frame steps that carry all of it out.

#include <expected>
#include <optional>
#include <string>

#include "platform/crdt/document.hpp"
#include "platform/orvu_actions/action.hpp"
#include "platform/orvu_ui/widget.hpp"
#include "src/app/plenko_app.hpp"
#include "src/interchange/export_files.hpp"

namespace plenko::app {

// The files no export may replace: the workbook and what lies beside it, the lock's files in the
// runtime folder, and the recovery files; none without a workbook path (nothing is saved then).
persist::OwnFiles program_own_files(const persist::Persistence &persistence);

// Carries the operation out now. Imports and exports with a path are refused (they need the
// lifecycle); without one their chooser opens.
orvu_ui::widget::PerformResult perform_typed_operation(PlenkoApp &app, orvu_ui::widget::OpKind kind,
                                                       const orvu_actions::action::EncodedAction &op);

// Starts the operation for the framework: an import or export is pending until its outcome is
// polled; a view operation completes at once, even while a chooser is open.
orvu_ui::widget::BeginResult begin_typed_operation(PlenkoApp &app, const orvu_ui::widget::OpId &id,
                                                   orvu_ui::widget::OpKind kind,
                                                   const orvu_actions::action::EncodedAction &op);

// The framework's poll, or its cancel, of a begun import or export.
std::optional<orvu_ui::widget::OperationOutcome>
poll_typed_operation(PlenkoApp &app, const orvu_ui::widget::OpId &id, bool cancel);

// The File menu's choosers (no lifecycle: the chosen file is imported or exported as soon as
// its job ends). Refused with the status "Spreadsheet operation failed: {}" while any import or
// export is under way.
std::expected<void, std::string> begin_import_pick(PlenkoApp &app, interchange::InterchangeFormat format);
std::expected<void, std::string> begin_export_pick(PlenkoApp &app, interchange::InterchangeFormat format);

// The per-frame steps once the workbook is open: start a queued import or export, carry out a
// pending reveal, then take the chooser's reply and the worker's result and commit what the
// framework asked for.
void update_interchange(PlenkoApp &app, crdt::Document &doc);

} // namespace plenko::app
