// The set finding: k-means (K = 4) of 10^5 and 10^6 axes and the automatic
// choice of K on 10^5, one thread and every core. The goal: 10^6 axes, K = 4,
// within 1 s on every core.
#include "stereonet/analysis/sets.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

struct Sample {
    std::vector<stereonet::UnitVector> axes;
};

// Four sets of 30, 30, 20 and 10 % of the data, each an axis with a normal
// spread of about 8 degrees, and 10 % uniform scatter.
Sample fourSets(std::size_t n) {
    std::mt19937_64 generator(2026);
    std::normal_distribution<double> normal(0.0, 0.14);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const double d = std::numbers::pi / 180;
    const std::vector<std::pair<double, double>> axes = {{315, 10}, {225, 5}, {80, 70}, {150, 40}};
    const std::vector<double> share = {0.3, 0.3, 0.2, 0.1};
    Sample sample;
    for (std::size_t s = 0; s < axes.size(); ++s) {
        const auto [trend, plunge] = axes[s];
        const stereonet::UnitVector a = {std::cos(plunge * d) * std::cos(trend * d),
                                         std::cos(plunge * d) * std::sin(trend * d),
                                         std::sin(plunge * d)};
        for (std::size_t i = 0; i < static_cast<std::size_t>(share[s] * n); ++i) {
            stereonet::UnitVector x = {a[0] + normal(generator), a[1] + normal(generator),
                                       a[2] + normal(generator)};
            const double norm = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
            sample.axes.push_back({x[0] / norm, x[1] / norm, x[2] / norm});
        }
    }
    while (sample.axes.size() < n) {
        stereonet::UnitVector x = {uniform(generator), uniform(generator), uniform(generator)};
        const double norm = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        if (norm > 0.1 && norm <= 1)
            sample.axes.push_back({x[0] / norm, x[1] / norm, x[2] / norm});
    }
    return sample;
}

void kMeans(benchmark::State& state) {
    const Sample sample = fourSets(static_cast<std::size_t>(state.range(0)));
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
    const Sample sample = fourSets(static_cast<std::size_t>(state.range(0)));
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
