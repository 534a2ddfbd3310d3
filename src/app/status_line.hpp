#pragma once
// The one status line shown at the bottom of the window: the last message, the sum, average and
// count of the numbers in the selection, or the active cell's format.

#include <optional>
#include <string>

#include "src/app/plenko_app.hpp"

namespace plenko::app {

// "Sum {}    Avg {}    Count {}" over the distinct selected cells holding numbers; none with
// fewer than two numbers or before the first refresh.
std::optional<std::string> selection_number_summary(const PlenkoApp &app);

// Takes the status the workbook file's persistence wrote (`written`, over what stood before) at
// the document's `heads`. A warning stays until the user's next edit or command: a routine
// "Workbook saved" does not replace it.
void take_persistence_status(PlenkoApp &app, std::string written, const persist::Heads &heads);

// Ends a standing file warning once the user edited the document or a command set another
// message since it was shown.
void expire_file_warning(PlenkoApp &app, const persist::Heads &heads);

// Import and export results that need reading (formulas imported as their values or not kept,
// any failure of a spreadsheet operation or of the file chooser) stand like a file warning from the
// document's `heads` on, until the user's next edit or command.
void hold_file_notice(PlenkoApp &app, const persist::Heads &heads);

// What the line says first, without fading, while the changes are not on disk: the refused quit's
// message, else that saves are blocked ("Could not save workbook: {}; changes will not be saved")
// from the moment that is known, else the failing save's ("Could not save workbook: {}; changes
// will be retried"); none once a save succeeds.
std::optional<std::string> unsaved_notice(const PlenkoApp &app);

// The composed line; empty when there is nothing to show. A standing unsaved notice comes first,
// before "    ·    " and the rest.
std::string compose_status_line(const PlenkoApp &app);

// The message part of the line: the status without surrounding white space; empty for "Ready".
std::string status_message(const PlenkoApp &app);

// Counts a message as shown when it differs from the one shown at the last update, or when one
// was posted again since (an undo or redo that reads as the last one did): assistive technology
// tells each showing once.
void note_shown_message(PlenkoApp &app);

// The status line for assistive technology: the line, its message and where the pill was painted.
orvu_ui::a11y::StatusLine accessibility_status(const PlenkoApp &app);

} // namespace plenko::app
