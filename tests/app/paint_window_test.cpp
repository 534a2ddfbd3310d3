/*
 * Checks what draw_window puts into the scene when fixed text metrics make every width
 * predictable. Covered: the order of chrome, grid and popups; caching of theme measurements and of
 * the layout; tab colour bars; reference colours and caret stops in the formula bar; the status
 * pill and its wrapping; and the loading overlay. The annotation cards for charts and comment
 * threads are checked too, with their hit regions and accessibility nodes. Assertions read text
 * runs and fills back through the support helpers, so expected values are exact coordinates and
 * colours rather than pixels.
 */
#include <gtest/gtest.h>

#include "paint_test_support.hpp"
#include "src/app/annotations_panel.hpp"

namespace plenko::app {
namespace {

using orvu_ui::Rect;
using orvu_ui::Rgba;
using orvu_ui::Scene;
using orvu_ui::Theme;
using orvu_ui::text_render::TextRenderer;
using testing::at;
using testing::draw;
using testing::DrawnText;
using testing::fills_of;
using testing::find_text;
using testing::install_cells;
using testing::open_app;
using testing::texts;
namespace cmd = orvu_ui::scene_cmd;
using Colors = orvu_ui::tokens::colors::Colors;

// With these metrics a label's width is 0.6 of the font size per character. For example, "File ▾"
// at 12 px measures 6 × 12 × 0.6 = 43.2.
const TextRenderer kRenderer = TextRenderer::with_fixed_metrics();
const Theme kTheme = Theme::light();

TEST(WindowPaint, DrawsTheChromeThenTheGridThenTheFloatingPanels) {
    PlenkoApp app;
    open_app(app, {"Budget", "Sales"});
    install_cells(app, {{"A1", 5.0}}, {{"B1", "=A1*2"}});
    app.grid.set_cursor(1, 0);
    app.status.status_line = "Sum 10";
    app.status.status_pinned = true;
    app.popups.open_menu = kFileMenu;
    build_menu_items(app);
    // With the File menu open and a pinned status, every layer of the window is present in a
    // single scene.
    const Scene scene = draw(app, kRenderer);
    const auto &cmds = scene.commands();
    // Everything inside one clip to the window.
    EXPECT_EQ(std::get<Rect>(std::get<cmd::PushLayer>(cmds.front()).clip), (Rect{0, 0, 1280, 800}));
    EXPECT_TRUE(std::holds_alternative<cmd::PopLayer>(cmds.back()));
    // The runs come back in drawing order, so each found index is also its position in that order.
    const auto drawn = texts(scene);
    std::vector<std::size_t> order;
    // The labels run from the toolbar, through the formula bar (the cell name B1 and fx), the tabs
    // with their add button, the column and row headers and the status, to the open menu's items.
    // Sorted indices therefore prove the chrome is drawn first and the floating menu last.
    for (const char *t : {"File ▾", "Doc settings", "B1", "fx", "A1", "Budget", "Sales", "+", "A", "1",
                          "Sum 10", "New sheet", "Export Calc (.ods)"}) {
        const auto *found = find_text(drawn, t);
        ASSERT_NE(found, nullptr) << t;
        order.push_back(found->index);
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    // The open File button is an accent fill with its label on it.
    const auto &file = app.chrome.toolbar_buttons[0];
    // The open File button is the first toolbar button and is filled exactly once, with the
    // accent.
    EXPECT_EQ(fills_of(scene, file.rect), std::vector<Rgba>{kTheme.colors.accent});
    EXPECT_EQ(find_text(drawn, "File ▾")->colour, Colors::on_accent(kTheme.colors, 3.0f));
    EXPECT_EQ(fills_of(scene, app.chrome.toolbar_buttons[2].rect),
              std::vector<Rgba>{Colors::accent_chip_on(kTheme.colors, kTheme.colors.surface, 3.0f)});
}

// The first draw fills theme_metrics. A later draw lays out again only when those measurements
// change.
TEST(WindowPaint, MeasuresTheThemeAndLaysOutAgainOnlyOnChange) {
    PlenkoApp app;
    open_app(app, {"Budget"});
    draw(app, kRenderer);
    const auto &m = app.chrome.theme_metrics;
    // Both labels have six characters at 12 px, giving 6 × 12 × 0.6 = 43.2. "fx" has two
    // characters at 14 px, giving 16.8.
    EXPECT_NEAR(m.label_widths.at("File ▾"), 6 * 12 * 0.6, 1e-4);
    EXPECT_NEAR(m.label_widths.at("Budget"), 6 * 12 * 0.6, 1e-4);
    EXPECT_NEAR(m.fx_width, 2 * 14 * 0.6, 1e-4);
    const Rect tab = app.chrome.tab_hits[0].rect;
    // The toolbar rect is overwritten as a marker. If the next draw laid out again, the marker
    // would be replaced.
    app.chrome.toolbar_rect = Rect{1, 2, 3, 4}; // an unchanged frame keeps the last layout
    draw(app, kRenderer);
    EXPECT_EQ(app.chrome.toolbar_rect, (Rect{1, 2, 3, 4}));
    // A longer name changes a measured label width. The following draw therefore lays out again,
    // restoring the 44 px toolbar across the full width and widening the first tab.
    app.view.sheet_names[0] = "A much longer sheet name";
    draw(app, kRenderer);
    EXPECT_EQ(app.chrome.toolbar_rect, (Rect{0, 0, 1280, 44}));
    EXPECT_GT(app.chrome.tab_hits[0].rect.width(), tab.width());
}

TEST(WindowPaint, TabStripColours) {
    PlenkoApp app;
    open_app(app, {"One", "Two", "Three"});
    app.view.sheet_colors = {std::nullopt, 3u, std::nullopt};
    const Scene scene = draw(app, kRenderer);
    // A bar is the bottom 3 px of a tab, inset 4 px on each side. Only fills of exactly that
    // rectangle are collected.
    auto bar = [&](std::size_t i) {
        const Rect r = app.chrome.tab_hits[i].rect;
        return fills_of(scene, Rect{r.x0 + 4, r.y1 - 3, r.x1 - 4, r.y1});
    };
    // The first tab, with no colour, carries the accent bar. The tab with colour index 3 shows
    // that colour. The third, also uncoloured, gets no bar at all.
    EXPECT_EQ(bar(0), std::vector<Rgba>{kTheme.colors.accent});
    EXPECT_EQ(bar(1), std::vector<Rgba>{Rgba::from_hex(0x549BF5)});
    EXPECT_TRUE(bar(2).empty());
}

TEST(WindowPaint, FormulaBarColoursReferencesAndKeepsCaretStops) {
    PlenkoApp app;
    open_app(app, {"S"});
    // C1 holds the value 3 but the input "=A1+B2", so the formula bar shows the formula with the
    // cursor on it.
    install_cells(app, {{"C1", 3.0}, {"C2", std::string("abc")}}, {{"C1", "=A1+B2"}});
    app.grid.set_cursor(2, 0);
    auto drawn = texts(draw(app, kRenderer));
    const double bar_y = app.chrome.formula_bar_rect.y0;
    std::vector<std::pair<std::string, Rgba>> in_bar;
    // Keeps the runs whose origin lies strictly inside the bar's height and at or right of its
    // left edge, which excludes the cell name box.
    for (const auto &t : drawn)
        if (t.origin.y > bar_y && t.origin.y < app.chrome.formula_bar_rect.y1 &&
            t.origin.x >= app.chrome.formula_bar_rect.x0)
            in_bar.emplace_back(t.text, t.colour);
    const auto ink = kTheme.colors.text;
    // The formula is drawn as separate runs. References keep their own colours in order of
    // appearance, and operators use the text ink.
    EXPECT_EQ(
        in_bar,
        (std::vector<std::pair<std::string, Rgba>>{
            {"=", ink}, {"A1", Rgba::from_hex(0x549BF5)}, {"+", ink}, {"B2", Rgba::from_hex(0xE25B5B)}}));
    // C2 holds the text "abc". Its three characters give four caret stops: one before each
    // character and one after the last.
    app.grid.set_cursor(2, 1);
    draw(app, kRenderer);
    // Stops begin 8 px inside the bar and step 8.4 px apart, since each character at 14 px is 14 ×
    // 0.6 wide.
    const double x0 = app.chrome.formula_bar_rect.x0 + 8;
    const std::vector<double> want{x0, x0 + 8.4, x0 + 16.8, x0 + 25.2};
    ASSERT_EQ(app.chrome.caret_stops.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(app.chrome.caret_stops[i], want[i], 1e-4);
}

TEST(WindowPaint, StatusPillOnlyWithAText) {
    PlenkoApp app;
    open_app(app, {"S"});
    // open_app clears the status line, so no pill and no "Ready" text is drawn until a line is
    // set.
    EXPECT_EQ(find_text(texts(draw(app, kRenderer)), "Ready"), nullptr);
    app.status.status_line = "Ready";
    app.status.status_pinned = true;
    EXPECT_NE(find_text(texts(draw(app, kRenderer)), "Ready"), nullptr);
}

// A line wider than the window is wrapped onto several lines inside it, and shows whole.
TEST(WindowPaint, AStatusLineWiderThanTheWindowIsWrappedWhole) {
    PlenkoApp app;
    // The line is far wider than this 640 px window, so it must wrap.
    open_app(app, {"S"}, 640, 480);
    const std::string line = "Plenko cannot save your changes (No space left on device) nor keep them in a "
                             "recovery file.    ·    Sum 6.00    Avg 3.00    Count 2";
    app.status.status_line = line;
    app.status.status_pinned = true;
    const auto drawn = texts(draw(app, kRenderer));
    const DrawnText *pill = nullptr;
    for (const auto &t : drawn)
        if (t.text.starts_with("Plenko cannot save your changes")) pill = &t;
    ASSERT_NE(pill, nullptr);
    // The words, in order, whatever the breaks.
    auto words = [](std::string_view text) {
        std::vector<std::string> out;
        std::string word;
        for (char c : text) {
            if (c != ' ' && c != '\n') {
                word += c;
            } else if (!word.empty()) {
                out.push_back(std::exchange(word, {}));
            }
        }
        if (!word.empty()) out.push_back(word);
        return out;
    };
    EXPECT_EQ(words(pill->text), words(line));
    // At least one newline proves that a wrap actually happened.
    EXPECT_NE(pill->text.find('\n'), std::string::npos);
    EXPECT_GE(pill->origin.x, 0.0);
    // Walks the lines between newlines, clamping end to the size so the last line is included. For
    // "ab\ncd" it takes "ab", then start becomes 3. The search then finds no newline, so end is 5
    // and it takes "cd". Start becomes 6, which is past the size, and the loop stops.
    std::size_t start = 0;
    while (start <= pill->text.size()) {
        const std::size_t end = std::min(pill->text.find('\n', start), pill->text.size());
        const std::string one = pill->text.substr(start, end - start);
        // Each line, measured at the run's own font size from the pill's origin, must end inside
        // the 640 px window.
        EXPECT_LE(pill->origin.x + kRenderer.measure(one, pill->size), 640.0) << one;
        start = end + 1;
    }
}

TEST(WindowPaint, LoadingOverlayCoversTheGridArea) {
    PlenkoApp app;
    open_app(app, {"S"});
    app.status.loading_overlay = true;
    const Scene scene = draw(app, kRenderer);
    // The overlay is the last fill of the grid rectangle, so it lies over the grid's own fill. It
    // uses the background colour at 0.88 alpha.
    EXPECT_EQ(fills_of(scene, app.chrome.grid_rect).back(), kTheme.colors.background.multiply_alpha(0.88f));
    EXPECT_NE(find_text(texts(scene), "Opening workbook…"), nullptr);
}

// ---- Annotation cards ----

doc::SheetChart chart(std::string id, doc::ChartKind kind, const char *from, const char *to) {
    const auto a = at(from), b = at(to);
    return {std::move(id), "Chart " + id, kind, a.col, a.row, b.col, b.row};
}

// Only accent rectangles starting beyond x = 900 are counted as chart bars. This excludes accent
// fills further left, outside the card's column.
std::vector<const cmd::Fill *> accent_bars(const Scene &scene) {
    std::vector<const cmd::Fill *> out;
    for (const auto &c : scene.commands())
        if (const auto *f = std::get_if<cmd::Fill>(&c))
            if (f->color == kTheme.colors.accent && std::holds_alternative<Rect>(f->shape) &&
                std::get<Rect>(f->shape).x0 > 900) // the chart card's column
                out.push_back(f);
    return out;
}

TEST(Annotations, ColumnAndLineChartsPlotTheNumbersOfTheirRange) {
    PlenkoApp app;
    open_app(app, {"S"});
    // The range A1:B3 holds 1 in A1, the text "x" in B1 and 3 in A2. Only the two numbers are
    // plotted, so there are exactly two bars.
    install_cells(app, {{"A1", 1.0}, {"B1", std::string("x")}, {"A2", 3.0}});
    app.view.charts = {chart("c1", doc::ChartKind::Column, "A1", "B3")};
    app.grid.set_cursor(0, 29);
    Scene scene = draw(app, kRenderer);
    const auto bars = accent_bars(scene);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_DOUBLE_EQ(std::get<Rect>(bars[0]->shape).height(), 2.0);
    // The smaller value gets a 2 px bar, and the larger one fills the 74 px plot height.
    EXPECT_DOUBLE_EQ(std::get<Rect>(bars[1]->shape).height(), 74.0);
    // The plot box is rebuilt from the two bars with a 2 px margin outside each. Its y0 is not
    // used.
    const Rect card_plot{std::get<Rect>(bars[0]->shape).x0 - 2, 0, std::get<Rect>(bars[1]->shape).x1 + 2,
                         std::get<Rect>(bars[1]->shape).y1};

    app.view.charts[0].kind = doc::ChartKind::Line;
    scene = draw(app, kRenderer);
    std::vector<orvu_ui::Line> lines;
    for (const auto &c : scene.commands())
        if (const auto *s = std::get_if<cmd::StrokeShape>(&c))
            if (s->color == kTheme.colors.accent && s->stroke.width == 2.0)
                if (const auto *l = std::get_if<orvu_ui::Line>(&s->shape)) lines.push_back(*l);
    // As a line chart, the two values become one 2 px accent stroke. It runs from the plot's
    // bottom-left to its right edge, 74 px higher.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].p0, (orvu_ui::Point{card_plot.x0, card_plot.y1}));
    EXPECT_EQ(lines[0].p1, (orvu_ui::Point{card_plot.x1, card_plot.y1 - 74}));

    // B1:C3 holds only the text "x", so there is nothing numeric and the card shows its prompt
    // instead of a plot.
    app.view.charts[0] = chart("c2", doc::ChartKind::Column, "B1", "C3");
    EXPECT_NE(find_text(texts(draw(app, kRenderer)), "Select numeric cells to plot"), nullptr);
}

TEST(Annotations, ChartValuesStopAtFortyEight) {
    PlenkoApp app;
    std::vector<testing::Cell> cells;
    grid::InputMap inputs;
    formula::ValueMap values;
    // Every cell of a 10 × 10 block gets the value r × 10 + c. In row-major order the values then
    // read 0, 1, 2 and so on up to 99.
    for (std::uint32_t r = 0; r < 10; ++r)
        for (std::uint32_t c = 0; c < 10; ++c) {
            inputs[{c, r}] = "n";
            values[{c, r}] = static_cast<double>(r * 10 + c);
        }
    app.grid.resize_grid(inputs, {}, values);
    app.view.sheet_cache = SheetCache{};
    app.view.sheet_cache->values = values;
    const auto got = chart_values(app, {"c", "t", doc::ChartKind::Column, 0, 0, 9, 9});
    // Values are read row by row and stop after 48, so the result is exactly 0 to 47.
    ASSERT_EQ(got.size(), 48u);
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], static_cast<double>(i));
    // A range over the whole grid costs what its populated cells cost.
    EXPECT_EQ(
        chart_values(app, {"c", "t", doc::ChartKind::Column, 0, 0, model::MAX_COLS - 1, model::MAX_ROWS - 1})
            .size(),
        48u);
    // A range whose start lies after its end yields no values.
    EXPECT_TRUE(chart_values(app, {"c", "t", doc::ChartKind::Column, 5, 5, 0, 0}).empty()); // reversed
}

TEST(Annotations, AtMostThreeChartCardsThatFit) {
    // At 800 px three chart cards fit, each with three hits (go to, edit, remove), giving 9 hits.
    // At 400 px only one card fits, giving 3. The fourth chart is never shown.
    for (double height : {800.0, 400.0}) {
        PlenkoApp app;
        open_app(app, {"S"}, 1280, height);
        install_cells(app, {{"A1", 1.0}});
        for (int i = 0; i < 4; ++i)
            app.view.charts.push_back(chart(std::to_string(i), doc::ChartKind::Column, "A1", "A1"));
        draw(app, kRenderer);
        EXPECT_EQ(app.chrome.annotation_hits.size(), height > 600 ? 9u : 3u) << height;
        // Without a sheet cache no cards are drawn, so no hits remain.
        app.view.sheet_cache.reset();
        draw(app, kRenderer);
        EXPECT_TRUE(app.chrome.annotation_hits.empty());
    }
}

TEST(Annotations, CommentCardLinesAndHitOrder) {
    PlenkoApp app;
    open_app(app, {"S"});
    install_cells(app, {{"A1", 1.0}});
    app.view.charts = {chart("ch", doc::ChartKind::Column, "A1", "A1")};
    // The body is 80 characters long: 50 of 'b' followed by 30 of 'z'.
    const std::string body = std::string(50, 'b') + std::string(30, 'z');
    // This thread is anchored at B2 and open, so its header reads "B2 · Ann" and its footer offers
    // Resolve.
    doc::CommentThread open_thread{"t1", "Ann", body, {}, 1, 1, 1, 1, false};
    // The second thread is not drawn as a card: no "Bob" text appears.
    app.view.comments = {open_thread, {"t2", "Bob", "later", {}, 0, 0, 0, 0, false}};
    auto drawn = texts(draw(app, kRenderer));
    EXPECT_NE(find_text(drawn, "B2 · Ann"), nullptr);
    EXPECT_NE(find_text(drawn, "0 replies · Resolve"), nullptr);
    EXPECT_EQ(find_text(drawn, "Bob"), nullptr);
    // The body: its first 56 characters, then elided to the card (310 - 24 px = 39 characters).
    const DrawnText *shown = nullptr;
    for (const auto &t : drawn)
        if (t.text.starts_with("bbb")) shown = &t;
    ASSERT_NE(shown, nullptr);
    // The card holds 286 px of text, and each character at 12 px is 7.2 px wide, so 39 characters
    // fit. That is 38 'b' followed by the ellipsis, and no 'z' is reached.
    EXPECT_EQ(shown->text, std::string(38, 'b') + "…");

    const auto &hits = app.chrome.annotation_hits;
    // Hits are listed card by card. The chart card gives its anchor, edit and remove hits. The
    // comment card then gives quick reply, edit, its anchor, remove, and a resolve toggle whose
    // target state is true.
    const std::vector<AnnotationCommand> want{
        GoToAnchor{0, 0},        PromptChartEdit{"ch"}, RemoveChart{"ch"},   QuickReply{"t1"},
        PromptCommentEdit{"t1"}, GoToAnchor{1, 1},      RemoveComment{"t1"}, ToggleResolved{"t1", true}};
    ASSERT_EQ(hits.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(hits[i].command, want[i]) << i;

    // A resolved thread with one reply, spanning B2:C4. The header gains "Resolved", the footer
    // uses the singular "reply" and offers Reopen, and the toggle's target becomes false.
    app.view.comments = {{"t3", "Cy", "b", {{"r", "D", "x"}}, 1, 1, 2, 3, true}};
    drawn = texts(draw(app, kRenderer));
    EXPECT_NE(find_text(drawn, "B2:C4 · Cy · Resolved"), nullptr);
    EXPECT_NE(find_text(drawn, "1 reply · Reopen"), nullptr);
    EXPECT_EQ(std::get<ToggleResolved>(app.chrome.annotation_hits.back().command).resolved, false);
}

TEST(Annotations, AccessibilityNodesForEveryChartAndThread) {
    std::vector<orvu_ui::a11y::AccessNode> nodes;
    // Columns 0 to 1 and rows 0 to 4 give the description range A1:B5.
    chart_annotations({{"k1", "Sales", doc::ChartKind::Line, 0, 0, 1, 4}}, nodes);
    comment_annotations(
        {{"t1", "Ann", "hello", {}, 0, 0, 0, 0, true}, {"t2", "Bo", "x", {}, 0, 0, 0, 0, false}}, nodes);
    // One node per chart and one per thread. A chart node has three children and a thread node has
    // five. The fifth child reads Reopen for a resolved thread and Resolve for an open one.
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].label, "Sales chart");
    EXPECT_EQ(nodes[0].description, "A1:B5; open, edit, or delete from the chart card");
    ASSERT_EQ(nodes[0].children.size(), 3u);
    EXPECT_EQ(nodes[0].children[1].identity, "plenko.annotation:chart:k1:edit");
    EXPECT_EQ(nodes[0].children[1].description, "Current value: Sales | line | A1:B5");
    EXPECT_EQ(nodes[1].description, "hello; 0 replies; resolved");
    ASSERT_EQ(nodes[1].children.size(), 5u);
    EXPECT_EQ(nodes[1].children[1].value, "hello");
    EXPECT_EQ(nodes[1].children[4].label, "Reopen comment");
    EXPECT_EQ(nodes[2].children[4].label, "Resolve comment");
    EXPECT_TRUE(nodes[2].children[4].focusable);
}

} // namespace
} // namespace plenko::app

