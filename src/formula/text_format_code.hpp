#pragma once
// The format codes of the TEXT function: a code that names a date or time part ("y", "d", "h" or
// "mmm" anywhere, in any case) renders the number as a date serial; any other code renders it as
// a decimal number.

#include <optional>
#include <string>
#include <string_view>

namespace plenko::formula {

// A code has up to three sections separated by ";": one for every number; or zero and positive,
// then negative; or positive, negative, zero. A negative number's own section shows its magnitude
// (TEXT(-5, "0;(0)") is "(5)"). A character after "\" and text in double quotes are shown as
// written.
// Date and time sections are read from the lower-cased section, left to right, with the tokens
// am/pm, yyyy, yy, mmmm, mmm, hh, h, ss, dddd, ddd, dd, d, mm and m ("mm" and "m" are minutes
// right after an hour or a ":", else months; day and month names are English); "ss.0" to
// "ss.000" show fractions of a second; "[h]", "[mm]", "[ss]" (any number of letters, padded to
// it) show the elapsed hours, minutes or seconds of the whole span, the rest of the code then
// showing what is left of it (TEXT(1.75, "[h]:mm") is "42:00"); a date and time code rounds the
// whole serial to the smallest unit it shows (a second, or the shown fraction of one) before it
// splits it into date and time, so 23:59:59.6 shown to the second is the next day's 00:00:00;
// every other character is copied
// (lower-cased). Number sections are read as `number_section` says; a code of one section
// without digit placeholders shows the number with the decimals it names, grouped when it holds
// ",", scaled by 100 with "%" after it when it holds "%", and "$" before it when it starts with
// one.
// None when the number cannot be shown: an elapsed-time count of more than 2^100 days, an infinity
// or NaN under an elapsed-time token.
std::optional<std::string> text_format_code(double x, std::string_view code);

} // namespace plenko::formula
