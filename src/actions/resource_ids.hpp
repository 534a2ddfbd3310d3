#pragma once
// Identity texts of the workbook's resources, shared by the resource tree, action addresses and
// the history summaries of dispatched actions. Numbers are decimal and 0-based.

#include <cstdint>
#include <string>
#include <string_view>

namespace plenko::actions {

inline constexpr std::string_view WORKBOOK_KIND = "plenko.workbook";
inline constexpr std::string_view SHEET_KIND = "plenko.sheet";
inline constexpr std::string_view RANGE_KIND = "plenko.range";
inline constexpr std::string_view ROW_KIND = "plenko.row";
inline constexpr std::string_view COLUMN_KIND = "plenko.column";
inline constexpr std::string_view CHART_KIND = "plenko.chart";
inline constexpr std::string_view COMMENT_KIND = "plenko.comment";
inline constexpr std::string_view CELL_KIND = "plenko.cell";

// The workbook's identity is its kind.
inline constexpr std::string_view WORKBOOK_RESOURCE_ID = WORKBOOK_KIND;

std::string sheet_resource_id(std::string_view sheet_id);                            // plenko.sheet:{s}
std::string chart_resource_id(std::string_view sheet_id, std::string_view chart_id); // plenko.chart:{s}:{c}
std::string comment_resource_id(std::string_view sheet_id,
                                std::string_view comment_id); // plenko.comment:{s}:{c}
std::string cell_resource_id(std::string_view sheet_id, std::uint32_t col,
                             std::uint32_t row); // plenko.cell:{s}:{c}:{r}
// The selection on a sheet, plenko.range:{s}:{A1 text}, and a sheet's cells as a whole,
// plenko.range:{s}.
std::string range_resource_id(std::string_view sheet_id, std::string_view selection);
std::string sheet_range_id(std::string_view sheet_id);
std::string row_resource_id(std::string_view sheet_id, std::uint32_t row);    // plenko.row:{s}:{r}
std::string column_resource_id(std::string_view sheet_id, std::uint32_t col); // plenko.column:{s}:{c}

} // namespace plenko::actions
