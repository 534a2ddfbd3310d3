#pragma once
// The plain text of the clipboard as other spreadsheets write it: fields separated by tabs, rows
// by line breaks, and a field that starts with a double quote running to its closing quote, so
// it may hold tabs and line breaks; a doubled quote inside it is one quote.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace plenko::app {

// The field written for one displayed value: quoted (inner quotes doubled) when it holds a tab,
// a line feed, a carriage return or a double quote; as it is otherwise.
std::string clipboard_field(std::string_view display);

// How many rows and fields a clipboard text holds, counted without building any field.
struct ClipboardShape {
    std::uint64_t rows = 0;
    std::uint64_t fields = 0;
    // No field holds a character.
    bool blank = true;
};

// Counts the text's rows and fields; the count stops once `field_limit` is passed (`fields` is
// then field_limit + 1 and `rows` what was counted by then).
ClipboardShape clipboard_shape(std::string_view text,
                               std::uint64_t field_limit = std::numeric_limits<std::uint64_t>::max());

// The rows of fields of a clipboard text. Outside quoted fields a line feed, a carriage return or
// the pair "\r\n" ends a row, and one such row end at the very end ends the last row rather than
// starting another. A quote that is never closed is an ordinary character of its field.
std::vector<std::vector<std::string>> clipboard_rows(std::string_view text);

} // namespace plenko::app
