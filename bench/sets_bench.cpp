// The set finding: k-means (K = 4) of 10^5 and 10^6 axes and the automatic
// choice of K on 10^5, one thread and every core. The goal: 10^6 axes, K = 4,
// within 1 s on every core.
#include "stereonet/analysis/sets.h"
#include "tests/support/mixture_sample.h"

#include <benchmark/benchmark.h>

namespace {

MixtureSample fourSets(std::size_t n) {
    return mixtureSample({{315, 10, 40, n * 3 / 10},
                          {225, 5, 30, n * 3 / 10},
                          {80, 70, 25, n * 2 / 10},
                          {150, 40, 50, n / 10}},
                         n - n * 3 / 10 * 2 - n * 2 / 10 - n / 10, 2026);
}

void kMeans(benchmark::State& state) {
    const MixtureSample sample = fourSets(static_cast<std::size_t>(state.range(0)));
    stereonet::SetFindingRequest request;
    request.k = 4;
    request.threads = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const auto finding = stereonet::findSets(sample.axes, {}, request);
        benchmark::DoNotOptimize(finding);
    }
    state.counters["data/s"] = benchmark::Counter(static_cast<double>(sample.axes.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void automatic(benchmark::State& state) {
    const MixtureSample sample = fourSets(static_cast<std::size_t>(state.range(0)));
    stereonet::SetFindingRequest request;
    request.automatic = true;
    request.threads = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const auto finding = stereonet::findSets(sample.axes, {}, request);
        benchmark::DoNotOptimize(finding);
    }
}

} // namespace

BENCHMARK(kMeans)
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(automatic)->Args({100000, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
