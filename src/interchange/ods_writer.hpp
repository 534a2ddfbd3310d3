#pragma once
// The ODS export: a minimal OpenDocument spreadsheet of three members (the media type, a
// manifest and the content), one table per grid. Every cell carries its value, its display text
// and, for a formula, its OpenFormula form; currency, percent and date cells use a fixed set of
// automatic styles. Empty runs of cells and rows are written as repeats, so a grid costs what
// its cells cost, whatever rectangle it spans.

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "src/interchange/sheet_grid.hpp"

namespace plenko::interchange {

// The manifest member (397 bytes) and the automatic styles block (3,283 bytes).
const std::string &ods_manifest();
const std::string &ods_automatic_styles();

// The content member for the grids.
std::string ods_content(std::span<const SheetGrid> grids);

// Creates or truncates the file at `path` and writes the spreadsheet; the display text of the
// first failure.
std::expected<void, std::string> write_ods(const std::filesystem::path &path,
                                           std::span<const SheetGrid> grids);

} // namespace plenko::interchange
