// Reading large tables: strike, dip and symbol rows, 1,000,000 and
// 10,000,000 of them, made once per run in a temporary folder. `FileRead` is
// the bare reading of the file's bytes, the speed the table reader is
// measured against; `TableRead` is the reader alone, every row turned into
// its data line; `TableLoad` is the whole loading of a diagram from the
// table (directions, the plot's hemisphere) into a sink that only counts.
// Peak memory (`peak_MB`) shows that the rows stream.

#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/load_data.h"
#include "stereonet/formats/tables.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

using orivex::platform::InputFile;

using namespace stereonet;

namespace {

namespace fs = std::filesystem;

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

class BenchFolder {
  public:
    BenchFolder() {
        path_ = fs::temp_directory_path() / ("table-bench-" + std::to_string(::getpid()));
        fs::create_directories(path_);
    }
    ~BenchFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    // The table of rows rows, made on first use.
    const std::string& table(long rows) {
        auto found = tables_.find(rows);
        if (found != tables_.end())
            return found->second;
        const std::string path = (path_ / ("field-" + std::to_string(rows) + ".csv")).string();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fputs("# Lower * synthetic bedding\nStrike,Dip,Symbol\n", file);
        std::mt19937 random(7);
        std::uniform_real_distribution<double> strike(0.0, 360.0), dip(0.0, 90.0);
        for (long i = 0; i < rows; ++i)
            std::fprintf(file, "%.1f,%.1f,%s\n", strike(random), dip(random),
                         i % 1000 == 0 ? "G" : "");
        std::fclose(file);
        return tables_.emplace(rows, path).first->second;
    }

  private:
    fs::path path_;
    std::map<long, std::string> tables_;
};

BenchFolder& folder() {
    static BenchFolder instance;
    return instance;
}

class CountingSink : public RecordSink {
  public:
    void add(const OrientationRecord&) override { ++count; }
    long count = 0;
};

void setCounters(benchmark::State& state, const std::string& path) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(fs::file_size(path)));
    state.counters["peak_MB"] = peakMegabytes();
}

void FileRead(benchmark::State& state) {
    const std::string& path = folder().table(state.range(0));
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        InputFile file(path);
        std::size_t total = 0;
        while (std::size_t got = file.readBlock(buffer.data(), buffer.size()))
            total += got;
        benchmark::DoNotOptimize(total);
    }
    setCounters(state, path);
}

void TableRead(benchmark::State& state) {
    const std::string& path = folder().table(state.range(0));
    for (auto _ : state) {
        InputFile file(path);
        TableReader table(file, {});
        DataLine datum;
        long line = 0, rows = 0;
        while (table.next(datum, line))
            ++rows;
        benchmark::DoNotOptimize(rows);
    }
    setCounters(state, path);
}

void TableLoad(benchmark::State& state) {
    const std::string& path = folder().table(state.range(0));
    DiagramSettings settings;
    settings.figure = Figure::Scatter;
    Diagram diagram = prepareDiagram(settings);
    for (auto _ : state) {
        InputFile file(path);
        CountingSink sink;
        loadTableData(file, {}, diagram, sink);
        benchmark::DoNotOptimize(sink.count);
    }
    setCounters(state, path);
}

} // namespace

BENCHMARK(FileRead)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(TableRead)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(TableLoad)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
