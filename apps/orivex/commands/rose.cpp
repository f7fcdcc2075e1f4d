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
using orivex::devices::FigureFormat;
using orivex::devices::figureFormatOfName;
using orivex::devices::largestDpi;
using orivex::devices::largestFigureWidth;
using orivex::devices::largestPngWidth;
using orivex::devices::smallestDpi;
using orivex::devices::smallestFigureWidth;
using orivex::platform::printableText;

namespace fs = std::filesystem;
using stereonet::parseNumberToken;
using stereonet::upperCaseText;

namespace orivex::commands {

namespace {

// The options of `orivex rose`, as typed.
struct RoseOptions {
    std::vector<std::string> dataPaths;
    std::string output;
    std::string format;
    std::string of;
    std::string bin;
    bool bidirectional = false;
    bool unidirectional = false;
    bool linear = false;
    bool stats = false;
    std::string title;
    std::string size;
    std::string dpi;
    bool transparent = false;
    bool noHeader = false;
    TableOptionTexts table;
    WeightOptionTexts weights;
};

// One rose request: the plot shared by every data file, and where each goes.
struct RoseRequest {
    RosePlot common;
    bool intoFolder = false;
    std::string extension;
};

RoseRequest roseRequestOf(const RoseOptions& o, const CLI::App& rose) {
    const auto given = [&](const char* name) { return rose.count(name) > 0; };
    RoseRequest request;
    RosePlot& plot = request.common;
    plot.title = titleOption(o.title, maxTitleLength);
    plot.table = tableOptions(o.table, given);
    stereonet::DiagramSettings weighing;
    applyWeightOptions(o.weights, given, o.dataPaths, weighing, plot.table);
    plot.terzaghi = weighing.terzaghi;
    if (given("--of")) {
        const std::string word = lowerCase(o.of);
        if (word == "strike")
            plot.of = RoseOf::Strike;
        else if (word == "dip-direction")
            plot.of = RoseOf::DipDirection;
        else if (word == "trend")
            plot.of = RoseOf::Trend;
        else
            refuse("--of: must be strike, dip-direction or trend");
    }
    if (given("--bin")) {
        const auto value = integerToken(trimmed(o.bin));
        if (!value ||
            !stereonet::roseBinWidthFits(static_cast<int>(std::clamp(*value, 0L, 360L)), false))
            refuse("--bin: must be whole degrees dividing 360, 1 to 90 (dividing 180 for a "
                   "bidirectional rose)");
        plot.binWidth = static_cast<int>(*value);
    }
    if (o.bidirectional && o.unidirectional)
        refuse("--unidirectional: contradicts --bidirectional");
    if (o.bidirectional)
        plot.bidirectional = true;
    if (o.unidirectional)
        plot.bidirectional = false;
    plot.linear = o.linear;
    plot.figure.header = !o.noHeader;
    plot.figure.transparent = o.transparent;
    if (given("--size"))
        plot.figure.width =
            millimetresOption("--size", o.size, smallestFigureWidth, largestFigureWidth);
    if (given("--dpi")) {
        const auto value = integerToken(trimmed(o.dpi));
        if (!value || *value < smallestDpi || *value > largestDpi)
            refuse("--dpi: must be a whole number, " + std::to_string(smallestDpi) + " to " +
                   std::to_string(largestDpi));
        plot.figure.dpi = static_cast<int>(*value);
    }
    std::optional<FigureFormat> format;
    if (given("--format")) {
        format = figureFormatOfName(o.format);
        if (!format)
            refuse("--format: a rose is a figure: svg, pdf or png");
    }
    if (o.dataPaths.empty())
        refuse("rose: needs a data file (or - for standard input)");
    const bool several = o.dataPaths.size() > 1;
    if (std::count(o.dataPaths.begin(), o.dataPaths.end(), "-") > (several ? 0 : 1))
        refuse("-: standard input takes a single data file and an output file");
    std::string output = o.output;
    if (!given("--output")) {
        if (several)
            refuse("--output: a FOLDER is needed for several data files");
        output = o.dataPaths.front() == "-" ? "-"
                                            : fs::path(o.dataPaths.front()).stem().string() + "." +
                                                  (format ? lowerCase(o.format) : "svg");
    }
    request.intoFolder = several || (output != "-" && isFolder(output));
    if (request.intoFolder) {
        if (!isFolder(output))
            refuse("--output: " + output + " must be an existing folder for several data files");
        if (!format)
            refuse("--format: svg, pdf or png is needed to name the files in the folder " + output);
        request.extension = lowerCase(o.format);
    } else if (output == "-") {
        if (!format)
            refuse("--format: svg, pdf or png is needed for standard output");
        if (o.stats)
            refuse("--stats: standard output already takes the rose");
    } else {
        const std::string extension = fs::path(output).extension().string();
        const auto byName =
            extension.empty() ? std::nullopt : figureFormatOfName(extension.substr(1));
        if (!byName && !format)
            refuse("--output: " + output +
                   " must end in .svg, .pdf or .png, or give --format (a rose is a figure)");
        if (byName && format && byName != format)
            refuse("--format: " + o.format + " does not match the output " + output);
        format = format ? format : byName;
        requireFolderOf("--output", output);
    }
    plot.figure.format = format.value_or(FigureFormat::Svg);
    if (plot.figure.format != FigureFormat::Png)
        for (const char* option : {"--dpi", "--transparent"})
            if (given(option))
                refuse(std::string(option) + ": for a png figure only");
    if (plot.figure.format == FigureFormat::Png &&
        plot.figure.width * plot.figure.dpi / 25.4 > largestPngWidth)
        refuse("--dpi: " + std::to_string(plot.figure.dpi) + " dots an inch over " +
               shortNumber(plot.figure.width) + " mm is wider than " +
               std::to_string(largestPngWidth) + " pixels");
    plot.outputPath = output;
    return request;
}

int runRose(const RoseOptions& o, const CLI::App& rose, std::ostream& out, std::ostream& err) {
    RoseRequest request;
    if (const int code = exitCodeOf("rose", err, [&] { request = roseRequestOf(o, rose); }))
        return code;
    std::map<std::string, std::string> outputsWritten;
    return forEachDataFile(o.dataPaths, WhenOneFails::GoOn, err, [&](const std::string& dataPath) {
        RosePlot plot = request.common;
        plot.dataPath = dataPath;
        if (request.intoFolder)
            plot.outputPath = (fs::path(request.common.outputPath) /
                               (fs::path(dataPath).stem().string() + "." + request.extension))
                                  .string();
        if (plot.outputPath != "-" && dataPath != "-" && sameFile(plot.outputPath, dataPath))
            refuse(plot.outputPath + ": is the data file being plotted");
        for (const auto& [written, source] : outputsWritten)
            if (sameFile(written, plot.outputPath))
                refuse(dataPath + ": its rose " + plot.outputPath + " is already that of " +
                       source);
        outputsWritten.emplace(plot.outputPath, dataPath);
        const RoseResult result = plotRoseFile(plot);
        if (result.histogram.count == 0)
            err << "orivex: " << dataPath << ": no ordinary data; the rose is empty\n";
        if (o.stats)
            for (const std::string& line : roseStatisticsLines(result))
                out << (o.dataPaths.size() > 1 ? printableText(dataPath) + ": " : "") << line
                    << '\n';
        out.flush();
    });
}

void addRoseCommand(CLI::App& app, RoseOptions& o) {
    CLI::App* rose = app.add_subcommand(
        "rose", "Rose diagrams of the strikes or dip directions of planes or the trends of "
                "lines, as a figure (svg, pdf, png)");
    rose->add_option("DATA", o.dataPaths,
                     "Data files (.ORX, or tables .csv .tsv .txt); - reads standard input")
        ->type_name("");
    rose->add_option("-o,--output", o.output,
                     "Output: FILE.svg, FILE.pdf or FILE.png, - (standard output) or, for several "
                     "data files, a FOLDER receiving NAME.EXT each (default: NAME.svg here)")
        ->type_name("FILE");
    rose->add_option("--format", o.format, "svg, pdf or png: the kind of output for - or a FOLDER")
        ->type_name("EXT");
    rose->add_option("--of", o.of,
                     "strike (right-hand rule) or dip-direction of planes, trend of lines "
                     "(default: strike for planes, trend for lines)")
        ->type_name("WHAT");
    rose->add_option("--bin", o.bin,
                     "Bin width in whole degrees dividing 360, 1 to 90 (dividing 180 for a "
                     "bidirectional rose; default 10)")
        ->type_name("DEG");
    rose->add_flag("--bidirectional", o.bidirectional,
                   "Count each direction also at +180 (the default for strikes)");
    rose->add_flag("--unidirectional", o.unidirectional, "Count each direction once, strikes too");
    rose->add_flag("--linear", o.linear,
                   "Petal radius in proportion to the count (default: to its square root, so "
                   "that areas compare)");
    rose->add_flag("--stats", o.stats,
                   "Print FROM TO COUNT for every bin, then the mean direction and circular "
                   "standard deviation");
    rose->add_option("--title", o.title, "Title of the rose, up to 50 characters");
    rose->add_option("--size", o.size, "Its width in millimetres, 40 to 1000 (default 120)")
        ->type_name("MM");
    rose->add_option("--dpi", o.dpi, "PNG: pixels per inch, 50 to 2400 (default 300)")
        ->type_name("N");
    rose->add_flag("--transparent", o.transparent, "PNG: no white background");
    rose->add_flag("--no-header", o.noHeader, "No title or sample size line");
    addTableOptions(*rose, o.table);
    addWeightOptions(*rose, o.weights);
}

} // namespace

BatchCommand roseCommand() {
    return {"rose", [](CLI::App& app) -> CommandRunner {
                auto o = std::make_shared<RoseOptions>();
                addRoseCommand(app, *o);
                CLI::App* rose = app.get_subcommand("rose");
                return [o, rose](std::ostream& out, std::ostream& err, bool) {
                    return runRose(*o, *rose, out, err);
                };
            }};
}

} // namespace orivex::commands