namespace plenko::app {
namespace {

// The measured labels stay the same when tabs move or a name repeats; the strip must follow the
// sheet list itself.
TEST(WindowPaint, TabStripFollowsEveryChangeOfTheSheetList) {
    PlenkoApp app;
    open_app(app, {"Sheet1", "Quarterly results"});
    draw(app, kRenderer);
    ASSERT_EQ(app.chrome.tab_hits.size(), 2u);
    const double short_w = app.chrome.tab_hits[0].rect.width();
    const double long_w = app.chrome.tab_hits[1].rect.width();
    ASSERT_GT(long_w, short_w);

    // The same two names in swapped order give the same measured labels. The tab widths must still
    // swap, so layout has to follow the list itself.
    app.view.sheet_names = {"Quarterly results", "Sheet1"}; // "Move left"
    draw(app, kRenderer);
    EXPECT_EQ(app.chrome.tab_hits[0].rect.width(), long_w);
    EXPECT_EQ(app.chrome.tab_hits[1].rect.width(), short_w);

    // A repeated name (an import, or a second "Sheet3" from the add button) is one more tab.
    app.view.sheet_names.push_back("Sheet1");
    // Colours are kept one per sheet name, so they grow together.
    app.view.sheet_colors.push_back(std::nullopt);
    app.view.active_sheet = 2;
    draw(app, kRenderer);
    ASSERT_EQ(app.chrome.tab_hits.size(), 3u);
    // The third tab points at sheet index 2 even though its name equals the first tab's.
    EXPECT_EQ(app.chrome.tab_hits[2].sheet, 2u);
    // The add button moves to after the new last tab.
    EXPECT_GT(app.chrome.add_sheet_rect.x0, app.chrome.tab_hits[2].rect.x1);
    EXPECT_EQ(app.chrome.tabs_laid_out_for.active, 2u);

    app.view.sheet_colors[0] = 4u;
    draw(app, kRenderer);
    // A colour change alone is recorded in the layout key, so it too leads to a new layout.
    EXPECT_EQ(app.chrome.tabs_laid_out_for.colors, app.view.sheet_colors);
}

} // namespace
} // namespace plenko::app
