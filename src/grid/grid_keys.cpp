#include "src/grid/grid_state.hpp"

namespace plenko::grid {

using orvu_ui::event::Key;
using orvu_ui::event::Modifiers;
using orvu_ui::event::NamedKey;

namespace {

// What a press typed: the text the layout and input method gave it, never the key's own symbol (a
// dead key types nothing itself; Space after it types the apostrophe it composed). None when the
// press typed nothing.
const std::string *typed_text(const Key &key) {
    return key.text && !key.text->empty() ? &*key.text : nullptr;
}

// Keys whose press acts in an edit whatever text comes with them.
bool edit_action_key(const Key &key) {
    const auto *named = std::get_if<NamedKey>(&key.key);
    if (!named) return false;
    switch (*named) {
    case NamedKey::Enter:
    case NamedKey::Tab:
    case NamedKey::ArrowLeft:
    case NamedKey::ArrowRight:
    case NamedKey::Home:
    case NamedKey::End:
    case NamedKey::Backspace:
    case NamedKey::Delete:
    case NamedKey::Escape:
        return true;
    default:
        return false;
    }
}

bool editor_key(GridState &g, const Key &key, Modifiers mods, std::vector<PendingWrite> &pending) {
    // A key held with Control or Super is a shortcut, never text: the window takes the bound ones
    // before they get here, and the rest do nothing, rather than typing their letter into the edit
    // ("Total", Control+S, Return would store "Totals"). AltGr is neither, so its characters type.
    const bool shortcut = mods.control || mods.super;
    if (!edit_action_key(key)) {
        if (shortcut) return false;
        if (const std::string *typed = typed_text(key)) {
            g.insert_editor_text(*typed);
            return true;
        }
        // A character key or Space that typed nothing (a dead key waiting for the next one) is
        // still the edit's; other keys the editor has no use for are left to the window.
        return key.character_text() || key.is(NamedKey::Space);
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
    const std::string *typed = typed_text(*key);
    // Typing replaces the cell's content. The space bar alone does not start an edit, but what it
    // completes (the apostrophe after a dead key) does, as any other composed text.
    if (typed && !edit_action_key(*key) && !(key->is(NamedKey::Space) && *typed == " ")) {
        if (mods.control || mods.super) return false;
        begin_cell_edit(*typed);
        return true;
    }
    if (key->character_text()) return false;
    return navigation_key(*this, std::get<NamedKey>(key->key), mods, pending);
}

} // namespace plenko::grid
