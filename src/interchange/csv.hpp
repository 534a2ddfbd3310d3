#pragma once
// CSV import and export. The dialect is fixed: UTF-8, comma separator, double-quote quoting,
// LF line ends (CR LF read as LF). Import gives one sheet of General texts; export writes a
// grid's display texts.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/interchange/sheet_grid.hpp"

namespace plenko::interchange {

// Which limits a CSV read enforces. `Import` is the way into the workbook: the cell count, the
// workbook grid, the 1,000,000-cell rectangle from A1 and the input sizes. `GridOnly` is for a
// caller that is no import (the evaluation harness) and holds whatever the text holds: only the
// workbook grid bounds the coordinates.
enum class CsvLimits { Import, GridOnly };

// Parses CSV text into the cells of one sheet (each non-empty field a General text cell; a
// quoted empty field gives no cell), enforcing `limits` as it goes. One leading byte-order mark
// is dropped. The grid covers the rectangle from A1 to the last cell, at least one row and one
// column.
std::expected<SheetGrid, std::string> parse_csv(std::string_view text, std::string name,
                                                CsvLimits limits = CsvLimits::Import);

// The sheet name an imported file gives: its stem when that is valid UTF-8 and not empty, else
// "Imported".
std::string imported_sheet_name(const std::filesystem::path &path);

// Reads and parses a CSV file into a list of one grid.
std::expected<std::vector<SheetGrid>, std::string> import_csv(const std::filesystem::path &path);

// Quotes a field when it holds a comma, a double quote, an LF or a CR.
std::string quote_csv_field(std::string_view text);

// Writes a grid as CSV, every row padded to the grid's width, each row ended by LF. The text
// is handed to `sink` in pieces, so memory stays bounded however wide the rectangle is.
void write_csv(const SheetGrid &grid, const std::function<void(std::string_view)> &sink);
std::string write_csv(const SheetGrid &grid);

// Writes the first grid to the file ("there is no active sheet to export" without one).
std::expected<void, std::string> export_csv(const std::filesystem::path &path,
                                            std::span<const SheetGrid> grids);

} // namespace plenko::interchange
