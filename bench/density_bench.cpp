// The density methods on large data sets: N = 10^5 to 10^8 directions
// generated in memory (a block source cycling through one million made
// once, so memory stays flat and the figures are counting alone), each
// method, grids 50 and 100, one thread and every core; and 10^7 data read
// from a .ORX file through the whole `orivex plot` pipeline.

#include "platform/files.h"
#include "requests/plot_request.h"
#include "stereonet/core/density_methods.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/diagram/density.h"
#include "stereonet/formats/orx_format.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using orivex::platform::OutputFile;

using namespace stereonet;

namespace {

namespace fs = std::filesystem;
constexpr double pi = std::numbers::pi;

// Half a cluster about trend 120, plunge 40 (10 degrees of spread), half
// spread uniformly over the lower hemisphere.
std::vector<OrientationRecord> madeRecords(std::size_t count) {
    std::mt19937_64 random(42);
    std::normal_distribution<double> gauss(0.0, 10.0 / 180.0 * pi);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<OrientationRecord> records;
    records.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        double azimuth = 0.0;
        double colatitude = 0.0;
        if (k % 2 == 0) {
            azimuth = 120.0 / 180.0 * pi + gauss(random) / std::sin(50.0 / 180.0 * pi);
            colatitude = std::fabs(50.0 / 180.0 * pi + gauss(random));
        } else {
            azimuth = 2.0 * pi * unit(random);
            colatitude = std::acos(unit(random));
        }
        azimuth = std::fmod(std::fmod(azimuth, 2.0 * pi) + 2.0 * pi, 2.0 * pi);
        records.push_back({azimuth, std::min(colatitude, pi / 2.0), 1});
    }
    return records;
}

const std::vector<OrientationRecord>& pool() {
    static const std::vector<OrientationRecord> records = madeRecords(std::size_t{1} << 20);
    return records;
}

// N records in blocks of the pool's million, over and over.
class CyclingRecords : public RecordSource {
  public:
    explicit CyclingRecords(long count) : count_(count) {}
    void forEachBlock(const std::function<void(RecordBlock)>& visit) override {
        const std::vector<OrientationRecord>& records = pool();
        long left = count_;
        while (left > 0) {
            const auto size = static_cast<std::size_t>(std::min<long>(left, records.size()));
            visit(RecordBlock(records.data(), size));
            left -= static_cast<long>(size);
        }
    }

  private:
    long count_;
};

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void countGenerated(benchmark::State& state, DensityMethod method, bool classicCone = false) {
    const long count = state.range(0);
    DiagramSettings settings;
    settings.classicCone = classicCone;
    settings.gridSize = static_cast<int>(state.range(1));
    settings.densityMethod = method;
    const ScopedExecution execution(static_cast<int>(state.range(2)));
    Diagram diagram = prepareDiagram(settings);
    diagram.data.sampleSize = static_cast<std::int32_t>(count);
    auto matrix = std::make_unique<DensityMatrix>();
    pool();
    for (auto _ : state) {
        CyclingRecords records(count);
        countDensity(diagram, records, *matrix);
        benchmark::DoNotOptimize(matrix->values.data());
    }
    state.counters["data/s"] = benchmark::Counter(static_cast<double>(count),
                                                  benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak MB"] = peakMegabytes();
}

// The data files (an .ORX, or a table of trend and plunge), made once in a
// temporary folder.
class DataFolder {
  public:
    DataFolder() {
        std::string pattern = (fs::temp_directory_path() / "orivex-density-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
    }
    ~DataFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string dataFile(long count, bool table) {
        const std::string name =
            (path_ / ("D" + std::to_string(count) + (table ? ".csv" : ".ORX"))).string();
        if (fs::exists(name))
            return name;
        OutputFile file;
        file.create(name);
        if (table)
            file.write("trend,plunge\n");
        else
            writeHeaderLine(file, {"Lower", " * ", "generated"});
        const std::vector<OrientationRecord>& records = pool();
        char row[64];
        for (long k = 0; k < count; ++k) {
            const OrientationRecord& r = records[static_cast<std::size_t>(k) % records.size()];
            DataLine line;
            line.firstAngle = r.azimuth * 180.0 / pi;
            line.secondAngle = 90.0 - r.colatitude * 180.0 / pi;
            if (table) {
                std::snprintf(row, sizeof row, "%.2f,%.2f\n", line.firstAngle, line.secondAngle);
                file.write(row);
            } else {
                file.write(dataLineText(line, 7, 2, ' '));
            }
        }
        file.close();
        return name;
    }
    fs::path path() const { return path_; }

  private:
    fs::path path_;
};

DataFolder& folder() {
    static DataFolder made;
    return made;
}

void plotFile(benchmark::State& state, DensityMethod method, bool table) {
    const long count = state.range(0);
    BatchPlot plot;
    plot.dataPath = folder().dataFile(count, table);
    plot.outputPath = (folder().path() / "out.plt").string();
    plot.settings.gridSize = static_cast<int>(state.range(1));
    plot.settings.densityMethod = method;
    const ScopedExecution execution(static_cast<int>(state.range(2)));
    if (isSigmaMethod(method))
        plot.settings.contourLevels = defaultSigmaLevels();
    else
        plot.settings.contourLevels = defaultContourLevels();
    for (auto _ : state)
        benchmark::DoNotOptimize(plotDiagramFile(plot));
    state.counters["data/s"] = benchmark::Counter(static_cast<double>(count),
                                                  benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak MB"] = peakMegabytes();
}

void generatedArguments(benchmark::internal::Benchmark* b) {
    for (long count : {100000L, 1000000L, 10000000L, 100000000L})
        for (long grid : {50L, 100L})
            for (long threads : {1L, 8L, 0L})
                b->Args({count, grid, threads});
    b->ArgNames({"N", "grid", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void fileArguments(benchmark::internal::Benchmark* b) {
    for (long count : {1000000L, 10000000L})
        for (long threads : {1L, 0L})
            b->Args({count, 100, threads});
    b->ArgNames({"N", "grid", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// threads:0 is every core; threads:8 is the speed-up goal's.
BENCHMARK_CAPTURE(countGenerated, cone, DensityMethod::Cone)->Apply(generatedArguments);
// The interactive program's square of candidates, beside the exact cone.
BENCHMARK_CAPTURE(countGenerated, classic_cone, DensityMethod::Cone, true)
    ->Apply(generatedArguments);
BENCHMARK_CAPTURE(countGenerated, kamb, DensityMethod::Kamb)->Apply(generatedArguments);
BENCHMARK_CAPTURE(countGenerated, schmidt, DensityMethod::Schmidt)->Apply(generatedArguments);
BENCHMARK_CAPTURE(countGenerated, fisher_kernel, DensityMethod::FisherKernel)
    ->Apply(generatedArguments);
BENCHMARK_CAPTURE(plotFile, cone, DensityMethod::Cone, false)->Apply(fileArguments);
BENCHMARK_CAPTURE(plotFile, kamb, DensityMethod::Kamb, false)->Apply(fileArguments);
BENCHMARK_CAPTURE(plotFile, kamb_csv, DensityMethod::Kamb, true)->Apply(fileArguments);

} // namespace

BENCHMARK_MAIN();
