// Loading, counting and contouring of synthetic orientation data: a tight
// cluster, a girdle and a uniform spread, with 1,000 to 1,000,000 data on
// grids of 50 and 100. The data files are made once per run in a temporary
// folder, written and read as streams, so memory does not depend on N.

#include "apps/orivex/main_cycle.h"
#include "apps/orivex/parameters.h"
#include "apps/orivex/plot_context.h"
#include "devices/plotter_canvas.h"
#include "devices/port_files.h"
#include "platform/screen_buffer.h"
#include "stereonet/core/contour_tracing.h"
#include "stereonet/core/counting.h"
#include "stereonet/core/geometry.h"
#include "stereonet/diagram/density.h"
#include "stereonet/formats/orx_format.h"
#include "stereonet/render/render_diagram.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>

using orivex::app::DiagramParameters;
using orivex::app::OutputDevice;
using orivex::app::PlotContext;
using orivex::app::applyDefaultParameters;
using orivex::app::deriveNumericParameters;
using orivex::app::diagramSettings;
using orivex::app::loadDiagramData;
using orivex::app::openDiagramFiles;
using orivex::app::releaseDiagramFiles;
using orivex::devices::PlotterCanvas;
using orivex::devices::PortFile;
using orivex::devices::PortKind;
using orivex::platform::OutputFile;
using orivex::platform::ScreenBuffer;

using namespace stereonet;

