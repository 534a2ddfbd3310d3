#pragma once
// UTF-8 helpers for the framework's own text handling (edit cores, text fields, Pango input).
// Positions are byte offsets; steps move by whole Unicode scalar values.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvu_ui::utf8 {

// Decodes the scalar at `pos` and advances past it; an ill-formed sequence yields U+FFFD and
// advances one byte.
char32_t decode(std::string_view text, std::size_t& pos);
void append(std::string& out, char32_t c);
std::string encode(char32_t c);
bool is_valid(std::string_view text);
// Ill-formed sequences replaced by U+FFFD.
std::string sanitize(std::string_view text);
std::size_t scalar_count(std::string_view text);
// Byte offset of scalar `index`, or text.size() past the end.
std::size_t byte_offset_of_scalar(std::string_view text, std::size_t index);
// Scalars before byte offset `byte` (an offset inside a scalar counts that scalar as before).
std::size_t scalar_index_of_byte(std::string_view text, std::size_t byte);
// The boundary after / before `pos` (pos itself clamped to the text first).
std::size_t next_boundary(std::string_view text, std::size_t pos);
std::size_t prev_boundary(std::string_view text, std::size_t pos);
// The largest scalar boundary at or below `pos`.
std::size_t floor_boundary(std::string_view text, std::size_t pos);

} // namespace orvu_ui::utf8
