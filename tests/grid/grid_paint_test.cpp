/*
 * Paints whole GridStates through paint_grid with a fixed-metrics renderer and the light theme,
 * then reads the command list back. Small helpers pull out the text runs with their origins and
 * the rectangle strokes of a given width, and the tests compare them with cell rectangles from the
 * same state. Painting also changes the state: it fills fitted_widths and measured_columns and
 * clears geometry_dirty. So several tests paint more than once, and they set geometry_dirty again
 * to force a fresh layout after changing the view. Further tests cover draw_formula_text,
 * patch_cells, tiny viewports and the scroll offsets.
 */
#include <algorithm>
#include <variant>

#include <gtest/gtest.h>

#include "grid_test_support.hpp"
#include "src/grid/grid_paint.hpp"

namespace plenko::grid {
namespace {

using orvu_ui::Affine;
using orvu_ui::Rect;
using orvu_ui::Rgba;
using orvu_ui::Scene;
using orvu_ui::Theme;
using orvu_ui::text_render::TextRenderer;
using testing::at;
using testing::grid_with_viewport;
using testing::inputs_of;
namespace cmd = orvu_ui::scene_cmd;

const TextRenderer kRenderer = TextRenderer::with_fixed_metrics();
const Theme kTheme = Theme::light();

// One drawn text run: its string, its colour and where the run's transform puts its local origin.
struct DrawnText {
    std::string text;
    Rgba colour;
    orvu_ui::Point origin;
};

// Collects text commands in drawing order; the origin is the run transform applied to (0, 0), so
// it includes any outer translation.
std::vector<DrawnText> texts(const Scene &scene) {
    std::vector<DrawnText> out;
    for (const auto &c : scene.commands())
        if (const auto *t = std::get_if<cmd::Text>(&c))
            out.push_back({t->run.text, t->color, t->transform.map_point(0, 0)});
    return out;
}

// Returns the first run with exactly this text, or null; when a text appears twice, callers get
// the earlier one.
const DrawnText *text_of(const std::vector<DrawnText> &all, std::string_view text) {
    for (const auto &t : all)
        if (t.text == text) return &t;
    return nullptr;
}

// Strokes of rectangles with the given width, in drawing order.
std::vector<const cmd::StrokeShape *> rect_strokes(const Scene &scene, double width) {
    std::vector<const cmd::StrokeShape *> out;
    for (const auto &c : scene.commands())
        if (const auto *s = std::get_if<cmd::StrokeShape>(&c))
            if (s->stroke.width == width && std::holds_alternative<Rect>(s->shape)) out.push_back(s);
    return out;
}

// Spans from the top-left of the first cell to the bottom-right of the second, the shape a range
// outline takes.
Rect span_rect(const GridState &g, const char *from, const char *to) {
    const Rect a = g.cell_rect(at(from).col, at(from).row), b = g.cell_rect(at(to).col, at(to).row);
    return {a.x0, a.y0, b.x1, b.y1};
}

// Every paint must close each layer it opens; the expectation is reported inside whichever test
// called it.
Scene paint(GridState &g) {
    Scene scene;
    paint_grid(g, scene, Affine::identity(), kRenderer, kTheme);
    EXPECT_EQ(scene.open_layers(), 0u);
    return scene;
}

// Slots past six wrap: 7 repeats slot 0 and 15 repeats slot 1, so the palette has seven entries
// taken modulo 7.
TEST(GridPaint, ReferenceColourSlotsWrapAroundSeven) {
    const std::pair<std::size_t, std::uint32_t> cases[] = {{0, 0x549BF5}, {1, 0xE25B5B}, {2, 0x3FBB53},
                                                           {5, 0x1FBDA8}, {6, 0xE263B0}, {7, 0x549BF5},
                                                           {15, 0xE25B5B}};
    for (const auto &[slot, hex] : cases)
        EXPECT_EQ(reference_colour(slot), Rgba::from_hex(hex)) << slot;
}

TEST(GridPaint, ActiveFormulaReferencesAreOutlinedInTheirColours) {
    GridState g = grid_with_viewport();
    // C1 refers to the range A1:A3 and to B1; C2 refers to A1 twice.
    testing::install(g, inputs_of({{"C1", "=SUM(A1:A3)+B1"}, {"C2", "=A1+A1"}}));
    // The cursor on C1 (column 2, row 0) makes C1's formula the active one.
    g.set_cursor(2, 0);
    Scene scene = paint(g);
    // Reference outlines are the 1.5 px rectangle strokes, in the order the references appear in
    // the formula: the range in slot 0, then B1 in slot 1.
    auto outlines = rect_strokes(scene, 1.5);
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_EQ(std::get<Rect>(outlines[0]->shape), span_rect(g, "A1", "A3"));
    EXPECT_EQ(outlines[0]->color, Rgba::from_hex(0x549BF5));
    EXPECT_EQ(std::get<Rect>(outlines[1]->shape), span_rect(g, "B1", "B1"));
    EXPECT_EQ(outlines[1]->color, Rgba::from_hex(0xE25B5B));
    // Besides its outline, the first reference's area is filled with its slot colour at 12% alpha.
    bool tinted = false;
    for (const auto &c : scene.commands())
        if (const auto *f = std::get_if<cmd::Fill>(&c))
            tinted |= f->color == Rgba::from_hex(0x549BF5).multiply_alpha(0.12f) &&
                      std::get<Rect>(f->shape) == span_rect(g, "A1", "A3");
    EXPECT_TRUE(tinted);

    // A reference written twice shares its colour and is outlined once.
    g.set_cursor(2, 1);
    scene = paint(g);
    outlines = rect_strokes(scene, 1.5);
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_EQ(outlines[0]->color, Rgba::from_hex(0x549BF5));
}

TEST(GridPaint, CellTextAlignmentAndColour) {
    GridState g = grid_with_viewport();
    // A2 holds the same number as A1 but carries a text format, which changes only its alignment.
    InputMap inputs = inputs_of({{"A1", "42"}, {"A2", "42"}, {"A3", "TRUE"}, {"A4", "=1/0"}, {"A5", "abc"}});
    FormatMap formats{{at("A2"), model::NumberFormat::text()}};
    ValueMap values{{at("A1"), 42.0},
                    {at("A2"), 42.0},
                    {at("A3"), true},
                    {at("A4"), formula::CellError::DivZero},
                    {at("A5"), std::string("abc")}};
    g.resize_grid(inputs, formats, values);
    g.set_cursor(5, 5);
    // Every case sits in column A, so A1's left and right edges give the expected x for all of
    // them.
    const Rect a1 = g.cell_rect(0, 0);
    const auto &c = kTheme.colors;
    struct Case {
        const char *cell;
        const char *text;
        bool right;
        Rgba colour;
    } cases[] = {
        {"A1", "42", true, c.text},         {"A2", "42", false, c.text},  {"A3", "TRUE", true, c.text},
        {"A4", "#DIV/0!", false, c.danger}, {"A5", "abc", false, c.text},
    };
    // Cases are matched by text and by an origin inside the cell's row, since "42" is drawn twice.
    const auto drawn = texts(paint(g));
    for (const Case &k : cases) {
        const Rect r = g.cell_rect(at(k.cell).col, at(k.cell).row);
        const DrawnText *t = nullptr;
        for (const auto &d : drawn)
            if (d.text == k.text && d.origin.y > r.y0 && d.origin.y < r.y1) t = &d;
        ASSERT_NE(t, nullptr) << k.cell;
        const double width = kRenderer.measure(k.text, g.metrics.cell_font_size);
        // Numbers and booleans end 6 px before the right edge. Strings, text-formatted numbers and
        // errors start 6 px in from the left, and errors take the theme's danger colour.
        EXPECT_DOUBLE_EQ(t->origin.x, k.right ? a1.x1 - 6.0 - width : a1.x0 + 6.0) << k.cell;
        EXPECT_EQ(t->colour, k.colour) << k.cell;
    }

    // Formula view: inputs, left-aligned, formulas in the accent colour.
    g.formula_view = true;
    // Painting clears geometry_dirty, so it is set again to make the next paint lay the grid out
    // for the changed texts.
    g.geometry_dirty = true;
    const auto inputs_drawn = texts(paint(g));
    const DrawnText *formula = text_of(inputs_drawn, "=1/0");
    ASSERT_NE(formula, nullptr);
    // In formula view A4 shows its input in the accent colour, and even the number in A1 is
    // left-aligned.
    EXPECT_EQ(formula->colour, c.accent);
    EXPECT_DOUBLE_EQ(formula->origin.x, a1.x0 + 6.0);
    const DrawnText *number = text_of(inputs_drawn, "42");
    ASSERT_NE(number, nullptr);
    EXPECT_DOUBLE_EQ(number->origin.x, a1.x0 + 6.0);
    EXPECT_EQ(text_of(inputs_drawn, "abc")->colour, c.text);
}

// A cell paints one line: a text of several lines shows its first, clipped to the cell, and only
// that line is measured for the column's width.
TEST(GridPaint, MultiLineTextShowsItsFirstLine) {
    GridState g = grid_with_viewport();
    const std::string wide(60, 'w');
    InputMap inputs = inputs_of({{"A2", "=B2"}});
    // B1's second line is 60 characters long; only its first line should count for the column's
    // width.
    inputs[at("B1")] = "first\n" + wide;
    inputs[at("B2")] = "one\r\ntwo";
    // B3 begins with a line break, so its first line is empty and yields no run of three or more
    // bytes.
    inputs[at("B3")] = "\nafter a break";
    ValueMap values{{at("B1"), inputs[at("B1")]}, {at("B2"), inputs[at("B2")]},
                    {at("B3"), inputs[at("B3")]}, {at("A2"), inputs[at("B2")]}};
    g.resize_grid(inputs, {}, values);
    g.set_cursor(5, 5);
    for (const bool formula_view : {false, true}) {
        SCOPED_TRACE(formula_view);
        g.formula_view = formula_view;
        g.geometry_dirty = true;
        const Scene scene = paint(g);
        std::vector<std::string> cell_texts;
        const auto &cmds = scene.commands();
        // Starts at 1 because each cell run is checked against the command just before it.
        for (std::size_t i = 1; i < cmds.size(); ++i) {
            const auto *t = std::get_if<cmd::Text>(&cmds[i]);
            if (!t || t->run.text.size() < 3) continue; // headers
            cell_texts.push_back(t->run.text);
            EXPECT_EQ(t->run.text.find_first_of("\r\n"), std::string::npos) << t->run.text;
            // Drawn inside a layer clipped to its cell.
            const auto *layer = std::get_if<cmd::PushLayer>(&cmds[i - 1]);
            ASSERT_NE(layer, nullptr) << t->run.text;
            const Rect *clip = std::get_if<Rect>(&layer->clip);
            ASSERT_NE(clip, nullptr);
            const double y = t->transform.map_point(0, 0).y;
            EXPECT_TRUE(y >= clip->y0 && y < clip->y1) << t->run.text;
            // The clip is exactly one row tall, so the lines after the first stay outside it.
            EXPECT_DOUBLE_EQ(clip->height(), g.cell_rect(1, 0).height());
        }
        std::sort(cell_texts.begin(), cell_texts.end());
        const std::vector<std::string> expected =
            formula_view ? std::vector<std::string>{"=B2", "first", "one"} : std::vector<std::string>{"first", "one", "one"};
        EXPECT_EQ(cell_texts, expected);
        EXPECT_FALSE(g.fitted_widths.contains(1)) << "the long second line widens nothing";
    }
}

TEST(GridPaint, AutomaticWidthsComeFromTheVisibleColumnsOnly) {
    GridState g = grid_with_viewport();
    const std::string wide(60, 'w'); // 60 × 14 × 0.6 = 504 px
    // A1 and C1 hold short texts; B2, C2 and AD2 hold the 504 px text.
    InputMap inputs = inputs_of({{"A1", "short"}, {"C1", "x"}, {"AD1", "far"}});
    inputs[at("B2")] = wide;
    inputs[at("C2")] = wide;
    inputs[at("AD2")] = wide;
    ValueMap values;
    // Each input is also its own value, so normal view paints the inputs as they are.
    for (const auto &[cell, text] : inputs)
        values[cell] = text;
    g.column_widths[2] = 50.0; // the user's width wins
    g.resize_grid(inputs, {}, values);
    paint(g);
    EXPECT_FALSE(g.fitted_widths.contains(0)); // needs no more than the default
    // Column B gets 324 even though its text alone needs 504 px plus padding.
    EXPECT_DOUBLE_EQ(g.fitted_widths.at(1), 324.0);
    EXPECT_FALSE(g.fitted_widths.contains(2));
    // Index 29 is column AD; columns outside the visible window are not measured at all.
    EXPECT_FALSE(g.measured_columns.contains(29)); // AD is far right of the window
    // The paint has settled the geometry and cleared the flag.
    EXPECT_FALSE(g.geometry_dirty);

    // Scrolls so that AD is at the left; clamp_scroll keeps the offset in range, since painting
    // does not.
    g.scroll_x = g.column_left(29);
    g.clamp_scroll();
    paint(g);
    EXPECT_TRUE(g.measured_columns.contains(29));
    EXPECT_DOUBLE_EQ(g.fitted_widths.at(29), 324.0);
    EXPECT_DOUBLE_EQ(g.fitted_widths.at(1), 324.0); // earlier columns keep their widths

    // A new zoom measures again, from the columns then visible.
    g.scroll_x = 0.0;
    g.set_zoom(2.0);
    paint(g);
    // The new zoom drops the earlier fits, and AD is off screen again, so it gets none.
    EXPECT_FALSE(g.fitted_widths.contains(29));
    EXPECT_NEAR(g.fitted_widths.at(1), 528.0, 1e-3); // 504 + 2 × 6 × 2, below 324 × 2
}

TEST(GridPaint, DrawsOnlyTheVisibleCells) {
    GridState g = grid_with_viewport();
    InputMap inputs;
    ValueMap values;
    // 3000 rows by 40 columns of "1", far more than the viewport can show.
    for (std::uint32_t r = 0; r < 3000; ++r)
        for (std::uint32_t col = 0; col < 40; ++col) {
            inputs[{col, r}] = "1";
            values[{col, r}] = 1.0;
        }
    g.resize_grid(inputs, {}, values);
    const Scene scene = paint(g);
    const auto cols = g.visible_columns(), rows = g.visible_rows();
    const std::size_t cells = std::size_t{cols.end - cols.begin} * (rows.end - rows.begin);
    // There is one run per visible cell plus one letter per visible column and one number per
    // visible row, so no off-screen cell is drawn.
    EXPECT_EQ(texts(scene).size(), cells + (cols.end - cols.begin) + (rows.end - rows.begin));
}

TEST(GridPaint, EditorBoxGrowsOverEmptyNeighboursOnly) {
    const std::string long_text(40, 'a'); // 336 px at 14 px
    // Without the block, the box spreads over the empty B1 and C1 and stops before D1; with B1
    // filled, it stays on A1.
    for (bool blocked : {false, true}) {
        GridState g = grid_with_viewport();
        InputMap inputs = inputs_of({{"D1", "stop"}});
        if (blocked) inputs[at("B1")] = "x";
        ValueMap values;
        for (const auto &[cell, text] : inputs)
            values[cell] = text;
        g.resize_grid(inputs, {}, values);
        // The editor opens on the cursor cell, which is A1 in a fresh grid.
        g.begin_cell_edit(long_text);
        const Scene scene = paint(g);
        // The editor box is the last 2 px rectangle stroke.
        const auto boxes = rect_strokes(scene, 2.0);
        ASSERT_FALSE(boxes.empty());
        const Rect box = std::get<Rect>(boxes.back()->shape);
        const Rect a1 = g.cell_rect(0, 0);
        // Needed: 12 + 336 + 8 = 356 px; A1, B1 and C1 give 324, D1 holds text.
        EXPECT_DOUBLE_EQ(box.x1, blocked ? a1.x1 : g.cell_rect(2, 0).x1) << blocked;
        EXPECT_EQ(box.x0, a1.x0);
        // The text is clipped to the box: the last layer pushed is the box.
        const cmd::PushLayer *last = nullptr;
        for (const auto &c : scene.commands())
            if (const auto *l = std::get_if<cmd::PushLayer>(&c)) last = l;
        EXPECT_EQ(std::get<Rect>(last->clip), box);
    }
}

// An edit far longer than its box (a paste, F2 on a long cell) shows its start: the box reaches the
// grid's edge over empty neighbours, what is drawn is a prefix cut at a character, and a caret or
// selection end past the shown part stands beyond the box.
TEST(GridPaint, ALongEditShowsItsStart) {
    std::string text;
    // Builds at least 1 MiB of text from a repeated chunk that holds multi-byte characters, so a
    // cut made by bytes could fall inside a character.
    while (text.size() < (std::size_t{1} << 20))
        text += "\xC3\xA9t\xC3\xA9 ";
    for (bool caret_at_start : {true, false}) {
        SCOPED_TRACE(caret_at_start);
        GridState g = grid_with_viewport();
        g.begin_cell_edit(text);
        // In the other case the caret stays where begin_cell_edit leaves it, and the else branch
        // finds it beyond the box.
        if (caret_at_start) g.set_editor_caret(0, true); // the whole text selected, caret first
        const Scene scene = paint(g);
        const Rect box = std::get<Rect>(rect_strokes(scene, 2.0).back()->shape);
        // With every neighbour empty, the box runs to the right edge of the grid viewport.
        EXPECT_EQ(box.x1, g.grid_viewport().x1);
        std::string drawn;
        // Runs of the edited text are recognised by the chunk's opening bytes.
        for (const auto &t : texts(scene))
            if (t.text.starts_with("\xC3\xA9t")) drawn += t.text;
        ASSERT_FALSE(drawn.empty());
        // What is drawn must be a prefix of the text and stay under four bytes per pixel of box
        // width, so the huge text is never drawn whole.
        EXPECT_TRUE(text.starts_with(drawn));
        EXPECT_LT(drawn.size(), 4 * static_cast<std::size_t>(box.width()));
        const cmd::StrokeShape *caret = nullptr;
        // The caret is taken to be the last line-shaped stroke.
        for (const auto &c : scene.commands())
            if (const auto *st = std::get_if<cmd::StrokeShape>(&c);
                st && std::holds_alternative<orvu_ui::Line>(st->shape))
                caret = st;
        ASSERT_NE(caret, nullptr);
        const double x = std::get<orvu_ui::Line>(caret->shape).p0.x;
        if (caret_at_start) {
            // A caret at index 0 sits at the text's start, 6 px inside the box, and the selection
            // fill runs from there past the box's right edge.
            EXPECT_DOUBLE_EQ(x, box.x0 + 6.0);
            bool selection_past_box = false;
            for (const auto &c : scene.commands())
                if (const auto *f = std::get_if<cmd::Fill>(&c); f && std::holds_alternative<Rect>(f->shape))
                    selection_past_box |=
                        std::get<Rect>(f->shape).x0 == box.x0 + 6.0 && std::get<Rect>(f->shape).x1 > box.x1;
            EXPECT_TRUE(selection_past_box);
        } else {
            // With the caret at the end of the text, it lies beyond the box.
            EXPECT_GT(x, box.x1);
        }
    }
}

TEST(GridPaint, FillDragOutlinesOnlyTheTarget) {
    GridState g = grid_with_viewport();
    testing::install(g, inputs_of({{"A1", "1"}, {"A2", "2"}}));
    g.select_range(0, 0, 0, 1);
    // Drags the fill handle of A1:A2 down to A5.
    g.fill_drag = FillDrag{CellBox{0, 0, 0, 1}, at("A5")};
    const Scene scene = paint(g);
    const cmd::StrokeShape *dashed = nullptr;
    for (const auto &c : scene.commands())
        if (const auto *s = std::get_if<cmd::StrokeShape>(&c))
            if (!s->stroke.dashes.empty()) dashed = s;
    ASSERT_NE(dashed, nullptr);
    // The dashed outline covers only the new cells A3:A5, not the source.
    EXPECT_EQ(std::get<Rect>(dashed->shape), span_rect(g, "A3", "A5"));
    EXPECT_EQ(dashed->stroke.dashes, (std::vector<double>{4.0, 3.0}));
    EXPECT_EQ(dashed->stroke.width, 1.5);
}

TEST(GridPaint, FormulaTextIsDrawnInColouredSegments) {
    Scene scene;
    const Rgba ink = Rgba::from_hex(0x102030);
    // The text starts at x 100 with the flag true and a caret index of 4; the return value is the
    // caret's x.
    const double caret = draw_formula_text(scene, Affine::identity(), kRenderer, "=A1+B2*A1", 10.0f, ink,
                                           100.0, 20.0, true, 4);
    const auto drawn = texts(scene);
    // Six segments: each reference gets its slot colour, and every other character keeps the ink
    // colour.
    ASSERT_EQ(drawn.size(), 6u);
    const std::pair<const char *, Rgba> want[] = {{"=", ink}, {"A1", reference_colour(0)},
                                                  {"+", ink}, {"B2", reference_colour(1)},
                                                  {"*", ink}, {"A1", reference_colour(0)}};
    // At 10 px each character is 6 px wide, so the segments abut at 100, 106, 118, 124, 136 and
    // 142.
    double x = 100.0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].text, want[i].first);
        EXPECT_EQ(drawn[i].colour, want[i].second);
        EXPECT_DOUBLE_EQ(drawn[i].origin.x, x);
        x += kRenderer.measure(drawn[i].text, 10.0f);
    }
    EXPECT_DOUBLE_EQ(caret, 100.0 + 4 * 6.0); // after "=A1+"

    Scene plain;
    // With the flag false, the text is drawn as one run and the result is the start x, even though
    // the index is 1.
    EXPECT_EQ(draw_formula_text(plain, Affine::identity(), kRenderer, "abc", 10.0f, ink, 5.0, 0.0, false, 1),
              5.0);
    EXPECT_EQ(plain.texts(), std::vector<std::string>{"abc"});
}

