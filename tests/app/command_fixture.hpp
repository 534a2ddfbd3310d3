/*
 * Sets up a test workbook that command tests drive directly. The constructor fills the state's
 * document with the sample, builds the app from it, then refreshes the view. The helpers take A1
 * references and read or write the document through the doc layer. Each parses with value(), so a
 * bad reference throws instead of being skipped.
 */
#pragma once
// A PlenkoApp on the two-sheet sample workbook ("Budget" active, cursor on A1), without a window
// or a saved file, for the command tests.

#include <optional>
#include <string>
#include <string_view>

#include "platform/orvu_ui/state.hpp"
#include "src/app/opening.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"
#include "src/doc/cells.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app::testing {

struct SampleWorkbook {
    orvu_ui::state::State state;
    PlenkoApp app;

    // The document must hold the sample before building and refreshing read it.
    SampleWorkbook() {
        write_sample_workbook(doc());
        build_sample_workbook(app, doc(), std::nullopt);
        refresh_from_document(app, doc());
    }
    crdt::Document &doc() { return state.document(); }

    // Reads by sheet index, default 0, whereas write and stored_format use the active sheet.
    std::string raw(std::string_view a1, std::size_t sheet = 0) {
        auto c = model::parse_a1(a1).value();
        return doc::read_cell_raw(doc(), sheet, c.col, c.row);
    }
    // A cell with no stored format yields a default NumberFormat.
    model::NumberFormat stored_format(std::string_view a1) {
        auto c = model::parse_a1(a1).value();
        return doc::read_cells(doc(), app.view.active_sheet, {c}, model::Currency::USD)
            .front()
            .format.value_or(model::NumberFormat{});
    }
    void write(std::string_view a1, std::string_view text) {
        auto c = model::parse_a1(a1).value();
        doc::write_cell_raw(doc(), app.view.active_sheet, c.col, c.row, text);
        // Refreshing keeps app.view in step with the written cell.
        refresh_from_document(app, doc());
    }
    void select(std::string_view from, std::string_view to) {
        auto a = model::parse_a1(from).value();
        auto b = model::parse_a1(to).value();
        app.grid.select_range(a.col, a.row, b.col, b.row);
    }
    void cursor(std::string_view a1) {
        auto c = model::parse_a1(a1).value();
        app.grid.set_cursor(c.col, c.row);
    }
};

} // namespace plenko::app::testing
