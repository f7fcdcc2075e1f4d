/*
 * Turns the arguments of a plot, from the command line or from a caller's list, into a
 * PlotRequest; nothing is drawn here. requestOf leads the way: typedOptions checks the texts,
 * chooseSettings lays them over the configuration file's or built-in defaults, chooseOutputs finds
 * the device and the files, and describeFigure adds layers and data when the device is a figure.
 * The order is binding, since each step reads what the earlier ones left in the request. An option
 * is asked for by its long name through one function, given, which can also answer for options
 * that were not typed. plotOfArguments parses a list of its own and then takes the same path.
 */
#include "requests/plot_arguments.h"

#include "platform/process.h"
#include "requests/figure_request.h"
#include "requests/plot_config.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/numbers.h"
#include "stereonet/diagram/option_ranges.h"
#include "stereonet/figure/figure_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using orivex::devices::FigureFormat;
using orivex::devices::FigureOptions;
using orivex::devices::largestFigureWidth;
using orivex::devices::largestPngWidth;
using orivex::devices::largestSymbolSize;
using orivex::devices::smallestFigureWidth;
using orivex::devices::smallestSymbolSize;

namespace fs = std::filesystem;
using stereonet::parseNumberToken;
using stereonet::upperCaseText;

namespace orivex::commands {

namespace {

// The options checked and typed; those not given stay empty.
struct TypedOptions {
    // An empty optional lets the default show through value_or in chooseSettings, so a typed value
    // is never confused with one that happens to equal the default.
    std::optional<Figure> figure;
    std::optional<Hemisphere> hemisphere;
    // Not optional: the title is taken over even when none was typed, so a title from the
    // configuration file does not remain.
    std::string title;
    std::optional<double> diameter;
    std::optional<int> grid;
    // Stays empty for --levels auto too, so has_value() means that numbers were typed.
    std::optional<std::vector<stereonet::ContourLevel>> levels;
    // --levels auto, for a figure.
    bool automaticLevels = false;
    std::optional<stereonet::Rotation> rotation;
    std::optional<std::string> plotter;
    // Empty without --format; the extension of the output then decides.
    std::optional<OutputKind> format;
    std::optional<stereonet::Projection> projection;
    std::vector<stereonet::SmallCircle> cones;
    // Begins with the defaults of FigureOptions. Its format is filled in later, by chooseOutputs,
    // when the kind of output is known.
    FigureOptions look;
    DensityOptions density;
    // The figure options given, to refuse them for a device stream.
    std::vector<std::string> figureOnly;
    // The given options that only a png can honour; they are refused for svg and pdf.
    std::vector<std::string> pngOnly;
};

// Fills the look and notes which figure options were given. It can't refuse them yet, as the
// device is found only in chooseOutputs; that function names the first one noted, so the order of
// the lists decides which option the user reads about.
void figureOptions(TypedOptions& typed, const PlotOptions& o, const GivenOption& given) {
    FigureOptions& figure = typed.look;
    figure.net = o.net;
    figure.fill = o.fill;
    figure.header = !o.noHeader;
    figure.transparent = o.transparent;
    figure.tickMarks = o.ticks;
    // The options with a value are applied only when given, so that an empty text is not parsed
    // and the default of FigureOptions stays.
    if (given("--colormap"))
        figure.colourMap = choiceOption("--colormap", o.colourMap, stereonet::colourMapChoices());
    if (given("--symbol-size"))
        figure.symbolSize =
            millimetresOption("--symbol-size", o.symbolSize, smallestSymbolSize, largestSymbolSize);
    if (given("--size"))
        figure.width = millimetresOption("--size", o.size, smallestFigureWidth, largestFigureWidth);
    if (given("--dpi"))
        figure.dpi = dpiOption(o.dpi);
    // The equal-angle net, the constructions and their marks are drawn by the
    // figures alone: the classic streams stay as they were.
    if (given("--sets"))
        typed.figureOnly.emplace_back("--sets");
    // The names must be spelled as addPlotCommand registers them: CLI11's count throws for an
    // option it does not know. A new option meant for figures alone has to be added here, or a
    // plotter or printer stream would take it without a word.
    for (const char* option :
         {"--net",        "--fill",  "--colormap", "--symbol-size",    "--no-header",
          "--size",       "--ticks", "--dpi",      "--transparent",    "--projection",
          "--cone",       "--eigen", "--mean",     "--points",         "--by",
          "--where",      "--names", "--colors",   "--density-by-set", "--contour-labels",
          "--save-figure", "--ellipse", "--confidence"})
        if (given(option))
            typed.figureOnly.emplace_back(option);
    // --levels with numbers serves the device streams as well; only the word auto needs a figure.
    // automaticLevels must therefore be set before this function runs.
    if (typed.automaticLevels)
        typed.figureOnly.emplace_back("--levels auto");
    // These two stand in both lists: with a .plt output they are refused as figure options, with
    // .svg or .pdf as png options.
    for (const char* option : {"--dpi", "--transparent"})
        if (given(option))
            typed.pngOnly.emplace_back(option);
}

// Checks the options in a fixed order, so of several mistakes the first in this order is reported.
// Apart from the sigma, smoothing and hemisphere checks, options that depend on one another are
// left to the later steps, where the defaults are known.
TypedOptions typedOptions(const PlotOptions& o, const GivenOption& given) {
    TypedOptions typed;
    if (given("--figure"))
        typed.figure = figureOption(o.figure);
    if (given("--hemisphere"))
        typed.hemisphere = hemisphereOption(o.hemisphere);
    typed.title = titleOption(o.title, maxTitleLength);
    if (given("--diameter"))
        typed.diameter = diameterOption(o.diameter);
    if (given("--grid"))
        typed.grid = gridOption(o.grid);
    // The word auto is looked for first, in any case and with blanks round it, because
    // levelsOption takes numbers only.
    if (given("--levels") && lowerCase(trimmed(o.levels)) == "auto")
        typed.automaticLevels = true;
    else if (given("--levels"))
        typed.levels = levelsOption(o.levels);
    if (given("--rotate"))
        typed.rotation = rotateOption(o.rotate);
    if (given("--plotter"))
        typed.plotter = plotterOption(o.plotter);
    if (given("--format")) {
        typed.format = deviceOfFormat(o.format);
        if (!typed.format)
            refuse(std::string("--format: must be ") + acceptedFormats);
    }
    if (given("--projection"))
        typed.projection = projectionOption(o.projection);
    // Needs no question to given: without --cone the list is empty. One bad cone refuses the
    // command.
    for (const std::string& cone : o.cones)
        typed.cones.push_back(coneOption(cone));
    typed.density = densityOptions(o.method, o.sigma, o.threads, o.noAverage, given);
    figureOptions(typed, o, given);
    // An empty optional equals no value, so this refuses only when both options were typed.
    // --hemisphere both without --figure passes, and chooseSettings then makes the figure a
    // scatter.
    if (typed.hemisphere == Hemisphere::Both && typed.figure && *typed.figure != Figure::Scatter)
        refuse("--hemisphere: both plots a scatter figure only");
    return typed;
}

// The settings and devices: the options over the configuration file's
// values or the built-in ones.
void chooseSettings(BatchPlot& common, const TypedOptions& typed, const PlotOptions& o,
                    const GivenOption& given) {
    // The built-in defaults are replaced as a whole by what the configuration file gives, not
    // merged here field by field.
    PlotDefaults defaults = builtInPlotDefaults();
    if (given("--config")) {
        // A missing file and a folder are told apart before reading, so each gets its own message.
        if (!fs::exists(o.config))
            refuse(o.config + ": there is no such file");
        if (isFolder(o.config))
            refuse(o.config + ": is a folder, not a configuration file");
        defaults = readPlotDefaults(o.config);
    }
    // A reference into the request: the whole set of defaults is copied in first, and what follows
    // overwrites single fields. A typed value assigned before the copy would be lost.
    stereonet::DiagramSettings& settings = common.settings;
    settings = defaults.settings;
    settings.title = typed.title;
    settings.figure = typed.figure.value_or(settings.figure);
    settings.hemisphere = typed.hemisphere.value_or(settings.hemisphere);
    settings.diameter = typed.diameter.value_or(settings.diameter);
    settings.gridSize = typed.grid.value_or(settings.gridSize);
    // With --levels auto nothing is typed here, and the levels of the defaults stay in the
    // settings.
    if (typed.levels)
        settings.contourLevels = *typed.levels;
    // The flag can only switch the smoothing off; without it the default stands.
    if (o.noAverage)
        settings.average = false;
    if (typed.rotation)
        settings.rotation = typed.rotation;
    // Must come before the check of --classic below, which looks at the method finally chosen.
    applyDensityOptions(settings, typed.density, typed.levels.has_value());
    if (o.classic && settings.densityMethod != stereonet::DensityMethod::Cone)
        refuse("--classic: the interactive program counts with --method cone only");
    // Reads and extends common.table, so requestOf fills the table options before it calls this
    // function.
    applyWeightOptions(o.weights, given, o.dataPaths, settings, common.table);
    for (const char* option : {"--weight", "--terzaghi"})
        if (o.classic && given(option))
            refuse(std::string("--classic: the interactive program knows no weights (") + option +
                   ")");
    // The level is parsed before its need for --ellipse is tested, so a level out of range is
    // reported first.
    if (given("--confidence"))
        settings.confidence = confidenceOption(o.confidence);
    if (given("--confidence") && !o.ellipse)
        refuse("--confidence: the level of --ellipse");
    settings.classicCone = o.classic;
    // As on the form: a diagram of both hemispheres is a scatter diagram.
    if (settings.hemisphere == Hemisphere::Both)
        settings.figure = Figure::Scatter;
    // The projection may come from the defaults, but the cones, eigenvectors and mean come from
    // the options alone and overwrite what the defaults held.
    settings.projection = typed.projection.value_or(settings.projection);
    settings.smallCircles = typed.cones;
    settings.eigenvectors = o.eigen;
    settings.fisherMean = o.mean;
    common.plotterModel = typed.plotter.value_or(defaults.plotterModel);
    // There is no option for the two pitches; they come from the configuration file or the
    // built-in defaults.
    common.horizontalPitch = defaults.horizontalPitch;
    common.verticalPitch = defaults.verticalPitch;

    // Taken from the finished settings, after the defaults and the rule for both hemispheres have
    // had their say. The refusals below therefore also hold for a figure that was not typed:
    // --hemisphere both with --matrix is refused because the figure has become a scatter.
    const bool contoured = settings.figure == Figure::Contoured;
    if (given("--matrix") && !contoured)
        refuse("--matrix: only a contoured figure has a matrix");
    if (given("--grid-out") && !contoured)
        refuse("--grid-out: only a contoured figure has a density grid");
    if (o.stats && !contoured)
        refuse("--stats: only a contoured figure has statistics");
    if (given("--rotated") && !settings.rotation)
        refuse("--rotated: needs --rotate");
    if (o.fill && !contoured)
        refuse("--fill: only a contoured figure has density bands");
    // Judged on the final figure and projection, so equal-angle typed without --figure is refused
    // too whenever the default figure is a contoured one.
    if (contoured && settings.projection == stereonet::Projection::EqualAngle)
        refuse("--projection: equal-angle takes a scatter or circles figure; density contours "
               "are an equal-area construction");
}

// Where the diagrams go, and in which stream.
void chooseOutputs(PlotRequest& request, const TypedOptions& typed, const PlotOptions& o,
                   const GivenOption& given) {
    BatchPlot& common = request.common;
    OutputKind kind;
    const bool several = o.dataPaths.size() > 1;
    // These options speak of the data sets within one figure, so a single one of them is enough to
    // ask for one figure, even with one data file.
    const bool grouped = given("--by") || given("--where") || given("--names") || given("--colors");
    const bool toFolder = o.output != "-" && isFolder(o.output);
    // Several data files into one figure file, or the groups of one table.
    const auto outputKind = deviceOfExtension(o.output);
    // Two data files with -o both.svg make one figure, while with -o both.plt they do not, because
    // a device stream holds one diagram. Grouping asks for one figure whatever the extension; a
    // stream is then refused further down through figureOnly.
    request.oneFigure =
        !toFolder &&
        (grouped || (several && outputKind && outputKind->device == BatchDevice::Figure));
    // Also true for several data files whose output is no folder; that case is refused a few lines
    // below, before the flag is used.
    request.intoFolder = !request.oneFigure && (several || toFolder);
    if (grouped && toFolder)
        refuse(std::string(given("--by") ? "--by" : "--where") +
               ": draws one figure of the table's rows; give -o a figure file");
    // Each of these options holds one path, which can't serve several data sets.
    for (const char* single : {"--matrix", "--rotated", "--grid-out"})
        if ((several || grouped) && given(single))
            refuse(std::string(single) + ": names one file, for a single data file");
    if (several && o.output == "-")
        refuse("--output: - (standard output) takes a single data file");
    // Reached with several data files and no common figure: each diagram then needs a file of its
    // own, which only a folder can hold.
    if (several && !request.oneFigure && !isFolder(o.output))
        refuse("--output: " + o.output +
               " must be an existing folder, or a figure (.svg, .pdf, .png), for several data "
               "files");
    if (request.oneFigure && o.stats)
        refuse("--stats: prints the statistics of a single data set");
    // A single data file may be "-". Among several data files even one "-" is refused.
    if (std::count(o.dataPaths.begin(), o.dataPaths.end(), "-") > (several ? 0 : 1))
        refuse("-: standard input takes a single data file and an output file");
    // A folder has no extension to tell the kind of output, so --format must, and it also provides
    // the extension of the files. They are named after the data files, and standard input has no
    // name to give.
    if (request.intoFolder) {
        if (!typed.format)
            refuse(std::string("--format: ") + acceptedFormats +
                   " is needed to name the files in the folder " + o.output);
        if (o.dataPaths.front() == "-")
            refuse("-: standard input takes an output file, not a folder");
        kind = *typed.format;
        request.extension = o.format;
    } else if (o.output == "-") {
        if (!typed.format)
            refuse(std::string("--format: ") + acceptedFormats + " is needed for standard output");
        // The statistics are printed, and would end up in the middle of the diagram's bytes.
        if (o.stats)
            refuse("--stats: standard output already takes the diagram");
        kind = *typed.format;
    } else {
        // The extension or --format is enough alone: "out.dat" with --format plt is accepted. When
        // both speak they must agree in device and figure format, so "a.svg" with --format png is
        // refused.
        const auto extensionDevice = deviceOfExtension(o.output);
        if (!extensionDevice && !typed.format)
            refuse("--output: " + o.output +
                   " must end in .plt, .prn, .svg, .pdf or .png, or give --format");
        if (extensionDevice && typed.format && extensionDevice != typed.format)
            refuse("--format: " + o.format + " does not match the output " + o.output);
        // One of the two is set by now, so the innermost default is never taken; it only completes
        // the expression.
        kind = typed.format.value_or(extensionDevice.value_or(OutputKind{}));
        requireFolderOf("--output", o.output);
    }
    common.device = kind.device;
    // The look is copied first and its format set after it, since the copy would overwrite the
    // format.
    common.figure = typed.look;
    common.figure.format = kind.figure;
    if (kind.device != BatchDevice::Figure && !typed.figureOnly.empty())
        refuse(typed.figureOnly.front() + ": for a figure only (svg, pdf or png)");
    if (kind.device == BatchDevice::Figure && kind.figure != FigureFormat::Png &&
        !typed.pngOnly.empty())
        refuse(typed.pngOnly.front() + ": for a png figure only");
    // A width in millimetres times dots an inch, divided by 25.4, is the width in pixels: 120 mm
    // at 300 dpi make about 1417. The test waits until the kind is known, as the resolution
    // matters to a png alone.
    if (kind.device == BatchDevice::Figure && kind.figure == FigureFormat::Png &&
        typed.look.width * typed.look.dpi / 25.4 > largestPngWidth)
        refuse("--dpi: " + std::to_string(typed.look.dpi) + " dots an inch over " +
               shortNumber(typed.look.width) + " mm is wider than " +
               std::to_string(largestPngWidth) + " pixels");
    common.outputPath = o.output;
    if (given("--matrix")) {
        requireFolderOf("--matrix", o.matrix);
        common.matrixPath = o.matrix;
    }
    if (given("--rotated")) {
        requireFolderOf("--rotated", o.rotated);
        common.rotatedPath = o.rotated;
    }
    if (given("--grid-out")) {
        requireFolderOf("--grid-out", o.gridOut);
        common.gridPath = o.gridOut;
    }
    // Gathers the files this request will write, each with the option that named it. A folder and
    // standard output are no single file and stay out.
    std::vector<std::pair<std::string, std::string>> outputs;
    if (!request.intoFolder && o.output != "-")
        outputs.emplace_back("--output", o.output);
    if (common.matrixPath)
        outputs.emplace_back("--matrix", *common.matrixPath);
    if (common.rotatedPath)
        outputs.emplace_back("--rotated", *common.rotatedPath);
    if (common.gridPath)
        outputs.emplace_back("--grid-out", *common.gridPath);
    // Compares each pair once, so that one output can't overwrite another: -o a.svg with --matrix
    // a.svg is refused. The message blames the later option of the two and names the earlier one.
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (sameFile(outputs[i].second, outputs[j].second))
                refuse(outputs[j].first + " " + outputs[j].second + ": is also the file of " +
                       outputs[i].first);
}

// The figure the flags describe: its layers, and its data for a figure of
// several data sets or a figure file.
void describeFigure(PlotRequest& request, const TypedOptions& typed, const PlotOptions& o,
                    const GivenOption& given) {
    // Called for a figure device only, after chooseOutputs, because the description takes over the
    // final look together with its format.
    const stereonet::DiagramSettings& settings = request.common.settings;
    const bool contoured = settings.figure == Figure::Contoured;
    for (const char* option : {"--points", "--density-by-set", "--contour-labels"})
        if (given(option) && !contoured)
            refuse(std::string(option) + ": only a contoured figure has a density");
    PlotLayerOptions layers;
    layers.points = o.points;
    layers.densityBySet = o.densityBySet;
    layers.contourLabels = o.contourLabels;
    // On both for --levels auto and when --levels is absent; only typed numbers switch it off.
    // Levels from a configuration file do not count as typed.
    layers.automaticLevels = !typed.levels.has_value();
    layers.ellipse = o.ellipse;
    stereonet::FigureDescription figure = describePlot(settings, request.common.figure, layers);
    std::vector<std::string> names;
    // The names are matched to the data files by position. For three files "A,,C" is refused for
    // its empty name and "A,B" for its count.
    if (given("--names")) {
        if (given("--by"))
            refuse("--names: names the data files; with --by each set is named by its value");
        for (std::string_view name : commaSeparated(o.names))
            names.emplace_back(name);
        if (names.size() != o.dataPaths.size() ||
            std::any_of(names.begin(), names.end(), [](const auto& n) { return n.empty(); }))
            refuse("--names: must be one name for each data file (" +
                   std::to_string(o.dataPaths.size()) + "), separated by commas");
    }
    // The conditions are parsed once, before the loop, and each data set gets a copy of the same
    // list.
    std::vector<stereonet::RowCondition> where;
    for (const std::string& condition : o.where)
        where.push_back(whereOption(condition));
    // The column is trimmed when it is stored, so a text of blanks would end as an empty column,
    // that is, as no grouping at all.
    if (given("--by") && trimmed(o.by).empty())
        refuse("--by: must name a column of the table");
    // One entry for each data file, in the order typed, with the same table options, grouping,
    // conditions and sampling line. An empty name is left where --names was not given.
    for (std::size_t i = 0; i < o.dataPaths.size(); ++i) {
        stereonet::FigureData data;
        data.path = o.dataPaths[i];
        data.name = names.empty() ? "" : names[i];
        data.table = request.common.table;
        data.by = std::string(trimmed(o.by));
        data.where = where;
        data.terzaghi = settings.terzaghi;
        figure.data.push_back(std::move(data));
    }
    // The colours are bound to names, not positions, and are stored without checking that a set of
    // that name exists.
    if (given("--colors"))
        figure.setColours = coloursOption(o.colours);
    // For a folder the description holds no output, since there is no single file to name.
    figure.output = request.intoFolder ? "" : o.output;
    // A figure file describes one figure drawn from named files. A folder of several figures and
    // data from standard input are therefore refused, as is a path that would overwrite the figure
    // itself.
    if (given("--save-figure")) {
        if (request.intoFolder)
            refuse("--save-figure: describes one figure; -o names a folder of several");
        if (!stereonet::isFigureFilePath(o.saveFigure))
            refuse("--save-figure: " + o.saveFigure + " must end in .toml");
        requireFolderOf("--save-figure", o.saveFigure);
        for (const std::string& dataPath : o.dataPaths)
            if (dataPath == "-")
                refuse("--save-figure: a figure file names its data files; standard input has "
                       "no name");
        if (o.output != "-" && sameFile(o.saveFigure, o.output))
            refuse("--save-figure " + o.saveFigure + ": is also the file of --output");
        request.figureFile = o.saveFigure;
    }
    // A common figure travels in request.figure with its data; otherwise the description goes
    // along with the common settings as layers. It is moved, so this has to stay the last use of
    // figure.
    if (request.oneFigure)
        request.figure = std::move(figure);
    else
        request.common.layers = std::move(figure);
}

} // namespace

// Builds the whole request or ends in a refusal. When o.setsOf holds names, the command has
// already found the sets and put their table into the data paths; setsOf then keeps the names of
// the files they came from.
PlotRequest requestOf(const PlotOptions& o, const CLI::App& plot) {
    // The table of the sets found is drawn by its column set and read as
    // written: the table options and --where were the data files'.
    const GivenOption given = [&](const char* name) {
        // Answering yes for --by makes chooseOutputs group the rows and so draw one figure. The
        // options in the loop are denied even when typed, so that tableOptions does not apply them
        // to the table of the sets.
        if (!o.setsOf.empty()) {
            const std::string_view option = name;
            if (option == "--by")
                return true;
            for (const char* dataOption :
                 {"--where", "--delimiter", "--decimal-comma", "--columns", "--convention",
                  "--tolerance", "--normal-axes", "--input-format"})
                if (option == dataOption)
                    return false;
        }
        // Counts how often the option was typed, so an option typed with its default value counts
        // as given.
        return plot.count(name) > 0;
    };
    // --sets has to be settled before this point: without setsOf nobody has looked for the sets,
    // and the option would have no effect.
    if (given("--sets") && o.setsOf.empty())
        refuse("--sets: finds the sets of data files: sets() gives them, and a Figure draws "
               "them by their column set");
    // Every option is checked before the configuration file is read, so a
    // mistyped option is reported first.
    const TypedOptions typed = typedOptions(o, given);
    if (o.dataPaths.empty())
        refuse("plot: needs a data file (or - for standard input)");
    // A copy, because the output may be filled in below and o is the caller's. The options were
    // already checked from o; only the output can differ.
    PlotOptions options = o;
    if (!given("--output")) {
        // One data file alone makes a figure in the current folder.
        const std::vector<std::string>& named = o.setsOf.empty() ? o.dataPaths : o.setsOf;
        // With --sets the figure is named after the file the user typed, not after the table of
        // the sets. Several files, or standard input, give no single name to build on.
        if (named.size() != 1 || named.front() == "-")
            refuse("--output: is needed: a .plt, .prn, .svg, .pdf or .png file, a folder, or - "
                   "for standard output");
        // "data/joints.csv" becomes "joints.svg", or "joints.pdf" with --format pdf. stem() drops
        // the folder and the last extension only, so "a.b.orx" gives "a.b.svg".
        const std::string extension = typed.format ? lowerCase(o.format) : "svg";
        options.output = fs::path(named.front()).stem().string() + "." + extension;
    }
    PlotRequest request;
    request.threads = typed.density.threads;
    // Must come before chooseSettings, which adds the weight column to this table and asks it
    // whether standard input is a table.
    request.common.table = tableOptions(o.table, given);
    chooseSettings(request.common, typed, options, given);
    chooseOutputs(request, typed, options, given);
    request.stats = o.stats;
    // For a plotter or printer stream the figure and the layers stay as PlotRequest makes them;
    // the figure options were refused by then.
    if (request.common.device == BatchDevice::Figure)
        describeFigure(request, typed, options, given);
    return request;
}

// The plot command and its options, filled into o as typed.
CLI::App* addPlotCommand(CLI::App& app, PlotOptions& o) {
    // The options with a value are bound as texts, even the numbers, so that the checkers word the
    // refusals and not CLI11. o is written during the parse and must live at least as long. The
    // long names are what given and isPlotOption look up, and the ranges in the help are written
    // by hand: whoever changes a limit has to change its help text too.
    CLI::App* plot = app.add_subcommand(
        "plot", "Plot one diagram per data file (.ORX) to a plotter or printer stream");
    plot->add_option("DATA", o.dataPaths,
                     "Data files (.ORX, or tables .csv .tsv .txt); - reads standard input")
        ->type_name("");
    plot->add_option("-o,--output", o.output,
                     "Output: FILE.plt (HP-GL), FILE.prn (printer), a figure FILE.svg, FILE.pdf "
                     "or FILE.png, - (standard output) or, for several data files, a FOLDER "
                     "receiving NAME.EXT each (default for one data file: NAME.svg here)")
        ->type_name("FILE");
    plot->add_option("--format", o.format,
                     "plt, prn, svg, pdf or png: the kind of output for - or a FOLDER")
        ->type_name("EXT");
    plot->add_option("-f,--figure", o.figure, "contoured, scatter or circles (default contoured)")
        ->type_name("FIGURE");
    plot->add_option("--hemisphere", o.hemisphere,
                     "lower, upper or both (default lower; both plots a scatter figure)")
        ->type_name("SIDE");
    plot->add_option("--title", o.title, "Title of the diagram, up to 50 characters");
    plot->add_option("--diameter", o.diameter, "Diameter in millimetres, 20 to 200 (default 100)")
        ->type_name("MM");
    plot->add_option("--grid", o.grid,
                     "Counting grid nodes across the diameter, even, 20 to 100 (default 50)")
        ->type_name("N");
    plot->add_option("--levels", o.levels,
                     "Contour levels L1,L2,...: 1 to 10 increasing numbers, in the unit of the "
                     "method, or auto: nice steps up to the maximum (default auto for a figure; "
                     "1,2,...,10 for .plt and .prn, 2,4,...,10 sigma for kamb and fisher-kernel)")
        ->type_name("L1,L2,...");
    // Registered here and not with the density options, but densityOptions checks it against the
    // method together with them.
    plot->add_flag("--no-average", o.noAverage, "Contour the counts without 8-neighbour smoothing");
    plot->add_option("--rotate", o.rotate,
                     "Rotate the data about an axis: TREND (0 to under 360), PLUNGE (-90 to 90), "
                     "ANGLE (-360 to 360), in degrees")
        ->type_name("TREND,PLUNGE,ANGLE");
    plot->add_option("--matrix", o.matrix, "Write the density matrix file (.MTX)")
        ->type_name("FILE");
    plot->add_option("--rotated", o.rotated, "Write the rotated data as a data file (.ORX)")
        ->type_name("FILE");
    plot->add_option("--plotter", o.plotter,
                     "HP7475 or LASER3: the plotter of a .plt output (default HP7475)")
        ->type_name("MODEL");
    plot->add_option("--config", o.config,
                     "Start from a device configuration file (ORIVEX.INP format)")
        ->type_name("FILE");
    plot->add_flag("--stats", o.stats, "Print the concentration statistics of a contoured figure");
    plot->add_flag("--verbose", o.verbose,
                   "Tell on standard error how many data each table gave and how many of its "
                   "rows were skipped");
    plot->add_flag("--classic", o.classic,
                   "Count the cone as the interactive program does, for its very bytes (its "
                   "square of candidate nodes misses some next to the circle)");
    // The same calls serve the other commands with these options, so a change of wording or name
    // there reaches them all.
    addDensityOptions(*plot, o.method, o.sigma, o.threads, o.gridOut);
    addTableOptions(*plot, o.table);
    plot->add_flag("--net", o.net, "Figure: the 10-degree equal-area net in light grey");
    plot->add_flag("--fill", o.fill,
                   "Figure: filled bands between the contour levels (a contoured figure)");
    plot->add_option("--colormap", o.colourMap,
                     "Figure: viridis or grey (for print), the colours of --fill (default viridis)")
        ->type_name("MAP");
    plot->add_option("--symbol-size", o.symbolSize,
                     "Figure: millimetres across a data symbol, 0.2 to 10 (default 1.5)")
        ->type_name("MM");
    plot->add_flag("--no-header", o.noHeader,
                   "Figure: no title, sample size, hemisphere or rotation lines");
    plot->add_option("--size", o.size, "Figure: its width in millimetres, 40 to 1000 (default 120)")
        ->type_name("MM");
    plot->add_option("--dpi", o.dpi, "PNG figure: pixels per inch, 50 to 2400 (default 300)")
        ->type_name("N");
    plot->add_flag("--transparent", o.transparent, "PNG figure: no white background");
    plot->add_flag("--ticks", o.ticks, "Figure: tick marks every 10 degrees round the circle");
    plot->add_option("--projection", o.projection,
                     "Figure: equal-area or equal-angle (default equal-area; equal-angle for "
                     "scatter and circles figures)")
        ->type_name("NET");
    // Each --cone takes exactly one value, so a data file typed after it is not read as a second
    // cone, and TakeAll keeps the cones of a repeated option.
    plot->add_option("--cone", o.cones,
                     "Figure: a small circle of ANGLE (above 0 to 90) about the axis "
                     "TREND,PLUNGE, in degrees; repeatable")
        ->type_name("TREND,PLUNGE,ANGLE")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    plot->add_flag("--eigen", o.eigen,
                   "Figure: the eigenvectors 1, 2, 3 of the orientation tensor and the best-fit "
                   "great circle");
    plot->add_flag("--mean", o.mean, "Figure: the Fisher mean and its alpha95 cone of confidence");
    plot->add_flag("--ellipse", o.ellipse,
                   "Figure: the Kent (1982) confidence ellipse of the mean of each data set");
    plot->add_option("--confidence", o.confidence,
                     "Figure: the level of --ellipse in per cent, 50 to 99.9 (default 95)")
        ->type_name("PERCENT");
    addWeightOptions(*plot, o.weights);
    plot->add_flag("--points", o.points,
                   "Figure: the data as symbols over the contoured density (poles over their "
                   "density)");
    // Only the text is stored. requestOf does not search for sets; it expects the result in
    // setsOf.
    plot->add_option("--sets", o.sets,
                     "Figure: the sets found as orivex sets -k finds them (K, 1 to 20, or auto), "
                     "each in its own colour, the data in no set apart")
        ->type_name("K");
    plot->add_option("--by", o.by,
                     "Figure of a table: one data set for each value of the COLUMN, in its own "
                     "colour, named by the value")
        ->type_name("COLUMN");
    addWhereOption(*plot, o.where, "Figure of a table: only the rows");
    plot->add_option("--names", o.names,
                     "Figure of several data files: their names in the legend, in order "
                     "(default the files' names without extension)")
        ->type_name("A,B,...");
    plot->add_option("--colors", o.colours,
                     "Figure: the colours of data sets by name, NAME=COLOR,... with #rrggbb or a "
                     "colour name (default the colour-blind-safe palette of Okabe and Ito)")
        ->type_name("COLORS");
    plot->add_flag("--density-by-set", o.densityBySet,
                   "Figure of several data sets: one density for each, its lines in the set's "
                   "colour (default one density of all the data)");
    plot->add_flag("--contour-labels", o.contourLabels,
                   "Figure: each contour line's level written on it");
    plot->add_option("--save-figure", o.saveFigure,
                     "Also write the figure file (FILE.toml) of these options, for orivex figure")
        ->type_name("FILE");
    // The options from here to --slip-tolerance concern faults and are not read by requestOf.
    // plotOfArguments turns the four kinds of fault figure away through faultFigure.
    plot->add_flag("--faults", o.faults,
                   "Figure of a table of faults: the planes with slip arrows (the hanging "
                   "wall's movement), the P and T axes and the kinematic axes");
    plot->add_flag("--hoeppener", o.hoeppener,
                   "Figure of a table of faults: the Hoeppener plot, poles with slip arrows");
    plot->add_flag("--dihedra", o.dihedra,
                   "Figure of a table of faults: the right dihedra, percent of the faults whose "
                   "compressional quadrants hold each direction, contoured");
    plot->add_flag("--stress", o.stress,
                   "Figure of a table of faults: the stress axes of the inversion (at least 4 "
                   "faults) with their bootstrap clouds");
    plot->add_option("--bootstrap", o.bootstrap,
                     "--stress: bootstrap resamples, 0 to 100000 (default 1000)")
        ->type_name("N");
    plot->add_option("--seed", o.seed, "--stress: the seed of the resampling (default 1)")
        ->type_name("N");
    plot->add_option("--slip-tolerance", o.slipTolerance,
                     "A table of faults: the largest angle of a slip line off its plane, 0 to 90 "
                     "degrees (default 10)")
        ->type_name("DEG");
    return plot;
}

} // namespace orivex::commands

