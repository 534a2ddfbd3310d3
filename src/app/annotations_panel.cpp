/*
 * Paints the chart cards and the comment card that float over the grid, and records each card
 * button's region in app.chrome.annotation_hits so clicks can be mapped back to commands.
 * paint_annotations clips drawing to the grid rect, paints at most three chart cards stacked at
 * the right, then a card for the first comment thread at the left. Every button row goes through
 * paint_buttons, which appends its hits while drawing. chart_values gathers up to 48 numbers from
 * a chart's range for paint_plot, and annotation_anchor gives the top and right edges the cards
 * hang from. The accessibility builders describe every chart and thread, not only the painted
 * ones.
 */
#include "src/app/annotations_panel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/orvu_ui/surface.hpp"
#include "platform/orvu_ui/utf8.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {

namespace {

using orvu_ui::Affine;
using orvu_ui::Line;
using orvu_ui::Rect;
using orvu_ui::Scene;
using orvu_ui::a11y::AccessNode;
using orvu_ui::text_render::TextRenderer;

// The fixed layout sizes that theme metrics are added to: the button row (also the height of each
// hit), the plot height, and the offsets of the chart title and the comment's first line.
constexpr double kButtonRow = 44.0;
constexpr double kPlotHeight = 74.0;
constexpr double kTitleTop = 21.0;
constexpr double kCommentFirstLine = 22.0;
// Caps: 3 chart cards painted, 48 values plotted per chart, and 56 scalars of a comment body
// before eliding to width.
constexpr std::size_t kMostCharts = 3;
constexpr std::size_t kMostPlotted = 48;
constexpr std::size_t kBodyChars = 56;
// These equal role::kAnnotation and role::kButton in accessibility.hpp, so panel nodes share roles
// with the rest of the tree.
constexpr std::uint8_t kRoleAnnotation = 0x09;
constexpr std::uint8_t kRoleButton = 0x11;

std::string corner_text(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1) {
    // Always two corners, for example "B2:D5", even when both are the same cell.
    return model::format_a1(c0, r0) + ":" + model::format_a1(c1, r1);
}

// Button labels centred in equal cells of [x0, x1) on the row [y0, y0 + 44), each cell a hit.
void paint_buttons(PlenkoApp &app, Scene &scene, const Affine &xf, const TextRenderer &renderer,
                   const orvu_ui::Theme &theme, double x0, double x1, double y0,
                   std::vector<std::pair<std::string_view, AnnotationCommand>> buttons) {
    const ThemeMetrics &m = app.chrome.theme_metrics;
    // The span is split evenly among the buttons. With x0 10, x1 250 and three buttons, each cell
    // is 80 wide: [10,90), [90,170), [170,250). Each label is centred by its measured width and by
    // the small line height.
    const double cell = (x1 - x0) / static_cast<double>(buttons.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const Rect r{x0 + static_cast<double>(i) * cell, y0, x0 + static_cast<double>(i + 1) * cell,
                     y0 + kButtonRow};
        const double w = renderer.measure(buttons[i].first, m.font(1));
        renderer.draw_text(
            scene, buttons[i].first, m.font(1), theme.colors.accent,
            xf.pre_translate(r.x0 + (r.width() - w) / 2.0, r.y0 + (kButtonRow - m.line_height_small) / 2.0));
        // The whole cell, not just the label, becomes the hit, and the command is moved out of the
        // buttons argument into it.
        app.chrome.annotation_hits.push_back({r, std::move(buttons[i].second)});
    }
}

double chart_title_band(const ThemeMetrics &m) {
    // The title band must clear a label line below the title offset plus one spacing, minus the
    // button label's own top inset, and is never less than 26. For example, label height 18,
    // space(1) 4 and small height 16 give 18 + 21 + 4 - 14 = 29.
    return std::max(m.line_height_label + kTitleTop + m.space(1) - (kButtonRow - m.line_height_small) / 2.0,
                    26.0);
}

void paint_plot(const PlenkoApp &app, Scene &scene, const Affine &xf, const TextRenderer &renderer,
                const orvu_ui::Theme &theme, const doc::SheetChart &chart, const Rect &p) {
    const ThemeMetrics &m = app.chrome.theme_metrics;
    const std::vector<double> values = chart_values(app, chart);
    // With no numeric values, a hint is shown in place of the plot.
    if (values.empty()) {
        renderer.draw_text(scene, "Select numeric cells to plot", m.font(2), theme.colors.text_subtle,
                           xf.pre_translate(p.x0, p.y0 + (kPlotHeight - m.line_height_label) / 2.0));
        return;
    }
    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
    for (double v : values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // The range is at least 1, so flat data cannot divide by zero. For example, values 5, 5, 5
    // give lo = hi = 5 and range 1, and every bar gets the 2-high floor.
    const double range = std::max(std::abs(hi - lo), 1.0);
    const double n = static_cast<double>(values.size());
    if (chart.kind == doc::ChartKind::Column) {
        const double bw = p.width() / n;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Bars scale lo..hi onto 0..74 from the plot bottom, with a 2-high floor so the
            // smallest value still shows. Each bar is inset 2 on both sides of its slot.
            const double height = std::max((values[i] - lo) / range * kPlotHeight, 2.0);
            const double x = p.x0 + static_cast<double>(i) * bw;
            scene.fill(Rect{x + 2.0, p.y1 - height, x + bw - 2.0, p.y1}, theme.colors.accent, xf);
        }
        return;
    }
    // A line through n points spreads them over the width with n - 1 steps. A single value gives
    // step 0 and draws no segment.
    const double step = values.size() >= 2 ? p.width() / (n - 1.0) : 0.0;
    for (std::size_t i = 0; i + 1 < values.size(); ++i)
        scene.stroke(Line{plot_point(p, i, step, lo, range, values[i]),
                          plot_point(p, i + 1, step, lo, range, values[i + 1])},
                     2.0, theme.colors.accent, xf);
}

void paint_chart_cards(PlenkoApp &app, Scene &scene, const Affine &xf, const TextRenderer &renderer,
                       const orvu_ui::Theme &theme) {
    if (!app.view.sheet_cache) return;
    const ThemeMetrics &m = app.chrome.theme_metrics;
    const Rect grid = app.chrome.grid_rect;
    const auto anchor = annotation_anchor(app);
    const double band = chart_title_band(m);
    // The card height is padding, title band, button row, plot and padding. The width is the grid
    // width clamped to the range 180 to 300.
    const double h = m.space(4) + band + kButtonRow + kPlotHeight + m.space(4);
    const double width = std::clamp(grid.width(), 180.0, 300.0);
    const double right = anchor.right - m.space(3);
    const double left = right - width;
    const std::size_t count = std::min(app.view.charts.size(), kMostCharts);
    for (std::size_t i = 0; i < count; ++i) {
        const doc::SheetChart &chart = app.view.charts[i];
        const double top = anchor.top + m.space(3) + static_cast<double>(i) * (m.space(3) + h);
        // Cards stack downward from the anchor. The first card that would pass the grid's bottom
        // stops the loop, so fewer than three may show.
        if (top + h > grid.y1) break;
        orvu_ui::surface::card(scene, xf, Rect{left, top, right, top + h}, theme.colors.surface,
                               theme.radius_2);
        const std::string title = renderer.elide_to_width_weighted(
            chart.title, m.font(2), static_cast<float>(right - left - 2.0 * m.space(3)), 0);
        renderer.draw_text(scene, title, m.font(2), theme.colors.text,
                           xf.pre_translate(left + m.space(3), top + kTitleTop));
        // The button row sits just below the title band; Open goes to the top-left corner of the
        // chart range.
        paint_buttons(app, scene, xf, renderer, theme, left + m.space(3), right - m.space(3), top + band,
                      {{"Open", GoToAnchor{chart.c0, chart.r0}},
                       {"Edit", PromptChartEdit{chart.id}},
                       {"Delete", RemoveChart{chart.id}}});
        const double plot_top = top + m.space(4) + band + kButtonRow;
        paint_plot(app, scene, xf, renderer, theme, chart,
                   Rect{left + m.space(3), plot_top, right - m.space(3), plot_top + kPlotHeight});
    }
}

void paint_comment_card(PlenkoApp &app, Scene &scene, const Affine &xf, const TextRenderer &renderer,
                        const orvu_ui::Theme &theme) {
    // Only the first thread gets a card; the other threads are reachable only through the
    // accessibility tree.
    if (app.view.comments.empty()) return;
    const doc::CommentThread &thread = app.view.comments.front();
    const ThemeMetrics &m = app.chrome.theme_metrics;
    const auto &c = theme.colors;
    const Rect grid = app.chrome.grid_rect;
    // Vertical offsets from the card top: a is the body line, cl is the reply line, and e is the
    // button row. Each offset has a minimum so small themes keep room.
    const double a = std::max(m.line_height_label + m.space(2), 26.0) + kCommentFirstLine;
    const double cl = a + std::max(m.line_height_label + m.space(4), 36.0);
    const double e = cl + std::max(m.line_height_small + m.space(3), 28.0);
    const double w = std::clamp(grid.width(), 200.0, 310.0);
    // The card starts past the row labels, so it never covers them.
    const double x0 =
        grid.x0 + std::max(2.0 * m.grid.padding + m.grid.row_label_width, 56.0 * m.text_scale) + m.space(3);
    const double y0 = annotation_anchor(app).top + m.space(3);
    orvu_ui::surface::card(scene, xf, Rect{x0, y0, x0 + w, y0 + e + kButtonRow + kCommentFirstLine},
                           c.surface, theme.radius_2);
    const float span = static_cast<float>(w - 2.0 * m.space(3));
    const double tx = x0 + m.space(3);

    // A single-cell anchor reads "B3", and a range reads "B3:D5".
    const std::string anchor_text = thread.c0 == thread.c1 && thread.r0 == thread.r1
                                        ? model::format_a1(thread.c0, thread.r0)
                                        : corner_text(thread.c0, thread.r0, thread.c1, thread.r1);
    const std::string first = anchor_text + " · " + thread.author + (thread.resolved ? " · Resolved" : "");
    renderer.draw_text(scene, renderer.elide_to_width_weighted(first, m.font(2), span, 0), m.font(2), c.text,
                       xf.pre_translate(tx, y0 + kCommentFirstLine));

    const std::string_view body = thread.body;
    // The body is cut at the byte offset of its 56th scalar, so a multi-byte character is never
    // split before eliding to width.
    const std::string shown(body.substr(0, orvu_ui::utf8::byte_offset_of_scalar(body, kBodyChars)));
    renderer.draw_text(scene, renderer.elide_to_width_weighted(shown, m.font(2), span, 0), m.font(2),
                       c.text_subtle, xf.pre_translate(tx, y0 + a));

    const std::size_t replies = thread.replies.size();
    // The line reads, for example, "1 reply · Resolve" or "0 replies · Reopen": the word names
    // what a toggle would do.
    const std::string reply_line = std::to_string(replies) + (replies == 1 ? " reply" : " replies") + " · " +
                                   (thread.resolved ? "Reopen" : "Resolve");
    renderer.draw_text(scene, reply_line, m.font(1), c.accent, xf.pre_translate(tx, y0 + cl));

    paint_buttons(app, scene, xf, renderer, theme, tx, x0 + w - m.space(3), y0 + e,
                  {{"Reply", QuickReply{thread.id}},
                   {"Edit", PromptCommentEdit{thread.id}},
                   {"Open", GoToAnchor{thread.c0, thread.r0}},
                   {"Delete", RemoveComment{thread.id}}});
    // The toggle hit is a button-row-tall band ending at y across the inner width. y is capped at
    // e, so the band ends no lower than the top of the button row. It is pushed after the four
    // buttons and carries the negated resolved flag.
    const double y = y0 + std::min(m.line_height_small / 2.0 + cl + kCommentFirstLine, e);
    app.chrome.annotation_hits.push_back(
        {Rect{tx, y - kButtonRow, x0 + w - m.space(3), y}, ToggleResolved{thread.id, !thread.resolved}});
}

AccessNode button(std::string label, const std::string &key, std::string_view verb) {
    // The id is the card key plus ":" plus the verb, for example the chart key followed by
    // ":edit".
    return AccessNode(kRoleButton)
        .with_label(std::move(label))
        .with_id(key + ":" + std::string(verb))
        .with_focusable(true)
        .with_focused(false)
        .with_selected(false);
}

} // namespace

