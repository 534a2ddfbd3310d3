#pragma once
// ISO 8601 dates and durations as the workbook formats store them, read into date serials.

#include <optional>
#include <string_view>

namespace plenko::interchange {

// "2024-01-15", "2024-01-15T10:30:00", "2024-01-15T10:30:00.5Z" (a zone offset is ignored: the
// files mean wall-clock time). Year 1 to 9999, month 1 to 12, day within the month.
std::optional<double> parse_iso_date_time(std::string_view text);

// "PT09H30M00S", "-PT1H", "P1DT2H30M": the duration in days.
std::optional<double> parse_iso_duration(std::string_view text);

} // namespace plenko::interchange