TEST(GridPaint, PaintsInLayers) {
    GridState g = grid_with_viewport();
    testing::install(g, inputs_of({{"A1", "=B1"}}));
    const Scene scene = paint(g);
    const auto &cmds = scene.commands();
    // The whole grid area first, the scrollbar corner last (no editor open).
    EXPECT_EQ(std::get<Rect>(std::get<cmd::Fill>(cmds.front()).shape), g.viewport);
    EXPECT_EQ(std::get<cmd::Fill>(cmds.back()).color, kTheme.colors.surface);
    // Column letters come after the cells' clip layer is closed.
    std::size_t first_pop = 0, letter_a = 0;
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        if (!first_pop && std::holds_alternative<cmd::PopLayer>(cmds[i])) first_pop = i;
        if (const auto *t = std::get_if<cmd::Text>(&cmds[i]); t && t->run.text == "A") letter_a = i;
    }
    EXPECT_LT(first_pop, letter_a);
}

} // namespace
} // namespace plenko::grid

namespace plenko::grid {
namespace {

// After cell patches the automatic widths are those a whole new sheet would get.
TEST(GridPaint, PatchedCellsRefitTheirColumns) {
    GridState g = grid_with_viewport();
    const std::string wide(60, 'w');
    g.resize_grid(inputs_of({{"A1", "short"}, {"B1", "x"}}), {},
                  {{at("A1"), std::string("short")}, {at("B1"), std::string("x")}});
    paint(g);
    EXPECT_FALSE(g.fitted_widths.contains(1));
    // A patch carries the cell, an optional input, a further optional field and an optional value;
    // this one sets only the input and the value.
    std::vector<GridState::CellPatch> patch{{at("B2"), wide, std::nullopt, formula::CellValue(wide)}};
    g.patch_cells(patch);
    paint(g);
    EXPECT_DOUBLE_EQ(g.fitted_widths.at(1), 324.0);
    const double left_of_c = g.column_left(2);
    // A patch with every field empty clears B2, so column B loses its fit and column C moves back
    // left.
    patch = {{at("B2"), std::nullopt, std::nullopt, std::nullopt}};
    g.patch_cells(patch);
    paint(g);
    EXPECT_FALSE(g.fitted_widths.contains(1));
    EXPECT_LT(g.column_left(2), left_of_c);

    // A large batch keeps the populated index whole.
    std::vector<GridState::CellPatch> many;
    for (std::uint32_t r = 0; r < 1000; ++r)
        many.push_back({{3, r}, std::string("1"), std::nullopt, formula::CellValue(1.0)});
    g.patch_cells(many);
    // The 1000 new cells in column D plus A1 and B1; B2 was cleared above.
    EXPECT_EQ(g.populated().size(), 1002u);
    std::size_t walked = 0;
    // Walking column D over rows 0 to 2000 visits just the 1000 patched cells.
    g.populated().walk(CellBox{3, 0, 3, 2000}, [&](const CellCoord &) { ++walked; });
    EXPECT_EQ(walked, 1000u);
}

} // namespace
} // namespace plenko::grid

