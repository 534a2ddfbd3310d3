#pragma once
// The plain text of the clipboard as other spreadsheets write it: fields separated by tabs, rows
// by line breaks, and a field that starts with a double quote running to its closing quote, so
// it may hold tabs and line breaks; a doubled quote inside it is one quote.

#include <string>
#include <string_view>
#include <vector>

namespace plenko::app {

// The field written for one displayed value: quoted (inner quotes doubled) when it holds a tab,
// a line feed, a carriage return or a double quote; as it is otherwise.
std::string clipboard_field(std::string_view display);

// The rows of fields of a clipboard text. Outside quoted fields a carriage return is dropped
// ("\r\n" ends a row like "\n") and one line break at the very end ends the last row rather than
// starting another. A quote that is never closed is an ordinary character of its field.
std::vector<std::vector<std::string>> clipboard_rows(std::string_view text);

} // namespace plenko::app
