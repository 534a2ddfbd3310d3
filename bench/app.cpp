// The application's frame costs on a 65,536-cell sheet (64,536 values and 1,000 formulas):
// a one-cell edit committed, refreshed and painted; a frame whose heads did not change; and a
// start that loads a saved workbook of that size until the workbook is open. Then a key typed into
// an open cell edit of 32 KB, and the repaint of such an edit; keys in a one-line field that holds
// all it can, and a paste refused there.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/orvu_ui/atspi/bridge.hpp"
#include "platform/orvu_ui/line_editor.hpp"
#include "platform/orvu_ui/scene.hpp"
#include "platform/orvu_ui/state.hpp"
#include "platform/orvu_ui/text_render.hpp"
#include "platform/orvu_ui/text_selection.hpp"
#include "src/app/commits.hpp"
#include "src/app/opening.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"
#include "src/app/selection_commands.hpp"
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

// The application as the window loop drives it, on the real measurer: a frame is the update
// polled, the window painted and the accessible tree brought up to date.
struct LoopedApp {
    orvu_ui::state::State state;
    app::PlenkoApp app;
    orvu_ui::text_render::TextRenderer renderer;
    orvu_ui::Theme theme = orvu_ui::Theme::light();
    orvu_ui::atspi::AccessibleTree tree{"Plenko", [] { return std::pair{0, 0}; }};

    std::size_t frame() {
        app.poll_frame(state);
        orvu_ui::Scene scene;
        app.paint_with_presence(scene, orvu_ui::Affine::identity(), renderer, theme,
                                orvu_ui::presence::PresenceCtx::empty(),
                                orvu_ui::permissions::PermissionContext::permissive());
        tree.refresh(app, "Plenko", 1280, 800);
        return scene.commands().size();
    }
};

// A1 edited with 32,768 bytes (what a cell holds) of words, or of a formula summing references; and
// with 1 MB of words (typed past what a cell holds, which only shows it cannot be committed):
// each key is what the window loop does for it, on the real measurer: routed to the editor, the
// frame polled, the window painted and the accessible tree brought up to date. The caret stands at
// the start (every key changes all that shows) or at the end (past what shows).
struct LongEdit : LoopedApp {

    LongEdit(bool formula, bool at_start, std::size_t bytes = 32768) {
        doc::append_sheet_named(state.document(), "Data");
        state.document().commit();
        app.life.shot_mode = true;
        app.poll_frame(state);
        app::layout_chrome(app, orvu_ui::Rect{0, 0, 1280, 800});
        std::string text = formula ? "=0" : "";
        for (std::uint32_t i = 0; text.size() < bytes; ++i)
            text += formula ? "+B" + std::to_string(i % 1000 + 1)
                            : "Lorem ipsum dolor sit amet " + std::to_string(i) + ". ";
        text.resize(bytes);
        app.grid.begin_cell_edit(text);
        if (at_start) app.grid.set_editor_caret(formula ? 1 : 0, false);
        frame();
    }
    void key(const char *ch) {
        orvu_ui::widget::EventCtx ctx;
        bool consumed = false;
        app.handle_event(orvu_ui::event::Event{orvu_ui::event::Key::typed(ch)},
                         orvu_ui::event::Modifiers::none(), state, ctx, consumed, 1.0);
    }
};

void BM_KeyInLongEdit(benchmark::State &st) {
    LongEdit e(st.range(0) != 0, st.range(1) != 0, static_cast<std::size_t>(st.range(2)));
    for (auto _ : st) {
        e.key("x");
        benchmark::DoNotOptimize(e.frame());
    }
    st.counters["bytes"] = static_cast<double>(e.app.grid.editor->text.size());
}
BENCHMARK(BM_KeyInLongEdit)
    ->ArgNames({"formula", "at_start", "bytes"})
    ->ArgsProduct({{0, 1}, {0, 1}, {32768}})
    ->Args({0, 1, 1 << 20})
    ->Unit(benchmark::kMillisecond);

