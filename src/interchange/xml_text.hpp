#pragma once
// Text placed into XML written by the export writers.

#include <string>
#include <string_view>

namespace plenko::interchange {

// The text as well-formed UTF-8 (ill-formed bytes replaced) without the characters XML 1.0
// cannot hold (controls other than tab, LF and CR; U+FFFE and U+FFFF).
std::string xml_clean(std::string_view text);

// "&" as "&amp;", then "<" as "&lt;", then ">" as "&gt;"; quotes stay.
std::string xml_escape_text(std::string_view text);
// xml_escape_text, then '"' as "&quot;"; tab, LF and CR as character references so that
// reading the attribute gives them back.
std::string xml_escape_attr(std::string_view text);

} // namespace plenko::interchange
