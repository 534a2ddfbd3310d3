// Evaluation of whole sheets of 100,000 formula cells, and the same sheets built in HyperFormula
// on Node, side by side. Run build/bench/formula; the comparison needs `(cd bench && npm ci)`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "src/formula/eval.hpp"
#include "src/formula/parser.hpp"
#include "src/model/cell_coord.hpp"

namespace {

using plenko::formula::CellMap;

// The number of formula cells in each sheet: 100,000 below A1 in the chain sheet, one per row in
// column B of the sum sheet, and two per row over 50,000 rows of the mix sheet.
constexpr int FORMULAS = 100'000;

// A sheet as rows of raw texts (the form both engines are given), plus cells to compare.
struct Sheet {
    // Used in the printed table and in the temporary file's name.
    const char *name;
    // rows[r][c] is the raw text of the cell at row r, column c.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> probes; // (row, col)
};

// Takes zero-based column and row, in the order format_a1 expects.
std::string a1(std::uint32_t col, std::uint32_t row) {
    return plenko::model::format_a1(col, row);
}

// A1 holds 1 and every cell below adds one to the cell above it.
Sheet chain_sheet() {
    // Row i holds A(i) + 1 on top of A1 = 1, so the probe at row FORMULAS should read 100,001 and
    // the one at the middle 50,001.
    Sheet s{"chain", {}, {}};
    s.rows.push_back({"1"});
    for (int i = 1; i <= FORMULAS; ++i)
        s.rows.push_back({"=" + a1(0, i - 1) + "+1"});
    s.probes = {{FORMULAS, 0}, {FORMULAS / 2, 0}};
    return s;
}

// Column A holds numbers; each cell of column B sums the 20 cells of A up to its row.
Sheet sum_sheet() {
    Sheet s{"sum", {}, {}};
    for (int i = 0; i < FORMULAS; ++i) {
        // The clamp shortens the first 19 ranges. For example, i = 5 sums A1 to A6, six cells,
        // while i = 30 starts at zero-based row 11 and sums 20 cells. The probe at row 7 falls in
        // the clamped part.
        int top = std::max(0, i - 19);
        s.rows.push_back({std::to_string(i % 100), "=SUM(" + a1(0, top) + ":" + a1(0, i) + ")"});
    }
    s.probes = {{FORMULAS - 1, 1}, {7, 1}};
    return s;
}

// Conditionals and arithmetic, two formulas a row, each row also reading the row above.
Sheet mix_sheet() {
    Sheet s{"mix", {}, {}};
    for (int i = 0; i < FORMULAS / 2; ++i) {
        // Column A holds i * 7 % 1000, B an IF on A, and C reads B, A and the C of the row above.
        // This chains all 50,000 C cells together, with row 0 reading the constant 0 instead.
        std::string a = a1(0, i), b = a1(1, i), c = a1(2, i);
        std::string above = i == 0 ? "0" : a1(2, i - 1);
        s.rows.push_back({std::to_string(i * 7 % 1000), "=IF(" + a + ">500," + a + "*2-1," + a + "/4+3)",
                          "=" + b + "*" + b + "-MOD(" + a + ",7)+IF(AND(" + a + ">100," + a + "<900),1,0)+" +
                              above + "/1000"});
    }
    // Probes the last row's C and B cells.
    s.probes = {{FORMULAS / 2 - 1, 2}, {FORMULAS / 2 - 1, 1}};
    return s;
}

// Keys are {col, row}, the reverse of the probes' (row, col) order.
CellMap to_cells(const Sheet &s) {
    CellMap cells;
    for (std::uint32_t r = 0; r < s.rows.size(); ++r)
        for (std::uint32_t c = 0; c < s.rows[r].size(); ++c)
            cells[{c, r}] = s.rows[r][c];
    return cells;
}

void BM_Evaluate(benchmark::State &state, Sheet (*make)()) {
    CellMap cells = to_cells(make());
    for (auto _ : state)
        benchmark::DoNotOptimize(plenko::formula::evaluate_sheet(cells));
    // The item count is FORMULAS per pass, so the rate is per formula.
    state.SetItemsProcessed(state.iterations() * FORMULAS);
}
BENCHMARK_CAPTURE(BM_Evaluate, chain, chain_sheet)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Evaluate, sum, sum_sheet)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Evaluate, mix, mix_sheet)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State &state) {
    // The text of the C formula at zero-based row 8 of the mix sheet, without its leading '='.
    const std::string text = "B9*B9-MOD(A9,7)+IF(AND(A9>100,A9<900),1,0)+C8/1000";
    for (auto _ : state)
        benchmark::DoNotOptimize(plenko::formula::parse_formula(text));
}
BENCHMARK(BM_Parse);

