#pragma once
// The one text a user sees for a cell's value under its number format: in the grid, the status
// line, on the clipboard and in exported files.

#include <string>
#include <string_view>
#include <variant>

#include "src/model/number_format.hpp"

namespace plenko::model {

// An evaluated value as display sees it. The formula engine's own value type converts to this;
// an error carries the text it shows ("#DIV/0!" and the like).
struct DisplayEmpty {};
struct DisplayText {
    std::string_view text;
};
struct DisplayError {
    std::string_view text;
};
using DisplayValue = std::variant<DisplayEmpty, double, bool, DisplayText, DisplayError>;

// Empty shows "", text and errors their own text and booleans "TRUE"/"FALSE", whatever the
// format. A number (a plain double converts to a DisplayValue) is shown by the format's kind:
// General and Text the general display, Number two grouped decimals, Currency, Percent, Date and
// Time by their option, Boolean "FALSE" for zero and "TRUE" otherwise (NaN included).
std::string format_cell_display(const DisplayValue &value, const NumberFormat &format);

} // namespace plenko::model
