// What the action layer costs on top of the document writes it makes: decoding the JSON payload,
// validating the whole action and applying it, against bare writes of the same cells measured in
// the same run. Prints the ratio action / bare for each case and baseline at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "src/actions/dispatch.hpp"
#include "src/actions/json.hpp"
#include "src/doc/cells.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/doc/values.hpp"
#include "src/doc/workbook.hpp"
#include "src/formula/reference_rewrite.hpp"

namespace {

using namespace plenko::actions;
namespace doc = plenko::doc;

const std::string SHEET_ID = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::uint32_t COLUMNS = 64;

// A dense block of COLUMNS columns: numbers, formulas reaching down the sheet, and a format on
// every fourth cell.
std::vector<CellWrite> cells(std::uint32_t count) {
    std::vector<CellWrite> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::optional<std::string> fmt;
        if (i % 4 == 0) fmt = "currency:EUR";
        out.push_back({i % COLUMNS, i / COLUMNS,
                       i % 3 == 0 ? "=A1+B" + std::to_string(i / COLUMNS + 1) : std::to_string(i * 7) + ".25",
                       fmt});
    }
    return out;
}

// Two baselines of bare writes. Writers: the document layer's cell writers, one call per text, as
// a program without the action layer would write cells. Direct: the plainest puts, the sheet's
// cells map found once and each cell's entry once, which is what the action layer itself does.
enum class Bare { Writers, Direct };

void bare_writes(Bare how, crdt::Document &d, std::size_t sheet, const std::vector<CellWrite> &writes) {
    if (how == Bare::Writers) {
        for (const CellWrite &w : writes) {
            doc::write_cell_raw(d, sheet, w.col, w.row, w.raw);
            if (w.fmt) doc::write_cell_format_text(d, sheet, w.col, w.row, *w.fmt);
        }
        return;
    }
    const crdt::ObjId cells_map = *doc::get_or_create_cells(d, sheet);
    for (const CellWrite &w : writes) {
        const crdt::ObjId entry = doc::take_or_put_map(d, cells_map, doc::cell_key(w.col, w.row));
        doc::put_text(d, entry, "raw", w.raw);
        if (w.fmt) doc::put_text(d, entry, "fmt", *w.fmt);
    }
}

crdt::Document one_sheet() {
    crdt::Document d;
    doc::append_sheet(d, "Data", SHEET_ID);
    d.commit();
    return d;
}

// Decodes the payload as the action system does and applies the handler.
void decode_and_apply(crdt::Document &d, const std::string &payload) {
    auto handler = decode_action_payload("plenko.action", payload);
    if (!handler || !(*handler)->apply(d)) std::abort();
}

// ---- ImportSheets of 65536 cells into an empty document ----

void BM_ImportAction(benchmark::State &state) {
    const std::string payload =
        *serialize_action(ImportSheets{{ImportedSheet{"Data", SHEET_ID, cells(65536)}}});
    for (auto _ : state) {
        crdt::Document d;
        decode_and_apply(d, payload);
        state.PauseTiming();
        { crdt::Document gone = std::move(d); }
        state.ResumeTiming();
    }
}

void BM_ImportBare(benchmark::State &state, Bare how) {
    const std::vector<CellWrite> writes = cells(65536);
    for (auto _ : state) {
        crdt::Document d;
        bare_writes(how, d, doc::append_sheet(d, "Data", SHEET_ID), writes);
        state.PauseTiming();
        { crdt::Document gone = std::move(d); }
        state.ResumeTiming();
    }
}

// ---- SetCells of 16384 cells on a sheet ----

void BM_SetCellsAction(benchmark::State &state) {
    const std::string payload = *serialize_action(SetCells{0, SHEET_ID, cells(16384)});
    for (auto _ : state) {
        state.PauseTiming();
        crdt::Document d = one_sheet();
        state.ResumeTiming();
        decode_and_apply(d, payload);
        state.PauseTiming();
        { crdt::Document gone = std::move(d); }
        state.ResumeTiming();
    }
}

void BM_SetCellsBare(benchmark::State &state, Bare how) {
    const std::vector<CellWrite> writes = cells(16384);
    for (auto _ : state) {
        state.PauseTiming();
        crdt::Document d = one_sheet();
        state.ResumeTiming();
        bare_writes(how, d, 0, writes);
        state.PauseTiming();
        { crdt::Document gone = std::move(d); }
        state.ResumeTiming();
    }
}

// ---- InsertRow at row 0 of a sheet of 65536 cells ----

crdt::Document &filled_sheet() {
    static crdt::Document filled = [] {
        crdt::Document d = one_sheet();
        bare_writes(Bare::Direct, d, 0, cells(65536));
        d.commit();
        return d;
    }();
    return filled;
}

void BM_InsertRowAction(benchmark::State &state) {
    const std::string payload = *serialize_action(InsertRow{0, SHEET_ID, 0});
    for (auto _ : state) {
        state.PauseTiming();
        crdt::Document d = filled_sheet().fork();
        state.ResumeTiming();
        decode_and_apply(d, payload);
        state.PauseTiming();
        { crdt::Document gone = std::move(d); }
        state.ResumeTiming();
    }
}

// The writes that bring the sheet to the same state: every cell at its new place with its
// rewritten text and its format, and the vacated first row removed.
void BM_InsertRowBare(benchmark::State &state, Bare how) {
    std::vector<CellWrite> writes = cells(65536);
    for (CellWrite &w : writes) {
        w.row += 1;
        w.raw = plenko::formula::rewrite_refs_insert_row(w.raw, 0);
    }
    for (auto _ : state) {
        state.PauseTiming();
        crdt::Document d = filled_sheet().fork();
        const crdt::ObjId cells_map = *doc::get_or_create_cells(d, 0);
        state.ResumeTiming();
        for (std::uint32_t col = 0; col < COLUMNS; ++col)
            (void)d.delete_key(cells_map, doc::cell_key(col, 0));
        bare_writes(how, d, 0, writes);
        state.PauseTiming();
        { crdt::Document gone = std::move(d); }
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ImportAction)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ImportBare, Writers, Bare::Writers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_ImportBare, Direct, Bare::Direct)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SetCellsAction)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_SetCellsBare, Writers, Bare::Writers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_SetCellsBare, Direct, Bare::Direct)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InsertRowAction)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_InsertRowBare, Writers, Bare::Writers)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_InsertRowBare, Direct, Bare::Direct)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the real time per iteration of every run, to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration) seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\naction layer / bare writes of the same cells (goal: at most 1.50)\n");
        std::printf("  %-10s %8s %8s\n", "", "writers", "direct");
        for (const char *name : {"Import", "SetCells", "InsertRow"}) {
            const std::string prefix = std::string("BM_") + name;
            const double action = time_of(prefix + "Action/min_time:2.000");
            const double writers = time_of(prefix + "Bare/Writers/min_time:2.000");
            const double direct = time_of(prefix + "Bare/Direct/min_time:2.000");
            if (action <= 0 || writers <= 0 || direct <= 0) continue;
            std::printf("  %-10s %8.2f %8.2f\n", name, action / writers, action / direct);
        }
    }

  private:
    double time_of(const std::string &name) const {
        auto it = seconds_.find(name);
        return it == seconds_.end() ? 0 : it->second;
    }

    std::map<std::string, double> seconds_;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
