/*
 * Keeps a log of sheet changes while a paste into the grid waits for the clipboard, and uses that
 * log to settle the paste's writes when it lands. note_dispatched and settle_palette_command
 * append a SheetChange for each action that writes cells or inserts or deletes rows or columns,
 * and they empty the log once no grid paste waits. The position counter `first` keeps counting
 * through each emptying. settle_writes replays the changes from a paste's press position onward
 * over its writes: it shifts their coordinates and formulas past row and column edits, and it
 * drops cells that were deleted or written since. land_grid_paste flags the log as landing so the
 * paste's own writes are not logged.
 */
#include "src/app/late_grid_paste.hpp"

#include <algorithm>
#include <utility>

#include "platform/orvu_ui/history.hpp"
#include "src/actions/json.hpp"
#include "src/app/clipboard.hpp"
#include "src/app/pending_paste.hpp"
#include "src/app/plenko_app.hpp"
#include "src/doc/workbook.hpp"

namespace plenko::app {
namespace {

using formula::RowColEdit;
using model::CellCoord;

// The sheet a grid paste was aimed at, where it is now; none when it is gone.
std::optional<std::size_t> sheet_now(const PlenkoApp &app, const crdt::Document &doc,
                                     const GridTarget &target) {
    // A sheet with an identity is found by that identity wherever it stands now, and the lookup
    // decides whether it still exists.
    if (!target.sheet_id.empty()) return doc::find_sheet_by_identity(doc, target.sheet_id);
    // A sheet without an identity is known by its place alone.
    if (target.sheet < app.view.sheet_names.size()) return target.sheet;
    // An index past the current sheet list means the sheet is gone.
    return std::nullopt;
}

// `first` must move to end() before the changes are cleared, because end() counts them. A log at
// first 3 holding 4 changes restarts at first 7, so positions handed out earlier stay comparable.
void forget(LateGridLog &log) {
    log.first = log.end();
    log.changes.clear();
    log.palette_command.reset();
    log.heads.clear();
}

// Gathers one coordinate per write, duplicates included; record removes the duplicates.
template <class Write> std::vector<CellCoord> cells_of(const std::vector<Write> &writes) {
    std::vector<CellCoord> cells;
    cells.reserve(writes.size());
    for (const Write &w : writes)
        cells.push_back({w.col, w.row});
    return cells;
}

// The change an action makes to a sheet's cells; none for every other action.
std::optional<SheetChange> change_of(const actions::PlenkoAction &action) {
    // Changes are keyed the same way sheet_key keys a paste's sheet, so settle_writes can match
    // them as plain strings.
    auto on = [](actions::Index sheet, const std::string &id) { return sheet_key(sheet, id); };
    // A row or column edit carries no cells, only its kind and position.
    auto moved = [&](const auto &a, RowColEdit edit) {
        return SheetChange{on(a.sheet, a.sheet_id), SheetChange::RowsOrColumns{edit, a.at}, {}};
    };
    // Writes of input and writes of format, single or batched, all count as the user changing
    // those cells, so a late paste leaves those cells alone.
    if (const auto *a = std::get_if<actions::SetCell>(&action))
        return SheetChange{on(a->sheet, a->sheet_id), std::nullopt, {{a->col, a->row}}};
    if (const auto *a = std::get_if<actions::SetFormat>(&action))
        return SheetChange{on(a->sheet, a->sheet_id), std::nullopt, {{a->col, a->row}}};
    if (const auto *a = std::get_if<actions::SetCells>(&action))
        return SheetChange{on(a->sheet, a->sheet_id), std::nullopt, cells_of(a->cells)};
    if (const auto *a = std::get_if<actions::SetFormats>(&action))
        return SheetChange{on(a->sheet, a->sheet_id), std::nullopt, cells_of(a->cells)};
    if (const auto *a = std::get_if<actions::InsertRow>(&action)) return moved(*a, RowColEdit::InsertRow);
    if (const auto *a = std::get_if<actions::DeleteRow>(&action)) return moved(*a, RowColEdit::DeleteRow);
    if (const auto *a = std::get_if<actions::InsertColumn>(&action))
        return moved(*a, RowColEdit::InsertColumn);
    if (const auto *a = std::get_if<actions::DeleteColumn>(&action))
        return moved(*a, RowColEdit::DeleteColumn);
    // Any other action kind leaves no entry.
    return std::nullopt;
}

// Sorting and deduplicating keeps SheetChange::cells sorted, which settle_writes relies on for its
// binary_search.
void record(LateGridLog &log, const actions::PlenkoAction &action) {
    auto change = change_of(action);
    if (!change) return;
    std::sort(change->cells.begin(), change->cells.end());
    change->cells.erase(std::unique(change->cells.begin(), change->cells.end()), change->cells.end());
    log.changes.push_back(std::move(*change));
}

// A count of one takes the singular wording whole, and a larger count prefixes the plural: 3 gives
// "3 cells changed meanwhile were kept".
std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    return n == 1 ? std::string(one) : std::to_string(n) + std::string(many);
}

} // namespace

