/*
 * Bench owns the app, the orvu_ui state whose document holds the workbook, a fixed clock instant,
 * and the event context of the last routed event. Every event helper ends in send, which routes
 * one event through route_event at scale 1.0 against that document. Pointer helpers move first and
 * then press or release, and cell helpers turn A1 names into zero-based coordinates and grid
 * rectangles. put, raw and format_text write and read cells through the document layer directly,
 * without event routing.
 */
#pragma once
// An open workbook of one empty "Sheet1" with a fixed chrome layout, driven by events without a
// window. The chrome rectangles are filled here directly, so the routing is tested whatever the
// real layout draws.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/orvu_ui/state.hpp"
#include "platform/orvu_ui/text_selection.hpp"
#include "src/app/commits.hpp"
#include "src/app/event_routing.hpp"
#include "src/app/opening.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"
#include "src/doc/cells.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app::testing {

using orvu_ui::Rect;
using namespace orvu_ui::event;

struct Bench {
    PlenkoApp app;
    orvu_ui::state::State state;
    // Passed to every routed event and never advanced here, so time-based behaviour sees one fixed
    // instant unless a test changes it.
    orvu_ui::clock::Instant now{};
    orvu_ui::widget::EventCtx ctx;

    Bench() {
        // On the empty document this adds a single sheet, "Sheet1".
        build_sample_workbook(app, doc(), std::nullopt);
        auto &ch = app.chrome;
        ch.bounds = {0, 0, 1000, 700};
        ch.toolbar_rect = {0, 0, 1000, 40};
        ch.toolbar_buttons = {ToolbarButton{"File", {10, 5, 60, 35}, {}, kFileMenu},
                              ToolbarButton{"Sum", {70, 5, 120, 35}, MenuCommand{8, 0}, std::nullopt}};
        ch.formula_row_rect = {0, 40, 1000, 76};
        ch.name_box_rect = {0, 40, 96, 76};
        ch.fx_rect = {96, 40, 128, 76};
        ch.formula_bar_rect = {128, 40, 1000, 76};
        ch.grid_rect = {0, 76, 1000, 668};
        ch.tab_strip_rect = {0, 668, 1000, 700};
        ch.add_sheet_rect = {900, 670, 930, 698};
        ch.tab_hits = {SheetTabHit{{8, 670, 80, 698}, 0}};
        // The viewport is taken from grid_rect before scroll is clamped and the view refreshed, so
        // both work on this layout's size.
        app.grid.viewport = ch.grid_rect;
        app.grid.clamp_scroll();
        refresh_from_document(app, doc());
        // Starts with an empty clipboard, so a paste sees only what the test itself copied.
        orvu_ui::text_selection::clipboard_copy("");
    }

    crdt::Document &doc() { return state.document(); }

    // Routes one event; answers whether it was consumed. `redraw` tells whether it asked for one.
    bool send(const Event &e, Modifiers m = Modifiers::none()) {
        // Clearing the redraw flag and the context first makes redraw() and the app's flags
        // describe this one event only.
        app.clear_redraw();
        ctx = {};
        bool consumed = false;
        route_event(app, doc(), e, m, ctx, consumed, 1.0, now);
        return consumed;
    }
    bool redraw() const { return ctx.redraw_requested; }

    void move(double x, double y) { send(PointerMove{x, y}); }
    bool press(double x, double y, Modifiers m = Modifiers::none()) {
        // Button events carry no position, so the pointer is moved to the spot first.
        move(x, y);
        return send(Button{MouseButton::Left, true}, m);
    }
    bool release() { return send(Button{MouseButton::Left, false}); }
    bool click(double x, double y, Modifiers m = Modifiers::none()) {
        // Answers whether the press was consumed; the release's answer is dropped.
        bool c = press(x, y, m);
        release();
        return c;
    }
    Rect cell(std::string_view a1) {
        // value() throws on a malformed name; "E2" gives column 4, row 1.
        auto c = model::parse_a1(a1).value();
        return app.grid.cell_rect(c.col, c.row);
    }
    bool click_cell(std::string_view a1, Modifiers m = Modifiers::none()) {
        Rect r = cell(a1);
        // Clicks the centre of the cell's current rectangle; a cell spanning x 100..200 is clicked
        // at x 150.
        return click((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, m);
    }
    bool ctrl(std::string ch, bool shift = false) {
        // Ctrl is always set; shift adds Shift to the same character key.
        Modifiers m = Modifiers::ctrl();
        m.shift = shift;
        return send(Key::character(std::move(ch)), m);
    }
    bool key(NamedKey k, Modifiers m = Modifiers::none()) { return send(Key::named(k), m); }

    // Writes cells as typed input in one commit.
    void put(std::vector<std::pair<std::string, std::string>> cells) {
        // For example, {"A1", "12"} becomes a write of "12" at column 0, row 0. All writes reach
        // commit_cell_writes together.
        std::vector<grid::PendingWrite> pending;
        for (auto &[a1, text] : cells) {
            auto c = model::parse_a1(a1).value();
            pending.push_back({text, c.col, c.row});
        }
        commit_cell_writes(app, doc(), pending);
    }
    void select(std::string_view from, std::string_view to) {
        auto a = model::parse_a1(from).value(), b = model::parse_a1(to).value();
        app.grid.select_range(a.col, a.row, b.col, b.row);
    }
    std::string raw(std::string_view a1, std::size_t sheet = 0) {
        auto c = model::parse_a1(a1).value();
        // Returns the stored input text, not the computed result, from sheet 0 unless another
        // sheet is given.
        return doc::read_cell_raw(doc(), sheet, c.col, c.row);
    }
    std::optional<std::string> format_text(std::string_view a1, std::size_t sheet = 0) {
        std::map<model::CellCoord, std::string> texts;
        // Reads the whole sheet to collect its format texts; nullopt means the cell has no stored
        // format text.
        doc::read_sheet_with_format_texts(doc(), sheet, model::Currency::USD, texts);
        auto it = texts.find(model::parse_a1(a1).value());
        if (it == texts.end()) return std::nullopt;
        return it->second;
    }
};

} // namespace plenko::app::testing
