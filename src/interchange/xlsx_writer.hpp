#pragma once
// The XLSX export: one worksheet per grid, with names Excel accepts (cleaned, at most 31
// characters, unique without regard to letter case), numbers at full precision, booleans,
// texts, and formulas in Excel's syntax with their cached results.
//
// The package is written here rather than through an XLSX library: numbers must keep every bit
// (the library at hand prints 16 significant digits through the C locale), and a sparse grid
// must cost what its cells cost.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/interchange/sheet_grid.hpp"
#include "src/model/number_format.hpp"

namespace plenko::interchange {

// Excel's number-format code for a format; none for General, Boolean and Text.
std::optional<std::string> xlsx_num_format(const model::NumberFormat &format);

// The longest text a cell may hold there, in UTF-16 code units.
inline constexpr std::size_t XLSX_MAX_TEXT = 32767;

// Creates or truncates the file at `path` and writes the workbook. A text longer than XLSX
// allows fails the export: "the text of cell {sheet}!{A1} is longer than the 32767 characters
// XLSX allows".
std::expected<void, std::string> export_xlsx(const std::filesystem::path &path,
                                             std::span<const SheetGrid> grids);

} // namespace plenko::interchange
