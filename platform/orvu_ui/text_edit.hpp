#pragma once
// The editing core of single-line text fields: a selection (anchor and caret, UTF-8 byte offsets
// into a text held by the caller) and the edits that typing, deleting and moving make. Every step
// moves by whole Unicode scalar values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace orvu_ui::text_edit {

// Replace the bytes [start, start + removed) with `inserted`. Empty (nothing to do) when both
// are empty.
struct Edit {
    std::string inserted;
    std::size_t start = 0;
    std::size_t removed = 0;

    bool is_empty() const { return inserted.empty() && removed == 0; }
    friend bool operator==(const Edit&, const Edit&) = default;
};

// Motion codes.
inline constexpr std::uint8_t kLeft = 0;
inline constexpr std::uint8_t kRight = 1;
inline constexpr std::uint8_t kWordLeft = 2;
inline constexpr std::uint8_t kWordRight = 3;
inline constexpr std::uint8_t kStart = 4;
inline constexpr std::uint8_t kEnd = 5;

struct EditCore {
    std::size_t anchor = 0;
    std::size_t caret = 0;
    // The last motion code + 1 (0 after an edit or when the owner places the caret itself).
    std::uint8_t state = 0;

    // (min, max) of anchor and caret.
    std::pair<std::size_t, std::size_t> range() const;
    bool has_selection() const { return anchor != caret; }

    // Replaces the selection with `s`; the caret ends after the inserted text once applied.
    Edit insert(std::string_view s);
    // Removes the selection, else the scalar before (backward) or after (forward) the caret.
    // `unit` 0 is one scalar, 1 a word. An empty edit when there is nothing to remove.
    Edit delete_backward(std::string_view text, std::uint8_t unit);
    Edit delete_forward(std::string_view text, std::uint8_t unit);
    // Moves the caret; with `extend` the anchor stays, otherwise it follows. Left or right
    // without extend on a selection collapses it to that side.
    void motion(std::string_view text, std::uint8_t code, bool extend);
    void select_all(std::string_view text);
    // Keeps anchor and caret inside `text` and on scalar boundaries.
    void clamp_to(std::string_view text);
};

// Applies an edit to `text` and clamps the core to the result.
void apply_edit(std::string& text, EditCore& core, const Edit& edit);

} // namespace orvu_ui::text_edit
