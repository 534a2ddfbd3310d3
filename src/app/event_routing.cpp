/*
 * Routes one input event for the spreadsheet window. route_event first lets the paste hold keep or
 * pass the event and records the pointer position in logical pixels. Until the workbook is open it
 * consumes everything except pointer moves and focus. It then handles quit keys, hooks that may
 * take the event first, dismissal of a file message and pastes into one-line fields. Anything left
 * goes to a Route, which tries the rename label, the name box, moves, the wheel, buttons and keys
 * in that order. Afterwards a change in any popup state rebuilds the menu rows, and Route's flags
 * are copied to the caller.
 */
#include "src/app/event_routing.hpp"

#include <chrono>
#include <string>
#include <vector>

#include "platform/orvu_ui/closing.hpp"
#include "platform/orvu_ui/text_selection.hpp"
#include "platform/orvu_ui/utf8.hpp"
#include "src/actions/constructors.hpp"
#include "src/app/chrome_layout.hpp"
#include "src/app/clipboard.hpp"
#include "src/app/commands.hpp"
#include "src/app/commits.hpp"
#include "src/app/late_grid_paste.hpp"
#include "src/app/paste_hold.hpp"
#include "src/app/pending_paste.hpp"
#include "src/app/refresh.hpp"
#include "src/app/tab_commands.hpp"
#include "src/model/text.hpp"

namespace plenko::app {
namespace {

using namespace orvu_ui::event;
using orvu_ui::clock::Instant;

// Returns the first entry in vector order whose rect holds the point, so where rects overlap the
// earlier entry wins; nullptr when none holds it or the vector is empty.
template <class Hit> const Hit *first_hit(const std::vector<Hit> &hits, double x, double y) {
    for (const Hit &hit : hits)
        if (hit.rect.contains(x, y)) return &hit;
    return nullptr;
}

// One event's routing: what it may change and what it reports back to the framework.
struct Route {
    PlenkoApp &app;
    crdt::Document &doc;
    const Event &event;
    Modifiers mods;
    // Divisor that turns the event's physical pixel deltas into logical ones; route_event makes
    // sure it is positive.
    double scale;
    // Time of the event: double clicks are measured from it, and paste requests carry it.
    Instant now;
    // Set by take and the command handlers, and assigned outright by key; route_event copies only
    // a true value to the caller, so false never clears what the caller already set.
    bool consumed = false;
    bool redraw = false;

    // The stored pointer position, not a field of this event: a button press is placed where the
    // last PointerMove left the pointer.
    double x() const { return app.input.pointer_x; }
    double y() const { return app.input.pointer_y; }
    // The redraw flag is ORed, so a later take(false) never cancels a redraw an earlier step asked
    // for.
    void take(bool with_redraw) {
        consumed = true;
        redraw = redraw || with_redraw;
    }
    // Grid handlers only collect writes in `pending`; nothing reaches the document until this
    // runs.
    void commit(std::vector<grid::PendingWrite> &pending) { commit_cell_writes(app, doc, pending); }