// Without an identity the key is the place: index 2 gives "#2".
std::string sheet_key(std::size_t index, std::string_view identity) {
    if (!identity.empty()) return std::string(identity);
    return "#" + std::to_string(index);
}

// A grid paste waits while its read is under way, while it is queued behind another read, or while
// it is queued to land at close.
bool grid_paste_waits(const PendingPastes &pastes) {
    if (pastes.reading && std::holds_alternative<GridTarget>(*pastes.reading)) return true;
    auto grid = [](const PasteTarget &t) { return std::holds_alternative<GridTarget>(t); };
    return std::any_of(pastes.waiting.begin(), pastes.waiting.end(), grid) ||
           std::any_of(pastes.landing_at_close.begin(), pastes.landing_at_close.end(), grid);
}

void note_dispatched(PlenkoApp &app, crdt::Document &doc, const actions::PlenkoAction &action) {
    LateGridLog &log = app.late_grid;
    // The log is emptied as soon as no grid paste waits, so it grows only while some paste may
    // still read it.
    if (!grid_paste_waits(app.pastes)) return forget(log);
    // While a late paste lands, its own writes are not logged, so pastes pressed after it do not
    // treat those cells as changed by the user.
    if (!log.landing) record(log, action);
    // The heads after each known change are the baseline that settle_palette_command compares
    // against.
    log.heads = doc.heads();
}

void note_palette_command(PlenkoApp &app,
                          const orvu_ui::widget::command_palette::PaletteInvocation &command) {
    if (!grid_paste_waits(app.pastes)) return;
    // The command is encoded again from its arguments to learn which action it stands for. A
    // command of another type, or one that does not deserialize, is not remembered.
    const auto encoded = command.action.spec.execute(command.args);
    if (encoded.type_id != "plenko.action") return;
    if (auto action = actions::deserialize_action(encoded.payload))
        app.late_grid.palette_command = std::move(*action);
}

void settle_palette_command(PlenkoApp &app, crdt::Document &doc) {
    LateGridLog &log = app.late_grid;
    if (!grid_paste_waits(app.pastes)) return forget(log);
    auto heads = doc.heads();
    // The pending command is taken out either way, so it is weighed only once. It is recorded only
    // when the heads differ from those after the last known change, which shows that it ran.
    if (auto command = std::exchange(log.palette_command, std::nullopt); command && heads != log.heads)
        record(log, *command);
    log.heads = std::move(heads);
}

