/*
 * Paints the spreadsheet grid into a Scene from GridState and fits the width of columns that
 * follow their content. paint_grid first runs fit_visible_columns, which measures each visible
 * column once until the geometry is marked dirty, so the visible ranges it reads afterwards
 * already reflect fitted widths. Inside the grid area it paints, bottom to top, the selection
 * tint, cell text, grid lines, the cursor outline, fill marks and formula references; the headers,
 * scrollbars and open editor go over them. The editor's coloured formula text and the reference
 * outlines on the grid take their colours from the same slots through reference_colour, so each
 * reference in the text matches its outline.
 */
#include "src/grid/grid_paint.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/orvu_ui/surface.hpp"
#include "platform/orvu_ui/utf8.hpp"
#include "src/formula/cell_display.hpp"
#include "src/formula/reference_spans.hpp"
#include "src/grid/paint_colours.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::grid {

namespace {

using orvu_ui::Affine;
using orvu_ui::Line;
using orvu_ui::Rect;
using orvu_ui::Rgba;
using orvu_ui::Scene;
using orvu_ui::Stroke;
using orvu_ui::text_render::TextRenderer;

constexpr double kDefaultColumnWidth = 108.0;
constexpr double kWidestFittedColumn = 324.0;
constexpr double kCellTextInset = 6.0;

// The rectangle clipped to `area`; none when nothing of it is left.
std::optional<Rect> intersect(const Rect &r, const Rect &area) {
    // The rectangle is normalised first, so one given with swapped corners still clips. The
    // negated test also drops NaN sizes and edges that only touch.
    const Rect n = r.normalized();
    const Rect c{std::max(n.x0, area.x0), std::max(n.y0, area.y0), std::min(n.x1, area.x1),
                 std::min(n.y1, area.y1)};
    if (!(c.width() > 0.0 && c.height() > 0.0)) return std::nullopt;
    return c;
}

// From the top-left of the first cell to the bottom-right of the last.
Rect box_rect(const GridState &g, const CellBox &box) {
    // Expects c0 and r0 to name the top-left cell; normalised() puts a range's corners in that
    // order.
    const Rect a = g.cell_rect(box.c0, box.r0);
    const Rect b = g.cell_rect(box.c1, box.r1);
    return {a.x0, a.y0, b.x1, b.y1};
}

CellBox normalised(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1) {
    return {std::min(c0, c1), std::min(r0, r1), std::max(c0, c1), std::max(r0, r1)};
}

// Rounded half away from zero, then onto the pixel centre so 1 px lines stay sharp.
double pixel_line(double v) {
    // Example: 10.4 becomes 10.5, and 10.5 rounds to 11 and becomes 11.5.
    return std::round(v) + 0.5;
}

// A cell paints one line: a text of several lines shows its first.
std::string first_line(std::string text) {
    // The text is cut at the first of either break character, so "a\r\nb" shows "a".
    if (const auto end = text.find_first_of("\r\n"); end != std::string::npos) text.resize(end);
    return text;
}

// The text a cell shows, and how: none when it shows nothing.
struct ShownText {
    std::string text;
    Rgba colour;
    // Set for numbers and booleans unless the cell is formatted as text.
    bool right_aligned = false;
};

std::optional<ShownText> shown_text(const GridState &g, std::uint32_t col, std::uint32_t row,
                                    const orvu_ui::tokens::colors::Colors &c) {
    // In formula view the raw input shows, with formulas in the accent colour and every input
    // aligned left.
    if (g.formula_view) {
        const std::string_view input = g.cell_input(col, row);
        if (input.empty()) return std::nullopt;
        return ShownText{first_line(std::string(input)), input.starts_with('=') ? c.accent : c.text, false};
    }
    const formula::CellValue &value = g.cell_value(col, row);
    if (formula::is_empty(value)) return std::nullopt;
    const model::NumberFormat format = g.cell_format(col, row);
    std::string text = first_line(formula::cell_display_text(value, format));
    if (text.empty()) return std::nullopt;
    // Booleans count as numeric and align right with numbers; a Text format keeps both aligned
    // left.
    const bool numeric = formula::as_number(value) != nullptr || formula::as_bool(value) != nullptr;
    return ShownText{std::move(text), formula::as_error(value) ? c.danger : c.text,
                     numeric && format.kind != model::FormatKind::Text};
}

// The text the automatic width of a cell is measured from (the same as shown_text's).
std::string fitting_text(const GridState &g, CellCoord cell) {
    // An empty string means there is no text, and fit_columns skips it.
    if (g.formula_view) return first_line(std::string(g.cell_input(cell.col, cell.row)));
    const formula::CellValue &value = g.cell_value(cell.col, cell.row);
    if (formula::is_empty(value)) return {};
    return first_line(formula::cell_display_text(value, g.cell_format(cell.col, cell.row)));
}

// Byte offsets of character indices asked in increasing order: a walk along the text, so a long
// text (a held paste into an edit) costs no table of every boundary on each paint.
class CharWalk {
  public:
    explicit CharWalk(std::string_view text) : text_(text) {}
    // Indices must not decrease between calls, because the walk never moves back: a smaller index
    // returns the current byte. An index past the last character returns the text's size.
    std::size_t byte_of(std::size_t index) {
        while (char_ < index && byte_ < text_.size()) {
            // Each decode passes one character, moving byte_ to the start of the next one.
            orvu_ui::utf8::decode(text_, byte_);
            ++char_;
        }
        return byte_;
    }

