#pragma once
// Copy, cut and paste of grid cells. The system clipboard carries the displayed values as plain
// text (tab-separated within a row, line-separated between rows, a value holding either quoted:
// clipboard_text.hpp); the application keeps the raw inputs and formats beside it
// (`PlenkoApp::clip`), used while the clipboard still holds exactly the text this application
// put there. Any other text is pasted as typed input.

#include <optional>
#include <string>
#include <string_view>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/text_selection.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// Copies (or cuts) the selection's bounding rectangle. A rectangle of more cells than one action
// can write is refused before any cell is read. A cut clears its source when it is pasted.
void copy_selection(PlenkoApp &app, crdt::Document &doc, bool cut);

// The status of a paste refused because the clipboard holds more text than a paste reads
// (orvu_ui::text_selection::kMaxClipboardBytes).
inline constexpr std::string_view kClipboardTooLarge =
    "The clipboard holds more than 16 MB of text; nothing was pasted";
inline constexpr std::string_view kClipboardEmpty = "Clipboard is empty";
// How the status of a grid paste that landed begins; the cells follow.
inline constexpr std::string_view kPastedInto = "Pasted into ";

// Pastes `text` into the open cell edit (in the cell or in the formula bar) over its selection. A
// text that would make the edit longer than a cell holds (actions::MAX_CELL_INPUT_BYTES) is refused
// with a message saying so, the edit kept as it was.
void paste_into_cell_edit(PlenkoApp &app, std::string_view text);

// Why a read of the clipboard gave nothing to paste, as a status: a text over the limit, or a
// holder that failed. None when it gave a text or is merely empty.
std::optional<std::string> clipboard_refusal(const orvu_ui::text_selection::ClipboardText &read);

// What a Control+V into a text field or an open cell edit says when the clipboard gave no text:
// why it was refused, else that the clipboard is empty.
std::string nothing_pasted_status(const orvu_ui::text_selection::ClipboardText &read);

// What a paste into a one-line field (the name box, a sheet's new name, the palette's query or
// argument) says when the text is longer than the field holds (orvu_ui::widget::kMaxFieldBytes).
std::string field_paste_too_long_status();

// The active sheet and its selection now.
GridTarget grid_paste_target(const PlenkoApp &app, const crdt::Document &doc);

// Reads the clipboard, waiting for it, and pastes at the selection (paste_read). For runs without a
// window (screenshot scenes, tests, benchmarks); the window's keys paste through request_paste,
// which never waits on the clipboard's holder.
void paste_clipboard(PlenkoApp &app, crdt::Document &doc);

// Pastes what a read of the clipboard gave at the target's top-left cell, tiling a copied block
// over a target that is an exact multiple of it. Our own record is used while the clipboard gives
// its text: from us, or, for a copy (not a cut), from another program keeping it unchanged. Text
// from other programs is counted before any field is built: more fields than one action can write
// are refused whole. The pasted cells are selected when their sheet is the one shown.
void paste_read(PlenkoApp &app, crdt::Document &doc, const GridTarget &target,
                const orvu_ui::text_selection::ClipboardText &read);

} // namespace plenko::app