    // A text field's Control+V that pasted nothing says why in the status line, as the grid does.
    void report_refused_paste(const orvu_ui::text_selection::ClipboardText &read) {
        app.status.status = nothing_pasted_status(read);
        // message_posted lets the pill show the message anew even when its words equal the line
        // already shown.
        app.status.message_posted = true;
    }
    // A paste too long for the field: each refused press is told, the same words again included.
    template <class Field> void report_overlong_paste(Field &field) {
        // Nothing is said unless the field reports an overlong paste through take_overlong_paste.
        if (!field.take_overlong_paste()) return;
        app.status.status = field_paste_too_long_status();
        app.status.message_posted = true;
    }
    void rename_label();
    void name_box();
    void pointer_move();
    void wheel(const Wheel &w);
    void left_press();
    bool press_dropdown(ToolbarMenu &remembered);
    void press_grid();
    void key(const Key &k);
    bool command_key(const std::string &ch);
    bool editor_command_key(const std::string &ch);
};

// While the rename popup is open it takes every event, moves included. Its label is laid out at
// the popup rect, handles the event, and has any refused or overlong paste reported.
// finish_sheet_rename then runs after every event, whatever the event was.
void Route::rename_label() {
    RenameLabel &open = *app.popups.rename_label;
    // Layout comes before handle_event, so the field places its caret and hits by the rect it is
    // drawn in.
    open.label.apply_layout_external(open.rect);
    open.label.handle_event(event, mods, scale);
    if (auto refused = open.label.take_refused_paste()) report_refused_paste(*refused);
    report_overlong_paste(open.label);
    take(true);
    finish_sheet_rename(app, doc);
}

// While the name box is open it takes every event. An Escape press, or a left press outside its
// rect, closes it without moving the view. Otherwise the field handles the event inside a rect
// inset from the chrome's, and a submit sends the trimmed text to go_to_reference.
void Route::name_box() {
    const Key *k = std::get_if<Key>(&event);
    const Button *b = std::get_if<Button>(&event);
    const bool escape = k && k->pressed && k->is(NamedKey::Escape);
    const bool outside =
        b && b->pressed && b->button == MouseButton::Left && !app.chrome.name_box_rect.contains(x(), y());
    // Taken before the close check, so the press that closes the box does not also act on the cell
    // beneath it.
    take(true);
    if (escape || outside) {
        app.popups.name_box.reset();
        return;
    }
    auto &input = *app.popups.name_box;
    input.apply_layout_external(app.chrome.name_box_rect.inset(8, 2, 4, 2));
    const bool submitted = input.handle_event(event, mods, scale).submitted;
    if (auto refused = input.take_refused_paste()) report_refused_paste(*refused);
    report_overlong_paste(input);
    if (!submitted) return;
    // The text is copied before reset, because reset destroys the field that `input` refers to.
    const std::string entry(model::trim_white_space(input.text()));
    app.popups.name_box.reset();
    go_to_reference(app, entry);
}

// During a formula-bar drag, each move sets the caret at the stop nearest the pointer's x with
// extension on, as Shift does at the press. Otherwise the grid decides whether the move is taken.
void Route::pointer_move() {
    if (app.popups.formula_drag) {
        app.grid.set_editor_caret(grid::caret_index_at(app.chrome.caret_stops, x()), true);
        take(true);
        return;
    }
    // Hover feedback over an open dropdown or panel.
    if (app.popups.open_menu != kNoMenu || app.popups.settings_panel_open) redraw = true;
    if (app.grid.grid_pointer_move(x(), y())) take(true);
}

void Route::wheel(const Wheel &w) {
    // Our records give a positive y for a wheel turned away from the user, which scrolls up:
    // scrolling moves the other way.
    double dx = 0.0, dy = 0.0;
    // Pixel deltas are physical and divided by scale; line deltas are multiplied by kWheelLine. A
    // LineDelta y of 1 scrolls dy = -48, and a PixelDelta y of -30 at scale 2 scrolls dy = 15.
    if (const auto *px = std::get_if<PixelDelta>(&w.delta)) {
        dx = -px->x / scale;
        dy = -px->y / scale;
    } else if (const auto *lines = std::get_if<LineDelta>(&w.delta)) {
        dx = -kWheelLine * lines->x;
        dy = -kWheelLine * lines->y;
    }
    // Any other delta kind scrolls by zero, yet the event is still consumed.
    app.grid.scroll_by(dx, dy);
    take(true);
}

// A press while a dropdown is open; true when the press ends here. `remembered` is the dropdown
// still open for the toolbar step (a second press on its button closes it).
bool Route::press_dropdown(ToolbarMenu &remembered) {
    auto &menu = app.popups.open_menu;
    if (menu == kNoMenu) return false;
    // An item whose command is none is not run: the press goes on to the menu_rect check and just
    // closes the menu.
    if (const MenuItem *item = first_hit(app.chrome.menu_items, x(), y()); item && !item->command.is_none()) {
        menu = kNoMenu;
        run_menu_command(app, doc, item->command);
        take(true);
        return true;
    }
    if (app.chrome.menu_rect.contains(x(), y())) {
        // A press on the open dropdown that hits no item never falls through to what lies under it.
        menu = kNoMenu;
        take(true);
        return true;
    }
    if (app.chrome.toolbar_rect.contains(x(), y())) {
        // The menu stays open and the press goes on to the toolbar step; a press between toolbar
        // buttons is not taken there, so the menu stays open.
        remembered = menu;
        return false;
    }
    // A press anywhere else closes the menu but goes on, so the same press also acts on what lies
    // under it.
    menu = kNoMenu;
    redraw = true;
    return false;
}

void Route::left_press() {
    auto &pop = app.popups;
    const auto &ch = app.chrome;
    const double px = x(), py = y();
    // An open palette, tab popup or settings panel captures every left press, in that order. A hit
    // acts, a press outside closes it, a press inside that hits nothing does nothing, and the
    // press is consumed in each case.
    if (pop.palette.is_open()) {
        if (auto row = pop.palette.row_at(px, py)) {
            pop.palette.set_cursor(*row);
            pop.palette.activate_selected();
        } else if (!pop.palette.rect().contains(px, py)) {
            pop.palette.close();
        }
        return take(true);
    }
    if (pop.popup) {
        const TabMenuItem *item = first_hit(ch.tab_menu_items, px, py);
        // Colour swatches are checked only after the tab menu items, so an item wins where both
        // overlap.
        if (!item) item = first_hit(ch.swatches, px, py);
        if (item) {
            // The sheet index is copied before reset, which destroys the popup that holds it.
            const std::size_t sheet = pop.popup->sheet;
            pop.popup.reset();
            run_tab_menu_command(app, doc, sheet, item->command);
        } else if (!ch.tab_menu_rect.contains(px, py)) {
            pop.popup.reset();
        }
        return take(true);
    }
    if (pop.settings_panel_open) {
        if (const SettingsChip *chip = first_hit(ch.settings_chips, px, py))
            activate_settings_chip(app, doc, *chip);
        else if (!ch.settings_rect.contains(px, py))
            pop.settings_panel_open = false;
        return take(true);
    }
    ToolbarMenu remembered = kNoMenu;
    if (press_dropdown(remembered)) return;
    if (ch.toolbar_rect.contains(px, py)) {
        const ToolbarButton *button = first_hit(ch.toolbar_buttons, px, py);
        if (!button) return;
        if (button->menu)
            pop.open_menu = *button->menu == remembered ? kNoMenu : *button->menu;
        else if (!button->command.is_none())
            run_menu_command(app, doc, button->command);
        return take(true);
    }
    if (ch.name_box_rect.contains(px, py)) {
        open_name_box(app);
        return take(true);
    }
    if (ch.fx_rect.contains(px, py) || ch.formula_bar_rect.contains(px, py)) {
        // The fx button makes the text a formula: with no leading '=' one is inserted at the
        // start, then the caret goes to the end in scalars. "A1+2" becomes "=A1+2" with the caret
        // at 5.
        const bool fx = ch.fx_rect.contains(px, py);
        app.grid.begin_formula_bar_edit();
        if (fx) {
            if (!app.grid.editor_text().starts_with('=')) {
                app.grid.set_editor_caret(0, false);
                app.grid.insert_editor_text("=");
            }
            app.grid.set_editor_caret(orvu_ui::utf8::scalar_count(app.grid.editor_text()), false);
        } else {
            // On the bar itself the caret goes to the stop nearest the press, extending with
            // Shift; formula_drag makes the following moves extend it too.
            app.grid.set_editor_caret(grid::caret_index_at(ch.caret_stops, px), mods.shift);
            pop.formula_drag = true;
        }
        app.status.status = "Editing formula";
        return take(true);
    }
    if (ch.tab_strip_rect.contains(px, py)) {
        if (ch.add_sheet_rect.contains(px, py)) {
            add_sheet(app, doc);
            return take(true);
        }
        if (const SheetTabHit *tab = first_hit(ch.tab_hits, px, py)) {
            activate_sheet(app, doc, tab->sheet);
            return take(true);
        }
        // A press on the strip between tabs is neither consumed nor passed to the grid.
        return;
    }
    if (run_annotation_hit(app, doc, px, py)) return take(true);
    press_grid();
}

// A double click needs no point mode, a remembered click, a hit on the same cell, and at most
// kDoubleClickMs between the presses. The duration is truncated to whole milliseconds, so presses
// on B2 at 0 and 349.9 ms edit it, while a press at 350 ms is a new single click.
void Route::press_grid() {
    const double px = x(), py = y();
    std::optional<model::CellCoord> hit;
    // Presses outside grid_rect have no cell, so they never count as double clicks and are never
    // remembered.
    if (app.chrome.grid_rect.contains(px, py)) hit = app.grid.hit_test_cell(px, py);
    auto &last = app.input.last_click;
    std::vector<grid::PendingWrite> pending;
    const bool double_click =
        !app.grid.in_point_mode() && last && hit && *hit == last->cell &&
        std::chrono::duration_cast<std::chrono::milliseconds>(now - last->at).count() <= kDoubleClickMs;
    if (double_click) {
        app.grid.edit_on_double_click(px, py);
        // Cleared so that a third quick press starts over instead of making another double click.
        last.reset();
    } else if (app.grid.grid_pointer_press(px, py, mods.shift, mods.command(), pending)) {
        last.reset();
        // Only a press the grid handled, and that hit a cell, is remembered; a handled press off
        // any cell leaves no last click.
        if (hit) last = LastClick{now, hit.value_or(model::CellCoord{})};
    }
    // Committed on every path; after a double click `pending` was never filled.
    commit(pending);
    take(true);
}

// Command letters on the grid while no edit is open, in either case. Copy sets consumed without
// asking for a redraw. Any other letter returns false and goes on to handle_grid_key.
bool Route::command_key(const std::string &ch) {
    if (ch == "c" || ch == "C") {
        copy_selection(app, doc, false);
    } else if (ch == "x" || ch == "X") {
        copy_selection(app, doc, true);
    } else if (ch == "v" || ch == "V") {
        request_paste(app, doc, grid_paste_target(app, doc), now);
        redraw = true;
    } else if (ch == "a" || ch == "A") {
        app.grid.select_all();
        redraw = true;
    } else if (ch == "d" || ch == "D") {
        fill_down(app, doc);
        redraw = true;
    } else if (ch == "r" || ch == "R") {
        fill_right(app, doc);
        redraw = true;
    } else {
        return false;
    }
    consumed = true;
    return true;
}

// Command letters inside an open cell edit. Copy and cut go to the system clipboard from the
// editor's selection, doing nothing when it yields nothing. Paste targets this edit by its editor
// id.
bool Route::editor_command_key(const std::string &ch) {
    auto &g = app.grid;
    if (ch == "a" || ch == "A") {
        g.editor_select_all();
        redraw = true;
    } else if (ch == "c" || ch == "C") {
        if (auto text = g.editor_selection_text()) orvu_ui::text_selection::clipboard_copy(*text);
    } else if (ch == "x" || ch == "X") {
        if (auto text = g.editor_cut()) orvu_ui::text_selection::clipboard_copy(*text);
        redraw = true;
    } else if (ch == "v" || ch == "V") {
        request_paste(app, doc, CellEditTarget{g.editor->id}, now);
        redraw = true;
    } else if (const auto step = orvu_ui::text_edit::history_key(event, mods);
               step != orvu_ui::text_edit::HistoryKey::None) {
        // The undo keys step through this edit's own typing: they never type, and never reach
        // the workbook's history while the edit is open (with nothing to undo they do nothing).
        if (step == orvu_ui::text_edit::HistoryKey::Undo)
            g.editor_undo();
        else
            g.editor_redo();
        redraw = true;
    } else {
        return false;
    }
    consumed = true;
    return true;
}

// An open palette takes every key. Without an edit, Command+G, Command+Shift+F and Command+K open
// the name box, toggle formula view and open the palette. Escape closes any popup. The quit key is
// left to the window, and other command letters go to command_key or editor_command_key by whether
// an edit is open. Every remaining key goes to the grid.
void Route::key(const Key &k) {
    auto &pop = app.popups;
    if (pop.palette.is_open()) {
        pop.palette.handle_event(event, mods, scale);
        if (auto refused = pop.palette.take_refused_paste()) report_refused_paste(*refused);
        report_overlong_paste(pop.palette);
        return take(true);
    }
    const std::string *ch = k.character_text();
    // Needs a pressed key that carries character text, so `ch` is non-null wherever `command` is
    // true.
    const bool command = mods.command() && k.pressed && ch;
    const bool editing = app.grid.editor.has_value();
    if (command && !editing) {
        // Only ASCII A to Z are lowered; other characters compare as they are.
        std::string lower = *ch;
        for (char &c : lower)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (lower == "g") {
            open_name_box(app);
            return take(false);
        }
        if (lower == "f" && mods.shift) {
            toggle_formula_view(app);
            return take(false);
        }
        if (lower == "k") {
            open_command_palette(app, doc);
            return take(false);
        }
    }
    // A single Escape closes the dropdown, the panel and the tab popup together.
    if (k.pressed && k.is(NamedKey::Escape) &&
        (pop.open_menu != kNoMenu || pop.settings_panel_open || pop.popup)) {
        pop.open_menu = kNoMenu;
        pop.settings_panel_open = false;
        pop.popup.reset();
        return take(true);
    }
    // The desktop's quit key goes on to the window, also while editing: closing commits the edit.
    if (command && (*ch == "q" || *ch == "Q")) return;
    if (command && !editing && command_key(*ch)) return;
    if (command && editing && editor_command_key(*ch)) return;
    std::vector<grid::PendingWrite> pending;
    // The grid's own answer decides consumption, while a redraw is requested for every key that
    // reaches it, releases included.
    consumed = app.grid.handle_grid_key(event, mods, pending);
    commit(pending);
    redraw = true;
}

} // namespace

void route_event(PlenkoApp &app, crdt::Document &doc, const Event &event, Modifiers modifiers,
                 orvu_ui::widget::EventCtx &ctx, bool &consumed, double scale) {
    // Stamps the event with the clock's current time.
    route_event(app, doc, event, modifiers, ctx, consumed, scale, orvu_ui::clock::now());
}

void route_event(PlenkoApp &app, crdt::Document &doc, const Event &event, Modifiers modifiers,
                 orvu_ui::widget::EventCtx &ctx, bool &consumed, double scale, Instant now) {
    // A non-positive scale is treated as 1, so the divisions below stay finite and keep their
    // sign.
    if (scale <= 0.0) scale = 1.0;
    // Behind a paste into an edit, the input for that edit waits its turn.
    switch (hold_event(app, doc, event, modifiers, scale, now)) {
    case Hold::Held:
        consumed = true;
        return;
    case Hold::Shell:
        return;
    case Hold::Route:
        break;
    }
    const auto *move = std::get_if<PointerMove>(&event);
    if (move) {
        // Stored before the opening check, so the position is current even for moves made while
        // the workbook loads.
        app.input.pointer_x = move->x / scale;
        app.input.pointer_y = move->y / scale;
    }
    if (!app.life.workbook_open) {
        // Nothing may reach the document before the saved workbook is in it.
        consumed = !move && !std::holds_alternative<Focus>(event);
        return;
    }
    // What the popups were before the event: a change lays their rows out again, so the next
    // press finds them where they are drawn.
    const auto menu_before = app.popups.open_menu;
    const bool panel_before = app.popups.settings_panel_open;
    // Snapshots of the popup state, compared with their values after routing.
    const auto popup_before = app.popups.popup;
    // Control+Q quits from the palette and the name box too: they close and leave the key to the
    // window, which closes the workbook (an open rename is committed then, as a cell edit is).
    if (orvu_ui::closing::is_quit_key(event, modifiers) &&
        (app.popups.rename_label || app.popups.name_box || app.popups.palette.is_open())) {
        app.popups.name_box.reset();
        if (app.popups.palette.is_open()) app.popups.palette.close();
        app.input.redraw = true;
        ctx.request_redraw();
        return;
    }
    // Either hook may take the event whole: it is consumed and redrawn, and no routing follows.
    if (before_event(app, doc, event, modifiers, now) ||
        history_key_on_waiting_paste(app, doc, event, modifiers, now)) {
        consumed = true;
        ctx.request_redraw();
        return;
    }
    // A click on a standing message about the workbook file (or an import or export) puts it away.
    if (const auto *press = std::get_if<Button>(&event);
        press && press->pressed && press->button == MouseButton::Left && app.status.file_warning &&
        app.status.status == *app.status.file_warning &&
        app.status.pill_rect.contains(app.input.pointer_x, app.input.pointer_y)) {
        app.status.file_warning.reset();
        app.status.status = "Ready";
        consumed = true;
        app.input.redraw = true;
        ctx.request_redraw();
        return;
    }
    // A paste into a one-line field is read like the grid's, and lands in that field.
    if (orvu_ui::paste_presses::is_paste_press(event, modifiers)) {
        if (const auto field = open_field(app)) {
            request_paste(app, doc, *field, now);
            consumed = true;
            app.input.redraw = true;
            ctx.request_redraw();
            return;
        }
    }
    Route r{app, doc, event, modifiers, scale, now};
    // The rename label and the name box capture every kind of event before moves, the wheel,
    // buttons or keys are looked at.
    if (app.popups.rename_label) {
        r.rename_label();
    } else if (app.popups.name_box) {
        r.name_box();
    } else if (move) {
        r.pointer_move();
    } else if (const auto *wheel = std::get_if<Wheel>(&event)) {
        r.wheel(*wheel);
    } else if (const auto *button = std::get_if<Button>(&event)) {
        // A left release ends any grid drag, commits a fill drag and ends a formula-bar drag, and
        // it is consumed even when nothing was dragged.
        if (button->button == MouseButton::Left && !button->pressed) {
            app.grid.end_pointer_drag();
            commit_fill_drag(app, doc);
            app.popups.formula_drag = false;
            r.take(true);
        } else if (button->button == MouseButton::Right && button->pressed) {
            // Only a right press on a sheet tab opens its menu; any other right press goes on
            // unconsumed.
            if (app.chrome.tab_strip_rect.contains(r.x(), r.y())) {
                if (const SheetTabHit *tab = first_hit(app.chrome.tab_hits, r.x(), r.y())) {
                    open_tab_menu(app, tab->sheet);
                    r.take(true);
                }
            }
        } else if (button->button == MouseButton::Left) {
            r.left_press();
        }
    } else if (const auto *key = std::get_if<Key>(&event)) {
        r.key(*key);
    }
    // Rebuilt after any change to the three popup states, so hit rects match what the next frame
    // draws.
    if (app.popups.open_menu != menu_before || app.popups.settings_panel_open != panel_before ||
        app.popups.popup != popup_before)
        build_menu_items(app);
    if (r.consumed) consumed = true;
    if (r.redraw) {
        app.input.redraw = true;
        ctx.request_redraw();
    }
}

} // namespace plenko::app
