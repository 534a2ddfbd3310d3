// Filling the longest batch below a tall source run: the run's series is worked out once, so the
// cost follows the run's length plus the fill's, not their product.
#include <benchmark/benchmark.h>

#include <vector>

#include "src/fill/fill_series.hpp"

namespace {

using namespace plenko::fill;

void BM_FillAfterRun(benchmark::State &state) {
    std::vector<SourceCell> run;
    const auto m = static_cast<std::size_t>(state.range(0));
    for (std::size_t i = 0; i < m; ++i) {
        // Not arithmetic, so the least-squares line is needed.
        const double x = static_cast<double>(i) * 1.5 + static_cast<double>(i % 3);
        run.push_back({"", x, plenko::model::NumberFormat::general()});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(fill_series(run, FILL_BATCH_LIMIT, FILL_DOWN));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * FILL_BATCH_LIMIT));
}
BENCHMARK(BM_FillAfterRun)->Arg(2)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
