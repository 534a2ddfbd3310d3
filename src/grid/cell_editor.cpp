/*
 * Runs the in-cell text edit of GridState: it opens the edit on the cursor's cell, changes its
 * text and caret through the text-edit core and its undo history, and closes it by writing,
 * parking or dropping it. Each change builds an edit from the core and passes it to
 * apply_text_edit together with the selection from before the change, so undo can restore that
 * selection. A taken edit is parked with the grid selection it had, so give_back_taken_edit can
 * reopen it as it was. While the text starts with '=', pressing on cells inserts references.
 * point_start holds the character index where the current pointed reference begins, and edits,
 * caret moves and history steps clear it, so the next pointed cell inserts a new reference instead
 * of replacing the last.
 */
#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/orvu_ui/grapheme.hpp"
#include "platform/orvu_ui/utf8.hpp"
#include "src/grid/grid_state.hpp"

namespace plenko::grid {

namespace te = orvu_ui::text_edit;
namespace utf8 = orvu_ui::utf8;

namespace {

// Characters before byte offset `byte`; none when `byte` falls inside a character.
std::optional<std::size_t> char_index_at_boundary(std::string_view text, std::size_t byte) {
    // An offset that floor_boundary does not keep lies inside a multi-byte character, and an
    // offset past the end also gives none.
    if (byte > text.size() || utf8::floor_boundary(text, byte) != byte) return std::nullopt;
    return utf8::scalar_count(text.substr(0, byte));
}

// After these a pointed cell becomes a reference: the caret stands where an operand goes.
bool is_operand_slot(char c) {
    // Example: in "=A1+" the caret after '+' is an operand slot, while after "=A1" it is not,
    // since '1' is not in this set.
    constexpr std::string_view kOperators = "%&(*+,-/:<=>^";
    return kOperators.find(c) != std::string_view::npos;
}

std::string range_reference(CellCoord a, CellCoord b) {
    // A one-cell range is written as a single reference; otherwise the corners are reordered to
    // top-left and bottom-right, so a drag from C5 up to A2 gives "A2:C5".
    if (a == b) return model::format_a1(a);
    return model::format_a1(std::min(a.col, b.col), std::min(a.row, b.row)) + ":" +
           model::format_a1(std::max(a.col, b.col), std::max(a.row, b.row));
}

} // namespace

// --- Starting and ending ------------------------------------------------------------------------

void GridState::close_editor() {
    editor.reset();
    point_start.reset();
    point_dragging = false;
}

void GridState::begin_cell_edit(std::optional<std::string> initial) {
    CellEditor e;
    // The edit starts from the cell's stored input, not its shown value, with the caret at the end
    // and nothing selected.
    const std::string input(cell_input(cursor.col, cursor.row));
    e.text = input;
    e.core.anchor = e.core.caret = e.text.size();
    e.core.state = 0;
    // Typing into a cell replaces its input: the edit's first step, so that undoing the typing
    // gives back the input, selected as if the typing had not happened yet.
    if (initial) {
        // With the anchor at 0 and the caret at the end, the whole input is selected, so the
        // insert replaces all of it.
        e.core.anchor = 0;
        const auto before = te::selection_of(e.core);
        e.history.apply(te::ChangeKind::Typing, e.core.insert(*initial), before, e.text, e.core);
        // A typed text equal to the input is no step, but it still leaves the caret at the end.
        e.core.anchor = e.core.caret = e.text.size();
        e.core.state = 0;
    }
    e.col = cursor.col;
    e.row = cursor.row;
    // The id is numbered by the count of edits opened so far, so each opening gets a fresh one.
    e.id = ++edits_opened;
    editor = std::move(e);
    // Opening a new edit drops any parked one, so give_back_taken_edit returns false until another
    // edit is taken.
    taken_edit.reset();
    point_start.reset();
    point_dragging = false;
    redraw = true;
}

void GridState::take_cell_edit(std::vector<PendingWrite> &pending) {
    if (!editor) return;
    // The text is queued for the caller to store, and the edit and the grid selection at this
    // moment are parked, so give_back_taken_edit can reopen it unchanged.
    pending.push_back(PendingWrite{editor->text, editor->col, editor->row});
    taken_edit = TakenEdit{std::move(*editor), anchor, cursor, extra_ranges};
    close_editor();
    redraw = true;
}

bool GridState::give_back_taken_edit() {
    if (!taken_edit) return false;
    // The parked edit is moved out and reset first, so it can be given back only once; a second
    // call returns false.
    TakenEdit taken = std::move(*taken_edit);
    taken_edit.reset();
    editor = std::move(taken.editor);
    anchor = taken.anchor;
    cursor = taken.cursor;
    extra_ranges = std::move(taken.extra_ranges);
    point_start.reset();
    point_dragging = false;
    // Drags in progress are ended, and the restored cursor is scrolled into view.
    selecting = false;
    fill_drag.reset();
    scroll_cursor_into_view();
    redraw = true;
    return true;
}

void GridState::discard_cell_edit() {
    close_editor();
    redraw = true;
}

void GridState::begin_formula_bar_edit() {
    // An edit that is already open is kept, whichever cell it is on.
    if (!editor) begin_cell_edit(std::nullopt);
}

bool GridState::edit_on_double_click(double x, double y) {
    const std::optional<CellCoord> hit = hit_test_cell(x, y);
    if (!hit) return false;
    // A double-click makes the hit cell the whole selection before editing it, and a press outside
    // any cell changes nothing.
    extra_ranges.clear();
    anchor = cursor = *hit;
    begin_cell_edit(std::nullopt);
    return true;
}

// --- Editing ------------------------------------------------------------------------------------

void GridState::apply_text_edit(const te::Edit &edit, te::ChangeKind kind, te::Selection before) {
    // Precondition: an editor is open. Each caller in this file checks for one first.
    editor->history.apply(kind, edit, before, editor->text, editor->core);
}

void GridState::insert_editor_change(std::string_view s, te::ChangeKind kind) {
    if (!editor) return;
    const auto before = te::selection_of(editor->core);
    apply_text_edit(editor->core.insert(s), kind, before);
    // Clearing point_start makes the next pointed cell insert a new reference rather than
    // overwrite the one before this change.
    point_start.reset();
    redraw = true;
}

void GridState::insert_editor_text(std::string_view s) {
    insert_editor_change(s, te::ChangeKind::Typing);
}

bool GridState::editor_paste_text(std::string_view s, std::size_t max_bytes) {
    if (!editor) return false;
    // What stays of the edit: the pasted text replaces the selection.
    const std::size_t size = editor->text.size();
    const auto [lo, hi] = editor->core.range();
    // These are the bytes left once the selection is removed, with the range clamped to the text:
    // a 10-byte text with bytes 2 to 5 selected keeps 7.
    const std::size_t kept = size - (std::min(hi, size) - std::min(lo, std::min(hi, size)));
    // The check is written as a subtraction only after s.size() is known to be at most max_bytes,
    // so kept + s.size() is never computed and cannot wrap. A paste that is too long changes
    // nothing and returns false.
    if (s.size() > max_bytes || kept > max_bytes - s.size()) return false;
    std::string line(s);
    // Line breaks and tabs become spaces, so the cell's input stays on one line.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    insert_editor_change(line, te::ChangeKind::Other);
    return true;
}

void GridState::editor_delete(bool backward) {
    if (!editor) return;
    CellEditor &e = *editor;
    const auto before = te::selection_of(e.core);
    if (backward)
        apply_text_edit(e.core.delete_backward(e.text, 0), te::ChangeKind::DeleteBackward, before);
    else
        apply_text_edit(e.core.delete_forward(e.text, 0), te::ChangeKind::DeleteForward, before);
    point_start.reset();
    redraw = true;
}

bool GridState::step_editor_history(bool undo) {
    if (!editor) return false;
    CellEditor &e = *editor;
    // Undo and redo restore the text and the caret together; when no step is taken, the pointing
    // state is left as it was.
    const bool stepped = undo ? e.history.undo(e.text, e.core) : e.history.redo(e.text, e.core);
    if (stepped) {
        point_start.reset();
        point_dragging = false;
        redraw = true;
    }
    return stepped;
}

bool GridState::editor_undo() {
    return step_editor_history(true);
}

bool GridState::editor_redo() {
    return step_editor_history(false);
}

void GridState::editor_select_all() {
    if (!editor) return;
    editor->core.anchor = 0;
    editor->core.caret = editor->text.size();
    editor->core.state = 0;
    editor->history.close_step();
    point_start.reset();
    redraw = true;
}

std::optional<std::string> GridState::editor_selection_text() const {
    if (!editor) return std::nullopt;
    auto [lo, hi] = editor->core.range();
    // The end is clamped to the text. An empty or reversed range gives none, which also makes
    // editor_cut do nothing.
    hi = std::min(hi, editor->text.size());
    if (lo >= hi) return std::nullopt;
    return editor->text.substr(lo, hi - lo);
}

std::optional<std::string> GridState::editor_cut() {
    std::optional<std::string> cut = editor_selection_text();
    if (!cut) return std::nullopt;
    // This is reached only with an open editor, since editor_selection_text returns none without
    // one.
    const auto before = te::selection_of(editor->core);
    apply_text_edit(editor->core.delete_backward(editor->text, 0), te::ChangeKind::Other, before);
    point_start.reset();
    redraw = true;
    return cut;
}

void GridState::move_editor_caret(CaretMotion motion, bool extend) {
    if (!editor) return;
    // kLeft is only a starting value; each CaretMotion case overwrites it.
    std::uint8_t code = te::kLeft;
    switch (motion) {
    case CaretMotion::Left:
        code = te::kLeft;
        break;
    case CaretMotion::Right:
        code = te::kRight;
        break;
    case CaretMotion::Home:
        code = te::kStart;
        break;
    case CaretMotion::End:
        code = te::kEnd;
        break;
    }
    editor->core.motion(editor->text, code, extend);
    editor->history.close_step();
    point_start.reset();
    redraw = true;
}

void GridState::set_editor_caret(std::size_t char_index, bool extend) {
    if (!editor) return;
    // A click inside a user-perceived character ("👩‍💻") puts the caret before it, never between
    // its parts.
    std::size_t byte = utf8::byte_offset_of_scalar(editor->text, char_index);
    if (!orvu_ui::grapheme::is_boundary(editor->text, byte))
        byte = orvu_ui::grapheme::prev_boundary(editor->text, byte);
    editor->core.caret = byte;
    // Without extend, the anchor follows the caret and nothing is selected. With extend, the old
    // anchor stays, and the span up to the new caret becomes the selection.
    if (!extend) editor->core.anchor = byte;
    editor->core.state = 0;
    editor->history.close_step();
    point_start.reset();
    redraw = true;
}

std::size_t caret_index_at(std::span<const double> stops, double x) {
    std::size_t best = 0;
    // Picks the stop nearest x, and the strict < keeps the earlier stop on a tie. Stops {0, 7, 14}
    // with x = 10 give 1, because |7−10| = 3 beats |14−10| = 4. No stops gives 0.
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (std::abs(stops[i] - x) < std::abs(stops[best] - x)) best = i;
    return best;
}

// --- Reading ------------------------------------------------------------------------------------

std::string GridState::editor_text() const {
    // The open edit's text is used only while the cursor is on the edited cell; otherwise the
    // cursor cell's stored input is returned.
    if (editor && editor->col == cursor.col && editor->row == cursor.row) return editor->text;
    return std::string(cell_input(cursor.col, cursor.row));
}

std::optional<std::size_t> GridState::editor_caret_char() const {
    if (!editor) return std::nullopt;
    // A caret that is not on a character start is reported as 0.
    return char_index_at_boundary(editor->text, editor->core.caret).value_or(0);
}

std::optional<std::pair<std::size_t, std::size_t>> GridState::editor_selection_chars() const {
    if (!editor) return std::nullopt;
    const auto [lo, hi] = editor->core.range();
    if (lo == hi) return std::nullopt;
    const std::string_view text = editor->text;
    // The byte ends are clamped to the text and then counted as characters: in "é1", bytes 0 to 2
    // cover the single character 'é'.
    return std::pair{utf8::scalar_count(text.substr(0, std::min(lo, text.size()))),
                     utf8::scalar_count(text.substr(0, std::min(hi, text.size())))};
}

std::optional<std::string> GridState::formula_body() const {
    // Unlike editor_text, this reads an open edit even after the cursor has moved off its cell.
    const std::string text = editor ? editor->text : std::string(cell_input(cursor.col, cursor.row));
    if (!text.starts_with('=')) return std::nullopt;
    return text.substr(1);
}

// --- Point mode ---------------------------------------------------------------------------------

bool GridState::in_point_mode() const {
    return editor && editor->text.starts_with('=');
}

bool GridState::point_press_applies(std::optional<CellCoord> hit) const {
    // A press on the edited cell itself never points.
    if (!in_point_mode() || !hit || (hit->col == editor->col && hit->row == editor->row)) return false;
    // Once a reference is being pointed, further presses replace it, wherever the caret is.
    if (point_start) return true;
    const std::size_t caret = editor->core.caret;
    // The caret must follow at least one character, lie within the text and sit on a character
    // start, so text[caret - 1] can be read.
    if (caret == 0 || caret > editor->text.size() || !char_index_at_boundary(editor->text, caret))
        return false;
    // Example: "=SUM(" with the caret at the end points, since '(' is in the set; "=A1" does not.
    return is_operand_slot(editor->text[caret - 1]);
}

void GridState::replace_pointed_reference(std::size_t s, std::string_view ref) {
    const auto before = te::selection_of(editor->core);
    // s is a character index and is turned into bytes here, because the core works in bytes.
    const std::size_t cut = utf8::byte_offset_of_scalar(editor->text, s);
    editor->core.anchor = editor->core.caret = cut;
    editor->core.state = 0;
    // The reference replaces everything from where it begins.
    te::Edit edit = editor->core.insert(ref);
    // Widening the removed count past the insert point takes the old reference and everything
    // after it: "=A1+B2" with s = 4 and C3 pointed becomes "=A1+C3".
    edit.removed = editor->text.size() - cut;
    apply_text_edit(edit, te::ChangeKind::Pointing, before);
}

void GridState::point_at_cell(std::uint32_t col, std::uint32_t row) {
    if (!editor) return;
    std::size_t s = 0;
    if (point_start) {
        // When pointing continues, the reference that began at point_start is replaced by the new
        // cell.
        s = *point_start;
        replace_pointed_reference(s, model::format_a1(col, row));
    } else {
        // The reference replaces the selection, so it begins where the selection does.
        const std::size_t at = editor->core.range().first;
        // The selection start is saved as a character index so later replacements can find it; a
        // start off a character boundary falls back to 0.
        s = char_index_at_boundary(editor->text, at).value_or(0);
        const auto before = te::selection_of(editor->core);
        apply_text_edit(editor->core.insert(model::format_a1(col, row)), te::ChangeKind::Pointing, before);
    }
    point_start = s;
    // point_cell is the first cell pointed, which stays as the fixed corner when the press is
    // dragged out into a range.
    point_cell = CellCoord{col, row};
    point_dragging = true;
    redraw = true;
}

void GridState::widen_pointed_reference(CellCoord hit) {
    if (!editor || !point_start) return;
    // Example: pointing at B2 and then dragging to A4 rewrites the reference as "A2:B4".
    replace_pointed_reference(*point_start, range_reference(point_cell, hit));
    redraw = true;
}

void GridState::point_at_cell_once(std::uint32_t col, std::uint32_t row) {
    point_at_cell(col, row);
    // This is a single pointing action: the reference is inserted, but no drag follows to widen
    // it.
    point_dragging = false;
}

} // namespace plenko::grid
