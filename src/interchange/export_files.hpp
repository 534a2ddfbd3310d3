#pragma once
// Writing sheet grids to a file in one of the interchange formats.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/interchange/sheet_grid.hpp"

namespace plenko::interchange {

enum class InterchangeFormat { Csv = 0, Xlsx = 1, Ods = 2 };

// "csv", "xlsx", "ods".
std::string_view format_extension(InterchangeFormat format);
// The format a file's extension names (any letter case); none for another extension.
std::optional<InterchangeFormat> format_of_path(const std::filesystem::path &path);

// CSV writes the first grid; XLSX and ODS every grid in order.
std::expected<void, std::string> export_grids(const std::filesystem::path &path, InterchangeFormat format,
                                              std::span<const SheetGrid> grids);

} // namespace plenko::interchange
