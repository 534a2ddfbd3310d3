// Pasting text from other programs that is too large: a 100 MB clipboard (over the byte limit a
// paste reads) and 15 MB clipboards of tabs or line breaks (under it, millions of fields) are
// each refused. Beside the time, the counter peak_extra_mb is how far the process's peak
// resident memory rose above what it held before the paste (Linux: VmHWM after resetting it).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "platform/orvu_ui/state.hpp"
#include "platform/orvu_ui/text_selection.hpp"
#include "src/app/clipboard.hpp"
#include "src/app/plenko_app.hpp"

namespace {

using namespace plenko;

// A field of /proc/self/status in kB; 0 when it cannot be read.
double status_kb(const std::string &field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1));
    return 0.0;
}

void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void paste_refused(benchmark::State &st, std::string text) {
    orvu_ui::state::State state;
    app::PlenkoApp app;
    app.life.shot_mode = true;
    app.poll_frame(state);
    orvu_ui::text_selection::clipboard_copy(text);
    text = {};
    double peak = 0.0;
    for (auto _ : st) {
        reset_peak();
        const double before = status_kb("VmRSS");
        app::paste_clipboard(app, state.document());
        peak = std::max(peak, status_kb("VmHWM") - before);
        if (app.status.status == "Ready" || app.status.status.starts_with("Pasted")) st.SkipWithError("pasted");
    }
    st.counters["peak_extra_mb"] = peak / 1024.0;
    st.SetLabel(app.status.status);
}

void BM_Paste100MbOverTheByteLimit(benchmark::State &st) {
    paste_refused(st, std::string(100u << 20, '\t'));
}
BENCHMARK(BM_Paste100MbOverTheByteLimit)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Paste15MbOfTabs(benchmark::State &st) {
    paste_refused(st, std::string(15u << 20, '\t'));
}
BENCHMARK(BM_Paste15MbOfTabs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Paste15MbOfRows(benchmark::State &st) {
    std::string text;
    while (text.size() < (15u << 20))
        text += "1\r\n";
    paste_refused(st, std::move(text));
}
BENCHMARK(BM_Paste15MbOfRows)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
