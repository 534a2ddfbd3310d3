// Import and export of a 65,536-cell workbook (4096 rows x 16 columns: numbers, texts and
// formulas) in each format, then, side by side in one run, XLSX import and export against
// SheetJS (npm xlsx, on Node) and openpyxl, each measured in its own process (time and peak
// resident memory).
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "src/interchange/csv.hpp"
#include "src/interchange/export_files.hpp"
#include "src/interchange/export_snapshot.hpp"
#include "src/interchange/workbook_import.hpp"

namespace {

namespace fs = std::filesystem;
namespace ic = plenko::interchange;

constexpr std::uint32_t ROWS = 4096, COLS = 16;

// Builds one sheet named "Data" column by column: columns 3, 7, 11 and 15 get text, columns 2 and
// 10 get a formula (row 0, column 2 gives "=A1*2+B1"), and the rest get a number string r*16+c
// followed by ".25" (row 1, column 1 gives "17.25").
std::vector<ic::SheetGrid> workbook() {
    plenko::formula::CellMap raw;
    for (std::uint32_t r = 0; r < ROWS; ++r)
        for (std::uint32_t c = 0; c < COLS; ++c) {
            std::string text;
            if (c % 4 == 3)
                text = "text " + std::to_string(r) + "-" + std::to_string(c);
            else if (c % 8 == 2)
                text = "=A" + std::to_string(r + 1) + "*2+B" + std::to_string(r + 1);
            else
                text = std::to_string(r * COLS + c) + ".25";
            raw[{c, r}] = text;
        }
    return {ic::export_snapshot("Data", raw, {})};
}

// The process id keeps concurrent runs from sharing files; "peer.xlsx" as the extension yields a
// second XLSX path next to the one that is read.
fs::path bench_file(std::string_view ext) {
    return fs::temp_directory_path() /
           ("plenko-bench-interchange-" + std::to_string(::getpid()) + "." + std::string(ext));
}

// Built once on first call and then shared by the export benchmarks, write_all and the child's
// write mode.
const std::vector<ic::SheetGrid> &grids() {
    static const auto g = workbook();
    return g;
}

// Writes every format, not just the one under test, and aborts on any failure because the later
// imports depend on these files.
void write_all() {
    for (auto f : {ic::InterchangeFormat::Csv, ic::InterchangeFormat::Xlsx, ic::InterchangeFormat::Ods})
        if (!ic::export_grids(bench_file(ic::format_extension(f)), f, grids())) std::abort();
}

std::expected<std::vector<ic::SheetGrid>, std::string> import_file(ic::InterchangeFormat f,
                                                                   const fs::path &p) {
    switch (f) {
    case ic::InterchangeFormat::Csv:
        return ic::import_csv(p);
    case ic::InterchangeFormat::Xlsx:
        return ic::import_xlsx(p);
    case ic::InterchangeFormat::Ods:
        return ic::import_ods(p);
    }
    // A value outside the three enumerators reaches this line and yields an expected holding an
    // empty vector.
    return {};
}

void BM_Import(benchmark::State &state) {
    // DenseRange(0, 2) supplies 0, 1 and 2, which are cast straight to format enumerators.
    auto f = static_cast<ic::InterchangeFormat>(state.range(0));
    // Writing happens before the timed loop, so import timings never include the export.
    write_all();
    fs::path p = bench_file(ic::format_extension(f));
    for (auto _ : state) {
        auto g = import_file(f, p);
        // A run counts as failed when the first sheet holds other than 65,536 cells; the loop
        // still keeps going afterwards.
        if (!g || (*g)[0].cell_count() != ROWS * COLS) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(g);
    }
    state.SetLabel(std::string(ic::format_extension(f)));
    state.SetItemsProcessed(state.iterations() * ROWS * COLS);
}

void BM_Export(benchmark::State &state) {
    auto f = static_cast<ic::InterchangeFormat>(state.range(0));
    // Each iteration overwrites the same file.
    fs::path p = bench_file(ic::format_extension(f));
    for (auto _ : state)
        if (!ic::export_grids(p, f, grids())) state.SkipWithError("export failed");
    state.SetLabel(std::string(ic::format_extension(f)));
    state.SetItemsProcessed(state.iterations() * ROWS * COLS);
}

BENCHMARK(BM_Import)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

struct Measure {
    double median_ms = 0;
    long cells = 0;
    long max_rss_kb = 0;
};

// Reads a value out of a flat one-line JSON object. The offset name.size() + 3 skips the two
// quotes and the colon, and the value runs to the next comma or brace. For "cells" in
// {"median_ms":12.3,"cells":65536} this gives "65536". A missing name gives "0".
std::string field(const std::string &line, const std::string &name) {
    auto at = line.find("\"" + name + "\":");
    if (at == std::string::npos) return "0";
    at += name.size() + 3;
    return line.substr(at, line.find_first_of(",}", at) - at);
}

// Collects the whole standard output of the command; when popen fails the text stays empty and
// every measure parses as zero.
Measure run(const std::string &command) {
    std::string line;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (fgets(buf, sizeof buf, p))
            line += buf;
        pclose(p);
    }
    return {std::stod(field(line, "median_ms")), std::stol(field(line, "cells")),
            std::stol(field(line, "max_rss_kb"))};
}

