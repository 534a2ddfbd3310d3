#pragma once
// Where a caret may stop in UTF-8 text: between user-perceived characters (extended grapheme
// clusters, by ICU's character break rules), so that stepping over or deleting "👩‍💻", "👍🏽", a
// flag or "é" written as e + U+0301 takes the whole of it. Positions are byte offsets.

#include <cstddef>
#include <string_view>

namespace orvu_ui::grapheme {

// The boundary after / before `pos` (pos clamped to the text first); text.size() / 0 at the ends.
std::size_t next_boundary(std::string_view text, std::size_t pos);
std::size_t prev_boundary(std::string_view text, std::size_t pos);
// Whether a caret may stand at `pos` (the text's ends included).
bool is_boundary(std::string_view text, std::size_t pos);

} // namespace orvu_ui::grapheme
