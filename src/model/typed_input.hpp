#pragma once
// What a text typed into a cell (or pasted, or imported) means: a formula, forced text, a
// boolean, a percentage, a currency amount, a date, a time, a number or plain text. The result
// is the text to store as the cell's raw input and the format the input implies; dates, times,
// percentages and amounts are stored as plain numbers so formulas compute with them. Parsing
// never consults the operating system's locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/model/number_format.hpp"

namespace plenko::model {

struct TypedInput {
    std::string value_text; // stored as the cell's raw input
    // Currency carries the detected currency; dates are always Date(Iso) and times Time(H24),
    // whatever form was typed.
    NumberFormat format;
    friend bool operator==(const TypedInput &, const TypedInput &) = default;
};

// Classifies a typed text; never fails. `document_currency` decides what an ambiguous "$" or
// "¥" means. Formulas, blank input and unreadable text keep the input exactly as typed. A date
// is one only when the day exists ("2023-02-29" stays text), and a year written with two digits
// means 1930 to 2029 ("12/31/99" is 1999-12-31, "1/2/05" 2005-01-02).
TypedInput parse_typed_input(std::string_view text, Currency document_currency);

// What typing `text` into a cell whose format is `current` stores. In a Text cell what was typed
// is kept exactly ("007" stays 007), except a formula or a forced text ("'x"), which parse as
// anywhere. Elsewhere `parse_typed_input`, except that plain text (text that reads as nothing
// else) implies no format: pinning Text on a cell because it once held a word would keep every
// number typed there later as text. A General result means the write carries no format.
TypedInput typed_cell_input(std::string_view text, Currency document_currency, const NumberFormat &current);

// A typed number: trimmed; "(...)" negates; "," groups thousands anywhere ("1,2,3" is 123)
// unless the text has both "." and "," and the last of them is ",", when "." groups and ","
// is the decimal mark ("1.234,50" is 1234.5). Then a plain decimal with optional sign,
// fraction and exponent. Words such as "inf" or "nan", and numbers too large for a double,
// are not numbers here, so a typed number is always finite.
std::optional<double> parse_number_text(std::string_view text);

// The text stored for a typed number: the shortest plain decimal (no exponent) that reads back
// as the same double. Negative zero is "0"; 1/3 is "0.3333333333333333", 1.5e20
// "150000000000000000000", 1e-5 "0.00001".
std::string number_input_text(double value);

// A real calendar date: year 1 to 9999, month 1 to 12, and a day that the month has (2024-02-29
// is one, 2023-02-29 and 04-31 are not), so a typed date that does not exist stays text.
bool valid_ymd(std::int64_t year, std::int64_t month, std::int64_t day);

// The currency a typed symbol names: the document currency when the symbol is its own, else
// the symbol's usual currency ("$" USD, "¥" JPY ...), else the document currency.
Currency currency_for_symbol(std::string_view symbol, Currency document_currency);

} // namespace plenko::model