SettledWrites settle_writes(const LateGridLog &log, std::uint64_t since, std::string_view sheet,
                            std::vector<actions::TypedCellWrite> &writes) {
    SettledWrites settled;
    // Positions from before the last emptying are raised to `first`. With first 7 and 3 changes,
    // since 5 gives from 0, since 9 gives from 2, and since 10 reaches the end and leaves the
    // writes untouched.
    const std::uint64_t from = std::max(since, log.first) - log.first;
    if (from >= log.changes.size()) return settled;
    // Each write walks the changes in log order, so a later change is checked against the
    // coordinate left by the earlier row or column shifts.
    std::erase_if(writes, [&](actions::TypedCellWrite &w) {
        for (std::size_t i = from; i < log.changes.size(); ++i) {
            const SheetChange &change = log.changes[i];
            if (change.sheet != sheet) continue;
            if (change.moved) {
                const auto [edit, at] = *change.moved;
                // A write in a deleted row or column has no new place, so it is dropped and
                // counted as gone.
                auto to = formula::shift_coord_for_edit(edit, at, w.coord);
                if (!to) {
                    ++settled.gone;
                    return true;
                }
                w.coord = *to;
                // The formula follows the same edit as the coordinate, as the sheet's own formulas
                // would.
                w.input = formula::rewrite_formula_refs(w.input, edit, at);
            } else if (std::binary_search(change.cells.begin(), change.cells.end(), w.coord)) {
                ++settled.kept;
                return true;
            }
        }
        return false;
    });
    return settled;
}

// Each non-zero count adds a clause that starts with "; ", for the caller to append. Kept 1 and
// gone 2 give "; 1 cell changed meanwhile was kept; 2 cells in deleted rows or columns were left
// out".
std::string settled_note(const SettledWrites &settled) {
    std::string note;
    if (settled.kept > 0)
        note += "; " + counted(settled.kept, "1 cell changed meanwhile was kept",
                               " cells changed meanwhile were kept");
    if (settled.gone > 0)
        note += "; " + counted(settled.gone, "1 cell in a deleted row or column was left out",
                               " cells in deleted rows or columns were left out");
    return note;
}

std::string_view nothing_left_status(const SettledWrites &settled) {
    // When both counts are non-zero, the changed-meanwhile message wins.
    return settled.kept > 0 ? kPasteCellsChanged : kPasteCellsGone;
}

void land_grid_paste(PlenkoApp &app, crdt::Document &doc, const GridTarget &target,
                     const orvu_ui::text_selection::ClipboardText &read, bool late) {
    const auto sheet = sheet_now(app, doc, target);
    // The sheet was removed since the press, so nothing is pasted and the status says why.
    if (!sheet) {
        app.status.status = std::string(kPasteSheetGone);
        app.status.message_posted = true;
        app.input.redraw = true;
        return;
    }
    GridTarget there = target;
    there.sheet = *sheet;
    // A late paste selects its cells only if the user still shows that sheet with the same
    // selection box and no open edit; otherwise the user's newer selection is left alone.
    if (late)
        there.select =
            *sheet == app.view.active_sheet && app.grid.selection_range() == target.box && !app.grid.editor;
    // `landing` is set only across paste_read, so the actions paste_read dispatches are not
    // logged.
    app.late_grid.landing = true;
    paste_read(app, doc, there, read);
    app.late_grid.landing = false;
}

bool history_key_on_waiting_paste(PlenkoApp &app, crdt::Document &doc, const orvu_ui::event::Event &event,
                                  orvu_ui::event::Modifiers mods, orvu_ui::clock::Instant now) {
    // In an edit or a field the keys undo that one's typing.
    if (app.grid.editor || open_field(app) || !grid_paste_waits(app.pastes)) return false;
    // A key that is no history command is left to the caller.
    const auto command = orvu_ui::history::command_for_key(event, mods);
    if (!command) return false;
    // Undo withdraws the waiting paste. Redo changes nothing, and only its status is posted.
    if (*command == orvu_ui::history::Command::Undo) {
        withdraw_grid_paste(app, doc, now);
        app.status.status = std::string(kPasteUndone);
    } else {
        app.status.status = std::string(kNothingToRedoBeforePaste);
    }
    // Told each time, the same words again included, as the history's own answers are.
    app.status.message_posted = true;
    app.input.redraw = true;
    // Returning true keeps the key away from the workbook's history.
    return true;
}

} // namespace plenko::app
