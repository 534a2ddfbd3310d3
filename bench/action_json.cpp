// Writing and reading the JSON form of large cell-batch actions.
#include <benchmark/benchmark.h>

#include "src/actions/json.hpp"

namespace {

using namespace plenko::actions;

// Builds count writes laid out 64 columns wide, so cell i goes to column i % 64 and row i / 64.
// Every third cell is the formula "=A1+B" followed by i, and the others are the text of i * 7
// followed by ".25". Every fourth cell also gets a format. For example, i = 3 gives column 3, row
// 0, "=A1+B3", and i = 4 gives "28.25" with the format. The cell i = 0 is both a formula and
// formatted.
std::vector<CellWrite> cells(std::uint32_t count) {
    std::vector<CellWrite> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::optional<std::string> fmt;
        if (i % 4 == 0) fmt = "currency:EUR";
        out.push_back(
            {i % 64, i / 64, i % 3 == 0 ? "=A1+B" + std::to_string(i) : std::to_string(i * 7) + ".25", fmt});
    }
    return out;
}

PlenkoAction import_sheets() {
    return ImportSheets{{ImportedSheet{"Data", "0f8fad5b-d9cb-469f-a165-70867728950e", cells(65536)}}};
}
PlenkoAction set_cells() {
    return SetCells{0, "0f8fad5b-d9cb-469f-a165-70867728950e", cells(16384)};
}

// The action is built once, outside the timed loop, so each iteration measures only serializing
// that same action.
void BM_Write(benchmark::State &state, PlenkoAction (*make)()) {
    PlenkoAction action = make();
    for (auto _ : state)
        benchmark::DoNotOptimize(serialize_action(action));
}

void BM_Read(benchmark::State &state, PlenkoAction (*make)()) {
    // Serializes once before timing, so each iteration measures only parsing the same text back.
    std::string text = *serialize_action(make());
    state.SetBytesProcessed(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(deserialize_action(text));
    // Reports throughput as iterations × text length in bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Each action is registered twice, once for writing and once for reading.
BENCHMARK_CAPTURE(BM_Write, ImportSheets65536, import_sheets)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, ImportSheets65536, import_sheets)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, SetCells16384, set_cells)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, SetCells16384, set_cells)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
