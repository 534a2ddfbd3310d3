#pragma once
// Pastes that wait for the clipboard's answer. A paste is aimed when it is pressed (the grid's
// sheet and selection, the open cell edit, or the open one-line field) and lands there when the
// text comes, wherever the user has gone since; a target gone meanwhile gets nothing, and the status says so.
// The read itself runs away from the interface thread (orvu_ui/clipboard_read_worker.hpp); presses made in a
// row while it runs are answered by it (orvu_ui/paste_presses.hpp), a press after any other key is a paste of
// its own, read once the one before it is over.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/clipboard_read_worker.hpp"
#include "platform/orvu_ui/clock.hpp"
#include "platform/orvu_ui/event.hpp"
#include "platform/orvu_ui/paste_presses.hpp"
#include "src/grid/grid_records.hpp"

namespace plenko::app {

class PlenkoApp;

// Where a paste into the grid lands: a sheet (by its place and identity) and the selection's
// bounding rectangle there, as they were when the paste was asked for.
struct GridTarget {
    std::size_t sheet = 0;
    std::string sheet_id;
    grid::CellBox box;
    // The pasted cells become the selection (on the sheet shown). A paste that lands after the
    // user moved on leaves the selection where the user took it.
    bool select = true;
    // The position of the late-paste log at the press (late_grid_paste.hpp).
    std::uint64_t since = 0;
};

// An open cell edit (in the cell or the formula bar), by its opening.
struct CellEditTarget {
    std::uint64_t edit = 0;
};

// A one-line field beside the grid, by its opening (Popups::field_openings).
struct FieldTarget {
    enum class Field { NameBox, Rename, Palette, PaletteArgument };
    Field field = Field::NameBox;
    std::uint64_t opening = 0;
};

using PasteTarget = std::variant<GridTarget, CellEditTarget, FieldTarget>;

// What the application keeps of its pastes.
struct PendingPastes {
    orvu_ui::clipboard_read_worker::ReadWorker reads;
    // Where the read under way lands.
    std::optional<PasteTarget> reading;
    // Pastes pressed after the run of the one being read ended, in order: each reads anew.
    std::deque<PasteTarget> waiting;
    // Pastes a close lands one at a time (paste_hold.hpp), taken from `waiting`: they still wait.
    std::deque<PasteTarget> landing_at_close;
    orvu_ui::paste_presses::PasteRun run;
    // The status says the clipboard is being read, and what it said before.
    bool told = false;
    std::string status_before_notice;

    bool any() const { return reading.has_value() || !waiting.empty(); }
};

// How long after its start a read holds the next key back, for a holder that answers at once.
inline constexpr auto kQuickAnswer = std::chrono::milliseconds(200);
// How long a read goes on before the status says the clipboard is being read.
inline constexpr auto kReadingNoticeAfter = std::chrono::milliseconds(400);
inline constexpr std::string_view kReadingClipboard = "Reading the clipboard\u2026";
inline constexpr std::string_view kPasteCancelled = "Paste cancelled";
inline constexpr std::string_view kPasteSheetGone =
    "The sheet the paste was meant for is gone; nothing was pasted";
inline constexpr std::string_view kPasteEditClosed =
    "The cell edit the paste was meant for was closed; nothing was pasted";
inline constexpr std::string_view kPasteFieldClosed =
    "The field the paste was meant for was closed; nothing was pasted";

// Every event, before it is routed: a key, button or typed text other than a paste ends the run
// of presses the read under way answers. Such an event first gives a read that began a moment ago
// (kQuickAnswer) the rest of that moment to answer: a holder that answers at once has its paste
// land before the next key acts, as with our own copy, however fast the keys come. Escape while a
// paste still waits cancels it (the answer is true: the key did that and nothing else); so does a
// copy or a cut, which then goes on.
bool before_event(PlenkoApp &app, crdt::Document &doc, const orvu_ui::event::Event &event,
                  orvu_ui::event::Modifiers mods, orvu_ui::clock::Instant now);

// A paste pressed, aimed at `target`: read now, or once the read under way is over, or nothing
// when that read answers this press too. Lands at once when the answer is at hand.
void request_paste(PlenkoApp &app, crdt::Document &doc, PasteTarget target, orvu_ui::clock::Instant now);

// Once a frame: lands the answer that came, starts the next waiting paste, and says so in the
// status when a read goes on for a while.
void collect_pastes(PlenkoApp &app, crdt::Document &doc, orvu_ui::clock::Instant now);

// The one-line field open now (the rename field, the name box, the palette's argument or query);
// none when no field is open.
std::optional<FieldTarget> open_field(const PlenkoApp &app);

// Drops every paste that waits, the read under way broken off.
void cancel_pastes(PlenkoApp &app);

// Drops the latest paste aimed at the grid that waits; when that is the read under way, it is broken
// off and the next paste waiting reads. False when none waits.
bool withdraw_grid_paste(PlenkoApp &app, crdt::Document &doc, orvu_ui::clock::Instant now);

} // namespace plenko::app
