// Undo of a 16,384-cell paste (16 columns × 1,024 rows over existing values) on a 65,536-cell
// sheet: the write-back alone, and frame to frame (the undo, then the frame that shows it). Each
// iteration's redo, which puts the paste back, is not timed.
#include <benchmark/benchmark.h>

#include "platform/orvu_ui/history.hpp"
#include "platform/orvu_ui/state.hpp"
#include "src/actions/action.hpp"
#include "src/app/commits.hpp"
#include "src/app/plenko_app.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/workbook.hpp"

namespace {

using namespace plenko;
using orvu_ui::history::Command;

constexpr std::uint32_t kCols = 16;
constexpr std::uint32_t kRows = 4096;      // 65,536 cells
constexpr std::uint32_t kPasteRows = 1024; // 16,384 cells

struct PastedSheet {
    orvu_ui::state::State state;
    app::PlenkoApp app;
    orvu_ui::history::History history;

    PastedSheet() {
        auto &doc = state.document();
        auto sheet = doc::append_sheet_named(doc, "Data");
        for (std::uint32_t r = 0; r < kRows; ++r)
            for (std::uint32_t c = 0; c < kCols; ++c)
                doc::write_cell_raw(doc, sheet, c, r, std::to_string(r * kCols + c));
        doc.commit();
        app.life.shot_mode = true; // no load, no save: the frame's own work only
        app.poll_frame(state);
        actions::SetCells paste{0, *doc::sheet_identity(doc, 0), {}};
        for (std::uint32_t r = 0; r < kPasteRows; ++r)
            for (std::uint32_t c = 0; c < kCols; ++c)
                paste.cells.push_back({c, r + 100, "p" + std::to_string(c), {}});
        if (!app::dispatch_action(app, doc, paste)) std::abort();
        history.take_step(app, doc);
        app.poll_frame(state);
    }
};

void BM_UndoPasteWriteBack(benchmark::State &st) {
    PastedSheet s;
    for (auto _ : st) {
        benchmark::DoNotOptimize(s.history.run(s.state.document(), Command::Undo));
        st.PauseTiming();
        s.history.run(s.state.document(), Command::Redo);
        st.ResumeTiming();
    }
}
BENCHMARK(BM_UndoPasteWriteBack)->Unit(benchmark::kMillisecond);

void BM_UndoPasteFrameToFrame(benchmark::State &st) {
    PastedSheet s;
    for (auto _ : st) {
        s.app.show_shell_status(s.history.run(s.app, s.state.document(), Command::Undo));
        s.app.poll_frame(s.state);
        st.PauseTiming();
        s.history.run(s.state.document(), Command::Redo);
        s.app.poll_frame(s.state);
        st.ResumeTiming();
    }
}
BENCHMARK(BM_UndoPasteFrameToFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
