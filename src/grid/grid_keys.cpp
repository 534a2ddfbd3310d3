#include "src/grid/grid_state.hpp"

namespace plenko::grid {

using orvu_ui::event::Key;
using orvu_ui::event::Modifiers;
using orvu_ui::event::NamedKey;

namespace {

// What a character key types: its text when the press typed one (Shift+8 types "*" on a key whose
// character is "8"), else the character itself.
const std::string &typed_text(const Key &key, const std::string &character) {
    return key.text && !key.text->empty() ? *key.text : character;
}

bool editor_key(GridState &g, const Key &key, Modifiers mods, std::vector<PendingWrite> &pending) {
    // A key held with Control or Super is a shortcut, never text: the window takes the bound ones
    // before they get here, and the rest do nothing, rather than typing their letter into the edit
    // ("Total", Control+S, Return would store "Totals"). AltGr is neither, so its characters type.
    const bool shortcut = mods.control || mods.super;
    if (const std::string *ch = key.character_text()) {
        if (shortcut) return false;
        g.insert_editor_text(typed_text(key, *ch));
        return true;
    }
    const NamedKey named = std::get<NamedKey>(key.key);
    switch (named) {
    case NamedKey::Enter:
        g.take_cell_edit(pending);
        g.move_cursor_by(0, 1, false);
        return true;
    case NamedKey::Tab:
        g.take_cell_edit(pending);
        g.move_cursor_by(1, 0, false);
        return true;
    case NamedKey::Space:
        if (shortcut) return false;
        g.insert_editor_text(" ");
        return true;
    case NamedKey::ArrowLeft:
        g.move_editor_caret(CaretMotion::Left, mods.shift);
        return true;
    case NamedKey::ArrowRight:
        g.move_editor_caret(CaretMotion::Right, mods.shift);
        return true;
    case NamedKey::Home:
        g.move_editor_caret(CaretMotion::Home, mods.shift);
        return true;
    case NamedKey::End:
        g.move_editor_caret(CaretMotion::End, mods.shift);
        return true;
    case NamedKey::Backspace:
    case NamedKey::Delete:
        g.editor_delete(named == NamedKey::Backspace);
        return true;
    case NamedKey::Escape:
        g.discard_cell_edit();
        return true;
    default:
        // Keys the editor has no use for still type what they carry (dead keys, compose).
        if (!shortcut && key.text && !key.text->empty()) {
            g.insert_editor_text(*key.text);
            return true;
        }
        return false;
    }
}

bool navigation_key(GridState &g, NamedKey named, Modifiers mods, std::vector<PendingWrite> &pending) {
    const bool shift = mods.shift;
    switch (named) {
    case NamedKey::Enter:
        g.move_cursor_by(0, shift ? -1 : 1, false);
        return true;
    case NamedKey::Tab:
        g.move_cursor_by(shift ? -1 : 1, 0, false);
        return true;
    case NamedKey::ArrowDown:
        g.move_cursor_by(0, 1, shift);
        return true;
    case NamedKey::ArrowUp:
        g.move_cursor_by(0, -1, shift);
        return true;
    case NamedKey::ArrowRight:
        g.move_cursor_by(1, 0, shift);
        return true;
    case NamedKey::ArrowLeft:
        g.move_cursor_by(-1, 0, shift);
        return true;
    case NamedKey::PageDown:
        g.move_cursor_by(0, 12, shift);
        return true;
    case NamedKey::PageUp:
        g.move_cursor_by(0, -12, shift);
        return true;
    case NamedKey::Home:
        g.extra_ranges.clear();
        g.cursor.col = 0;
        if (!shift) g.anchor = g.cursor;
        g.scroll_cursor_into_view();
        g.redraw = true;
        return true;
    case NamedKey::Backspace:
    case NamedKey::Delete:
        // Clearing an empty cell would change nothing: only cells with input get a write.
        g.for_each_selected_input([&](const CellCoord &c) {
            pending.push_back(PendingWrite{"", c.col, c.row});
        });
        g.redraw = true;
        return true;
    case NamedKey::F2:
        g.begin_cell_edit(std::nullopt);
        return true;
    default:
        return false;
    }
}

} // namespace

bool GridState::handle_grid_key(const orvu_ui::event::Event &event, Modifiers mods,
                                std::vector<PendingWrite> &pending) {
    const Key *key = std::get_if<Key>(&event);
    if (!key || !key->pressed) return false;
    if (editor) return editor_key(*this, *key, mods, pending);
    if (const std::string *ch = key->character_text()) {
        if (mods.control || mods.super) return false;
        begin_cell_edit(typed_text(*key, *ch));
        return true;
    }
    return navigation_key(*this, std::get<NamedKey>(key->key), mods, pending);
}

} // namespace plenko::grid
