#pragma once
// The editing core of single-line text fields: a selection (anchor and caret, UTF-8 byte offsets
// into a text held by the caller) and the edits that typing, deleting and moving make. Every step
// and deletion takes a whole user-perceived character (a grapheme cluster: "👩‍💻", "👍🏽", a flag,
// e + U+0301); the owner may still place the caret on any scalar boundary.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/orvu_ui/event.hpp"

namespace orvu_ui::text_edit {

// Replace the bytes [start, start + removed) with `inserted`. Empty (nothing to do) when both
// are empty.
struct Edit {
    std::string inserted;
    std::size_t start = 0;
    std::size_t removed = 0;

    bool is_empty() const { return inserted.empty() && removed == 0; }
    friend bool operator==(const Edit &, const Edit &) = default;
};

// Whether a scalar belongs to a word for word motions and deletions (letters, digits, underscore
// and non-ASCII text; not spaces or punctuation).
bool is_word_char(char32_t c);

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
    // Removes the selection, else the character before (backward) or after (forward) the caret.
    // `unit` 0 is one user-perceived character, 1 a word. An empty edit when there is nothing to
    // remove.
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
void apply_edit(std::string &text, EditCore &core, const Edit &edit);

// What a change to a field's text was, for grouping undo steps.
enum class ChangeKind : std::uint8_t {
    Typing,         // characters typed at the caret (or over a selection)
    DeleteBackward, // Backspace
    DeleteForward,  // Delete
    Pointing,       // a cell reference placed or widened with the pointer
    Other,          // paste, cut and the like: always a step of its own
};

// Where a field's selection stood (byte offsets, as in EditCore).
struct Selection {
    std::size_t anchor = 0;
    std::size_t caret = 0;
    friend bool operator==(const Selection &, const Selection &) = default;
};
inline Selection selection_of(const EditCore &core) {
    return Selection{core.anchor, core.caret};
}

// One open edit's own undo history. It lives as long as the edit and knows nothing of the
// document. Every change to the text goes through `apply` (or the history is cleared), because a
// step is kept as a splice, not as a copy of the text: where it happened, the bytes it took out
// of the text that is not in the text now, the length of what it put in (those bytes are in the
// text), and the selection before and after. An undo swaps the two, so what it takes out of the
// text becomes the redo step's bytes. A history therefore holds only text that the field no
// longer shows, and no change copies the whole text.
//
// Grouping: a change joins the step before it when both are of the same kind (other than Other),
// the change starts from exactly the selection that step left and next to where it changed the
// text, and the owner has not closed the step since (it does when the caret moves or the
// selection changes). So a run of typed characters is one step, and so is a run of Backspaces or
// of Deletes; moving the caret, selecting, switching between typing and deleting, or an undo
// starts a new step. There is no timing rule. Changes that leave the text as it was are not steps
// and do not end one.
//
// Steps beyond kLimit, or whose bytes together pass the byte limit, are forgotten oldest first;
// the newest step is always kept, so the last change can be undone whatever its size.
class EditHistory {
  public:
    EditHistory() = default;
    explicit EditHistory(std::size_t byte_limit) : byte_limit_(byte_limit) {}

    // Applies `edit` to `text`, clamps `core` to the result and records the change as one of kind
    // `kind` that started from the selection `before`.
    void apply(ChangeKind kind, const Edit &edit, Selection before, std::string &text, EditCore &core);
    // Put back the text and selection before the last step (undo) or after the last undone one
    // (redo); false, with nothing changed, when there is none.
    bool undo(std::string &text, EditCore &core);
    bool redo(std::string &text, EditCore &core);
    // The caret moved or the selection changed: the next change starts a step of its own.
    void close_step() { open_ = false; }
    bool can_undo() const { return !undo_.empty(); }
    bool can_redo() const { return !redo_.empty(); }
    void clear();
    // What the history holds, in bytes: the kept text and a fixed cost per step.
    std::size_t bytes() const { return bytes_; }

    // Steps kept; older ones are forgotten.
    static constexpr std::size_t kLimit = 100;
    // Bytes kept (twice the largest clipboard text); older steps are forgotten.
    static constexpr std::size_t kByteLimit = std::size_t{32} << 20;

  private:
    struct Step {
        std::size_t start = 0;
        // The bytes the step took out of the text, as the text stands now (undo: what the change
        // removed; redo: what it inserted).
        std::string gone;
        // The length of what it put in, now at `start` in the text.
        std::size_t present = 0;
        Selection before;
        Selection after;
    };
    static std::size_t cost(const Step &s) { return sizeof(Step) + s.gone.size(); }
    // Moves `from`'s newest step onto `to`, swapping it into the text.
    bool step(std::vector<Step> &from, std::vector<Step> &to, bool forward, std::string &text,
              EditCore &core);
    // Joins the change (at `start`, `removed` out, `inserted` bytes in) to the newest step, when it
    // touches what that step put in.
    bool join(std::size_t start, const std::string &removed, std::size_t inserted);
    void forget_oldest();

    std::vector<Step> undo_;
    std::vector<Step> redo_;
    std::size_t bytes_ = 0;
    std::size_t byte_limit_ = kByteLimit;
    // The text's length as the history last left it: a text changed behind its back makes the
    // steps meaningless, and they are dropped.
    std::size_t length_ = 0;
    // The newest step is open: the next change of `open_kind_` from its `after` may join it.
    bool open_ = false;
    ChangeKind open_kind_ = ChangeKind::Other;
};

// The keys that undo and redo an open edit's text: Control+Z undoes, Control+Shift+Z and
// Control+Y redo (Super for Control too). They never type while a field is being edited.
enum class HistoryKey : std::uint8_t { None, Undo, Redo };
HistoryKey history_key(const event::Event &e, event::Modifiers mods);

} // namespace orvu_ui::text_edit
