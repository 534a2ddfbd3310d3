/*
 * Turns the outcome of an undo or redo into a HistoryReveal and later acts on it.
 * history_reveal_of scans the written places, picks the first sheet among them, and bounds the
 * cells written on that sheet. carry_out_history_reveal takes the pending reveal once, switches
 * sheets and selects the range when that sheet is found, and writes the status.
 */
#include "src/app/history_view.hpp"

#include <algorithm>

#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/workbook.hpp"

namespace plenko::app {

namespace {

// A sheet's place in the history's paths: "wb", "sheets", then the element's identity, which is
// "id:" and the sheet's resource identity, or "elem:" and its element id (the sheet map's own id,
// which is its identity when it has no resource identity).
std::optional<std::string_view> sheet_of(const orvu_ui::Places &places, std::size_t i) {
    // Any text after '#' in the third part is dropped first, so a part "elem:7#2" yields "7"; a
    // part with neither prefix yields nothing.
    if (places.length(i) < 3 || places.part(i, 0) != "wb" || places.part(i, 1) != "sheets") return std::nullopt;
    std::string_view id = places.part(i, 2);
    if (auto hash = id.find('#'); hash != std::string_view::npos) id = id.substr(0, hash);
    for (std::string_view prefix : {"id:", "elem:"})
        if (id.starts_with(prefix)) return id.substr(prefix.size());
    return std::nullopt;
}

} // namespace

HistoryReveal history_reveal_of(const orvu_ui::widget::HistoryOutcome &outcome) {
    HistoryReveal out{std::nullopt, std::nullopt, outcome.action, outcome.kept};
    const auto &places = outcome.places;
    for (std::size_t i = 0; i < places.size(); ++i) {
        auto sheet = sheet_of(places, i);
        if (!sheet) continue;
        if (!out.sheet_id) out.sheet_id = std::string(*sheet);
        // Places on other sheets, or not under "cells", are skipped: only the first sheet's cells
        // widen the range.
        if (*sheet != *out.sheet_id || places.length(i) < 5 || places.part(i, 3) != "cells") continue;
        auto cell = doc::parse_cell_key(places.part(i, 4));
        if (!cell) continue;
        if (!out.cells) {
            // Ordered as col, row, col, row. Cells at (3,5) and then (1,8) widen it to {1,5,3,8}.
            out.cells = std::array<std::uint32_t, 4>{cell->col, cell->row, cell->col, cell->row};
        } else {
            auto &c = *out.cells;
            c = {std::min(c[0], cell->col), std::min(c[1], cell->row), std::max(c[2], cell->col),
                 std::max(c[3], cell->row)};
        }
    }
    return out;
}

void carry_out_history_reveal(PlenkoApp &app, crdt::Document &doc) {
    // Exchanged out, so each reveal is carried out once.
    auto reveal = std::exchange(app.history_reveal, std::nullopt);
    if (!reveal) return;
    std::string where;
    // When the sheet is not found, the view and selection stay as they are, but the status is
    // still written.
    if (auto index = reveal->sheet_id ? doc::find_sheet_by_identity(doc, *reveal->sheet_id) : std::nullopt) {
        if (*index != app.view.active_sheet) {
            activate_sheet(app, doc, *index);
            // The sheet's name is added only when the view had to switch to it.
            if (*index < app.view.sheet_names.size()) where = " on " + app.view.sheet_names[*index];
        }
        if (reveal->cells) {
            const auto &c = *reveal->cells;
            app.grid.select_range(c[0], c[1], c[2], c[3]);
        }
    }
    app.status.status = reveal->action + where + reveal->kept;
    app.input.redraw = true;
}

} // namespace plenko::app
