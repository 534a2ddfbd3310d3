#include "src/app/event_routing.hpp"

#include <vector>

#include "src/app/commits.hpp"

namespace plenko::app {
namespace {

using namespace orvu_ui::event;

// Logical pixels a wheel line scrolls.
constexpr double kWheelLine = 40.0;

void take_redraw(PlenkoApp &app, orvu_ui::widget::EventCtx &ctx) {
    if (app.grid.redraw || app.input.redraw) ctx.request_redraw();
}

} // namespace

void route_event(PlenkoApp &app, crdt::Document &doc, const Event &event, Modifiers modifiers,
                 orvu_ui::widget::EventCtx &ctx, bool &consumed, double scale) {
    if (scale <= 0.0) scale = 1.0;
    if (const auto *move = std::get_if<PointerMove>(&event)) {
        app.input.pointer_x = move->x / scale;
        app.input.pointer_y = move->y / scale;
        if (app.life.workbook_open && app.grid.grid_pointer_move(app.input.pointer_x, app.input.pointer_y)) {
            consumed = true;
            take_redraw(app, ctx);
        }
        return;
    }
    if (!app.life.workbook_open) {
        // Nothing may reach the document before the saved workbook is in it.
        consumed = !std::holds_alternative<Focus>(event);
        return;
    }
    std::vector<grid::PendingWrite> pending;
    if (const auto *wheel = std::get_if<Wheel>(&event)) {
        double dx = 0.0, dy = 0.0;
        if (const auto *px = std::get_if<PixelDelta>(&wheel->delta)) {
            dx = -px->x / scale;
            dy = -px->y / scale;
        } else if (const auto *lines = std::get_if<LineDelta>(&wheel->delta)) {
            dx = -lines->x * kWheelLine;
            dy = -lines->y * kWheelLine;
        }
        if (modifiers.shift && dx == 0.0) std::swap(dx, dy);
        app.grid.scroll_by(dx, dy);
        consumed = true;
    } else if (const auto *button = std::get_if<Button>(&event)) {
        if (button->button != MouseButton::Left) return;
        if (button->pressed) {
            consumed = app.grid.grid_pointer_press(app.input.pointer_x, app.input.pointer_y, modifiers.shift,
                                                   modifiers.command(), pending);
        } else {
            app.grid.end_pointer_drag();
            consumed = true;
        }
    } else if (std::holds_alternative<Key>(event)) {
        consumed = app.grid.handle_grid_key(event, modifiers, pending);
    }
    commit_cell_writes(app, doc, pending);
    take_redraw(app, ctx);
}

} // namespace plenko::app
