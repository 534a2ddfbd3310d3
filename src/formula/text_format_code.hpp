#pragma once
// The format codes of the TEXT function: a code that names a date or time part ("y", "d", "h" or
// "mmm" anywhere, in any case) renders the number as a date serial; any other code renders it as
// a decimal number.

#include <string>
#include <string_view>

namespace plenko::formula {

// Date and time codes are read from the lower-cased code, left to right, with the tokens am/pm,
// yyyy, yy, mmmm, mmm, hh, h, ss, dd, d, mm and m ("mm" and "m" are minutes right after an hour
// or a ":", else months); every other character is copied (lower-cased). Number codes take
// their decimals from the "0"/"#" after the first ".", group thousands when the code holds ",",
// scale by 100 and end with "%" when it holds "%", and start with "$" when it does.
std::string text_format_code(double x, std::string_view code);

} // namespace plenko::formula
