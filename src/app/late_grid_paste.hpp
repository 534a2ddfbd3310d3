#pragma once
// Where a paste into the grid lands when the clipboard answers after the user went on: as it would
// have at the press. Its cells are the ones it was aimed at, wherever the rows and columns inserted
// or deleted on its sheet since have moved them (the formulas in it rewritten as the sheet's own
// were), a cell whose row or column was deleted gets nothing, and a cell the user changed since is
// left as the user left it: the later key wins. The undo keys pressed while it waits act on it.
//
// What changed since is told by the actions themselves (the interface's own and the palette's
// commands), kept in a log while a paste into the grid waits; each paste reads it from its press on.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/clock.hpp"
#include "platform/orvu_ui/event.hpp"
#include "platform/orvu_ui/palette_invocation.hpp"
#include "platform/orvu_ui/text_selection.hpp"
#include "src/actions/action.hpp"
#include "src/formula/reference_rewrite.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {

class PlenkoApp;
struct GridTarget;
struct PendingPastes;

// One change of a sheet: rows or columns inserted or deleted, or cells written.
struct SheetChange {
    std::string sheet; // sheet_key
    struct RowsOrColumns {
        formula::RowColEdit edit;
        std::uint32_t at = 0;
    };
    std::optional<RowsOrColumns> moved;
    std::vector<model::CellCoord> cells; // sorted
};

struct LateGridLog {
    // The position of changes.front(); positions count on while the log is emptied.
    std::uint64_t first = 0;
    std::deque<SheetChange> changes;
    // A late paste landing: its own writes are no later change for the pastes pressed after it.
    bool landing = false;
    // A palette command handed to the shell while a paste waits, counted once the document shows
    // that it ran: heads other than those after the last change known here.
    std::optional<actions::PlenkoAction> palette_command;
    std::vector<crdt::ChangeHash> heads;

    std::uint64_t end() const { return first + changes.size(); }
};

inline constexpr std::string_view kPasteCellsGone =
    "The cells the paste was meant for were deleted; nothing was pasted";
inline constexpr std::string_view kPasteCellsChanged =
    "The cells the paste was meant for were changed meanwhile; nothing was pasted";
inline constexpr std::string_view kPasteUndone =
    "Undid the paste before the clipboard answered; nothing was pasted";
inline constexpr std::string_view kNothingToRedoBeforePaste =
    "Nothing to redo: the paste that waits for the clipboard comes first";

// A sheet as the log names it: its identity, or its place for a sheet without one.
std::string sheet_key(std::size_t index, std::string_view identity);

// Whether a paste aimed at the grid waits for its answer.
bool grid_paste_waits(const PendingPastes &pastes);

// An action the interface dispatched and the workbook took.
void note_dispatched(PlenkoApp &app, crdt::Document &doc, const actions::PlenkoAction &action);
// A palette command handed to the shell, and, once a frame, whether the document shows it ran.
void note_palette_command(PlenkoApp &app, const orvu_ui::widget::command_palette::PaletteInvocation &command);
void settle_palette_command(PlenkoApp &app, crdt::Document &doc);

// What became of a paste's writes.
struct SettledWrites {
    std::size_t kept = 0; // cells the user changed since, left as they are
    std::size_t gone = 0; // cells whose row or column was deleted
};
// Moves writes made for the sheet `sheet` as it was at log position `since` to where their cells
// are now, dropping those that are gone or were changed since.
SettledWrites settle_writes(const LateGridLog &log, std::uint64_t since, std::string_view sheet,
                            std::vector<actions::TypedCellWrite> &writes);
// "; 1 cell changed meanwhile was kept" and the like; empty when nothing was left out.
std::string settled_note(const SettledWrites &settled);
// The status when none of the writes is left.
std::string_view nothing_left_status(const SettledWrites &settled);

// Lands a grid paste; `late` when the answer came after the press.
void land_grid_paste(PlenkoApp &app, crdt::Document &doc, const GridTarget &target,
                     const orvu_ui::text_selection::ClipboardText &read, bool late);

// Control+Z or Control+Y pressed outside any edit or field while a paste aimed at the grid waits:
// Control+Z takes back the latest such paste (nothing older is undone, the redo chain stays), and
// Control+Y redoes nothing, since that paste ends the redo chain as it lands, as it would had the
// clipboard answered at once. True when the key did that: it must not reach the workbook's history.
bool history_key_on_waiting_paste(PlenkoApp &app, crdt::Document &doc, const orvu_ui::event::Event &event,
                                  orvu_ui::event::Modifiers mods, orvu_ui::clock::Instant now);

} // namespace plenko::app
