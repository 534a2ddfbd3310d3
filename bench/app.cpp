// The application's frame costs on a 65,536-cell sheet (64,536 values and 1,000 formulas):
// a one-cell edit committed, refreshed and painted; a frame whose heads did not change; and a
// start that loads a saved workbook of that size until the workbook is open.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/orvu_ui/scene.hpp"
#include "platform/orvu_ui/state.hpp"
#include "platform/orvu_ui/text_render.hpp"
#include "src/app/commits.hpp"
#include "src/app/opening.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"
#include "src/app/window_paint.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/sheet_ops.hpp"

namespace {

using namespace plenko;

constexpr std::uint32_t kCols = 16;
constexpr std::uint32_t kRows = 4096; // 16 × 4096 = 65,536 cells

void fill_sheet(crdt::Document &doc) {
    auto sheet = doc::append_sheet_named(doc, "Data");
    int formulas = 0;
    for (std::uint32_t r = 0; r < kRows; ++r) {
        for (std::uint32_t c = 0; c < kCols; ++c) {
            std::string raw;
            if (c == kCols - 1 && formulas < 1000) {
                raw = "=SUM(A" + std::to_string(r + 1) + ":O" + std::to_string(r + 1) + ")";
                ++formulas;
            } else {
                raw = std::to_string(r * kCols + c);
            }
            doc::write_cell_raw(doc, sheet, c, r, raw);
        }
    }
    doc.commit();
}

struct OpenApp {
    orvu_ui::state::State state;
    app::PlenkoApp app;
    orvu_ui::text_render::TextRenderer renderer = orvu_ui::text_render::TextRenderer::with_fixed_metrics();
    orvu_ui::Theme theme = orvu_ui::Theme::light();

    OpenApp() {
        fill_sheet(state.document());
        app.life.shot_mode = true; // no load, no save: the frame's own work only
        app.poll_frame(state);
        // The search catalog's first fill ends before the frames measured here.
        while (app::search_sync_pending(app.search_catalog))
            app.poll_frame(state);
        app::layout_chrome(app, orvu_ui::Rect{0, 0, 1280, 800});
        paint();
    }
    std::size_t paint() {
        orvu_ui::Scene scene;
        app.draw(scene, orvu_ui::Affine::identity(), renderer, theme, orvu_ui::presence::PresenceCtx::empty(),
                 orvu_ui::permissions::PermissionContext::permissive());
        return scene.commands().size();
    }
};

void BM_OneCellEdit(benchmark::State &st) {
    OpenApp a;
    std::uint64_t n = 0;
    for (auto _ : st) {
        std::vector<grid::PendingWrite> pending{{std::to_string(++n), 0, 0}};
        app::commit_cell_writes(a.app, a.state.document(), pending);
        a.app.poll_frame(a.state);
        benchmark::DoNotOptimize(a.paint());
    }
}
BENCHMARK(BM_OneCellEdit)->Unit(benchmark::kMillisecond);

void BM_UnchangedFrame(benchmark::State &st) {
    OpenApp a;
    for (auto _ : st)
        a.app.poll_frame(a.state);
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

void BM_StartToOpen(benchmark::State &st) {
    auto dir = std::filesystem::temp_directory_path() / ("plenko-bench-app-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "orvu" / "plenko");
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    {
        crdt::Document doc;
        fill_sheet(doc);
        auto bytes = doc.save();
        std::ofstream(dir / "orvu" / "plenko" / "workbook.automerge", std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const auto renderer = orvu_ui::text_render::TextRenderer::with_fixed_metrics();
    const auto theme = orvu_ui::Theme::light();
    std::size_t fill_frames = 0;
    for (auto _ : st) {
        orvu_ui::state::State state;
        app::PlenkoApp app;
        while (!app.life.workbook_open) {
            app.poll_frame(state);
            if (!app.life.workbook_open) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // The first frame of the open workbook, laid out and drawn.
        app.poll_frame(state);
        app::layout_chrome(app, orvu_ui::Rect{0, 0, 1280, 800});
        orvu_ui::Scene scene;
        app.draw(scene, orvu_ui::Affine::identity(), renderer, theme, orvu_ui::presence::PresenceCtx::empty(),
                 orvu_ui::permissions::PermissionContext::permissive());
        benchmark::DoNotOptimize(scene.commands().size());
        // The search catalog fills over the following frames, outside the measured start.
        st.PauseTiming();
        for (fill_frames = 0; app::search_sync_pending(app.search_catalog); ++fill_frames)
            app.poll_frame(state);
        st.ResumeTiming();
    }
    st.counters["fill_frames"] = static_cast<double>(fill_frames);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartToOpen)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
