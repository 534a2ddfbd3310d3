/*
 * Maps the three interchange formats to file extensions and back, and sends an export to the
 * writer for the chosen format.
 */
#include "src/interchange/export_files.hpp"

#include "src/interchange/csv.hpp"
#include "src/interchange/ods_writer.hpp"
#include "src/interchange/xlsx_writer.hpp"
#include "src/model/text.hpp"

namespace plenko::interchange {

std::string_view format_extension(InterchangeFormat format) {
    switch (format) {
    case InterchangeFormat::Csv:
        return "csv";
    case InterchangeFormat::Xlsx:
        return "xlsx";
    case InterchangeFormat::Ods:
        return "ods";
    }
    // Reached only for a value outside the named enumerators.
    return "";
}

std::optional<InterchangeFormat> format_of_path(const std::filesystem::path &path) {
    // extension() keeps the dot, and lowering makes DATA.CSV and data.csv alike; a path without an
    // extension gives none.
    std::string ext = model::ascii_lower(path.extension().string());
    if (ext == ".csv") return InterchangeFormat::Csv;
    if (ext == ".xlsx") return InterchangeFormat::Xlsx;
    if (ext == ".ods") return InterchangeFormat::Ods;
    return std::nullopt;
}

std::expected<void, std::string> export_grids(const std::filesystem::path &path, InterchangeFormat format,
                                              std::span<const SheetGrid> grids) {
    switch (format) {
    case InterchangeFormat::Csv:
        return export_csv(path, grids);
    case InterchangeFormat::Xlsx:
        return export_xlsx(path, grids);
    case InterchangeFormat::Ods:
        return write_ods(path, grids);
    }
    // As in format_extension, reached only for a value outside the named enumerators.
    return std::unexpected(std::string("unknown format"));
}

} // namespace plenko::interchange
