#pragma once
// Bringing imported sheet grids into the workbook as one ImportSheets action.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "platform/crdt/document.hpp"
#include "src/app/plenko_app.hpp"
#include "src/interchange/sheet_grid.hpp"

namespace plenko::app {

// Appends every grid as a new sheet, makes the last one active and refreshes; the number of
// cells imported, or the error text (the callers wrap it in their own message).
std::expected<std::uint64_t, std::string>
apply_imported_workbook(PlenkoApp &app, crdt::Document &doc, std::span<const interchange::SheetGrid> grids);

} // namespace plenko::app
