/*
 * Drives the app's event routing through a Bench and checks, branch by branch, what each event
 * does. Each RouteCase prepares the state, sends one event with its modifiers, and then compares
 * whether the event was consumed and whether a redraw was asked for, and runs its own checks of
 * the effect. The table is ordered like the routing's branches and is run row by row, each row on
 * a fresh Bench, so no state carries over. Further tests cover name box entries, the undo keys
 * inside an edit, the fill-handle and column-edge drags, a refused rename, shortcut keys typed
 * into an edit and pastes past a field's limit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "src/actions/validation.hpp"
#include "src/app/commands.hpp"
#include "src/app/selection_commands.hpp"
#include "tests/app/app_bench.hpp"

namespace plenko::app {
namespace {

using testing::Bench;
using namespace orvu_ui::event;
using std::chrono::milliseconds;

// One branch of the routing: the state before, the event, and what it must do.
struct RouteCase {
    // Shown by SCOPED_TRACE, so a failing check names its row.
    const char *name;
    // May be empty; it runs before the event and may itself route events, such as a move or a
    // first click.
    std::function<void(Bench &)> setup;
    Event event;
    Modifiers mods;
    // The value send() must return: false means the event is left to the window.
    bool consumed;
    bool redraw;
    // May be empty when the consumed and redraw flags say all there is to check.
    std::function<void(Bench &)> effect;
};

const Modifiers kNone = Modifiers::none();
const Modifiers kCtrl = Modifiers::ctrl();
const Modifiers kCtrlShift{true, true, false, false};
const Modifiers kShift = Modifiers::shifted();
const Event kLeftDown = Button{MouseButton::Left, true};
const Event kLeftUp = Button{MouseButton::Left, false};

// Puts the pointer at (x, y) without routing anything else.
std::function<void(Bench &)> at(double x, double y, std::function<void(Bench &)> more = {}) {
    // Captures by value, so the returned function still holds x, y and more after at() has
    // returned; more runs after the move, with the pointer already in place.
    return [=](Bench &b) {
        b.move(x, y);
        if (more) more(b);
    };
}

std::function<void(Bench &)> at_cell(const char *a1, std::function<void(Bench &)> more = {}) {
    // Aims at the middle of the cell's rectangle, so a press there lands on the cell and not on a
    // border.
    return [=](Bench &b) {
        auto r = b.cell(a1);
        b.move((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        if (more) more(b);
    };
}

void open_rename(Bench &b) {
    // The label edits sheet 0 and sits at y 670 to 698, the height of the tab strip; begin_edit
    // makes it take typing at once.
    b.app.popups.rename_label =
        RenameLabel{0, orvu_ui::widget::editable_label::EditableLabel("Sheet1"), Rect{8, 670, 80, 698}};
    b.app.popups.rename_label->label.begin_edit();
}

void open_dropdown(Bench &b) {
    // The menu rectangle spans x 10 to 200 and y 40 to 200; the first item, at y 45 to 70, carries
    // a command, and the second, at y 70 to 95, a default one, so (50, 150) falls inside the menu
    // but on no item.
    b.app.popups.open_menu = kFileMenu;
    // The dropdown hangs over the formula row and the top of the grid.
    b.app.chrome.menu_rect = {10, 40, 200, 200};
    b.app.chrome.menu_items = {MenuItem{{10, 45, 200, 70}, MenuCommand{0, 0}},
                               MenuItem{{10, 70, 200, 95}, MenuCommand{}}};
}

// value() throws on text that is not a cell reference, so a typo in a case fails loudly instead of
// comparing with garbage.
model::CellCoord a1(const char *text) {
    return model::parse_a1(text).value();
}

const std::vector<RouteCase> &cases() {
    // Built once and shared; the numbered comments in the table follow the routing's branches in
    // the order they are tried, so a row placed earlier than its branch would test a different
    // one.
    static const std::vector<RouteCase> rows = {
        // Held back while the workbook opens.
        {"closed workbook holds keys back", [](Bench &b) { b.app.life.workbook_open = false; },
         Key::typed("7"), kNone, true, false, [](Bench &b) { EXPECT_FALSE(b.app.grid.editor); }},
        // Control+Q closes the palette and the name box and is left to the window, which quits;
        // an open rename stays for closing to commit.
        {"quit key leaves the palette", [](Bench &b) { open_command_palette(b.app, b.doc()); },
         Key::character("q"), Modifiers::ctrl(), false, true,
         [](Bench &b) { EXPECT_FALSE(b.app.popups.palette.is_open()); }},
        {"quit key leaves the name box", [](Bench &b) { open_name_box(b.app); }, Key::character("q"),
         Modifiers::ctrl(), false, true, [](Bench &b) { EXPECT_FALSE(b.app.popups.name_box); }},
        {"quit key leaves the rename label", open_rename, Key::character("q"), Modifiers::ctrl(), false, true,
         [](Bench &b) { EXPECT_TRUE(b.app.popups.rename_label); }},
        // A press on a standing message about the workbook file puts it away; on the pill of any
        // other message it goes on to what lies under it.
        {"press on a standing file message puts it away",
         at_cell("H12",
                 [](Bench &b) {
                     // The pill is drawn 20 pixels wider and 5 taller than H12 all round, so the
                     // press is on both the pill and the cell, and only the routing decides which
                     // one takes it.
                     const auto r = b.cell("H12");
                     b.app.status.pill_rect = {r.x0 - 20, r.y0 - 5, r.x1 + 20, r.y1 + 5};
                     // Setting file_warning to the same text marks the standing message as one
                     // about the workbook file.
                     b.app.status.status = persist::kFileMissingStatus;
                     b.app.status.file_warning = b.app.status.status;
                 }),
         kLeftDown, kNone, true, true,
         [](Bench &b) {
             EXPECT_FALSE(b.app.status.file_warning);
             // The message is put away and the press stops there: the cursor stays on A1 instead
             // of moving to H12.
             EXPECT_EQ(b.app.status.status, "Ready");
             EXPECT_EQ(b.app.grid.cursor, a1("A1"));
         }},
        {"press on the pill of another message goes on to the grid",
         at_cell("H12",
                 [](Bench &b) {
                     const auto r = b.cell("H12");
                     b.app.status.pill_rect = {r.x0 - 20, r.y0 - 5, r.x1 + 20, r.y1 + 5};
                     // No file_warning is set, so this is an ordinary message and the press goes
                     // on to the grid.
                     b.app.status.status = "Went to B3";
                 }),
         kLeftDown, kNone, true, true,
         [](Bench &b) {
             EXPECT_EQ(b.app.status.status, "Went to B3");
             EXPECT_EQ(b.app.grid.cursor, a1("H12"));
         }},
        // 1. The pointer position is stored in logical pixels.
        {"move stores the pointer", nullptr, PointerMove{300, 400}, kNone, false, false,
         [](Bench &b) { EXPECT_EQ(b.app.input.pointer_x, 300); }},
        // 2. The rename label takes every event.
        {"rename label takes the wheel", open_rename, Wheel{LineDelta{0, -3}}, kNone, true, true,
         [](Bench &b) {
             // The wheel did not reach the grid: no scroll while the label is open.
             EXPECT_EQ(b.app.grid.scroll_y, 0);
             EXPECT_TRUE(b.app.popups.rename_label);
         }},
        {"rename label takes a grid press", at_cell("C5", open_rename), kLeftDown, kNone, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.grid.cursor, a1("A1")); }},
        {"rename label commits a new name",
         [](Bench &b) {
             open_rename(b);
             // The typed name has spaces at both ends; the committed name is "Costs", so they are
             // trimmed.
             for (char c : std::string("  Costs "))
                 b.app.popups.rename_label->label.handle_event(Key::typed(std::string(1, c)), kNone);
         },
         Key::named(NamedKey::Enter), kNone, true, true,
         [](Bench &b) {
             EXPECT_FALSE(b.app.popups.rename_label);
             EXPECT_EQ(b.app.view.sheet_names, std::vector<std::string>{"Costs"});
             EXPECT_EQ(b.app.status.status, "Renamed sheet to Costs");
         }},
        {"rename label cancels", open_rename, Key::named(NamedKey::Escape), kNone, true, true,
         [](Bench &b) {
             EXPECT_FALSE(b.app.popups.rename_label);
             EXPECT_EQ(b.app.view.sheet_names, std::vector<std::string>{"Sheet1"});
         }},
        // 3. The name box.
        {"name box closes on Escape", [](Bench &b) { open_name_box(b.app); }, Key::named(NamedKey::Escape),
         kNone, true, true, [](Bench &b) { EXPECT_FALSE(b.app.popups.name_box); }},
        {"name box closes on a press elsewhere", at_cell("C5", [](Bench &b) { open_name_box(b.app); }),
         kLeftDown, kNone, true, true,
         [](Bench &b) {
             // The press that closes the name box stops there: the cursor stays on A1.
             EXPECT_FALSE(b.app.popups.name_box);
             EXPECT_EQ(b.app.grid.cursor, a1("A1"));
         }},
        {"name box keeps a press inside", at(40, 58, [](Bench &b) { open_name_box(b.app); }), kLeftDown,
         kNone, true, true, [](Bench &b) { EXPECT_TRUE(b.app.popups.name_box); }},
        {"name box goes to a cell",
         [](Bench &b) {
             open_name_box(b.app);
             // Surrounding spaces and a lowercase column are accepted: " b3 " goes to B3.
             b.app.popups.name_box->set_text(" b3 ");
         },
         Key::named(NamedKey::Enter), kNone, true, true,
         [](Bench &b) {
             EXPECT_FALSE(b.app.popups.name_box);
             EXPECT_EQ(b.app.grid.cursor, a1("B3"));
             EXPECT_EQ(b.app.status.status, "Went to B3");
         }},
        // 4. By kind: moves.
        {"move drags the formula-bar caret",
         [](Bench &b) {
             // "=A1+B2" has six characters, so seven caret stops, 130 to 190 in steps of 10; the
             // caret is at stop 1 before the drag.
             b.app.grid.begin_cell_edit(std::string("=A1+B2"));
             b.app.grid.set_editor_caret(1, false);
             b.app.popups.formula_drag = true;
             // The move to x 171 is nearest stop 170, index 4, so the selection runs from the
             // caret at 1 to 4, as checked.
             b.app.chrome.caret_stops = {130, 140, 150, 160, 170, 180, 190};
         },
         PointerMove{171, 50}, kNone, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.grid.editor_selection_chars(), std::make_pair(1uz, 4uz)); }},
        {"move over an open dropdown redraws only", open_dropdown, PointerMove{500, 300}, kNone, false, true,
         nullptr},
        {"move while selecting extends", at_cell("A1", [](Bench &b) { b.send(kLeftDown); }), PointerMove{0, 0},
         kNone, true, true, nullptr},
        // Wheel: turned towards the user (negative y in our records) scrolls down.
        {"wheel line down scrolls down", nullptr, Wheel{LineDelta{0, -1}}, kNone, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.grid.scroll_y, 48); }},
        {"wheel pixels scroll by logical pixels", nullptr, Wheel{PixelDelta{0, -30}}, kNone, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.grid.scroll_y, 30); }},
        // Releases.
        {"left release ends drags and clears formula_drag",
         [](Bench &b) {
             // Both drags are set before one left release, which must end each of them.
             b.app.popups.formula_drag = true;
             b.app.grid.selecting = true;
         },
         kLeftUp, kNone, true, true,
         [](Bench &b) {
             EXPECT_FALSE(b.app.popups.formula_drag);
             EXPECT_FALSE(b.app.grid.selecting);
         }},
        {"right release is not consumed", nullptr, Button{MouseButton::Right, false}, kNone, false, false,
         nullptr},
        {"middle press is not consumed", nullptr, Button{MouseButton::Middle, true}, kNone, false, false,
         nullptr},
        {"right press on a tab opens its menu", at(20, 680), Button{MouseButton::Right, true}, kNone, true,
         true, [](Bench &b) { EXPECT_EQ(b.app.popups.popup, TabPopup{0}); }},
        {"right press elsewhere is not consumed", at(500, 300), Button{MouseButton::Right, true}, kNone,
         false, false, [](Bench &b) { EXPECT_FALSE(b.app.popups.popup); }},
        // Left press 1: the palette.
        {"press outside the palette closes it",
         at(900, 600,
            [](Bench &b) {
                // The palette spans x 200 to 760 and y 100 to 400, so the pointer at (900, 600) is
                // outside it.
                b.app.popups.palette.open();
                b.app.popups.palette.set_rect({200, 100, 760, 400});
            }),
         kLeftDown, kNone, true, true,
         [](Bench &b) {
             // The closing press stops there: the grid never sees it and the cursor stays on A1.
             EXPECT_FALSE(b.app.popups.palette.is_open());
             EXPECT_EQ(b.app.grid.cursor, a1("A1"));
         }},
        {"press in the palette off its rows keeps it",
         at(300, 390,
            [](Bench &b) {
                // (300, 390) is inside the palette's rectangle, near its bottom, where the case's
                // name puts it off the rows.
                b.app.popups.palette.open();
                b.app.popups.palette.set_rect({200, 100, 760, 400});
            }),
         kLeftDown, kNone, true, true, [](Bench &b) { EXPECT_TRUE(b.app.popups.palette.is_open()); }},
        // 2. The sheet-tab popup.
        {"press on a popup row closes it",
         at(30, 610,
            [](Bench &b) {
                // The only row spans y 600 to 620, so the pointer at (30, 610) presses it.
                b.app.popups.popup = TabPopup{0};
                b.app.chrome.tab_menu_rect = {8, 500, 200, 668};
                b.app.chrome.tab_menu_items = {TabMenuItem{{8, 600, 200, 620}, TabMenuCommand{3, 0}}};
            }),
         kLeftDown, kNone, true, true, [](Bench &b) { EXPECT_FALSE(b.app.popups.popup); }},
        {"press inside the popup off its rows keeps it",
         at(30, 510,
            [](Bench &b) {
                // No rows are set, so the press at (30, 510) is inside the popup's rectangle but
                // on no row.
                b.app.popups.popup = TabPopup{0};
                b.app.chrome.tab_menu_rect = {8, 500, 200, 668};
            }),
         kLeftDown, kNone, true, true, [](Bench &b) { EXPECT_TRUE(b.app.popups.popup); }},
        {"press outside the popup closes it only",
         at_cell("C5",
                 [](Bench &b) {
                     // C5 lies outside the popup's rectangle; the press only closes it, and the
                     // cursor stays on A1.
                     b.app.popups.popup = TabPopup{0};
                     b.app.chrome.tab_menu_rect = {8, 500, 200, 668};
                 }),
         kLeftDown, kNone, true, true,
         [](Bench &b) {
             EXPECT_FALSE(b.app.popups.popup);
             EXPECT_EQ(b.app.grid.cursor, a1("A1"));
         }},
        // 3. The settings panel.
        {"press outside the settings panel closes it",
         at_cell("C5",
                 [](Bench &b) {
                     // The panel spans x 600 to 1000 and y 40 to 300; the press on C5 lies outside
                     // it.
                     b.app.popups.settings_panel_open = true;
                     b.app.chrome.settings_rect = {600, 40, 1000, 300};
                 }),
         kLeftDown, kNone, true, true,
         [](Bench &b) {
             // As with the other popups, the closing press does not reach the grid.
             EXPECT_FALSE(b.app.popups.settings_panel_open);
             EXPECT_EQ(b.app.grid.cursor, a1("A1"));
         }},
        {"press inside the settings panel keeps it",
         at(700, 200,
            [](Bench &b) {
                // (700, 200) is inside the panel's rectangle.
                b.app.popups.settings_panel_open = true;
                b.app.chrome.settings_rect = {600, 40, 1000, 300};
            }),
         kLeftDown, kNone, true, true, [](Bench &b) { EXPECT_TRUE(b.app.popups.settings_panel_open); }},
        // 4. The open dropdown.
        {"press on a dropdown item closes it", at(50, 60, open_dropdown), kLeftDown, kNone, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.popups.open_menu, kNoMenu); }},
        {"press on the dropdown off its items stops there", at(50, 150, open_dropdown), kLeftDown, kNone,
         true, true,
         [](Bench &b) {
             // The press also must not start a grid selection under the menu.
             EXPECT_EQ(b.app.popups.open_menu, kNoMenu);
             EXPECT_FALSE(b.app.grid.selecting);
         }},
        {"press on the open dropdown's button closes it", at(30, 20, open_dropdown), kLeftDown, kNone, true,
         true, [](Bench &b) { EXPECT_EQ(b.app.popups.open_menu, kNoMenu); }},
        {"press beside the dropdown closes it and goes on", at_cell("H12", open_dropdown), kLeftDown, kNone,
         true, true,
         [](Bench &b) {
             // H12 lies to the right of the menu's rectangle, so the press closes the menu and
             // then selects the cell.
             EXPECT_EQ(b.app.popups.open_menu, kNoMenu);
             EXPECT_EQ(b.app.grid.cursor, a1("H12"));
         }},
        // 5. The toolbar.
        {"press on a menu button opens it", at(30, 20), kLeftDown, kNone, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.popups.open_menu, kFileMenu); }},
        {"press on the toolbar's empty area is not consumed", at(500, 20), kLeftDown, kNone, false, false,
         nullptr},
        // 6-8. The formula row.
        {"press on the name box opens it", at(40, 58), kLeftDown, kNone, true, true,
         [](Bench &b) { EXPECT_TRUE(b.app.popups.name_box); }},
        {"press on fx starts a formula", at(110, 58), kLeftDown, kNone, true, true,
         [](Bench &b) {
             // fx opens an edit holding "=" with the caret after it, at character 1.
             EXPECT_EQ(b.app.grid.editor_text(), "=");
             EXPECT_EQ(b.app.grid.editor_caret_char(), 1u);
             EXPECT_EQ(b.app.status.status, "Editing formula");
         }},
        {"press on the formula bar starts a caret drag",
         at(300, 58, [](Bench &b) { b.app.chrome.caret_stops = {130, 300}; }), kLeftDown, kNone, true, true,
         [](Bench &b) {
             // The press opens the editor and starts the caret drag that the formula-bar move case
             // relies on.
             EXPECT_TRUE(b.app.grid.editor);
             EXPECT_TRUE(b.app.popups.formula_drag);
         }},
        // 9. The tab strip.
        {"press on + adds a sheet", at(910, 680), kLeftDown, kNone, true, true,
         [](Bench &b) {
             // The new sheet is added after Sheet1 and becomes the active one, index 1.
             EXPECT_EQ(b.app.view.sheet_names, (std::vector<std::string>{"Sheet1", "Sheet2"}));
             EXPECT_EQ(b.app.view.active_sheet, 1u);
             EXPECT_EQ(b.app.status.status, "Added sheet");
         }},
        {"press on a tab activates it", at(20, 680), kLeftDown, kNone, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.status.status, "Sheet: Sheet1"); }},
        {"press on the strip off the tabs is not consumed", at(500, 680), kLeftDown, kNone, false, false,
         nullptr},
        // 11. The grid.
        {"press on a cell selects it", at_cell("C5"), kLeftDown, kNone, true, true,
         [](Bench &b) {
             // last_click records the pressed cell; the double-press cases below compare against
             // it.
             EXPECT_EQ(b.app.grid.cursor, a1("C5"));
             EXPECT_EQ(b.app.input.last_click->cell, a1("C5"));
         }},
        {"shift press extends", at_cell("C5"), kLeftDown, kShift, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.grid.selection_reference(), "A1:C5"); }},
        {"second press within 349 ms edits",
         at_cell("C5",
                 [](Bench &b) {
                     // The first click runs before the event, then the clock is moved 349 ms on,
                     // so the routed press is the second one.
                     b.send(kLeftDown);
                     b.send(kLeftUp);
                     b.now += milliseconds(349);
                 }),
         kLeftDown, kNone, true, true,
         [](Bench &b) {
             // The second press opens the editor and clears last_click.
             EXPECT_TRUE(b.app.grid.editor);
             EXPECT_FALSE(b.app.input.last_click);
         }},
        {"second press after 350 ms does not edit",
         at_cell("C5",
                 [](Bench &b) {
                     // 350 ms is past the double-press window, while 349 ms is inside it.
                     b.send(kLeftDown);
                     b.send(kLeftUp);
                     b.now += milliseconds(350);
                 }),
         kLeftDown, kNone, true, true, [](Bench &b) { EXPECT_FALSE(b.app.grid.editor); }},
        // Keys 1: the palette takes every key.
        {"palette takes keys", [](Bench &b) { b.app.popups.palette.open(); }, Key::typed("x"), kNone, true,
         true, [](Bench &b) { EXPECT_FALSE(b.app.grid.editor); }},
        // 2.
        {"Control+Shift+G opens the name box", nullptr, Key::character("G"), kCtrlShift, true, false,
         [](Bench &b) { EXPECT_TRUE(b.app.popups.name_box); }},
        {"Control+Shift+F toggles the formula view", nullptr, Key::character("F"), kCtrlShift, true, false,
         [](Bench &b) { EXPECT_TRUE(b.app.grid.formula_view); }},
        {"Control+F goes to the grid", nullptr, Key::character("f"), kCtrl, false, true,
         [](Bench &b) { EXPECT_FALSE(b.app.grid.formula_view); }},
        {"Control+K opens the palette", nullptr, Key::character("k"), kCtrl, true, false,
         [](Bench &b) { EXPECT_TRUE(b.app.popups.palette.is_open()); }},
        // 3.
        {"Escape closes the dropdown", open_dropdown, Key::named(NamedKey::Escape), kNone, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.popups.open_menu, kNoMenu); }},
        // 4.
        {"Control+C copies", nullptr, Key::character("c"), kCtrl, true, false,
         [](Bench &b) { EXPECT_EQ(b.app.status.status, "Copied A1"); }},
        {"Control+X cuts", nullptr, Key::character("X"), kCtrl, true, false,
         [](Bench &b) { EXPECT_EQ(b.app.status.status, "Cut A1"); }},
        {"Control+V pastes", [](Bench &) { orvu_ui::text_selection::clipboard_copy("5"); },
         Key::character("v"), kCtrl, true, true, [](Bench &b) { EXPECT_EQ(b.raw("A1"), "5"); }},
        {"Control+A selects the used range", [](Bench &b) { b.put({{"B2", "1"}, {"D4", "2"}}); },
         Key::character("a"), kCtrl, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.grid.selection_reference(), "B2:D4"); }},
        {"Control+D on one row asks for more", nullptr, Key::character("d"), kCtrl, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.status.status, "Select two or more rows to fill down"); }},
        {"Control+R on one column asks for more", nullptr, Key::character("r"), kCtrl, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.status.status, "Select two or more columns to fill right"); }},
        // 5. While editing.
        {"Control+A selects the editor text", [](Bench &b) { b.app.grid.begin_cell_edit(std::string("abc")); },
         Key::character("a"), kCtrl, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.grid.editor_selection_text(), "abc"); }},
        {"Control+C without a selection copies nothing",
         [](Bench &b) {
             // The clipboard is seeded, so an unchanged "before" afterwards proves that Control+C
             // with no text selected in the editor copied nothing.
             orvu_ui::text_selection::clipboard_copy("before");
             b.app.grid.begin_cell_edit(std::string("abc"));
         },
         Key::character("c"), kCtrl, true, false,
         [](Bench &) { EXPECT_EQ(orvu_ui::text_selection::clipboard_paste(), "before"); }},
        {"Control+V pastes into the editor",
         [](Bench &b) {
             // The pasted tab becomes a space: "x\ty" after "a" gives "ax y".
             orvu_ui::text_selection::clipboard_copy("x\ty");
             b.app.grid.begin_cell_edit(std::string("a"));
         },
         Key::character("v"), kCtrl, true, true, [](Bench &b) { EXPECT_EQ(b.app.grid.editor_text(), "ax y"); }},
        {"Control+V of more than a cell holds is refused, the edit kept",
         [](Bench &b) {
             // The clipboard holds exactly MAX_CELL_INPUT_BYTES, so with "a" already in the editor
             // the cell would come out one byte over.
             orvu_ui::text_selection::clipboard_copy(std::string(actions::MAX_CELL_INPUT_BYTES, 'x'));
             b.app.grid.begin_cell_edit(std::string("a"));
         },
         Key::character("v"), kCtrl, true, true,
         [](Bench &b) {
             // The paste is refused as a whole, not cut down to fit: the editor still holds "a".
             EXPECT_EQ(b.app.grid.editor_text(), "a");
             EXPECT_EQ(b.app.status.status, "The pasted text would make the cell longer than the 32768 bytes a "
                                            "cell holds; nothing was pasted");
         }},
        {"Control+Q while editing is left to the window, which commits on closing",
         [](Bench &b) { b.app.grid.begin_cell_edit(std::string("42")); }, Key::character("q"), kCtrl, false, false,
         [](Bench &b) {
             // The key is not consumed; the edit stays open and A1 is not written, since
             // committing is left to the window's close.
             EXPECT_EQ(b.app.grid.editor_text(), "42");
             EXPECT_EQ(b.raw("A1"), "");
         }},
        {"Control+Q is left to the window", nullptr, Key::character("q"), kCtrl, false, false,
         [](Bench &b) { EXPECT_FALSE(b.app.grid.editor.has_value()); }},
        // 6. Everything else reaches the grid; its writes are committed.
        {"a typed key starts editing", nullptr, Key::typed("7"), kNone, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.grid.editor_text(), "7"); }},
        {"Enter commits the edit", [](Bench &b) { b.app.grid.begin_cell_edit(std::string("42")); },
         Key::named(NamedKey::Enter), kNone, true, true,
         [](Bench &b) {
             EXPECT_EQ(b.raw("A1"), "42");
             EXPECT_EQ(b.app.grid.cursor, a1("A2"));
         }},
        {"Tab moves right", nullptr, Key::named(NamedKey::Tab), kNone, true, true,
         [](Bench &b) { EXPECT_EQ(b.app.grid.cursor, a1("B1")); }},
        {"a key release is not consumed", nullptr, Key::named(NamedKey::Enter, false), kNone, false, true,
         nullptr},
    };
    // Returns the same static table on each call.
    return rows;
}

// Each row gets a fresh Bench, so one row's popups, edits or clock can't leak into the next.
TEST(Routing, EveryBranchInFirstMatchOrder) {
    for (const RouteCase &row : cases()) {
        SCOPED_TRACE(row.name);
        Bench b;
        if (row.setup) row.setup(b);
        // send() routes the event and returns whether it was consumed; redraw() is read
        // afterwards.
        const bool consumed = b.send(row.event, row.mods);
        EXPECT_EQ(consumed, row.consumed);
        EXPECT_EQ(b.redraw(), row.redraw);
        if (row.effect) row.effect(b);
    }
}

// go_to_reference is called directly, without the name box, so each entry tests only the parsing
// of the reference and the resulting selection.
TEST(Routing, NameBoxEntries) {
    struct Case {
        const char *entry;
        const char *status;
        const char *selection;
    } cases[] = {
        {"b3", "Went to B3", "B3"},
        {"B3:A1", "Went to A1:B3", "A1:B3"},
        {"C2 : C2", "Went to C2", "C2"},
        {"B3:", "Invalid cell reference: B3:", "A1"},
        {"nope", "Invalid cell reference: nope", "A1"},
    };
    // "B3:A1" is put in order as A1:B3, a range of one cell is shown as that cell, and a bad entry
    // leaves the selection on A1 with the entry quoted in the status.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        Bench b;
        go_to_reference(b.app, c.entry);
        EXPECT_EQ(b.app.status.status, c.status);
        EXPECT_EQ(b.app.grid.selection_reference(), c.selection);
    }
}

// While a cell, the formula bar, the name box, a sheet name or the palette is being edited, the
// undo keys step through that edit's own typing and never type a letter; they are consumed, so
// the window never hands them to the workbook's history.
TEST(Routing, UndoKeysWhileEditingStepThroughTheTyping) {
    // Going by these cases, a run of typed letters undoes as one step: "abzyyd" types "ab", z
    // clears it, the first y restores it, the second has nothing to redo, and d appends, saving
    // "abd".
    struct Case {
        const char *keys; // typed letters; "z", "Z" and "y" stand for Control+Z, Control+Shift+Z, Control+Y
        const char *saved;
    } cases[] = {
        {"abcz", ""}, {"abczy", "abc"}, {"abczZ", "abc"}, {"abzc", "c"}, {"abzzzcz", ""}, {"abzyyd", "abd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Bench b;
        // B1 holds a value that must survive; if an undo key reached the workbook's history it
        // could change.
        b.put({{"B1", "kept"}});
        for (const char *k = c.keys; *k; ++k) {
            bool consumed = false;
            if (*k == 'z')
                consumed = b.ctrl("z");
            else if (*k == 'Z')
                consumed = b.ctrl("Z", true);
            else if (*k == 'y')
                consumed = b.ctrl("y");
            else
                consumed = b.send(Key::typed(std::string(1, *k)));
            // Every key, undo or letter, must be consumed by the edit.
            EXPECT_TRUE(consumed);
        }
        // The editor is still open even when undo has emptied it.
        EXPECT_TRUE(b.app.grid.editor.has_value());
        b.key(NamedKey::Enter);
        EXPECT_EQ(b.raw("A1"), c.saved);
        EXPECT_EQ(b.raw("B1"), "kept");
    }

    // The formula bar edits the same text: "=" from the fx button is a step, then what is typed.
    Bench f;
    // The cursor goes to A2, and the click at (110, 58) is the fx button, which opens the edit
    // with "=".
    f.put({{"A1", "7"}});
    f.app.grid.set_cursor(0, 1);
    f.click(110, 58);
    for (const char *k : {"A", "1", "*", "2"})
        f.send(Key::typed(k));
    // The first undo removes the typed run "A1*2" and the second the "=", so fx's "=" is a step of
    // its own; two redos put both back.
    EXPECT_TRUE(f.ctrl("z"));
    EXPECT_EQ(f.app.grid.editor_text(), "=");
    EXPECT_TRUE(f.ctrl("z"));
    EXPECT_EQ(f.app.grid.editor_text(), "");
    EXPECT_TRUE(f.ctrl("y"));
    EXPECT_TRUE(f.ctrl("y"));
    EXPECT_EQ(f.app.grid.editor_text(), "=A1*2");
    f.key(NamedKey::Enter);
    EXPECT_EQ(f.raw("A2"), "=A1*2");

    // The name box: back to the cell it offered, selected.
    Bench n;
    // The name box opens offering "A1"; typing "C7" replaces it, and one undo brings back "A1".
    open_name_box(n.app);
    n.send(Key::typed("C"));
    n.send(Key::typed("7"));
    EXPECT_TRUE(n.ctrl("z"));
    EXPECT_EQ(n.app.popups.name_box->text(), "A1");
    // Control+Shift+Z redoes like Control+Y.
    EXPECT_TRUE(n.ctrl("Z", true));
    EXPECT_EQ(n.app.popups.name_box->text(), "C7");
    n.key(NamedKey::Enter);
    EXPECT_EQ(n.app.grid.cursor, a1("C7"));

    // A sheet's new name.
    Bench r;
    // Typing "Costs" replaces "Sheet1"; undo brings the old name back and redo restores "Costs",
    // which Enter commits.
    open_rename(r);
    for (const char *k : {"C", "o", "s", "t", "s"})
        r.send(Key::typed(k));
    EXPECT_TRUE(r.ctrl("z"));
    EXPECT_EQ(r.app.popups.rename_label->label.text(), "Sheet1");
    EXPECT_TRUE(r.ctrl("y"));
    r.key(NamedKey::Enter);
    EXPECT_EQ(r.app.view.sheet_names, std::vector<std::string>{"Costs"});

    // The palette's filter.
    Bench p;
    // Control+K opens the palette; "ro" is one typed run, so one undo clears the query.
    p.ctrl("k");
    ASSERT_TRUE(p.app.popups.palette.is_open());
    p.send(Key::typed("r"));
    p.send(Key::typed("o"));
    EXPECT_TRUE(p.ctrl("z"));
    EXPECT_EQ(p.app.popups.palette.query(), "");
    EXPECT_TRUE(p.ctrl("y"));
    EXPECT_EQ(p.app.popups.palette.query(), "ro");
}

// A1 holds "1" and F2 on A2 opens an empty edit; Control+Z, Control+Shift+Z and Control+Y are each
// consumed though there is nothing to undo or redo.
TEST(Routing, UndoKeysWithNothingToUndoInTheEditDoNothing) {
    Bench b;
    b.put({{"A1", "1"}});
    b.app.grid.set_cursor(0, 1);
    b.key(NamedKey::F2);
    for (bool shift : {false, true}) {
        EXPECT_TRUE(b.ctrl("z", shift));
        EXPECT_TRUE(b.ctrl("y"));
    }
    EXPECT_EQ(b.app.grid.editor_text(), "");
    // The workbook's history was not touched: A1 keeps its value.
    EXPECT_EQ(b.raw("A1"), "1");
    // Once the edit has ended the keys are the window's again (its history of the workbook).
    b.key(NamedKey::Escape);
    // With no edit open the keys are not consumed, so the window gets them.
    EXPECT_FALSE(b.ctrl("z"));
    EXPECT_FALSE(b.ctrl("y"));
}

// Two numbers in A1:A2 are dragged by the fill handle down to A5; the series goes on to 3, 4 and
// 5, and the fill is committed on release.
TEST(Routing, FillHandleDragCommitsOnRelease) {
    Bench b;
    b.put({{"A1", "1"}, {"A2", "2"}});
    b.select("A1", "A2");
    // value() throws when there is no handle, so a selection without one fails the test here.
    auto handle = b.app.grid.fill_handle_rect().value();
    b.press((handle.x0 + handle.x1) / 2, (handle.y0 + handle.y1) / 2);
    auto target = b.cell("A5");
    b.move((target.x0 + target.x1) / 2, (target.y0 + target.y1) / 2);
    b.release();
    EXPECT_EQ(b.raw("A3"), "3");
    EXPECT_EQ(b.raw("A5"), "5");
    EXPECT_EQ(b.app.status.status, "Filled A1:A5");
    EXPECT_EQ(b.app.grid.selection_reference(), "A1:A5");
}

TEST(Routing, HeaderEdgeDragResizesTheColumn) {
    Bench b;
    const auto a = b.cell("A1");
    // The press is at the right edge of column A, halfway down the column header band.
    const double header_y = (b.app.grid.viewport.y0 + b.app.grid.column_header_bottom()) / 2;
    const double width = b.app.grid.column_width(0);
    b.press(a.x1, header_y);
    b.move(a.x1 + 50, header_y);
    b.release();
    // A 50-pixel drag widens the column by exactly 50.
    EXPECT_DOUBLE_EQ(b.app.grid.column_width(0), width + 50);
}

TEST(Routing, RefusedRenameShowsTheRefusal) {
    Bench b;
    open_rename(b);
    auto &label = b.app.popups.rename_label->label;
    // The 101 letters are typed straight into the label, not through the routing, so only the
    // commit's refusal is tested.
    for (int i = 0; i < 101; ++i)
        label.handle_event(Key::typed("n"), kNone);
    b.key(NamedKey::Enter);
    // The refused name is not applied, and the status explains why.
    EXPECT_EQ(b.app.view.sheet_names, std::vector<std::string>{"Sheet1"});
    EXPECT_EQ(b.app.status.status, "Sheet name is empty, too long, or contains control characters");
}

// A key held with Control or Super types nothing into a cell edit, the formula bar, the name box,
// a sheet's new name or the palette's query, whatever text the press carries; the edit stays open
// and Return stores what was typed. The bound keys keep their meaning there.
TEST(Routing, ShortcutKeysTypeNothingIntoAnEdit) {
    // Super alone, set as the fourth modifier field.
    const Modifiers super{false, false, false, true};
    struct Press {
        const char *ch;
        const char *text;
        Modifiers mods;
    };
    // Some presses carry text and some carry none; none of them may type anything.
    const std::vector<Press> unbound = {
        {"s", nullptr, kCtrl}, {"e", "e", kCtrl}, {"b", nullptr, kCtrl}, {"J", "J", kCtrlShift},
        {"1", "1", kCtrl},     {"s", "s", super}, {"w", nullptr, super},
    };
    auto send_unbound = [&](Bench &b) {
        for (const Press &k : unbound) {
            // Key::character takes the text only when the press carries it.
            const Key key = k.text ? Key::character(k.ch, std::string(k.text)) : Key::character(k.ch);
            b.send(key, k.mods);
        }
        // Control+Space is sent as well; it must type no space either.
        b.send(Key::named(NamedKey::Space), kCtrl);
    };
    auto type = [](Bench &b, std::string_view text) {
        for (char c : text)
            b.send(Key::typed(std::string(1, c)));
    };

    // In the cell, then stored by Return.
    Bench cell;
    type(cell, "Total");
    send_unbound(cell);
    ASSERT_TRUE(cell.app.grid.editor);
    EXPECT_EQ(cell.app.grid.editor_text(), "Total");
    cell.key(NamedKey::Enter);
    EXPECT_EQ(cell.raw("A1"), "Total");

    // The formula bar edits the same text; the bound keys still select, cut and paste.
    Bench bar;
    // (500, 58) is on the formula bar, and the press opens the cell editor.
    bar.click(500, 58);
    ASSERT_TRUE(bar.app.grid.editor);
    type(bar, "=1+2");
    send_unbound(bar);
    EXPECT_EQ(bar.app.grid.editor_text(), "=1+2");
    // Select all, then cut, empties the bar; two pastes give "=1+2=1+2", and one undo takes back
    // only the second paste.
    EXPECT_TRUE(bar.ctrl("a"));
    EXPECT_TRUE(bar.ctrl("x"));
    EXPECT_EQ(bar.app.grid.editor_text(), "");
    EXPECT_TRUE(bar.ctrl("v"));
    EXPECT_TRUE(bar.ctrl("v"));
    EXPECT_EQ(bar.app.grid.editor_text(), "=1+2=1+2");
    EXPECT_TRUE(bar.ctrl("z"));
    EXPECT_EQ(bar.app.grid.editor_text(), "=1+2");
    bar.key(NamedKey::Enter);
    EXPECT_EQ(bar.raw("A1"), "=1+2");

    // The name box.
    Bench name;
    // The typed "C7" replaces the "A1" the name box offers, and the unbound presses leave it as it
    // is.
    open_name_box(name.app);
    type(name, "C7");
    send_unbound(name);
    EXPECT_EQ(name.app.popups.name_box->text(), "C7");
    name.key(NamedKey::Enter);
    EXPECT_EQ(name.app.grid.cursor, a1("C7"));

    // A sheet's new name.
    Bench rename;
    open_rename(rename);
    type(rename, "Costs");
    send_unbound(rename);
    rename.key(NamedKey::Enter);
    EXPECT_EQ(rename.app.view.sheet_names, std::vector<std::string>{"Costs"});

    // The palette's query, then an argument prompt.
    Bench palette;
    // Control+A selects the query so "go to" replaces it; Enter opens that entry's argument
    // prompt, which takes "B4" the same way.
    palette.ctrl("k");
    type(palette, "row");
    send_unbound(palette);
    EXPECT_TRUE(palette.app.popups.palette.is_open());
    EXPECT_EQ(palette.app.popups.palette.query(), "row");
    EXPECT_TRUE(palette.ctrl("a"));
    type(palette, "go to");
    EXPECT_EQ(palette.app.popups.palette.query(), "go to");
    palette.key(NamedKey::Enter);
    ASSERT_TRUE(palette.app.popups.palette.is_prompting());
    palette.ctrl("a");
    type(palette, "B4");
    send_unbound(palette);
    EXPECT_EQ(palette.app.popups.palette.prompt_view()->text, "B4");
}

// A paste longer than a one-line field holds is refused with a message, the field as it was; at
// the limit it is taken. Each refused press is told.
TEST(Routing, FieldPastesPastTheirLimitAreRefused) {
    // The clipboard is filled with one byte more than kMaxFieldBytes, then with exactly
    // kMaxFieldBytes.
    const std::string message =
        "The pasted text is longer than the 4096 bytes this field holds; nothing was pasted";
    const std::string full(orvu_ui::widget::kMaxFieldBytes, 'a');
    struct Case {
        const char *field;
        std::function<void(Bench &)> open;
        std::function<std::string(Bench &)> text;
    } cases[] = {
        {"name box", [](Bench &b) { open_name_box(b.app); },
         [](Bench &b) { return b.app.popups.name_box->text(); }},
        {"rename", open_rename, [](Bench &b) { return b.app.popups.rename_label->label.text(); }},
        {"palette query", [](Bench &b) { b.ctrl("k"); },
         [](Bench &b) { return b.app.popups.palette.query(); }},
        {"palette argument",
         [](Bench &b) {
             b.ctrl("k");
             // Opens the argument prompt, so the paste goes into the prompt instead of the query.
             b.app.popups.palette.activate_selected(); // the go-to entry comes first
         },
         [](Bench &b) { return b.app.popups.palette.prompt_view().value().text; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        Bench b;
        c.open(b);
        const std::string before = c.text(b);
        orvu_ui::text_selection::clipboard_copy(full + "a");
        // message_posted is cleared before each press, so each refusal must post its message
        // again.
        for (int press = 0; press < 2; ++press) {
            b.app.status.message_posted = false;
            EXPECT_TRUE(b.ctrl("v"));
            EXPECT_EQ(b.app.status.status, message);
            EXPECT_TRUE(b.app.status.message_posted);
            // The field is left as it was before the paste.
            EXPECT_EQ(c.text(b), before);
        }
        // The status is reset so that an accepted paste can be seen posting no message.
        b.app.status.status = "Ready";
        orvu_ui::text_selection::clipboard_copy(full);
        // Control+A selects the field's text, so the paste replaces it instead of adding to it.
        b.ctrl("a");
        EXPECT_TRUE(b.ctrl("v"));
        EXPECT_EQ(c.text(b), full);
        EXPECT_EQ(b.app.status.status, "Ready");
        // At the limit a typed letter is dropped and the field keeps exactly kMaxFieldBytes bytes.
        b.send(Key::typed("a")); // typing at the limit types nothing
        EXPECT_EQ(c.text(b), full);
    }
}

} // namespace
} // namespace plenko::app
