#pragma once
// XLSX and ODS import: every worksheet of the file becomes one sheet grid, each cell carrying
// its cached value as text (with its number when it is one), its format where the file's
// number format says date, time, percent, currency, grouped number or text, and its formula in
// the program's own syntax. A formula cell without a cached value is imported with an empty
// text.
//
// Both readers enforce the import limits while they read (cells, sheets, the workbook grid,
// cell input sizes) and cap what they unpack, so any file gives either grids or a clear error
// text, in bounded memory. An encrypted workbook gives "the workbook is password protected".

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "src/interchange/sheet_grid.hpp"

namespace plenko::interchange {

std::expected<std::vector<SheetGrid>, std::string> import_xlsx(const std::filesystem::path &path);
std::expected<std::vector<SheetGrid>, std::string> import_ods(const std::filesystem::path &path);

// The same over a file's bytes.
std::expected<std::vector<SheetGrid>, std::string> read_xlsx(std::string bytes);
std::expected<std::vector<SheetGrid>, std::string> read_ods(std::string bytes);

// True for the bytes of an OLE2 compound file holding an encrypted OOXML package.
bool is_encrypted_package(std::string_view bytes);

} // namespace plenko::interchange
