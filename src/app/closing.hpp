#pragma once
// Closing the window loses nothing: the open cell edit is committed as Enter would commit it, the
// last change is saved, and when that save fails or does not finish in time the workbook goes to
// a recovery file (src/persist/recovery_file.hpp) that the report names.

#include <chrono>
#include <filesystem>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/widget.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// Waits at most `wait` for the save worker. Nothing is written before the workbook has opened
// (no edit can reach the document until then) or in screenshot mode.
orvu_ui::widget::CloseReport close_workbook(PlenkoApp &app, crdt::Document &doc,
                                            std::chrono::milliseconds wait,
                                            const std::vector<std::filesystem::path> &recovery_folders);

} // namespace plenko::app
