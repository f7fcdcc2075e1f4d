/*
 * Defines the stats subcommand, which computes orientation statistics for one or more data files.
 * The typed options become a StatsRequest holding diagram settings, since the density is counted
 * with the same settings as a plot. One request is applied to every file in turn, and the results
 * are collected in a vector before any are printed as text or JSON. Notes about the data go to
 * standard error, which keeps standard output to the results alone.
 */
#include "apps/orivex/commands/command_table.h"
#include "apps/orivex/commands/options.h"

#include "apps/orivex/batch.h"
#include "platform/process.h"
#include "requests/figure_request.h"
#include "requests/plot_config.h"
#include "requests/plot_request.h"
#include "requests/rose_request.h"
#include "requests/stats_request.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/numbers.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/diagram/option_ranges.h"
#include "stereonet/figure/figure_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using orivex::batch::BatchCommand;
using orivex::batch::CommandRunner;

namespace fs = std::filesystem;
using stereonet::parseNumberToken;
using stereonet::upperCaseText;

namespace orivex::commands {

namespace {

// The options of `orivex stats`, as typed.
struct StatsOptions {
    // A lone "-" stands for standard input and may appear once among the paths.
    std::vector<std::string> dataPaths;
    bool json = false;
    std::string rotate;
    std::string grid;
    std::string levels;
    bool noAverage = false;
    std::string maxima;
    std::string method;
    std::string sigma;
    std::string threads;
    std::string gridOut;
    TableOptionTexts table;
    std::vector<std::string> where;
    bool verbose = false;
    WeightOptionTexts weights;
    std::string confidence;
};

// The settings of `orivex stats`: a contoured lower-hemisphere diagram of
// the density options given.
struct StatsRequest {
    stereonet::DiagramSettings settings;
    // Holds when --maxima is not typed; 0 is a permitted value.
    int maxima = 3;
    // Empty unless --grid-out was typed, and then there is a single data file.
    std::optional<std::string> gridPath;
    stereonet::TableOptions table;
    // The most worker threads of the run (0: every core).
    int threads = 0;
};

// Builds the whole request or refuses; a refusal leaves by exception, so no half-filled request
// gets back to runStats.
StatsRequest statsRequestOf(const StatsOptions& o, const CLI::App& stats) {
    StatsRequest request;
    stereonet::DiagramSettings& settings = request.settings;
    // The built-in plot settings come first and typed options overwrite them; moved further down,
    // this line would wipe out what the options had set.
    settings = builtInPlotDefaults().settings;
    if (stats.count("--rotate"))
        settings.rotation = rotateOption(o.rotate);
    if (stats.count("--grid"))
        settings.gridSize = gridOption(o.grid);
    if (stats.count("--levels"))
        settings.contourLevels = levelsOption(o.levels);
    settings.average = !o.noAverage;
    const GivenOption given = [&](const char* name) { return stats.count(name) > 0; };
    // All density options are judged together, --no-average among them, as they are passed in one
    // call with the test for which were typed.
    const DensityOptions density = densityOptions(o.method, o.sigma, o.threads, o.noAverage, given);
    // The last argument tells whether --levels was typed, so that levels set above can be told
    // from the built-in ones.
    applyDensityOptions(settings, density, given("--levels"));
    // The thread count belongs to the run and not to the diagram, so it is kept beside the
    // settings.
    request.threads = density.threads;
    request.table = tableOptions(o.table, given);
    for (const std::string& condition : o.where)
        request.table.where.push_back(whereOption(condition));
    // Comes after tableOptions because it is handed request.table to work on, and the assignment
    // above would overwrite anything it had put there.
    applyWeightOptions(o.weights, given, o.dataPaths, settings, request.table);
    if (given("--confidence"))
        settings.confidence = confidenceOption(o.confidence);
    if (given("--where"))
        for (const std::string& dataPath : o.dataPaths)
            if (dataPath == "-" ? !request.table.standardInputIsTable.value_or(true)
                                : !stereonet::isTablePath(dataPath))
                refuse("--where: " + displayedPath(dataPath) +
                       (dataPath == "-" ? " is read as" : " is") +
                       " an .ORX, which has no columns; --where takes a table (.csv, .tsv, .txt)");
    if (given("--grid-out")) {
        // A second file's grid would go to the same path as the first, so several files are
        // refused.
        if (o.dataPaths.size() > 1)
            refuse("--grid-out: names one file, for a single data file");
        requireFolderOf("--grid-out", o.gridOut);
        // Keeps the grid from being written over the data it was counted from.
        for (const std::string& dataPath : o.dataPaths)
            if (dataPath != "-" && sameFile(o.gridOut, dataPath))
                refuse("--grid-out " + o.gridOut + ": is the data file");
        request.gridPath = o.gridOut;
    }
    if (stats.count("--maxima")) {
        const auto value = integerToken(trimmed(o.maxima));
        // The range is tested before the cast to int, so a huge number is refused and not cut down
        // to a small one.
        if (!value || *value < 0 || *value > maxDensityMaxima)
            refuse("--maxima: must be a whole number, 0 to " + std::to_string(maxDensityMaxima));
        request.maxima = static_cast<int>(*value);
    }
    // The loops over the paths above do nothing for an empty list, so this is where a command
    // without data is caught.
    if (o.dataPaths.empty())
        refuse("stats: needs a data file (or - for standard input)");
    if (std::count(o.dataPaths.begin(), o.dataPaths.end(), "-") > 1)
        refuse("-: standard input can be read once");
    return request;
}

// Works in two stages with their own exit codes: options first, then files. A nonzero code from
// either returns before anything is printed on standard output.
int runStats(const StatsOptions& o, const CLI::App& stats, std::ostream& out, std::ostream& err) {
    StatsRequest request;
    if (const int code = exitCodeOf("stats", err, [&] { request = statsRequestOf(o, stats); }))
        return code;
    // Limits the worker threads until the function returns, so it must stay a named local; an
    // unnamed temporary would end on this same line.
    const stereonet::ScopedExecution run(request.threads);
    // Every file is found before any is read, and every one is read before
    // anything is printed: with a refusal, standard output stays empty.
    std::vector<FileStatistics> done;
    const int exitCode =
        forEachDataFile(o.dataPaths, WhenOneFails::Stop, err, [&](const std::string& dataPath) {
            FileStatistics file = statisticsOfDataFile(dataPath, request.settings, request.maxima,
                                                       request.gridPath, request.table);
            if (o.verbose && !file.tableSummary.empty())
                err << "orivex: " << displayedPath(dataPath) << ": " << file.tableSummary << '\n';
            // Not a failure: the file keeps its place in the results, and the exit code is
            // unchanged.
            if (file.statistics.orientation.count == 0)
                err << "orivex: " << dataPath << ": no ordinary data; every figure is undefined\n";
            done.push_back(std::move(file));
        });
    if (exitCode != 0)
        return exitCode;
    // The separator goes before each text except the first, so a single file gets no stray line
    // and two files are set apart by one newline.
    if (!o.json)
        for (std::size_t k = 0; k < done.size(); ++k)
            out << (k == 0 ? "" : "\n") << statisticsText(done[k]);
    // The whole vector goes to one call, so several files make one JSON document and not one after
    // another.
    if (o.json && !done.empty())
        out << statisticsJson(done);
    out.flush();
    return exitCode;
}

// Ties each option to a field of o by reference. Range and format are left to statsRequestOf, so
// the limits in these help texts have to be kept in step with the checks there.
void addStatsCommand(CLI::App& app, StatsOptions& o) {
    CLI::App* stats = app.add_subcommand(
        "stats", "Orientation statistics of data files (.ORX or tables): eigenvectors, fabric, "
                 "Fisher and Bingham figures, density maxima");
    stats
        ->add_option("DATA", o.dataPaths,
                     "Data files (.ORX, or tables .csv .tsv .txt); - reads standard input")
        ->type_name("");
    stats->add_flag("--json", o.json,
                    "One JSON document: an object, or an array for several files");
    stats->add_flag("--verbose", o.verbose,
                    "Tell on standard error how many data each table gave and how many of its "
                    "rows were skipped");
    stats
        ->add_option("--rotate", o.rotate,
                     "Rotate the data about an axis first: TREND (0 to under 360), PLUNGE (-90 "
                     "to 90), ANGLE (-360 to 360), in degrees")
        ->type_name("TREND,PLUNGE,ANGLE");
    stats
        ->add_option("--grid", o.grid,
                     "Counting grid nodes across the diameter, even, 20 to 100 (default 50)")
        ->type_name("N");
    stats
        ->add_option("--levels", o.levels,
                     "Contour levels L1,L2,... whose areas are reported (default 1,2,...,10)")
        ->type_name("L1,L2,...");
    stats->add_flag("--no-average", o.noAverage, "The density without 8-neighbour smoothing");
    stats
        ->add_option("--maxima", o.maxima,
                     "How many local maxima of the density to report, 0 to 100 (default 3)")
        ->type_name("K");
    // The density group is shared with other option code; --grid-out comes from here too, through
    // o.gridOut.
    addDensityOptions(*stats, o.method, o.sigma, o.threads, o.gridOut);
    addTableOptions(*stats, o.table);
    addWeightOptions(*stats, o.weights);
    stats
        ->add_option("--confidence", o.confidence,
                     "The level of the Kent confidence ellipse of the mean, in per cent, 50 to "
                     "99.9 (default 95)")
        ->type_name("PERCENT");
    addWhereOption(*stats, o.where, "Only a table's rows");
}

} // namespace

// The shared pointer is captured by the runner, so the fields CLI11 fills during parsing still
// exist when runStats reads them.
BatchCommand statsCommand() {
    return {"stats", [](CLI::App& app) -> CommandRunner {
                auto o = std::make_shared<StatsOptions>();
                addStatsCommand(app, *o);
                CLI::App* stats = app.get_subcommand("stats");
                return [o, stats](std::ostream& out, std::ostream& err, bool) {
                    return runStats(*o, *stats, out, err);
                };
            }};
}

} // namespace orivex::commands