// A sum over the whole grid on a sparse sheet costs what the populated cells cost.
void BM_SparseWholeGridSum(benchmark::State &state) {
    CellMap cells;
    // Because 13 is odd, the 1000 positions are distinct within 16,384 columns and 1,048,576 rows,
    // the grid that XFD1048576 ends. The position for i = 0 is (0, 0), which the SUM formula then
    // replaces, leaving 999 numbers.
    for (std::uint32_t i = 0; i < 1000; ++i)
        cells[{i * 13 % 16384, i * 997 % 1048576}] = std::to_string(i);
    cells[{0, 0}] = "=SUM(A1:XFD1048576)";
    for (auto _ : state)
        benchmark::DoNotOptimize(plenko::formula::evaluate_sheet(cells));
}
BENCHMARK(BM_SparseWholeGridSum)->Unit(benchmark::kMicrosecond);

// Escapes only '"' and '\\', which are the only characters that need it in the texts built here.
std::string json_string(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Sorts the times and takes the middle one; with 7 runs that is index 3. last keeps the values of
// the final pass for the probes. runs must be at least 1.
double median_ms(const CellMap &cells, int runs, plenko::formula::ValueMap &last) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        last = plenko::formula::evaluate_sheet(cells);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The JSON field "name" of a one-line object, as text (numbers and flat arrays only).
std::string json_field(const std::string &line, const std::string &name) {
    auto at = line.find("\"" + name + "\":");
    if (at == std::string::npos) return {};
    // Skips the name plus its two quotes and the colon. For example, in
    // {"median_ms":12.5,"probes":[…]} the value of "median_ms" runs up to the next ',' and gives
    // "12.5". An absent name gives an empty string.
    at += name.size() + 3;
    // An array value keeps everything up to and including the first ']'.
    auto end = line[at] == '[' ? line.find(']', at) + 1 : line.find_first_of(",}", at);
    return line.substr(at, end - at);
}

void compare_with_hyperformula() {
    namespace fs = std::filesystem;
    // The directory of this source file as the compiler saw it, where the script and node_modules
    // are looked up.
    fs::path dir = fs::path(__FILE__).parent_path();
    fs::path script = dir / "formula_hyperformula.js";
    if (!fs::exists(dir / "node_modules" / "hyperformula")) {
        std::cout << "\nHyperFormula comparison skipped: run (cd " << dir.string() << " && npm ci)\n";
        return;
    }
    constexpr int RUNS = 7;
    std::cout << "\nFull evaluation pass, median of " << RUNS << " runs (HyperFormula: buildFromArray)\n";
    std::cout << "sheet     plenko ms   HyperFormula ms   ratio   probes (plenko | HyperFormula)\n";
    // For each sheet, our median is taken first. Then the sheet's runs, probes and rows are
    // written as one JSON object to a temporary file, which is passed to the script and removed
    // afterwards.
    for (Sheet (*make)() : {chain_sheet, sum_sheet, mix_sheet}) {
        Sheet s = make();
        CellMap cells = to_cells(s);
        plenko::formula::ValueMap values;
        double ours = median_ms(cells, RUNS, values);

        fs::path input =
            fs::temp_directory_path() / ("plenko-bench-formula-" + std::string(s.name) + ".json");
        {
            std::ofstream out(input);
            out << "{\"runs\":" << RUNS << ",\"probes\":[";
            for (std::size_t i = 0; i < s.probes.size(); ++i)
                out << (i ? "," : "") << "[" << s.probes[i].first << "," << s.probes[i].second << "]";
            out << "],\"rows\":[";
            for (std::size_t r = 0; r < s.rows.size(); ++r) {
                out << (r ? "," : "") << "[";
                for (std::size_t c = 0; c < s.rows[r].size(); ++c)
                    out << (c ? "," : "") << json_string(s.rows[r][c]);
                out << "]";
            }
            out << "]}";
        }
        std::string command = "node " + script.string() + " " + input.string();
        std::string line;
        // If the process cannot start, line stays empty and the HyperFormula time prints as 0.
        if (FILE *p = popen(command.c_str(), "r")) {
            char buf[4096];
            while (fgets(buf, sizeof buf, p))
                line += buf;
            pclose(p);
        }
        fs::remove(input);
        std::string theirs_text = json_field(line, "median_ms");
        double theirs = theirs_text.empty() ? 0 : std::stod(theirs_text);
        std::string ours_probes;
        for (auto [row, col] : s.probes)
            ours_probes +=
                (ours_probes.empty() ? "" : ",") + plenko::formula::value_to_text(values.at({col, row}));
        char row_text[256];
        // The ratio is theirs over ours. For example, 50 ms against 10 ms prints 5.0x. A zero time
        // of ours prints 0.
        std::snprintf(row_text, sizeof row_text, "%-8s %10.1f %17.1f %7.1fx   ", s.name, ours, theirs,
                      ours > 0 ? theirs / ours : 0.0);
        std::cout << row_text << ours_probes << " | " << json_field(line, "probes") << "\n";
    }
}

} // namespace

// Runs the benchmarks, then the HyperFormula comparison, and exits 0 whatever the comparison
// shows.
int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compare_with_hyperformula();
    return 0;
}
