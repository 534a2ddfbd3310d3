#pragma once
// Excel number-format codes and the program's number formats, both ways: the code the XLSX
// writer gives each format, and the format an imported cell's code stands for.

#include <cstdint>
#include <optional>
#include <string_view>

#include "src/model/number_format.hpp"

namespace plenko::interchange {

// The number format an Excel format code stands for, judged from its first section: dates and
// times, percentages, currency amounts, grouped numbers and "@" (text); none for anything else
// (General, scientific, fractions, plain decimals).
std::optional<model::NumberFormat> classify_excel_format_code(std::string_view code);

// The currency that symbols or codes in a format's literal text stand for ("€", "CHF", "$"),
// if any; `decimals` tells the yen (none) from the yuan.
std::optional<model::Currency> currency_in_text(std::string_view text, bool decimals);

// The same for the built-in format ids that a file may use without spelling their codes.
std::optional<model::NumberFormat> builtin_excel_format(std::uint32_t id);

} // namespace plenko::interchange