  private:
    std::string_view text_;
    std::size_t byte_ = 0;
    std::size_t char_ = 0;
};

void paint_selection(const GridState &g, Scene &scene, const Affine &xf, const Rect &area, Rgba accent) {
    for (const SelectionRange &range : g.all_ranges())
        if (auto r = intersect(box_rect(g, range.box()), area))
            scene.fill(*r, accent.multiply_alpha(kSelectionTint), xf);
}

void paint_cells(const GridState &g, Scene &scene, const Affine &xf, const TextRenderer &renderer,
                 const orvu_ui::Theme &theme, IndexRange cols, IndexRange rows) {
    if (cols.begin >= cols.end || rows.begin >= rows.end) return;
    // The half-open visible ranges become an inclusive box: columns [3, 7) give c0 = 3 and c1 = 6.
    const CellBox visible{cols.begin, rows.begin, cols.end - 1, rows.end - 1};
    // Only populated cells can show anything: the walk visits them in row, then column order.
    g.populated().walk(visible, [&](const CellCoord &cell) {
        // The edited cell is skipped here, because paint_editor draws its live text on top.
        if (g.editor && g.editor->col == cell.col && g.editor->row == cell.row) return;
        auto shown = shown_text(g, cell.col, cell.row, theme.colors);
        if (!shown) return;
        g.draw_cell_text(scene, xf, renderer, shown->text, g.metrics.cell_text_height,
                         CellTextStyle{shown->colour, g.metrics.cell_font_size},
                         g.cell_rect(cell.col, cell.row), shown->right_aligned);
    });
}

void paint_grid_lines(const GridState &g, Scene &scene, const Affine &xf, const Rect &area, Rgba line_colour,
                      IndexRange cols, IndexRange rows) {
    const Rgba colour = line_colour.multiply_alpha(kGridLineAlpha);
    // The content offsets from column_left and row_top become grid coordinates by adding the
    // header's edge and subtracting the scroll.
    const double left = g.row_header_right() - g.scroll_x;
    const double top = g.column_header_bottom() - g.scroll_y;
    // A line is drawn at the left edge of each visible column; the right edge of the last one is
    // added below, and only while it falls inside the area.
    for (std::uint32_t c = cols.begin; c < cols.end; ++c) {
        const double x = pixel_line(left + g.column_left(c));
        scene.stroke(Line{{x, area.y0}, {x, area.y1}}, 1.0, colour, xf);
    }
    if (cols.begin < cols.end) {
        const std::uint32_t last = cols.end - 1;
        const double x = pixel_line(left + g.column_left(last) + g.column_width(last));
        if (x < area.x1) scene.stroke(Line{{x, area.y0}, {x, area.y1}}, 1.0, colour, xf);
    }
    for (std::uint32_t r = rows.begin; r < rows.end; ++r) {
        const double y = pixel_line(top + g.row_top(r));
        scene.stroke(Line{{area.x0, y}, {area.x1, y}}, 1.0, colour, xf);
    }
    if (rows.begin < rows.end) {
        const std::uint32_t last = rows.end - 1;
        const double y = pixel_line(top + g.row_top(last) + g.row_height(last));
        if (y < area.y1) scene.stroke(Line{{area.x0, y}, {area.x1, y}}, 1.0, colour, xf);
    }
}

void paint_fill_marks(const GridState &g, Scene &scene, const Affine &xf, const Rect &area,
                      const orvu_ui::tokens::colors::Colors &c) {
    // During a fill drag, the planned target gets a dashed outline and the handle is hidden; a
    // drag with no plan draws nothing.
    if (g.fill_drag) {
        if (auto request = plan_fill(g.fill_drag->source, g.fill_drag->target))
            if (auto r = intersect(box_rect(g, request->target), area))
                scene.stroke(*r, Stroke::solid(1.5).with_dashes({4.0, 3.0}, 0.0), c.accent, xf);
        return;
    }
    if (auto handle = g.fill_handle_rect()) {
        // The handle is stroked in the background colour first and then filled in accent, so the
        // outer half of the 2 px stroke leaves a 1 px background ring around the square.
        scene.stroke(*handle, 2.0, c.background, xf);
        scene.fill(*handle, c.accent, xf);
    }
}

void paint_references(const GridState &g, Scene &scene, const Affine &xf, const Rect &area) {
    const auto body = g.formula_body();
    if (!body) return;
    const auto spans = formula::tokenize_formula_refs(*body);
    const auto slots = formula::reference_colour_slots(spans);
    // Slots are numbered densely from 0, so a formula of thousands of references checks each in
    // one step.
    std::vector<bool> drawn(slots.empty() ? 0
                                          : *std::max_element(slots.begin(), slots.end()) + std::size_t{1});
    // The shorter of the two lists bounds the loop, so spans and slots of unequal length never
    // index past either.
    for (std::size_t i = 0; i < std::min(spans.size(), slots.size()); ++i) {
        // A reference repeated in the formula shares its slot and is outlined once.
        if (drawn[slots[i]]) continue;
        drawn[slots[i]] = true;
        const auto &s = spans[i];
        const Rgba colour = reference_colour(slots[i]);
        // normalised orders the span's corners, so a reference written "B3:A1" outlines the same
        // box as "A1:B3".
        if (auto r = intersect(box_rect(g, normalised(s.c1, s.r1, s.c2, s.r2)), area)) {
            scene.fill(*r, colour.multiply_alpha(kReferenceTint), xf);
            scene.stroke(*r, 1.5, colour, xf);
        }
    }
}

// Lit headers cover the anchor-to-cursor range plus every extra range, so this and in_extra_rows
// scan each extra range's span.
bool in_extra_columns(const GridState &g, std::uint32_t c) {
    for (const SelectionRange &r : g.extra_ranges) {
        const CellBox b = r.box();
        if (c >= b.c0 && c <= b.c1) return true;
    }
    return false;
}

bool in_extra_rows(const GridState &g, std::uint32_t row) {
    for (const SelectionRange &r : g.extra_ranges) {
        const CellBox b = r.box();
        if (row >= b.r0 && row <= b.r1) return true;
    }
    return false;
}

void paint_column_letters(const GridState &g, Scene &scene, const Affine &xf, const TextRenderer &renderer,
                          const orvu_ui::Theme &theme, IndexRange cols) {
    const auto &c = theme.colors;
    const Rect band{g.viewport.x0, g.viewport.y0, g.viewport.x1, g.column_header_bottom()};
    scene.fill(band, c.surface, xf);
    scene.push_layer(band, 1.0f, xf);
    // The main range's columns are read from the anchor and the cursor in either order.
    const std::uint32_t lo = std::min(g.anchor.col, g.cursor.col), hi = std::max(g.anchor.col, g.cursor.col);
    for (std::uint32_t col = cols.begin; col < cols.end; ++col) {
        // Row 0 only supplies the column's x; the y that cell_rect returns is not used.
        const double x0 = g.cell_rect(col, 0).x0;
        const Rect cell{x0, band.y0, x0 + g.column_width(col), band.y1};
        const bool lit = (col >= lo && col <= hi) || in_extra_columns(g, col);
        if (lit) scene.fill(cell, c.accent.multiply_alpha(kHeaderTint), xf);
        const std::string label = model::column_letters(col);
        const double w = renderer.measure(label, g.metrics.header_font_size);
        const double top = band.y0 + (band.height() - g.metrics.header_text_height) / 2.0;
        renderer.draw_text(scene, label, g.metrics.header_font_size, lit ? c.text : c.text_muted,
                           xf.pre_translate(x0 + (cell.width() - w) / 2.0, top));
    }
    scene.pop_layer();
    // A 1 px line in the edge colour closes the bottom of the band.
    scene.fill(Rect{band.x0, band.y1 - 1.0, band.x1, band.y1}, orvu_ui::surface::edge_on(c.surface), xf);
}

void paint_row_numbers(const GridState &g, Scene &scene, const Affine &xf, const TextRenderer &renderer,
                       const orvu_ui::Theme &theme, IndexRange rows) {
    const auto &c = theme.colors;
    const Rect band{g.viewport.x0, g.column_header_bottom(), g.row_header_right(), g.viewport.y1};
    scene.fill(band, c.surface, xf);
    scene.push_layer(band, 1.0f, xf);
    const std::uint32_t lo = std::min(g.anchor.row, g.cursor.row), hi = std::max(g.anchor.row, g.cursor.row);
    for (std::uint32_t row = rows.begin; row < rows.end; ++row) {
        const double y0 = g.cell_rect(0, row).y0;
        const Rect cell{band.x0, y0, band.x1, y0 + g.row_height(row)};
        const bool lit = (row >= lo && row <= hi) || in_extra_rows(g, row);
        if (lit) scene.fill(cell, c.accent.multiply_alpha(kHeaderTint), xf);
        // Labels count from 1, and widening to 64 bits keeps row + 1 from wrapping at the largest
        // row index.
        const std::string label = std::to_string(std::uint64_t{row} + 1);
        const double w = renderer.measure(label, g.metrics.header_font_size);
        const double top = y0 + (cell.height() - g.metrics.header_text_height) / 2.0;
        renderer.draw_text(scene, label, g.metrics.header_font_size, lit ? c.text : c.text_muted,
                           xf.pre_translate(band.x0 + (band.width() - w) / 2.0, top));
    }
    scene.pop_layer();
    const Rgba edge = orvu_ui::surface::edge_on(c.surface);
    scene.fill(Rect{band.x1 - 1.0, g.viewport.y0, band.x1, g.viewport.y1}, edge, xf);
    // Fills the corner above the row band and to the left of the letters. It is painted after the
    // letter band, so it covers any letters reaching under it.
    scene.fill(Rect{g.viewport.x0, g.viewport.y0, band.x1, band.y0}, c.surface, xf);
}

void paint_scrollbars(const GridState &g, Scene &scene, const Affine &xf, const orvu_ui::Theme &theme) {
    const auto &c = theme.colors;
    scene.fill(g.horizontal_scrollbar_track(), c.surface, xf);
    orvu_ui::surface::card(scene, xf, g.scrollbar_thumb(ScrollAxis::Horizontal), c.thumb, 0.0);
    scene.fill(g.vertical_scrollbar_track(), c.surface, xf);
    orvu_ui::surface::card(scene, xf, g.scrollbar_thumb(ScrollAxis::Vertical), c.thumb, 0.0);
    const Rect area = g.grid_viewport();
    // Fills the square where the two scrollbars meet, right of and below the grid area.
    scene.fill(Rect{area.x1, area.y1, g.viewport.x1, g.viewport.y1}, c.surface, xf);
}

// The right edge of the editor box: the cell's own, grown over the empty cells right of it until
// the text fits.
double editor_right_edge(const GridState &g, const CellEditor &e, const Rect &cell, double needed) {
    double width = cell.width();
    // Counting in 64 bits keeps col + 1 from wrapping. Growth stops at extent_cols, at the first
    // cell with a value or input, or once the width is enough. Example: a 100 px cell needing 250
    // px, with empty neighbours of 80 and 90 px, grows to 270; if the second neighbour held input,
    // it would stop at 180.
    for (std::uint64_t next = std::uint64_t{e.col} + 1; width < needed && next < g.extent_cols; ++next) {
        const auto col = static_cast<std::uint32_t>(next);
        const formula::CellValue &value = g.cell_value(col, e.row);
        if (!formula::is_empty(value) || !g.cell_input(col, e.row).empty()) break;
        width += g.column_width(col);
    }
    return cell.x0 + width;
}

void paint_editor(const GridState &g, Scene &scene, const Affine &xf, const TextRenderer &renderer,
                  const orvu_ui::Theme &theme, const Rect &area) {
    if (!g.editor) return;
    const CellEditor &e = *g.editor;
    const Rect cell = g.cell_rect(e.col, e.row);
    // An editor on a cell that is scrolled out of the area paints nothing.
    if (!(cell.x1 > area.x0 && cell.x0 < area.x1 && cell.y1 > area.y0 && cell.y0 < area.y1)) return;
    const auto &c = theme.colors;
    const float size = g.metrics.cell_font_size;
    // The edit does not scroll: only the start of a long text (a paste, F2 on a long cell) can
    // show, and only that part is laid out, so a key costs the same in a long edit as in a short
    // one. No character is narrower than half a pixel: twice the width the box can reach, in
    // characters, covers what shows.
    const double reach = std::max(area.x1 - std::max(cell.x0, area.x0), 0.0);
    // Example: 400 px of reach shows up to 800 characters, and under 128 px of reach the floor of
    // 256 applies.
    const std::size_t shown_chars = std::max<std::size_t>(256, 2 * static_cast<std::size_t>(reach));
    const std::string_view text =
        std::string_view(e.text).substr(0, orvu_ui::utf8::byte_offset_of_scalar(e.text, shown_chars));
    const bool cut_short = text.size() < e.text.size();
    // A text cut short reaches past what shows: the box widens as far as the grid lets it.
    const double needed =
        cut_short ? area.x1 - cell.x0
                  : std::max(2.0 * 6.0 * g.zoom + renderer.measure(text, size) + 8.0 * g.zoom, cell.width());
    const double right = editor_right_edge(g, e, cell, needed);
    const Rect box{std::max(cell.x0, area.x0), cell.y0,
                   std::max(std::min(right, area.x1), std::min(cell.x1, area.x1)), cell.y1};
    scene.push_layer(area, 1.0f, xf);
    scene.fill(box, c.background, xf);
    scene.stroke(box, 2.0, c.accent, xf);
    scene.push_layer(box, 1.0f, xf);
    const double tx = box.x0 + kCellTextInset;
    const double top = box.y0 + (box.height() - g.metrics.cell_text_height) / 2.0;
    // Where a caret or selection end past the shown part goes: beyond the box's right edge.
    const double past = box.x1 + 2.0;
    if (auto sel = g.editor_selection_chars()) {
        const auto stops = renderer.caret_stops(text, size);
        // A selection end beyond the measured stops lands at past, so the tint runs out beyond the
        // box's edge.
        const auto at = [&](std::size_t i) { return i < stops->size() ? tx + (*stops)[i] : past; };
        scene.fill(Rect{at(sel->first), box.y0 + 3.0, at(sel->second), box.y1 - 3.0},
                   c.accent.multiply_alpha(kTextSelectionTint), xf);
    }
    const auto caret = g.editor_caret_char();
    // In a shortened text, a caret beyond the shown characters has no stop to be drawn at.
    const bool caret_shown = caret && (!cut_short || *caret <= orvu_ui::utf8::scalar_count(text));
    double caret_x = draw_formula_text(scene, xf, renderer, text, size, c.text, tx, top, caret_shown,
                                       caret_shown ? *caret : 0, box.x1);
    // Past lies right of the box's clip layer, so a hidden caret is stroked where it does not
    // show.
    if (caret && !caret_shown) caret_x = past;
    scene.stroke(Line{{caret_x, box.y0 + 4.0}, {caret_x, box.y1 - 4.0}}, 1.5, c.accent, xf);
    scene.pop_layer();
    scene.pop_layer();
}

// `columns` ascending.
// Distinct texts whose widths are kept; past it the cache starts again.
constexpr std::size_t kMaxCachedWidths = 1 << 18;

void fit_columns(GridState &g, const TextRenderer &renderer, const std::vector<std::uint32_t> &columns) {
    if (columns.empty()) return;
    std::unordered_map<std::uint32_t, double> widest;
    const double cap = kWidestFittedColumn * g.zoom;
    auto &cache = g.text_widths;
    // Cached widths hold only for the font size and text scale they were measured at, and once
    // there are more than kMaxCachedWidths entries the cache is emptied and refilled.
    if (cache.font_size != g.metrics.cell_font_size || cache.text_scale != renderer.text_scale() ||
        cache.widths.size() > kMaxCachedWidths) {
        cache.widths.clear();
        cache.font_size = g.metrics.cell_font_size;
        cache.text_scale = renderer.text_scale();
    }
    auto measure = [&](const std::string &text) {
        // Each distinct text is measured once, and later cells with the same text reuse its width.
        auto [it, fresh] = cache.widths.try_emplace(text, 0.0);
        if (fresh) it->second = renderer.measure(text, g.metrics.cell_font_size);
        return it->second;
    };
    g.populated().walk(CellBox{columns.front(), 0, columns.back(), model::MAX_ROWS - 1},
                       [&](const CellCoord &cell) {
                           // Columns that have a width of their own are left alone. binary_search
                           // needs `columns` ascending, which fit_visible_columns provides by
                           // collecting them in increasing order.
                           if (g.column_widths.contains(cell.col) ||
                               !std::binary_search(columns.begin(), columns.end(), cell.col))
                               return;
                           double &w = widest[cell.col];
                           if (w >= cap) return; // already as wide as a fitted column may be
                           const std::string text = fitting_text(g, cell);
                           if (text.empty()) return;
                           // The measured width gets the text inset added on both sides.
                           w = std::max(w, measure(text) + 2.0 * kCellTextInset * g.zoom);
                       });
    const double narrowest = kDefaultColumnWidth * g.zoom;
    for (const auto &[col, w] : widest) {
        // Example at zoom 1: a widest text of 150 px gives 162, which is kept; 50 px gives 62,
        // which is clamped to 108 and not stored, so the column keeps its default; 400 px gives
        // 412, which is capped at 324.
        const double fitted = std::clamp(w, narrowest, cap);
        if (fitted > narrowest) g.fitted_widths[col] = fitted;
    }
}

} // namespace

