// The stress inversion of fault-slip data with its bootstrap: 10^3 to 10^4
// synthetic faults of a known stress, 1,000 resamples, one thread and every
// core. The goal: 10^4 faults and 1,000 resamples in at most 2 s.
#include "stereonet/analysis/faults.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void bootstrap(benchmark::State& state) {
    using namespace stereonet;
    const StressAxes known = stressOfAxes(vectorOfLine(30, 60), vectorOfLine(120, 0), 0.4);
    const std::vector<Fault> faults =
        syntheticFaults(known, static_cast<std::size_t>(state.range(0)), 10.0, 2026);
    const int threads = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const StressAxes best = invertStress(faults);
        const StressBootstrap resampled = bootstrapStress(faults, best, 1000, 1, threads);
        benchmark::DoNotOptimize(resampled);
    }
}

} // namespace

BENCHMARK(bootstrap)
    ->ArgsProduct({{1000, 10000}, {1, 0}})
    ->ArgNames({"faults", "threads"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
