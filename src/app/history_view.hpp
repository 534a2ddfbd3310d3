#pragma once
// Showing what an undo or redo did: the view goes to the sheet of the first value it wrote and
// selects the cells it wrote there, and the status names that sheet when it was not on screen.
// The shell's history hands the outcome over; the next update carries it out, with the document.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>
#include <string>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/widget.hpp"

namespace plenko::app {

class PlenkoApp;

// The sheet, and the cells on it, that an undo or redo wrote first: read from the places it
// wrote (paths from the document's root).
struct HistoryReveal {
    std::optional<std::string> sheet_id;
    // The smallest range holding every written cell of that sheet: c0, r0, c1, r1.
    std::optional<std::array<std::uint32_t, 4>> cells;
    std::string action;
    std::string kept;
};

HistoryReveal history_reveal_of(const orvu_ui::widget::HistoryOutcome &outcome);
// After the refresh: goes to the sheet, selects the cells and writes the status.
void carry_out_history_reveal(PlenkoApp &app, crdt::Document &doc);

} // namespace plenko::app