GridMetrics measure_grid_metrics(const TextRenderer &renderer, const orvu_ui::Theme &theme) {
    // Cell and header text styles use their type sizes with a 1.25 line height, and the row-number
    // label width is measured from "9999" in the header style.
    const auto cell = renderer.renderer_input_style({theme.type_size_3, 1.25f});
    const auto header = renderer.renderer_input_style({theme.type_size_2, 1.25f});
    const auto label = renderer.measure_style("9999", header);
    GridMetrics m;
    m.text_scale = theme.text_scale;
    m.cell_text_height = renderer.measure_style("Ag", cell).height;
    m.header_text_height = label.height;
    m.row_label_width = label.width;
    m.padding = theme.spacing_2;
    m.header_padding = theme.spacing_3;
    m.cell_font_size = cell.font_size;
    m.header_font_size = header.font_size;
    return m;
}

Rgba reference_colour(std::size_t slot) {
    // Slots beyond the palette wrap around, so slot 0 and the slot equal to the palette size share
    // a colour.
    return Rgba::from_hex(kReferenceColours[slot % kReferenceColours.size()]);
}

double draw_formula_text(Scene &scene, const Affine &transform, const TextRenderer &renderer,
                         std::string_view text, float font_size, Rgba colour, double x, double y,
                         bool show_caret, std::size_t caret, double clip_right) {
    const std::size_t length = orvu_ui::utf8::scalar_count(text);
    struct Segment {
        std::size_t a, b;
        Rgba colour;
    };
    std::vector<Segment> segments;
    // Segments cover characters 0 to length in order, each reference in its slot's colour and the
    // text between them in `colour`.
    if (text.starts_with('=')) {
        const auto spans = formula::tokenize_formula_refs(text.substr(1));
        const auto slots = formula::reference_colour_slots(spans);
        std::size_t p = 0;
        for (std::size_t i = 0; i < std::min(spans.size(), slots.size()); ++i) {
            // Span offsets count from the body after '=', so 1 is added: in "=A1+2" a span 0..2
            // for A1 becomes characters 1..3, giving plain [0,1), coloured [1,3) and plain [3,5).
            // Clamping keeps each segment inside the text.
            const std::size_t s = std::min(spans[i].start + 1, length);
            const std::size_t e = std::clamp(spans[i].end + 1, s, length);
            if (p < s) segments.push_back({p, s, colour});
            segments.push_back({s, e, reference_colour(slots[i])});
            p = std::max(p, e);
        }
        if (p < length) segments.push_back({p, length, colour});
    } else if (length > 0) {
        segments.push_back({0, length, colour});
    }
    double pen = x;
    double caret_x = x;
    // Segment bounds arrive in ascending order, so one CharWalk turns them all into bytes without
    // restarting.
    CharWalk walk(text);
    for (const Segment &seg : segments) {
        const std::size_t from = walk.byte_of(seg.a);
        const std::string_view part = text.substr(from, walk.byte_of(seg.b) - from);
        // A long part's width is the last of its caret stops: laid out once, not twice.
        std::shared_ptr<const std::vector<float>> stops;
        // Stops are laid out only for a segment holding the caret, and at the bound between two
        // segments the later match sets caret_x.
        if (show_caret && seg.a <= caret && caret <= seg.b) {
            stops = renderer.caret_stops(part, font_size);
            // The caret's index within the part is clamped to the last stop.
            caret_x = pen + (*stops)[std::min(caret - seg.a, stops->size() - 1)];
        }
        // Parts that start at or past clip_right are not drawn, but the pen still advances.
        if (pen < clip_right)
            renderer.draw_text_visible(scene, part, font_size, seg.colour, transform.pre_translate(pen, y),
                                       0.0, clip_right - pen);
        pen += stops ? static_cast<double>(stops->back()) : renderer.measure(part, font_size);
    }
    return caret_x;
}

