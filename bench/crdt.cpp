// The CRDT library on a workbook-shaped document (a `cells` map of 65,536 "col,row" keys, each a map
// {raw, fmt}), side by side with the reference library on Node (bench/crdt_oracle.js): building it
// as one change, saving, loading, and merging two forks with 1,000 concurrent edits each. Prints
// how many times faster we are (goal: at least 2) and the ratio of saved sizes (goal: at most 1).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "platform/crdt/document.hpp"

namespace {

// 256 × 256 gives the 65,536 cells. Each fork in edit overwrites edits of them.
constexpr int side = 256;
constexpr int edits = 1000;

// A cell is a formula when (c + r) % 5 == 0. For example, c = 2, r = 3 gives "=2+3", while c = 2,
// r = 4 gives "8.25".
std::string raw(int c, int r) {
    if ((c + r) % 5 == 0) return "=" + std::to_string(c) + "+" + std::to_string(r);
    // c * r + 0.25 as JavaScript's String() prints it
    return std::to_string(c * r) + ".25";
}
// For example, c = 1, r = 2 gives 9 % 3 == 0, so "number:2".
std::string fmt(int c, int r) { return (c * 7 + r) % 3 == 0 ? "number:2" : "general"; }
// Map keys take the form "col,row", for example "3,17".
std::string key(int c, int r) { return std::to_string(c) + "," + std::to_string(r); }

// An actor id of n bytes, all equal to fill. Forks made with 'a' and 'b' therefore never share an
// actor.
crdt::Bytes actor(char fill, std::size_t n) { return crdt::Bytes(n, static_cast<std::uint8_t>(fill)); }

// The actor is fixed to the bytes 1 to 16, so every build starts from the same actor. All 65,536
// cells are put row by row under one map before a single commit, which makes the whole sheet one
// change.
crdt::Document build() {
    crdt::Bytes a;
    for (int i = 1; i <= 16; ++i) a.push_back(static_cast<std::uint8_t>(i));
    auto doc = *crdt::Document::with_actor(a);
    auto cells = *doc.put_object(crdt::ObjId::root(), "cells", crdt::ObjType::Map);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            auto m = *doc.put_object(cells, key(c, r), crdt::ObjType::Map);
            (void)doc.put(m, "raw", crdt::Scalar::str(raw(c, r)));
            (void)doc.put(m, "fmt", crdt::Scalar::str(fmt(c, r)));
        }
    doc.commit(0);
    return doc;
}

// Forks base under a new 16-byte actor and overwrites "raw" in edits cells as one change. The cell
// index is n = (i * 7919 + seed) % 65536. For example, i = 1 and seed = 2 give 7921, which is
// column 241, row 30. Because 7919 is odd, the edits of one fork land on distinct cells.
crdt::Document edit(crdt::Document& base, char who, int seed) {
    auto f = *base.fork_with_actor(actor(who, 16));
    auto cells = (*f.get(crdt::ObjId::root(), "cells"))->object()->id;
    for (int i = 0; i < edits; ++i) {
        int n = (i * 7919 + seed) % (side * side);
        auto cell = (*f.get(cells, key(n % side, n / side)))->object()->id;
        (void)f.put(cell, "raw", crdt::Scalar::str("edit " + std::to_string(seed) + " " + std::to_string(i)));
    }
    f.commit(0);
    return f;
}

// Holds the fastest time per operation name across all iterations, which main compares with the
// oracle's. saved_size keeps the byte count of the last save.
std::map<std::string, double> best_ms;
std::size_t saved_size = 0;

void note(const std::string& name, std::chrono::steady_clock::duration d) {
    double ms = std::chrono::duration<double, std::milli>(d).count();
    // The first run of a name inserts its time, and later runs keep the minimum.
    auto [it, fresh] = best_ms.emplace(name, ms);
    if (!fresh) it->second = std::min(it->second, ms);
}

// Times only the call to f, whatever the benchmark's own pause state. It returns f's result so the
// caller can keep it alive.
template <class F> auto timed(const std::string& name, F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    auto result = f();
    note(name, std::chrono::steady_clock::now() - t0);
    return result;
}

void BM_Build(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(timed("build", build));
}

void BM_Save(benchmark::State& state) {
    auto doc = build();
    for (auto _ : state) {
        auto bytes = timed("save", [&] { return doc.save(); });
        saved_size = bytes.size();
    }
}

void BM_Load(benchmark::State& state) {
    auto bytes = build().save();
    for (auto _ : state) {
        // A failed load marks the run with the library's error message.
        auto doc = timed("load", [&] { return crdt::Document::load(bytes); });
        if (!doc) state.SkipWithError(doc.error().message().c_str());
    }
}

void BM_Merge(benchmark::State& state) {
    // The base is the saved build loaded back, and both forks are made while timing is paused. The
    // timed lambda then covers only merging b into a.
    auto base = *crdt::Document::load(build().save());
    for (auto _ : state) {
        state.PauseTiming();
        auto a = edit(base, 'a', 1);
        auto b = edit(base, 'b', 2);
        state.ResumeTiming();
        auto ok = timed("merge", [&] { return a.merge(b); });
        if (!ok) state.SkipWithError(ok.error().message().c_str());
    }
}

// Fixed iteration counts. best_ms keeps the minimum over these runs.
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond)->Iterations(5);

// Runs the oracle's side and reads its one JSON line.
std::optional<nlohmann::json> run_oracle() {
    // The adjacent literals concatenate with the source directory macro into one quoted path.
    // Everything the process prints is read, and a nonzero exit status or text that does not parse
    // as JSON yields nullopt.
    std::string cmd = "node '" PLENKO_SOURCE_DIR "/bench/crdt_oracle.js' 3";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    if (pclose(p) != 0) return std::nullopt;
    auto j = nlohmann::json::parse(out, nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

}  // namespace

// Benchmarks run first so best_ms and saved_size are filled before the comparison.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto oracle = run_oracle();
    if (!oracle) {
        std::cerr << "crdt: the reference library could not be run (node, tests/peer/node_modules)\n";
        return 1;
    }
    std::cout << "\nbest of runs, ms        ours    oracle   oracle/ours (goal >= 2)\n";
    bool ok = true;
    for (const char* name : {"build", "save", "load", "merge"}) {
        // Operations filtered out on the command line have no time and are skipped.
        if (!best_ms.count(name)) continue;
        // For example, an oracle time of 300 ms against ours of 100 ms prints 3.00x, which meets
        // the goal of at least 2.
        double o = (*oracle)[std::string(name) + "_ms"].get<double>(), m = best_ms[name];
        std::printf("%-20s %9.1f %9.1f %9.2fx\n", name, m, o, o / m);
        ok = ok && o / m >= 2;
    }
    // Sizes are compared only when the save benchmark ran.
    if (saved_size) {
        auto theirs = (*oracle)["size"].get<double>();
        std::printf("saved bytes %17zu %9.0f %9.3f (ours/oracle, goal <= 1)\n", saved_size, theirs,
                    static_cast<double>(saved_size) / theirs);
        ok = ok && saved_size <= theirs;
    }
    std::printf("%s\n", ok ? "all goals met" : "some goals NOT met");
    // Returns 0 whether or not the goals are met; the verdict is only printed.
    return 0;
}
