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
using orivex::devices::largestFigureWidth;
using orivex::devices::smallestFigureWidth;

namespace fs = std::filesystem;
using stereonet::parseNumberToken;
using stereonet::upperCaseText;

namespace orivex::commands {

namespace {

// The options of `orivex figure`, as typed.
struct FigureFileOptions {
    std::string figureFile;
    std::string output;
    std::string format;
    std::string size;
    std::string dpi;
};

void addFigureCommand(CLI::App& app, FigureFileOptions& o) {
    CLI::App* figure = app.add_subcommand(
        "figure", "Draw the figure a figure file (TOML) describes: its net, data sets and layers");
    figure->add_option("FIGURE", o.figureFile, "The figure file (FILE.toml)")->type_name("");
    figure
        ->add_option("-o,--output", o.output,
                     "Output: FILE.svg, FILE.pdf or FILE.png, or - (standard output); "
                     "default the file's own output, else NAME.svg here")
        ->type_name("FILE");
    figure->add_option("--format", o.format, "svg, pdf or png: the kind of output for -")
        ->type_name("EXT");
    figure
        ->add_option("--size", o.size,
                     "The figure's width in millimetres, 40 to 1000, over the file's own")
        ->type_name("MM");
    figure->add_option("--dpi", o.dpi, "PNG figure: pixels per inch, 50 to 2400, over the file's")
        ->type_name("N");
}

int runFigureFile(const FigureFileOptions& o, const CLI::App& command, std::ostream& err) {
    stereonet::FigureDescription figure;
    std::string output;
    FigureFormat format = FigureFormat::Svg;
    if (const int code = exitCodeOf("figure", err, [&] {
            if (o.figureFile.empty())
                refuse("figure: needs a figure file (FILE.toml)");
            if (!fs::exists(o.figureFile))
                refuse(o.figureFile + ": there is no such file");
            if (isFolder(o.figureFile))
                refuse(o.figureFile + ": is a folder, not a figure file");
            std::optional<FigureFormat> given;
            if (command.count("--format")) {
                given = figureFormatOfName(lowerCase(trimmed(o.format)));
                if (!given)
                    refuse("--format: must be svg, pdf or png");
            }
            figure = stereonet::readFigureFile(o.figureFile);
            if (command.count("--size"))
                figure.page.width =
                    millimetresOption("--size", o.size, smallestFigureWidth, largestFigureWidth);
            if (command.count("--dpi"))
                figure.page.dpi = dpiOption(o.dpi);
            output = command.count("--output") ? o.output
                     : !figure.output.empty()  ? figure.output
                                               : fs::path(o.figureFile).stem().string() + ".svg";
            if (output == "-") {
                if (!given)
                    refuse("--format: svg, pdf or png is needed for standard output");
                format = *given;
                return;
            }
            const auto extension = figureFormatOfPath(output);
            if (!extension && !given)
                refuse("--output: " + output + " must end in .svg, .pdf or .png, or give --format");
            if (extension && given && extension != given)
                refuse("--format: " + o.format + " does not match the output " + output);
            format = given.value_or(extension.value_or(FigureFormat::Svg));
            requireFolderOf("--output", output);
            if (sameFile(output, o.figureFile))
                refuse(output + ": is the figure file");
            for (const stereonet::FigureData& data : figure.data) {
                if (data.path == "-")
                    continue;
                if (!fs::exists(data.path))
                    refuse(o.figureFile + ": " + data.path + ": there is no such file");
                if (sameFile(output, data.path))
                    refuse(output + ": is the data file " + data.path);
            }
        }))
        return code;
    return exitCodeOf(o.figureFile, err, [&] {
        try {
            stereonet::FigureDataPaths paths;
            paths.standardInput = standardInputPath;
            drawFigure(figure, output, format, paths);
        } catch (const stereonet::FigureDataRefusal& refusal) {
            refuse(o.figureFile + ": " + refusal.what());
        }
    });
}

} // namespace

BatchCommand figureCommand() {
    return {"figure", [](CLI::App& app) -> CommandRunner {
                auto o = std::make_shared<FigureFileOptions>();
                addFigureCommand(app, *o);
                CLI::App* figure = app.get_subcommand("figure");
                return [o, figure](std::ostream&, std::ostream& err, bool run) {
                    return run ? runFigureFile(*o, *figure, err) : 0;
                };
            }};
}

} // namespace orivex::commands
