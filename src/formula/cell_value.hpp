#pragma once
// The values a cell can have after evaluation, the error codes every display shows, and the
// coercions that every operator and function of the formula engine uses.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace plenko::formula {

enum class CellError : std::uint8_t {
    DivZero = 0,      // "#DIV/0!"
    Name = 1,         // "#NAME?"
    Ref = 2,          // "#REF!"
    Value = 3,        // "#VALUE!"
    NotAvailable = 4, // "#N/A"
    Num = 5,          // "#NUM!"
    Cycle = 6,        // "#CYCLE!"
    Error = 7,        // "#ERROR!"
};

std::string_view error_text(CellError error);

// No value: a missing cell, or one whose raw text is empty or blank.
struct Empty {
    friend bool operator==(Empty, Empty) = default;
};

// Empty, Number, Text, Bool or Error, in this order of alternatives.
using CellValue = std::variant<Empty, double, std::string, bool, CellError>;

inline bool is_empty(const CellValue &v) {
    return std::holds_alternative<Empty>(v);
}
inline const double *as_number(const CellValue &v) {
    return std::get_if<double>(&v);
}
inline const std::string *as_text(const CellValue &v) {
    return std::get_if<std::string>(&v);
}
inline const bool *as_bool(const CellValue &v) {
    return std::get_if<bool>(&v);
}
inline const CellError *as_error(const CellValue &v) {
    return std::get_if<CellError>(&v);
}

// The longest text a formula may produce, in Unicode scalar values. Longer results are
// "#VALUE!" so that nested repetition or concatenation cannot ask for unbounded memory.
inline constexpr std::size_t MAX_TEXT_CHARS = 32767;

// A text result of an operator or function: the text, or "#VALUE!" when it is longer than
// MAX_TEXT_CHARS characters.
CellValue text_result(std::string text);

// "" for Empty, the general number text for a number, the text itself, "TRUE"/"FALSE", or the
// error's text.
std::string value_to_text(const CellValue &value);

// The number of a value: Empty is 0, a Bool 1 or 0, a Text its trimmed content read as a number
// (the words "inf", "infinity" and "nan" included); none for an Error or any other text.
std::optional<double> value_to_number(const CellValue &value);

// The number reading of a text as the engine's coercions use it: Unicode white space trimmed,
// then an optional sign and a decimal mantissa with an optional exponent, or one of the words
// "inf", "infinity", "nan" in any case.
std::optional<double> text_to_number(std::string_view text);

// The value of a cell whose raw text is not a formula. Only the numeric form counts as a number
// here: "inf", "infinity" and "nan" typed into a cell stay text.
CellValue literal_value(std::string_view raw);

// The value of a stored raw text that is not a formula: Empty for "", the text itself in a cell
// formatted as Text ("0042" stays the text 0042), else `literal_value`.
CellValue stored_value(std::string_view raw, bool text_format);

// The truth of a condition: numbers other than 0 (NaN included), TRUE, and texts other than ""
// and "FALSE" (ASCII case-insensitive, not trimmed) are true; Empty and errors are false.
bool is_truthy(const CellValue &value);

// The equality of lookups and SWITCH: numerically when both have numbers (NaN equals nothing),
// otherwise their texts compared ignoring ASCII letter case.
bool values_equal(const CellValue &a, const CellValue &b);

} // namespace plenko::formula