// With five runs, the sorted times put the median at index 2.
constexpr int RUNS = 5;

// Our side in a fresh process of its own, so its peak memory is comparable with the peers'.
int child(const std::string &mode, const std::string &file) {
    std::vector<double> times;
    long cells = 0;
    // Only one branch of the ternary is evaluated, so read mode never builds the workbook and its
    // peak memory excludes it.
    auto data = mode == "write" ? grids() : std::vector<ic::SheetGrid>{};
    for (int i = 0; i < RUNS; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        if (mode == "read") {
            auto g = ic::import_xlsx(file);
            if (!g) return 1;
            cells = static_cast<long>((*g)[0].cell_count());
        } else {
            if (!ic::export_grids(file, ic::InterchangeFormat::Xlsx, data)) return 1;
            cells = ROWS * COLS;
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    rusage ru{};
    // On Linux ru_maxrss is in kilobytes and covers the whole process across all runs.
    getrusage(RUSAGE_SELF, &ru);
    // Prints the single JSON line that run() and field() parse in the parent.
    std::printf("{\"median_ms\":%.3f,\"cells\":%ld,\"max_rss_kb\":%ld}\n", times[times.size() / 2], cells,
                ru.ru_maxrss);
    return 0;
}

void compare_with_peers(const char *self) {
    fs::path dir = fs::path(PLENKO_SOURCE_DIR) / "bench";
    // Only the SheetJS package is checked here; openpyxl is invoked regardless.
    if (!fs::exists(dir / "node_modules" / "xlsx")) {
        std::cout << "\nSheetJS comparison skipped: run (cd " << dir.string() << " && npm ci)\n";
        return;
    }
    // Ensures the XLSX file that read mode imports exists.
    write_all();
    std::string xlsx = bench_file("xlsx").string();
    std::string out = bench_file("peer.xlsx").string();
    std::cout << "\nXLSX, 65,536 cells, median of " << RUNS << " runs, each program in its own process\n";
    std::cout << "task     program     ms        peak RSS MiB   cells\n";
    for (std::string mode : {"read", "write"}) {
        std::string target = mode == "read" ? xlsx : out;
        // Re-runs this binary with --child, so main hands off to child() before the benchmark
        // library starts.
        Measure ours = run(std::string(self) + " --child " + mode + " " + target);
        Measure sheetjs = run("node " + (dir / "interchange_peers.js").string() + " " + mode + " " + target +
                              " " + std::to_string(RUNS));
        Measure openpyxl = run("/usr/bin/python3 " + (dir / "interchange_openpyxl.py").string() + " " + mode +
                               " " + target + " " + std::to_string(RUNS));
        for (auto [name, m] : {std::pair{"plenko", ours}, {"SheetJS", sheetjs}, {"openpyxl", openpyxl}}) {
            std::printf("%-8s %-10s %9.1f %12.1f %9ld\n", mode == "read" ? "import" : "export", name,
                        m.median_ms, m.max_rss_kb / 1024.0, m.cells);
        }
        // Ratios above 1 mean the peer took longer or used more memory than plenko.
        std::printf(
            "  time: SheetJS / plenko %.1fx, openpyxl / plenko %.1fx; memory: SheetJS / plenko %.1fx\n",
            sheetjs.median_ms / ours.median_ms, openpyxl.median_ms / ours.median_ms,
            double(sheetjs.max_rss_kb) / double(ours.max_rss_kb));
    }
    for (auto ext : {"csv", "xlsx", "ods", "peer.xlsx"})
        fs::remove(bench_file(ext));
}

} // namespace

int main(int argc, char **argv) {
    // Needs exactly four arguments, and this check runs before benchmark::Initialize so the
    // benchmark flags never see them.
    if (argc == 4 && std::string(argv[1]) == "--child") return child(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // argv[0] is used to launch this same binary again for the child measurements.
    compare_with_peers(argv[0]);
    return 0;
}
