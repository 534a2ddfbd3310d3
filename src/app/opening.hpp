#pragma once
// Opening the workbook: once per application, when the workbook becomes usable.

#include <optional>
#include <vector>

#include "platform/crdt/document.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// Makes sure the document has a sheet (one empty "Sheet1", or the sample workbook in screenshot
// mode), sets the active sheet and cursor, records which heads count as saved, and marks the
// workbook open. `loaded_heads` are the heads of a saved workbook merged into the document.
void build_sample_workbook(PlenkoApp &app, crdt::Document &doc,
                           const std::optional<std::vector<crdt::ChangeHash>> &loaded_heads);

// Writes the two-sheet sample ("Budget" and "Sales") into a document without sheets.
void write_sample_workbook(crdt::Document &doc);

} // namespace plenko::app