void BM_RepaintLongEdit(benchmark::State &st) {
    LongEdit e(st.range(0) != 0, true);
    for (auto _ : st) {
        e.app.input.redraw = true;
        benchmark::DoNotOptimize(e.frame());
    }
}
BENCHMARK(BM_RepaintLongEdit)->ArgName("formula")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The palette's query or the name box holding all a one-line field takes (kMaxFieldBytes of words,
// pasted): each iteration is two keys, one removing a character and one typing it again, with the
// caret at the start or at the end, each routed as the window loop does it, then a frame painted
// and read out. The palette searches each new query on its worker meanwhile.
struct FullField : LoopedApp {
    bool at_start;

    FullField(bool palette, bool start) : at_start(start) {
        doc::append_sheet_named(state.document(), "Data");
        state.document().commit();
        app.life.shot_mode = true;
        app.poll_frame(state);
        app::layout_chrome(app, orvu_ui::Rect{0, 0, 1280, 800});
        if (palette)
            app::open_command_palette(app, state.document());
        else
            app::open_name_box(app);
        std::string text;
        for (std::uint32_t i = 0; text.size() < orvu_ui::widget::kMaxFieldBytes; ++i)
            text += palette ? "Lorem ipsum dolor sit amet " + std::to_string(i) + " " // the name box takes
                            : "Lorem-ipsum-" + std::to_string(i) + "-";               // no spaces
        text.resize(orvu_ui::widget::kMaxFieldBytes);
        orvu_ui::text_selection::clipboard_copy(text);
        send(orvu_ui::event::Key::character("a"), orvu_ui::event::Modifiers::ctrl());
        send(orvu_ui::event::Key::character("v"), orvu_ui::event::Modifiers::ctrl());
        if (at_start) send(orvu_ui::event::Key::named(orvu_ui::event::NamedKey::Home));
        frame();
    }
    void send(const orvu_ui::event::Key &key,
              orvu_ui::event::Modifiers mods = orvu_ui::event::Modifiers::none()) {
        orvu_ui::widget::EventCtx ctx;
        bool consumed = false;
        app.handle_event(orvu_ui::event::Event{key}, mods, state, ctx, consumed, 1.0);
    }
    std::size_t text_size() const {
        return app.popups.name_box ? app.popups.name_box->text().size() : app.popups.palette.query().size();
    }
};

void BM_KeyInFullField(benchmark::State &st) {
    using orvu_ui::event::Key;
    using orvu_ui::event::NamedKey;
    FullField f(st.range(0) != 0, st.range(1) != 0);
    if (f.text_size() != orvu_ui::widget::kMaxFieldBytes) st.SkipWithError("the field is not full");
    for (auto _ : st) {
        f.send(Key::named(f.at_start ? NamedKey::Delete : NamedKey::Backspace));
        f.send(Key::typed("L"));
        if (f.at_start) f.send(Key::named(NamedKey::ArrowLeft));
        benchmark::DoNotOptimize(f.frame());
    }
    st.counters["bytes"] = static_cast<double>(f.text_size());
}
BENCHMARK(BM_KeyInFullField)
    ->ArgNames({"palette", "at_start"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Control+V of 15 MB into the palette's query, refused as longer than the field holds, then a frame.
void BM_OverlongPasteIntoPalette(benchmark::State &st) {
    FullField f(true, false);
    f.send(orvu_ui::event::Key::character("a"), orvu_ui::event::Modifiers::ctrl());
    f.send(orvu_ui::event::Key::named(orvu_ui::event::NamedKey::Backspace));
    orvu_ui::text_selection::clipboard_copy(std::string(15u << 20, 'y'));
    for (auto _ : st) {
        f.send(orvu_ui::event::Key::character("v"), orvu_ui::event::Modifiers::ctrl());
        benchmark::DoNotOptimize(f.frame());
    }
    if (f.text_size() != 0) st.SkipWithError("the paste was taken");
}
BENCHMARK(BM_OverlongPasteIntoPalette)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