namespace plenko::grid {
namespace {

TEST(GridPaint, ATinyGridStillShowsItsBandsClipped) {
    GridState g = grid_with_viewport();
    testing::install(g, inputs_of({{"A1", "x"}}));
    // The viewport is 20 px tall, lower than the column-letter band.
    g.viewport = Rect{0.0, 0.0, 300.0, 20.0}; // lower than the column-letter band
    ASSERT_FALSE(g.grid_has_room());
    // An open editor must also paint when there is no room for the grid area.
    g.begin_cell_edit(std::string("typed"));
    const Scene scene = paint(g);
    const auto drawn = texts(scene);
    EXPECT_NE(text_of(drawn, "A"), nullptr) << "column letters";
    ASSERT_FALSE(scene.commands().empty());
    // Command 1 clips to the whole viewport, so the bands are drawn cut off instead of being
    // skipped.
    const auto *clip = std::get_if<cmd::PushLayer>(&scene.commands()[1]);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::get<Rect>(clip->clip), g.viewport);
}

TEST(GridPaint, PaintingLeavesTheScrollPositionAlone) {
    GridState g = grid_with_viewport();
    testing::install(g, inputs_of({{"A1", "a very long text that widens its column when measured"}}));
    g.scroll_x = 5000.0; // past the end, as an event may leave it before the next layout
    g.scroll_y = 120.0;
    // Painting may widen column A, yet it leaves both offsets as they are, even an out-of-range
    // scroll_x.
    paint(g);
    EXPECT_EQ(g.scroll_x, 5000.0);
    EXPECT_EQ(g.scroll_y, 120.0);
}

} // namespace
} // namespace plenko::grid
