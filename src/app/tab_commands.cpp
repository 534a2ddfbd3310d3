/*
 * Carries out the sheet-tab popup's commands against the document and keeps the active sheet,
 * cursor and status in step with the result. Each command dispatches one action through
 * dispatch_or_report and, only when that succeeds, moves the active sheet, refreshes from the
 * document and sets the status message. Renaming takes two steps: begin_rename opens an editable
 * label over the tab, and finish_sheet_rename later reads that label's outcome and dispatches the
 * rename. Opening the popup first closes any open menu, the settings panel and a rename editor.
 */
#include "src/app/tab_commands.hpp"

#include <algorithm>
#include <string>

#include "src/actions/constructors.hpp"
#include "src/app/chrome_layout.hpp"
#include "src/app/commits.hpp"
#include "src/app/refresh.hpp"
#include "src/doc/workbook.hpp"
#include "src/model/text.hpp"

namespace plenko::app {
namespace {

using actions::Index;

void move_sheet(PlenkoApp &app, crdt::Document &doc, std::size_t from, std::size_t to, const char *status) {
    const auto anchors = insertion_anchors(app, to, from);
    if (!dispatch_or_report(app, doc,
                            actions::MoveSheet{from, cached_sheet_identity(doc, from), to,
                                               anchors.before_sheet_id, anchors.after_sheet_id}))
        return;
    // The moved sheet becomes active at its new position, so the view follows it.
    app.view.active_sheet = to;
    refresh_from_document(app, doc);
    app.status.status = status;
}

void delete_sheet(PlenkoApp &app, crdt::Document &doc, std::size_t i, std::size_t n) {
    // A sole sheet is refused here, before anything is dispatched.
    if (n < 2) {
        app.status.status = "A workbook keeps at least one sheet";
        return;
    }
    const std::size_t active = app.view.active_sheet;
    if (!dispatch_or_report(app, doc, actions::DeleteSheet{i, cached_sheet_identity(doc, i)})) return;
    const std::size_t m = doc::sheet_count(doc);
    // If the count did not drop, or no sheet is left, the view is not touched; this also keeps m -
    // 1 below from wrapping around.
    if (m >= n || m == 0) return;
    // Deleting a sheet left of the active one shifts the active index down. Example: four sheets,
    // active 3, deleting 3 keeps next = 3, and with m = 3 it is clamped to 2, the sheet that stood
    // to its left.
    const std::size_t next = i < active ? active - 1 : active;
    app.view.active_sheet = std::min(next, m - 1);
    app.grid.set_cursor(0, 0);
    refresh_from_document(app, doc);
    app.status.status = "Deleted sheet";
}

void begin_rename(PlenkoApp &app, std::size_t i) {
    // A position beyond the known names opens the editor with an empty name.
    const std::string name = i < app.view.sheet_names.size() ? app.view.sheet_names[i] : std::string();
    const orvu_ui::Rect rect = rename_label_rect(app, i);
    RenameLabel rename;
    rename.sheet = i;
    rename.rect = rect;
    rename.label = orvu_ui::widget::editable_label::EditableLabel(name).with_id("sheet_tab_rename");
    rename.label.set_font_size(14.0f);
    rename.label.apply_layout_external(rect);
    rename.label.begin_edit();
    // Each opening of an editor field takes the next value of field_openings.
    rename.opening = ++app.popups.field_openings;
    // The tab popup is closed when the rename editor opens.
    app.popups.popup.reset();
    app.popups.rename_label = std::move(rename);
}

} // namespace

void open_tab_menu(PlenkoApp &app, std::size_t sheet) {
    app.popups.open_menu = kNoMenu;
    app.popups.settings_panel_open = false;
    app.popups.rename_label.reset();
    app.popups.popup = TabPopup{sheet};
    build_menu_items(app);
    app.input.redraw = true;
}

void run_tab_menu_command(PlenkoApp &app, crdt::Document &doc, std::size_t i, TabMenuCommand command) {
    const std::size_t n = doc::sheet_count(doc);
    const std::string id = cached_sheet_identity(doc, i);
    switch (command.tag) {
    case kTabClearColour:
    case kTabSetColour: {
        std::optional<std::uint32_t> colour;
        // A clear leaves colour empty, so the same action removes the colour.
        if (command.tag == kTabSetColour) colour = command.value;
        if (!dispatch_or_report(app, doc, actions::SetSheetColor{i, id, colour})) break;
        refresh_from_document(app, doc);
        app.status.status = colour ? "Set tab colour" : "Cleared tab colour";
        break;
    }
    case kTabRename:
        begin_rename(app, i);
        break;
    case kTabDuplicate:
        // Out of range does nothing; after dispatch the copy becomes active at i + 1, just right
        // of its source.
        if (i >= n) break;
        if (!dispatch_or_report(app, doc, actions::duplicate_sheet_action(i, id))) break;
        app.view.active_sheet = i + 1;
        app.grid.set_cursor(0, 0);
        refresh_from_document(app, doc);
        app.status.status = "Duplicated sheet";
        break;
    case kTabInsertSheet: {
        // The new sheet goes right of sheet i, and i at or past the end clamps to n, the last
        // position. Example: three sheets, i = 1 gives p = 2 and the name "Sheet4".
        const std::size_t p = std::min(i + 1, n);
        const auto anchors = insertion_anchors(app, p, std::nullopt);
        if (!dispatch_or_report(app, doc,
                                actions::insert_sheet_action(p, anchors.before_sheet_id,
                                                             anchors.after_sheet_id,
                                                             "Sheet" + std::to_string(n + 1))))
            break;
        app.view.active_sheet = p;
        app.grid.set_cursor(0, 0);
        refresh_from_document(app, doc);
        app.status.status = "Inserted sheet";
        break;
    }
    case kTabMoveLeft:
        // Both moves require i and its neighbour to be within the n sheets counted before
        // dispatch.
        if (i > 0 && i < n) move_sheet(app, doc, i, i - 1, "Moved sheet left");
        break;
    case kTabMoveRight:
        if (i + 1 < n) move_sheet(app, doc, i, i + 1, "Moved sheet right");
        break;
    case kTabDelete:
        delete_sheet(app, doc, i, n);
        break;
    // An unknown tag changes nothing, but the redraw below still happens.
    default:
        break;
    }
    app.input.redraw = true;
}

orvu_ui::Rect rename_label_rect(const PlenkoApp &app, std::size_t sheet) {
    const ChromeLayout &ch = app.chrome;
    orvu_ui::Rect tab = ch.add_sheet_rect;
    // A sheet with no tab hit falls back to the add-sheet button's rectangle.
    for (const SheetTabHit &hit : ch.tab_hits)
        if (hit.sheet == sheet) {
            tab = hit.rect;
            break;
        }
    // The same rectangle the chrome layout gives the editor on later layouts.
    tab.x1 = std::max(
        std::min(tab.x0 + 150.0 * label_scale(ch.theme_metrics), ch.bounds.x1 - ch.theme_metrics.space(2)),
        tab.x1);
    return tab;
}

void finish_sheet_rename(PlenkoApp &app, crdt::Document &doc) {
    if (!app.popups.rename_label) return;
    RenameLabel &rename = *app.popups.rename_label;
    using Kind = orvu_ui::widget::editable_label::LabelOutcome::Kind;
    const auto outcome = rename.label.take_outcome();
    // No outcome yet leaves the editor open and is checked again on a later call.
    if (outcome.kind == Kind::None) return;
    const std::size_t i = rename.sheet;
    // Committed or cancelled, the editor closes before the name is checked.
    app.popups.rename_label.reset();
    app.input.redraw = true;
    if (outcome.kind != Kind::Committed) return;
    const std::string name(model::trim_white_space(outcome.text));
    const std::string current = i < app.view.sheet_names.size() ? app.view.sheet_names[i] : std::string();
    // A name that is empty after trimming, or unchanged, dispatches nothing.
    if (name.empty() || name == current) return;
    if (!dispatch_or_report(app, doc, actions::rename_sheet_action(i, cached_sheet_identity(doc, i), name)))
        return;
    refresh_from_document(app, doc);
    app.status.status = "Renamed sheet to " + name;
}

} // namespace plenko::app
