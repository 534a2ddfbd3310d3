// Painting a full 1280x800 window whose visible cells all hold values: building the scene (the
// theme measured, the chrome, the grid, the cards) with the real Pango measurer, and replaying
// that scene into pixels with Cairo.
#include <benchmark/benchmark.h>

#include "platform/orvu_ui/offscreen.hpp"
#include "platform/orvu_ui/scene.hpp"
#include "platform/orvu_ui/text_render.hpp"
#include "src/app/window_paint.hpp"

namespace {

using namespace plenko;

constexpr std::uint32_t kCols = 40;
constexpr std::uint32_t kRows = 2000;

struct FullWindow {
    app::PlenkoApp app;
    orvu_ui::text_render::TextRenderer renderer;
    orvu_ui::Theme theme = orvu_ui::Theme::light();

    FullWindow() {
        grid::InputMap inputs;
        formula::ValueMap values;
        for (std::uint32_t r = 0; r < kRows; ++r)
            for (std::uint32_t c = 0; c < kCols; ++c) {
                const double v = (r * kCols + c) * 1.25;
                inputs[{c, r}] = std::to_string(v);
                values[{c, r}] = c % 4 == 0 ? formula::CellValue{std::string("Item ") + std::to_string(r)}
                                            : formula::CellValue{v};
            }
        app.grid.resize_grid(inputs, {}, values);
        app.view.sheet_cache = app::SheetCache{};
        app.view.sheet_cache->values = values;
        app.view.sheet_names = {"Data", "Summary", "Notes"};
        app.view.sheet_colors = {std::nullopt, 2u, std::nullopt};
        app.view.charts = {{"c1", "Trend", doc::ChartKind::Column, 1, 0, 1, 99}};
        app.life.workbook_open = true;
        app.status.status_line = "Sum 1,234.00    Avg 12.34    Count 100";
        app.status.status_pinned = true;
        app.grid.set_cursor(3, 4);
        app::layout_chrome(app, orvu_ui::Rect{0, 0, 1280, 800});
        build(); // the first frame measures and fits the visible columns
    }
    orvu_ui::Scene build() {
        orvu_ui::Scene scene;
        app::draw_window(app, scene, orvu_ui::Affine::identity(), renderer, theme,
                         orvu_ui::presence::PresenceCtx::empty());
        return scene;
    }
};

void BM_BuildScene(benchmark::State &st) {
    FullWindow w;
    std::size_t commands = 0;
    for (auto _ : st) {
        const orvu_ui::Scene scene = w.build();
        commands = scene.commands().size();
        benchmark::DoNotOptimize(commands);
    }
    st.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(BM_BuildScene)->Unit(benchmark::kMillisecond);

void BM_RenderPixels(benchmark::State &st) {
    FullWindow w;
    const orvu_ui::Scene scene = w.build();
    const orvu_ui::offscreen::OffscreenRenderer offscreen(1280, 800);
    for (auto _ : st)
        benchmark::DoNotOptimize(offscreen.render_resilient(scene).size());
}
BENCHMARK(BM_RenderPixels)->Unit(benchmark::kMillisecond);

// A data change marks the geometry dirty: the visible columns are measured again over every
// populated row (80,000 cells here).
void BM_BuildSceneAfterDataChange(benchmark::State &st) {
    FullWindow w;
    for (auto _ : st) {
        w.app.grid.geometry_dirty = true;
        benchmark::DoNotOptimize(w.build().commands().size());
    }
}
BENCHMARK(BM_BuildSceneAfterDataChange)->Unit(benchmark::kMillisecond);

// A1 holds 32,768 bytes of text and is the active cell: its text fills the formula bar and, once
// the editor is open, the in-cell editor. One frame is the scene built with the real measurer and
// replayed into pixels; while editing, a character is typed before each frame, so the text is
// new to every cache.
struct LongCellWindow {
    app::PlenkoApp app;
    orvu_ui::text_render::TextRenderer renderer;
    orvu_ui::Theme theme = orvu_ui::Theme::light();
    orvu_ui::offscreen::OffscreenRenderer offscreen{1280, 800};

    LongCellWindow() {
        std::string text;
        while (text.size() < 32768)
            text += "Lorem ipsum dolor sit amet " + std::to_string(text.size()) + ". ";
        text.resize(32768);
        grid::InputMap inputs{{{0, 0}, text}};
        formula::ValueMap values{{{0, 0}, formula::CellValue{text}}};
        app.grid.resize_grid(inputs, {}, values);
        app.view.sheet_cache = app::SheetCache{};
        app.view.sheet_cache->values = values;
        app.view.sheet_names = {"Data"};
        app.view.sheet_colors = {std::nullopt};
        app.life.workbook_open = true;
        app.grid.set_cursor(0, 0);
        app::layout_chrome(app, orvu_ui::Rect{0, 0, 1280, 800});
        frame();
    }
    std::size_t frame() {
        orvu_ui::Scene scene;
        app::draw_window(app, scene, orvu_ui::Affine::identity(), renderer, theme,
                         orvu_ui::presence::PresenceCtx::empty());
        return offscreen.render_resilient(scene).size();
    }
};

void BM_LongCellSelectedFrame(benchmark::State &st) {
    LongCellWindow w;
    for (auto _ : st)
        benchmark::DoNotOptimize(w.frame());
}
BENCHMARK(BM_LongCellSelectedFrame)->Unit(benchmark::kMillisecond);

void BM_LongCellTypingFrame(benchmark::State &st) {
    LongCellWindow w;
    w.app.grid.begin_cell_edit(std::nullopt);
    for (auto _ : st) {
        w.app.grid.insert_editor_text("x");
        benchmark::DoNotOptimize(w.frame());
    }
}
BENCHMARK(BM_LongCellTypingFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