AnnotationAnchor annotation_anchor(const PlenkoApp &app) {
    const Rect grid = app.chrome.grid_rect;
    const grid::GridMetrics &g = app.chrome.theme_metrics.grid;
    // The cards hang below the header row, whose height has a scaled floor of 28, and end 16
    // inside the grid's right edge.
    return {grid.y0 + std::max(g.header_text_height + g.header_padding, 28.0 * g.text_scale), grid.x1 - 16.0};
}

orvu_ui::Point plot_point(const Rect &plot, std::size_t index, double step, double minimum, double range,
                          double value) {
    // The value maps onto the plot's height from the bottom. For example, with a 74-high plot,
    // minimum 10 and range 20, the value 20 sits 37 above y1.
    return {plot.x0 + static_cast<double>(index) * step, plot.y1 - (value - minimum) / range * plot.height()};
}

std::vector<double> chart_values(const PlenkoApp &app, const doc::SheetChart &chart) {
    std::vector<double> out;
    // No cached sheet or a range given with reversed corners yields no values, which paints as the
    // hint.
    if (!app.view.sheet_cache || chart.c0 > chart.c1 || chart.r0 > chart.r1) return out;
    const auto &values = app.view.sheet_cache->values;
    // The grid indexes the populated cells of the same sheet: the walk meets only those, in
    // row-then-column order, so a range over the whole grid costs what its cells cost.
    bool full = false;
    app.grid.populated().walk(grid::CellBox{chart.c0, chart.r0, chart.c1, chart.r1},
                              [&](const grid::CellCoord &c) {
                                  // The walk cannot be stopped early, so once 48 numbers are
                                  // gathered the callback just returns. Cells without a value or
                                  // holding a non-number are skipped.
                                  if (full) return;
                                  const auto it = values.find(c);
                                  if (it == values.end()) return;
                                  if (const double *n = formula::as_number(it->second)) {
                                      out.push_back(*n);
                                      full = out.size() >= kMostPlotted;
                                  }
                              });
    return out;
}