void fit_visible_columns(GridState &g, const TextRenderer &renderer) {
    // Dirty geometry drops every fitted width and measured mark, so each visible column is
    // measured again below.
    if (g.geometry_dirty) {
        g.fitted_widths.clear();
        g.measured_columns.clear();
        g.rebuild_offsets();
    }
    std::vector<std::uint32_t> fresh;
    const IndexRange cols = g.visible_columns();
    for (std::uint32_t c = cols.begin; c < cols.end; ++c)
        if (g.measured_columns.insert(c).second) fresh.push_back(c);
    fit_columns(g, renderer, fresh);
    // The offsets follow the new widths; the scroll position is left where the user put it:
    // painting never moves it.
    if (!fresh.empty() || g.geometry_dirty) g.rebuild_offsets();
    g.geometry_dirty = false;
}

void paint_grid(GridState &g, Scene &scene, const Affine &xf, const TextRenderer &renderer,
                const orvu_ui::Theme &theme) {
    // Fitting runs first, so visible_columns below reflects the new widths.
    fit_visible_columns(g, renderer);
    const auto &c = theme.colors;
    const IndexRange cols = g.visible_columns();
    const IndexRange rows = g.visible_rows();
    scene.fill(g.viewport, c.background, xf);
    // A grid too small for its cell area still shows its headers, scrollbars and open editor,
    // clipped to the grid.
    const bool room = g.grid_has_room();
    // Without room, everything is clipped to the whole viewport instead of the grid area.
    const Rect area = room ? g.grid_viewport() : g.viewport;
    if (room) {
        // The selection tint is painted before the layer's cell text and lines, so it lies under
        // them.
        paint_selection(g, scene, xf, area, c.accent);
        scene.push_layer(area, 1.0f, xf);
        paint_cells(g, scene, xf, renderer, theme, cols, rows);
        paint_grid_lines(g, scene, xf, area, c.grid_line, cols, rows);
        if (auto r = intersect(g.cell_rect(g.cursor.col, g.cursor.row), area))
            scene.stroke(*r, 2.0, c.accent, xf);
        paint_fill_marks(g, scene, xf, area, c);
        paint_references(g, scene, xf, area);
        scene.pop_layer();
    } else {
        scene.push_layer(g.viewport, 1.0f, xf);
    }

    // The headers, scrollbars and editor come after the grid area, over anything painted there.
    paint_column_letters(g, scene, xf, renderer, theme, cols);
    paint_row_numbers(g, scene, xf, renderer, theme, rows);
    paint_scrollbars(g, scene, xf, theme);
    paint_editor(g, scene, xf, renderer, theme, area);
    if (!room) scene.pop_layer();
}

} // namespace plenko::grid
