#pragma once
// Closing the window loses nothing: the open cell edit is committed as Enter would commit it, the
// last change is saved, and when that save fails or does not finish in time the workbook goes to
// a recovery file (src/persist/recovery_file.hpp) that the report names.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/widget.hpp"
#include "src/app/plenko_app.hpp"
#include "src/persist/recovery_file.hpp"

namespace plenko::app {

// "Plenko cannot save your changes ({reason}) nor keep them in a recovery file. ..."
std::string quit_refusal(std::string_view reason);

// "Plenko cannot save your changes ({reason}); they are only in {file}, a temporary file ..."
std::string temporary_quit_refusal(std::string_view reason, std::string_view file);

// Waits at most `wait` for the save worker. Nothing is written before the workbook has opened
// (no edit can reach the document until then) or in screenshot mode. When neither the save nor a
// recovery file could keep the changes, or only a recovery file in a temporary folder could, the
// report asks the window to stay open, and the status line says why and what the user can do
// (`quit_refusal`, `temporary_quit_refusal`) until a save succeeds; asked again while it says so,
// the report lets the changes go, or keeps them in the temporary file. Once a new recovery file
// holds the workbook, the recovery files merged into it at opening are removed, so that their work
// is brought in once (a lasting one stays while the new file is only temporary).
orvu_ui::widget::CloseReport close_workbook(PlenkoApp &app, crdt::Document &doc,
                                            std::chrono::milliseconds wait,
                                            const persist::RecoveryFolders &recovery_folders);

// The report with a line added for each file at the workbook path that was kept aside while the
// program ran, and one for the copies of the workbook merged from there: the window's message
// about them may have gone unseen, and the terminal is where a quit tells where things went.
orvu_ui::widget::CloseReport with_file_lines(const persist::Persistence &p,
                                             orvu_ui::widget::CloseReport report);

} // namespace plenko::app
