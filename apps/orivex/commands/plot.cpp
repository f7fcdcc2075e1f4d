#include "apps/orivex/commands/command_table.h"
#include "apps/orivex/commands/options.h"

#include "platform/files.h"
#include "platform/process.h"
#include "requests/data_input.h"
#include "requests/fault_figure.h"
#include "requests/figure_request.h"
#include "requests/plot_arguments.h"
#include "requests/sets_request.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/figure/figure_file.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using orivex::batch::BatchCommand;
using orivex::batch::CommandRunner;
using orivex::platform::ReplacementFile;
using orivex::platform::printableText;

namespace fs = std::filesystem;

namespace orivex::commands {

namespace {

// One data file's diagram; returns its exit code.
void plotOne(const PlotRequest& request, const std::string& dataPath, bool namePrefix,
             std::map<std::string, std::string>& outputsWritten, std::ostream& out) {
    BatchPlot plot = request.common;
    plot.dataPath = dataPath;
    plot.settings.dataFileName =
        dataPath == "-" ? dataPath : fs::path(dataPath).filename().string();
    if (request.intoFolder)
        plot.outputPath = (fs::path(request.common.outputPath) /
                           (fs::path(dataPath).stem().string() + "." + request.extension))
                              .string();
    for (const std::string* output :
         {&plot.outputPath, plot.matrixPath ? &*plot.matrixPath : nullptr,
          plot.rotatedPath ? &*plot.rotatedPath : nullptr,
          plot.gridPath ? &*plot.gridPath : nullptr})
        if (output && *output != "-" && dataPath != "-" && sameFile(*output, dataPath))
            refuse(*output + ": is the data file being plotted");
    if (request.intoFolder) {
        for (const auto& [written, source] : outputsWritten)
            if (sameFile(written, plot.outputPath))
                refuse(dataPath + ": its diagram " + plot.outputPath + " is already that of " +
                       source);
        outputsWritten.emplace(plot.outputPath, dataPath);
    }
    const std::vector<std::string> statistics = plotDiagramFile(plot);
    if (request.stats)
        for (const std::string& line : statistics)
            out << (namePrefix ? printableText(dataPath) + ": " : "") << line << '\n';
    out.flush();
}

// --save-figure: the figure file of the flags, put in place when complete.
int saveFigureFile(const stereonet::FigureDescription& figure, const std::string& path,
                   std::ostream& err) {
    return exitCodeOf(path, err, [&] {
        ReplacementFile file(path);
        file.write(stereonet::figureFileText(figure, path));
        file.commit();
    });
}

// Several data sets on one figure: every file is read before the figure is
// written, so a bad one leaves nothing behind.
int plotOneFigure(const PlotRequest& request, std::ostream& err) {
    for (const stereonet::FigureData& data : request.figure.data)
        if (data.path != "-") {
            const int code = exitCodeOf(data.path, err, [&] {
                requireDataFile(data.path);
                if (request.common.outputPath != "-" &&
                    sameFile(request.common.outputPath, data.path))
                    refuse(request.common.outputPath + ": is the data file being plotted");
            });
            if (code != 0)
                return code;
        }
    const int code = exitCodeOf("plot", err, [&] {
        try {
            stereonet::FigureDataPaths paths;
            paths.standardInput = standardInputPath;
            drawFigure(request.figure, request.common.outputPath, request.common.figure.format,
                       paths);
        } catch (const stereonet::FigureDataRefusal& refusal) {
            refuse(refusal.what());
        }
    });
    if (code == 0 && request.figureFile)
        return saveFigureFile(request.figure, *request.figureFile, err);
    return code;
}

// The table of the sets found, in a file of its own in the temporary folder
// (made with O_EXCL by mkstemps), removed when the figure is drawn.
class SetsTableFile {
  public:
    explicit SetsTableFile(const std::string& text) {
        const char* folder = std::getenv("TMPDIR");
        std::string name =
            std::string(folder && *folder ? folder : "/tmp") + "/orivex-sets-XXXXXX.csv";
        const int descriptor = mkstemps(name.data(), 4);
        if (descriptor < 0)
            throw SystemFailure{"plot: the sets' table cannot be made in the temporary folder"};
        path_ = name;
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
            if (n <= 0) {
                ::close(descriptor);
                throw SystemFailure{"plot: the sets' table cannot be written in the temporary "
                                    "folder"};
            }
            written += static_cast<std::size_t>(n);
        }
        ::close(descriptor);
    }
    ~SetsTableFile() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    SetsTableFile(const SetsTableFile&) = delete;
    SetsTableFile& operator=(const SetsTableFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// --sets K: the sets of the data files found as orivex sets finds them, then
// drawn as a table's rows --by set. The command line is checked whole
// before any data file is read.
int plotFoundSets(const PlotOptions& o, const CLI::App& plot, std::ostream& err, bool run) {
    PlotOptions drawn = o;
    SetsRequest sets;
    PlotRequest request;
    if (const int code = exitCodeOf("plot", err, [&] {
            if (plot.count("--by"))
                refuse("--sets: draws the sets by the column it makes, set; --by names another");
            if (o.faultFigure())
                refuse("--sets: finds sets of planes and lines, not of faults; --faults, "
                       "--hoeppener, --dihedra and --stress draw a table of faults alone");
            sets.dataPaths = o.dataPaths;
            applySetCount(sets.finding, o.sets, "--sets");
            const GivenOption given = [&](const char* name) { return plot.count(name) > 0; };
            sets.table = tableOptions(o.table, given);
            for (const std::string& condition : o.where)
                sets.table.where.push_back(whereOption(condition));
            // The sets are found with the weights the figure draws them by.
            stereonet::DiagramSettings weighing;
            applyWeightOptions(o.weights, given, o.dataPaths, weighing, sets.table);
            sets.terzaghi = weighing.terzaghi;
            drawn.setsOf = o.dataPaths;
            drawn.dataPaths = {"sets.csv"};
            drawn.by = "set";
            request = requestOf(drawn, plot);
            for (const std::string& path : o.dataPaths)
                if (path != "-") {
                    requireDataFile(path);
                    if (request.common.outputPath != "-" &&
                        sameFile(request.common.outputPath, path))
                        refuse(request.common.outputPath + ": is the data file being plotted");
                }
        }))
        return code;
    if (!run)
        return 0;
    const stereonet::ScopedExecution execution(request.threads);
    std::unique_ptr<SetsTableFile> table;
    if (const int code = exitCodeOf("plot", err, [&] {
            table = std::make_unique<SetsTableFile>(setsTableText(findDataSets(sets)));
            drawn.dataPaths = {table->path()};
            request = requestOf(drawn, plot);
        }))
        return code;
    return plotOneFigure(request, err);
}

} // namespace

BatchCommand plotCommand() {
    return {"plot", [](CLI::App& app) -> CommandRunner {
                auto o = std::make_shared<PlotOptions>();
                CLI::App* plot = addPlotCommand(app, *o);
                return [o, plot](std::ostream& out, std::ostream& err, bool run) {
                    if (plot->count("--sets"))
                        return plotFoundSets(*o, *plot, err, run);
                    PlotRequest request;
                    if (const int code =
                            exitCodeOf("plot", err, [&] { request = requestOf(*o, *plot); }))
                        return code;
                    if (!run)
                        return 0;
                    const stereonet::ScopedExecution execution(request.threads);
                    if (o->faultFigure())
                        return exitCodeOf("plot", err, [&] { plotFaultTable(*o, request); });
                    if (request.oneFigure)
                        return plotOneFigure(request, err);
                    int exitCode = 0;
                    if (request.figureFile)
                        exitCode = saveFigureFile(*request.common.layers, *request.figureFile, err);
                    if (o->verbose)
                        request.common.verbose = &err;
                    // A bad file is reported and the others are still plotted.
                    std::map<std::string, std::string> outputsWritten;
                    return std::max(exitCode, forEachDataFile(o->dataPaths, WhenOneFails::GoOn, err,
                                                              [&](const std::string& path) {
                                                                  plotOne(request, path,
                                                                          o->dataPaths.size() > 1,
                                                                          outputsWritten, out);
                                                              }));
                };
            }};
}

} // namespace orivex::commands
