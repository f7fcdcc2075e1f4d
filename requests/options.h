#pragma once

// The checks of the options that the requests of orivex share, as the
// command line types them: each refusal names the option and what it takes.

#include "devices/figure_canvas.h"
#include "requests/plot_request.h"
#include "requests/refusal.h"
#include "stereonet/core/errors.h"
#include "stereonet/diagram/settings.h"
#include "stereonet/figure/choices.h"
#include "stereonet/figure/figure.h"
#include "stereonet/formats/tables.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orivex::commands {

using stereonet::Figure;
using stereonet::Hemisphere;

using GivenOption = std::function<bool(const char*)>;

// How a table (.csv, .tsv, .txt) is read, as typed: the same options for
// plot and rose.
struct TableOptionTexts {
    std::string delimiter;
    bool decimalComma = false;
    std::string columns;
    std::string convention;
    std::string tolerance;
    std::string normalAxes;
    std::string inputFormat;
};

void addTableOptions(CLI::App& command, TableOptionTexts& o);

// --where COLUMN=VALUE[,VALUE...], repeatable, one condition a time (a data
// file after it is not taken for another); its help begins with lead, such
// as "Only the rows".
void addWhereOption(CLI::App& command, std::vector<std::string>& where, const std::string& lead);

// A weight for each datum, as typed: a table's column, or the Terzaghi
// weight of the sampling line TREND/PLUNGE[,MAX]; the same for plot, stats
// and sets.
struct WeightOptionTexts {
    std::string column;
    std::string terzaghi;
};
void addWeightOptions(CLI::App& command, WeightOptionTexts& o);
// The weights given, checked against each other and the data files (a
// column needs tables), into the settings and the table options.
void applyWeightOptions(const WeightOptionTexts& o, const GivenOption& given,
                        const std::vector<std::string>& dataPaths,
                        stereonet::DiagramSettings& settings, stereonet::TableOptions& table);
stereonet::SamplingLine terzaghiOption(const std::string& text);
// --confidence: a level in per cent, 50 to 99.9, as a share.
double confidenceOption(const std::string& text);

// The table options given, checked (a bad one throws stereonet::Error).
inline stereonet::TableOptions tableOptions(const TableOptionTexts& o, const GivenOption& given) {
    auto text = [&](const char* name, const std::string& value) {
        return given(name) ? std::optional(value) : std::nullopt;
    };
    stereonet::TableOptions options = stereonet::tableOptionsOfText(
        text("--delimiter", o.delimiter), o.decimalComma, text("--columns", o.columns),
        text("--convention", o.convention));
    if (given("--tolerance"))
        options.tolerance = stereonet::toleranceOfText(o.tolerance);
    if (given("--normal-axes")) {
        const auto axes = stereonet::normalAxesOfText(o.normalAxes);
        if (!axes)
            throw stereonet::Error("--normal-axes", stereonet::normalAxesRefusal);
        options.normalAxes = *axes;
    }
    if (given("--input-format"))
        stereonet::applyInputFormat(options, o.inputFormat);
    return options;
}

std::string_view trimmed(std::string_view text);

std::vector<std::string_view> commaSeparated(std::string_view text);

std::optional<long> integerToken(std::string_view token);

// The value of a word of one of the library's choices, or the refusal
// every front end gives.
template <class T>
T choiceOption(const char* option, const std::string& text,
               const stereonet::ChoiceTable<T>& table) {
    if (const auto value = table.valueOf(text))
        return *value;
    refuse(std::string(option) + ": " + stereonet::mustBe(table));
}

Figure figureOption(const std::string& text);

Hemisphere hemisphereOption(const std::string& text);

double diameterOption(const std::string& text);

int gridOption(const std::string& text);

std::vector<stereonet::ContourLevel> levelsOption(const std::string& text);

stereonet::Rotation rotateOption(const std::string& text);

stereonet::Projection projectionOption(const std::string& text);

stereonet::SmallCircle coneOption(const std::string& text);

stereonet::DensityMethod methodOption(const std::string& text);

double sigmaOption(const std::string& text);

constexpr long maxThreads = 1024;

int threadsOption(const std::string& text);

// The density options shared by plot and stats, checked and typed.
struct DensityOptions {
    stereonet::DensityMethod method = stereonet::DensityMethod::Cone;
    std::optional<double> sigma;
    // --threads, the run's (not the diagram's): 0, every core.
    int threads = 0;
};

DensityOptions densityOptions(const std::string& method, const std::string& sigma,
                              const std::string& threads, bool noAverage, const GivenOption& given);

// The density options into the settings; the sigma methods contour 2, 4,
// 6, 8 and 10 sigma unless levels were given.
void applyDensityOptions(stereonet::DiagramSettings& settings, const DensityOptions& typed,
                         bool levelsGiven);

std::string plotterOption(const std::string& text);

inline constexpr const char* acceptedFormats = "plt, prn, svg, pdf or png";

// The kind of an output: a device stream or a figure in one of its formats.
struct OutputKind {
    BatchDevice device = BatchDevice::Plotter;
    orivex::devices::FigureFormat figure = orivex::devices::FigureFormat::Svg;
    bool operator==(const OutputKind&) const = default;
};

// The kind of an output, from --format or the file's extension.
std::optional<OutputKind> deviceOfFormat(const std::string& format);

std::optional<OutputKind> deviceOfExtension(const std::string& path);

bool isFolder(const std::string& path);

// An output may go only into a folder that exists: a mistyped folder is a
// mistake of the command, not a failure of the system.
void requireFolderOf(const std::string& option, const std::string& path);

std::string shortNumber(double value);

double millimetresOption(const char* option, const std::string& text, double low, double high);
// "--option: must be degrees of LOW to HIGH" for another text.
double degreesOption(const char* option, const std::string& text, double low, double high);
// "--option: must be a whole number, LOW to HIGH" for another text.
long wholeNumberOption(const char* option, const std::string& text, long low, long high);

int dpiOption(const std::string& text);

// The condition of one --where: COLUMN=VALUE[,VALUE...].
stereonet::RowCondition whereOption(const std::string& text);

// The colours of --colors: NAME=COLOR,...
std::vector<std::pair<std::string, stereonet::Colour>> coloursOption(const std::string& text);

// --method, --sigma, --threads and --grid-out, the same for plot and stats.
void addDensityOptions(CLI::App& command, std::string& method, std::string& sigma,
                       std::string& threads, std::string& gridOut);

} // namespace orivex::commands