using namespace orivex::commands;

// Builds the command anew for each question, so the answer follows addPlotCommand without a second
// list of names. The lookup gives a null pointer for an unknown name, where CLI11's get_option
// would throw.
bool isPlotOption(const std::string& name) {
    CLI::App app{"orivex", "orivex"};
    PlotOptions o;
    const CLI::App* plot = addPlotCommand(app, o);
    return plot->get_option_no_throw(name) != nullptr;
}

// Gives the request for one data set from a list of plot options, parsed by the same command as
// the command line. A mistake in the list ends in a refusal, with CLI11's own message where the
// parse failed.
PlotRequest plotOfArguments(const std::vector<std::string>& arguments, const std::string& data) {
    CLI::App app{"orivex", "orivex"};
    PlotOptions o;
    CLI::App* plot = addPlotCommand(app, o);
    // CLI11 takes a vector of arguments in reverse order, the last one first. For the options
    // --grid 60 it becomes "60", "--grid", data, "plot", which is read as plot, data, --grid 60.
    // The data path thus stands right after the command, where no option can take it for its
    // value.
    std::vector<std::string> reversed{data, "plot"};
    reversed.insert(reversed.begin(), arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        refuse(error.what());
    }
    if (o.faultFigure())
        refuse("--faults, --hoeppener, --dihedra and --stress: draw a figure of a table of "
               "faults, as orivex plot does; faults() gives their figures as numbers");
    PlotRequest request = requestOf(o, *plot);
    // Asked of the finished request, not of the options one by one, so whatever leads to a figure
    // of several sets is caught, such as --names with a single file.
    if (request.oneFigure)
        refuse("--by, --where, --names and --colors: draw a figure of several data sets; "
               "build a Figure for it");
    // requestOf leaves the data path of the common plot alone, so it is set here.
    request.common.dataPath = data;
    return request;
}