namespace {

namespace fs = std::filesystem;

// The numeric value enters the random seed in dataFile and the first letter of spreadName starts
// the data file's name, so a new spread needs an initial of its own or it would share another
// spread's cached file.
enum class Spread { Cluster, Girdle, Uniform };

const char* spreadName(Spread spread) {
    switch (spread) {
    case Spread::Cluster:
        return "cluster";
    case Spread::Girdle:
        return "girdle";
    case Spread::Uniform:
        return "uniform";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can still
    // warn when a new enumerator has no name here.
    return "";
}

struct Vector {
    double x, y, z; // east, north, down
};

// Needs a vector of non-zero length, since it divides by that length.
Vector normalised(Vector v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

// Trend runs clockwise from north and plunge downwards from the horizontal: 120/50 gives about
// (0.557, -0.321, 0.766), which is east, south and down.
Vector fromTrendPlunge(double trendDegrees, double plungeDegrees) {
    const double t = trendDegrees / degreesPerRadian;
    const double p = plungeDegrees / degreesPerRadian;
    return {std::cos(p) * std::sin(t), std::cos(p) * std::cos(t), std::sin(p)};
}

// A line datum of the lower hemisphere, azimuth and plunge in degrees.
DataLine lineDatum(Vector v) {
    // A line and its antipode are the same datum, so an upward vector is reversed. (0.6, 0, -0.8)
    // becomes (-0.6, 0, 0.8), whose trend of -90 is then raised to 270, with a plunge of about
    // 53.1.
    if (v.z < 0)
        v = {-v.x, -v.y, -v.z};
    // East comes before north in atan2, so the angle is measured clockwise from north rather than
    // anticlockwise from east.
    double trend = std::atan2(v.x, v.y) * degreesPerRadian;
    if (trend < 0)
        trend += 360.0;
    // Rounding can leave the down component of a unit vector just above 1, where asin would give
    // NaN. No lower bound is needed because z is no longer negative here.
    return {trend, std::asin(std::min(1.0, v.z)) * degreesPerRadian, 'L', 'N'};
}

// Draws directions from one seeded generator, so the same seed and the same sequence of calls
// repeat the same data with a given standard library. Changing the number or order of draws
// changes all data that follow.
class DataMaker {
  public:
    explicit DataMaker(unsigned seed) : random_(seed) {}

    Vector next(Spread spread) {
        switch (spread) {
        case Spread::Cluster: { // about 5 degrees around 120/50
            const Vector mean = fromTrendPlunge(120, 50);
            // Normalising removes the radial part of the noise, so what remains is a scatter of
            // about 0.09 radians, or 5.2 degrees, along each direction across the mean.
            return normalised({mean.x + noise(0.09), mean.y + noise(0.09), mean.z + noise(0.09)});
        }
        case Spread::Girdle: { // about the great circle normal to 30/20
            // 210/70 and 300/0 are perpendicular to each other and to 30/20, so cos(t) and sin(t)
            // of them trace the great circle evenly for a uniform t.
            const Vector first = fromTrendPlunge(210, 70);
            const Vector second = fromTrendPlunge(300, 0);
            const double t = angle_(random_);
            return normalised({std::cos(t) * first.x + std::sin(t) * second.x + noise(0.05),
                               std::cos(t) * first.y + std::sin(t) * second.y + noise(0.05),
                               std::cos(t) * first.z + std::sin(t) * second.z + noise(0.05)});
        }
        case Spread::Uniform:
            // Three independent normal draws of equal spread favour no direction, so scaling them
            // to unit length is uniform over the sphere. Uniform draws per axis would crowd
            // towards the corners of a cube.
            return normalised({gauss_(random_), gauss_(random_), gauss_(random_)});
        }
        return {0, 0, 1};
    }

  private:
    double noise(double sigma) { return sigma * gauss_(random_); }

    std::mt19937_64 random_;
    std::normal_distribution<double> gauss_{0.0, 1.0};
    std::uniform_real_distribution<double> angle_{0.0, 2 * std::numbers::pi};
};

// The benchmark's working folder: the data files and the device files.
class WorkFolder {
  public:
    WorkFolder() {
        std::string pattern = (fs::temp_directory_path() / "orivex-bench-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, hence the writable
        // string, which holds the real path afterwards.
        if (!mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
        // Files are named relative to the current directory from here on, so this change must come
        // before the first data file is written.
        fs::current_path(path_);
    }
    ~WorkFolder() {
        std::error_code ignored;
        // The process steps out of the folder before deleting it, and the error codes keep a
        // failed cleanup from throwing out of the destructor.
        fs::current_path(fs::temp_directory_path(), ignored);
        fs::remove_all(path_, ignored);
    }

    // The data file of the spread and size, made on first use.
    std::string dataFile(Spread spread, long count) {
        // The initial and the count make the name, such as C1000.ORX or U1000000.ORX.
        const std::string name =
            std::string(spreadName(spread)).substr(0, 1) + std::to_string(count) + ".ORX";
        if (!made_[name]) {
            OutputFile file;
            file.create(name);
            writeHeaderLine(file, {"Lower", " * ", "synthetic " + std::string(spreadName(spread))});
            // With three spreads numbered 0 to 2, count * 3 + spread gives each pair its own seed:
            // 1000 data use 3000, 3001 and 3002.
            DataMaker maker(static_cast<unsigned>(count) * 3 + static_cast<unsigned>(spread));
            for (long k = 0; k < count; ++k)
                writeDataLine(file, lineDatum(maker.next(spread)), 7, 2, ' ');
            file.close();
            // Marked only after the file is closed, so an exception while writing leaves the entry
            // false and the next call writes it again.
            made_[name] = true;
        }
        return name;
    }

  private:
    fs::path path_;
    std::map<std::string, bool> made_;
};

// Created on the first call and destroyed at normal program exit, so the data files are shared by
// all benchmarks of the run.
WorkFolder& workFolder() {
    static WorkFolder folder;
    return folder;
}

// The context is built from the console, and members are initialised in declaration order, so the
// console must stay first.
struct BenchDiagram {
    ScreenBuffer console;
    PlotContext context{console};

    BenchDiagram(const std::string& dataFile, int gridSize) {
        DiagramParameters& p = context.parameters;
        // Defaults come first so that the benchmark's own choices have the last word, and those
        // are set before the numeric parameters are derived.
        applyDefaultParameters(p);
        p.outputDevice = OutputDevice::Plotter;
        p.gridSizeText = std::to_string(gridSize);
        p.plotHemisphere = "Lower";
        deriveNumericParameters(p);
        p.dataFileName = dataFile;
        context.diagram = prepareDiagram(diagramSettings(p));
    }

    // Kept apart from the constructor so that the counting benchmarks can load once, outside their
    // timed loops. Each load is paired with releaseDiagramFiles by the caller.
    void load() {
        openDiagramFiles(context);
        loadDiagramData(context);
    }
};

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes, so 51200 becomes 50 MB. It is the high-water mark of
    // the whole process and never falls, so a benchmark's figure includes the peaks of those run
    // before it; filter to one benchmark for its own peak.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void reportPeak(benchmark::State& state) {
    state.counters["peak_MB"] = peakMegabytes();
}

// The .ORX file read, converted and streamed to the scratch record file.
void Load(benchmark::State& state, Spread spread) {
    const long count = state.range(0);
    // Making the file happens before the timed loop, so generation is not measured. The loop
    // itself includes the diagram's setup and the release of its files.
    const std::string file = workFolder().dataFile(spread, count);
    for (auto _ : state) {
        BenchDiagram diagram(file, 50);
        diagram.load();
        benchmark::DoNotOptimize(diagram.context.diagram.data.sampleSize);
        releaseDiagramFiles(diagram.context);
    }
    state.SetItemsProcessed(state.iterations() * count);
    reportPeak(state);
}

// Counting alone: every datum of the scratch file and its antipode.
void Count(benchmark::State& state, Spread spread) {
    const long count = state.range(0);
    BenchDiagram diagram(workFolder().dataFile(spread, count), static_cast<int>(state.range(1)));
    diagram.load();
    PlotContext& context = diagram.context;
    const DiagramGeometry& geometry = context.diagram.geometry;
    const CountingCone cone = countingCone(geometry, count);
    DensityMatrix matrix;
    for (auto _ : state) {
        // The matrix and scratch file are reused, so each iteration clears the counts and rewinds;
        // otherwise counts would pile up and later passes would find no records.
        clearDensityMatrix(matrix, geometry);
        context.files.scratchFile.rewind();
        OrientationRecord record;
        while (context.files.scratchFile.readNext(record))
            countOrdinaryDatum(matrix, geometry, cone, record.azimuth, record.colatitude);
        benchmark::DoNotOptimize(matrix.values.data());
    }
    releaseDiagramFiles(context);
    state.SetItemsProcessed(state.iterations() * count);
    reportPeak(state);
}

// The whole contoured diagram on the plotter from the loaded scratch file:
// counting, the device start and frame, smoothing, contours and statistics.
void CountAndContour(benchmark::State& state, Spread spread) {
    const long count = state.range(0);
    BenchDiagram diagram(workFolder().dataFile(spread, count), static_cast<int>(state.range(1)));
    diagram.load();
    PlotContext& context = diagram.context;
    Diagram& plotted = context.diagram;
    auto matrix = std::make_unique<DensityMatrix>();
    for (auto _ : state) {
        countDensity(plotted, context.files.scratchFile, *matrix);
        // Opened anew in each iteration, so the device start is timed. The port is declared before
        // the canvas that uses it and is therefore destroyed after it.
        PortFile port("COM2", PortKind::Plotter);
        PlotterCanvas canvas(port, "HP7475");
        renderDiagram(plotted, context.files.scratchFile, matrix.get(), canvas);
        benchmark::DoNotOptimize(plotted.statistics.maxConcentration);
    }
    releaseDiagramFiles(context);
    state.SetItemsProcessed(state.iterations() * count);
    // Taken from the last iteration, as a check that runs on the same data and grid still give the
    // same result.
    state.counters["max_conc"] = plotted.statistics.maxConcentration;
    reportPeak(state);
}

// Registers 9 Load runs and 36 counting runs: two stages, three spreads, three sizes and two
// grids. The order in Args must match the benchmarks, which read N from range(0) and the grid from
// range(1).
void registerAll() {
    for (Spread spread : {Spread::Cluster, Spread::Girdle, Spread::Uniform}) {
        const std::string name = spreadName(spread);
        benchmark::RegisterBenchmark(("Load/" + name).c_str(), Load, spread)
            ->Arg(1000)
            ->Arg(100000)
            ->Arg(1000000)
            ->Unit(benchmark::kMillisecond);
        using Stage = void (*)(benchmark::State&, Spread);
        const std::pair<std::string, Stage> stages[] = {{"Count/", Count},
                                                        {"CountAndContour/", CountAndContour}};
        for (const auto& [stage, function] : stages) {
            auto* b = benchmark::RegisterBenchmark((stage + name).c_str(), function, spread);
            for (long count : {1000L, 100000L, 1000000L})
                for (long grid : {50L, 100L})
                    b->Args({count, grid});
            b->ArgNames({"N", "grid"})->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Creates the folder up front, so a failure to make it ends the program before any benchmark
    // runs.
    workFolder();
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
