#pragma once
// UTF-8 text helpers shared by every subsystem. Positions that cross an interface are counts of
// Unicode scalar values; invalid UTF-8 from outside is refused or replaced at the boundary.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plenko::model {

// Unicode White_Space (ICU's definition) trimmed from both ends, or from one.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_start_white_space(std::string_view text);
std::string_view trim_end_white_space(std::string_view text);
bool is_white_space(char32_t c);

// True when the bytes are well-formed UTF-8 (no surrogates, no overlongs, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

// Decodes the scalar starting at byte `pos` and advances `pos` past it. An ill-formed sequence
// yields U+FFFD and advances by one byte, so any input is walked to its end.
char32_t decode_utf8(std::string_view text, std::size_t& pos);

void append_utf8(std::string& out, char32_t c);

// Number of Unicode scalar values (ill-formed bytes count one each).
std::size_t scalar_count(std::string_view text);

// Byte offset of the scalar with index `index`, or text.size() when the text is shorter.
std::size_t byte_offset_of_scalar(std::string_view text, std::size_t index);

// ASCII-only case conversion (leaves other bytes alone).
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace plenko::model