void paint_annotations(PlenkoApp &app, Scene &scene, const Affine &xf, const TextRenderer &renderer,
                       const orvu_ui::Theme &theme) {
    // Cards float over the cell area and never spill onto the chrome around it.
    scene.push_layer(app.chrome.grid_rect, 1.0f, xf);
    paint_chart_cards(app, scene, xf, renderer, theme);
    paint_comment_card(app, scene, xf, renderer, theme);
    scene.pop_layer();
}

// Every chart is described, including those beyond the three painted cards. The edit button's
// description joins the title, the kind and the range.
void chart_annotations(const std::vector<doc::SheetChart> &charts, std::vector<AccessNode> &out) {
    for (const doc::SheetChart &chart : charts) {
        const std::string key = "plenko.annotation:chart:" + chart.id;
        const std::string range = corner_text(chart.c0, chart.r0, chart.c1, chart.r1);
        std::vector<AccessNode> buttons;
        buttons.push_back(button("Open chart range", key, "open"));
        buttons.push_back(button("Edit chart", key, "edit")
                              .with_description("Current value: " + chart.title + " | " +
                                                std::string(doc::chart_kind_text(chart.kind)) + " | " +
                                                range));
        buttons.push_back(button("Delete chart", key, "delete"));
        out.push_back(AccessNode(kRoleAnnotation)
                          .with_label(chart.title + " chart")
                          .with_description(range + "; open, edit, or delete from the chart card")
                          .with_children(std::move(buttons)));
    }
}

// Every thread is described. The last button's label follows the resolved flag, matching the
// painted toggle.
void comment_annotations(const std::vector<doc::CommentThread> &comments, std::vector<AccessNode> &out) {
    for (const doc::CommentThread &thread : comments) {
        const std::string key = "plenko.annotation:comment:" + thread.id;
        std::vector<AccessNode> buttons;
        buttons.push_back(button("Reply to comment", key, "reply"));
        buttons.push_back(button("Edit comment", key, "edit").with_value(thread.body));
        buttons.push_back(button("Open comment anchor", key, "open"));
        buttons.push_back(button("Delete comment", key, "delete"));
        buttons.push_back(button(thread.resolved ? "Reopen comment" : "Resolve comment", key, "toggle"));
        out.push_back(AccessNode(kRoleAnnotation)
                          .with_label("Comment by " + thread.author)
                          .with_description(thread.body + "; " + std::to_string(thread.replies.size()) +
                                            " replies; " + (thread.resolved ? "resolved" : "open"))
                          .with_children(std::move(buttons)));
    }
}

} // namespace plenko::app
