/*
 * Turns the texts typed for command line options into checked values, and registers the option
 * groups that several commands share. A checker trims its text or splits it at the commas, parses
 * each token whole, tests the range or looks the word up, and hands back a typed value; a bad text
 * ends in refuse, with a message naming the option. The code after a refusal uses the value
 * unchecked, so refuse must not return. The add functions only bind texts to the caller's
 * variables, which therefore have to live until the command line has been parsed. Checks that
 * involve two options come after the single ones, in densityOptions and applyWeightOptions.
 */
#include "requests/options.h"

#include "requests/plot_config.h"
#include "stereonet/core/numbers.h"
#include "stereonet/diagram/option_ranges.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

using orivex::devices::figureFormatOfName;
using orivex::devices::largestDpi;
using orivex::devices::smallestDpi;

namespace fs = std::filesystem;
using stereonet::parseNumberToken;
using stereonet::upperCaseText;

namespace orivex::commands {

// Except for the flag, the options are bound as plain texts, so CLI11 accepts whatever is typed
// here. tableOptions checks them afterwards, and only those that were given.
void addTableOptions(CLI::App& command, TableOptionTexts& o) {
    command
        .add_option("--delimiter", o.delimiter,
                    "A table's delimiter: , ; | tab or space (default: found from its header row)")
        ->type_name("D");
    command.add_flag("--decimal-comma", o.decimalComma, "A table's numbers have a decimal comma");
    command
        .add_option("--columns", o.columns,
                    "A table's two angle columns, or its one DIRECTION/DIP column, by header name")
        ->type_name("A,B");
    command
        .add_option("--convention", o.convention,
                    "What a table's angles are: rhr (strike, dip to the right), dipdir or "
                    "trend-plunge")
        ->type_name("C");
    command
        .add_option("--tolerance", o.tolerance,
                    "Degrees a table's strike beside a dip direction may be off its strike "
                    "(default 10)")
        ->type_name("DEG");
    command
        .add_option("--normal-axes", o.normalAxes,
                    "Where a table's nx, ny, nz point: three of E/W, N/S, U/D (default ENU)")
        ->type_name("AXES");
    command
        .add_option("--input-format", o.inputFormat,
                    "csv, tsv or orx: what standard input (-) holds (default: a table when its "
                    "first line is a header row naming columns, else an .ORX)")
        ->type_name("FORMAT");
}

// Takes off spaces and tabs only, and gives a view into the caller's text, which must outlive it.
// A text of blanks alone becomes empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Gives at least one part: an empty text yields one empty part, "1,,2" yields three with the
// middle one empty, and "1," ends with an empty one. Empty parts are kept so that the callers can
// count and refuse them. The parts are views into text.
std::vector<std::string_view> commaSeparated(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t comma = text.find(',');
        parts.push_back(trimmed(text.substr(0, comma)));
        if (comma == std::string_view::npos)
            return parts;
        text.remove_prefix(comma + 1);
    }
}

// Gives nothing unless the whole token is one number: "50x" stops at the x, an empty token has no
// digits, and a number too large for long is reported as an error. The caller's range check
// therefore sees only a value that was really typed.
std::optional<long> integerToken(std::string_view token) {
    // std::from_chars takes a minus sign but no plus sign, so "+5" would be refused without this.
    if (!token.empty() && token.front() == '+')
        token.remove_prefix(1);
    long value = 0;
    auto [last, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (token.empty() || error != std::errc() || last != token.data() + token.size())
        return std::nullopt;
    return value;
}

Figure figureOption(const std::string& text) {
    return choiceOption("--figure", text, stereonet::figureChoices());
}

Hemisphere hemisphereOption(const std::string& text) {
    return choiceOption("--hemisphere", text, stereonet::hemisphereChoices());
}

double diameterOption(const std::string& text) {
    const auto value = parseNumberToken(trimmed(text));
    if (!value || !acceptableDiameter(*value))
        refuse("--diameter: must be " + std::string(diameterRange) + " millimetres");
    return *value;
}

int gridOption(const std::string& text) {
    const auto value = integerToken(trimmed(text));
    if (!value || !acceptableGridSize(*value))
        refuse("--grid: must be " + std::string(gridSizeRange));
    return static_cast<int>(*value);
}

// A single bad part refuses the whole list. What concerns the levels together is tested once,
// after the list is complete.
std::vector<stereonet::ContourLevel> levelsOption(const std::string& text) {
    const std::string accepted = "--levels: " + stereonet::levelsRule();
    std::vector<stereonet::ContourLevel> levels;
    for (std::string_view part : commaSeparated(text)) {
        const auto value = parseNumberToken(part);
        if (!value)
            refuse(accepted);
        // The level keeps its text as typed beside its value. The text is copied, since part is
        // only a view into the option's text.
        levels.push_back({*value, std::string(part)});
    }
    if (firstUnacceptableLevel(levels))
        refuse(accepted);
    return levels;
}

// A part that is no number is left out of values, so both counts are compared with 3. "10,x,20,30"
// gives three values but four parts, and "10,x,20" three parts but two values; each is refused.
stereonet::Rotation rotateOption(const std::string& text) {
    const std::vector<std::string_view> parts = commaSeparated(text);
    std::vector<double> values;
    for (std::string_view part : parts)
        if (const auto value = parseNumberToken(part))
            values.push_back(*value);
    // The counts stand first: they keep values[0] to values[2] from being read when fewer numbers
    // were found.
    if (parts.size() != 3 || values.size() != 3 || !acceptableTrend(values[0]) ||
        !acceptablePlunge(values[1]) || !acceptableAngle(values[2]))
        refuse("--rotate: must be TREND,PLUNGE,ANGLE in degrees, trend " + std::string(trendRange) +
               ", plunge " + std::string(plungeRange) + ", angle " + std::string(angleRange));
    return {values[0], values[1], values[2]};
}

// Splits at the first slash and the first comma. "120/30,5" has them at 3 and 6, which gives trend
// 120, plunge 30 and largest weight 5; "120/30" keeps the largest weight 10. Without a slash the
// trend stays empty and the text is refused below.
stereonet::SamplingLine terzaghiOption(const std::string& text) {
    const std::string_view whole = trimmed(text);
    const std::size_t slash = whole.find('/');
    const std::size_t comma = whole.find(',');
    const auto number = [](std::string_view part) { return parseNumberToken(trimmed(part)); };
    std::optional<double> trend;
    std::optional<double> plunge;
    std::optional<double> largest = 10.0;
    if (slash != std::string_view::npos) {
        trend = number(whole.substr(0, slash));
        // The plunge runs from after the slash to the comma, or to the end when there is none. In
        // "120/30,5" its length is 6 - 3 - 1 = 2.
        plunge =
            number(whole.substr(slash + 1, comma == std::string_view::npos ? std::string_view::npos
                                                                           : comma - slash - 1));
        if (comma != std::string_view::npos)
            largest = number(whole.substr(comma + 1));
    }
    // A comma before the slash, as in "1,2/3", is refused here. A missing comma is npos, the
    // largest value, so it never counts as before the slash.
    if (!trend || !plunge || !largest || comma < slash || !acceptableTrend(*trend) ||
        !acceptablePlunge(*plunge) || !(*largest >= 1.0 && *largest <= stereonet::largestWeight))
        refuse("--terzaghi: must be TREND/PLUNGE[,MAX] of the sampling line in degrees, trend " +
               std::string(trendRange) + ", plunge " + std::string(plungeRange) +
               ", the largest weight MAX 1 to 1000 (default 10)");
    return {*trend, *plunge, *largest};
}

// "95" gives 0.95. The range is written as a negated "inside", so that a NaN, which fails both
// comparisons, would be refused as well.
double confidenceOption(const std::string& text) {
    const std::optional<double> value = parseNumberToken(trimmed(text));
    if (!value || !(*value >= 50.0 && *value <= 99.9))
        refuse("--confidence: must be a level in per cent, 50 to 99.9");
    return *value / 100.0;
}

// TakeAll gathers the conditions of a repeated option in where, in the order typed. They are still
// plain texts then; whereOption parses them one by one.
void addWhereOption(CLI::App& command, std::vector<std::string>& where, const std::string& lead) {
    command
        .add_option("--where", where,
                    lead + " whose cell in COLUMN is one of the values, "
                           "COLUMN=VALUE[,VALUE...]; repeatable, all must hold")
        ->type_name("CONDITION")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The 5.7 degrees in the help follow from the default largest weight of 10: 1/|cos d| reaches 10
// at cos d = 0.1, d = 84.3 degrees, and the plane is then 90 - 84.3 = 5.7 degrees from parallel to
// the line. Another default would need another angle in this text.
void addWeightOptions(CLI::App& command, WeightOptionTexts& o) {
    command
        .add_option("--weight", o.column,
                    "Weigh each datum by a table's column (a number from 0.0001 to 1000): it "
                    "counts as that many data in the density, the statistics and the rose")
        ->type_name("COLUMN");
    command
        .add_option("--terzaghi", o.terzaghi,
                    "Weigh each plane by 1/|cos d|, d between the sampling line LINE = "
                    "TREND/PLUNGE[,MAX] (a scanline, a borehole) and the plane's normal, at most "
                    "MAX (default 10: planes within 5.7 "
                    "degrees of parallel to the line, Terzaghi's blind zone)")
        ->type_name("LINE");
}

// The table must already hold its other options, because the check of standard input reads
// standardInputIsTable from it.
void applyWeightOptions(const WeightOptionTexts& o, const GivenOption& given,
                        const std::vector<std::string>& dataPaths,
                        stereonet::DiagramSettings& settings, stereonet::TableOptions& table) {
    if (given("--weight") && given("--terzaghi"))
        refuse("--weight, --terzaghi: one or the other; a weight column already holds what it "
               "weighs");
    if (given("--terzaghi"))
        settings.terzaghi = terzaghiOption(o.terzaghi);
    // The checks of the data files below concern the column alone; a Terzaghi weight is taken
    // without looking at the kind of file.
    if (!given("--weight"))
        return;
    if (trimmed(o.column).empty())
        refuse("--weight: names a column of the table");
    // A named file is judged by its path. Standard input is refused only when it was declared not
    // to be a table; while that is undecided, value_or(true) lets it pass.
    for (const std::string& dataPath : dataPaths)
        if (dataPath == "-" ? !table.standardInputIsTable.value_or(true)
                            : !stereonet::isTablePath(dataPath))
            refuse("--weight: " + displayedPath(dataPath) +
                   (dataPath == "-" ? " is read as" : " is") +
                   " an .ORX, which has no columns; --weight takes a table (.csv, .tsv, .txt)");
    table.weightColumn = std::string(trimmed(o.column));
}

stereonet::Projection projectionOption(const std::string& text) {
    return choiceOption("--projection", text, stereonet::projectionChoices());
}

// Both counts are needed for the same reason as in rotateOption. The angle has an open lower end:
// 0 would leave only a point, while 90 gives a great circle and is accepted.
stereonet::SmallCircle coneOption(const std::string& text) {
    const std::vector<std::string_view> parts = commaSeparated(text);
    std::vector<double> values;
    for (std::string_view part : parts)
        if (const auto value = parseNumberToken(part))
            values.push_back(*value);
    if (parts.size() != 3 || values.size() != 3 || !acceptableTrend(values[0]) ||
        !acceptablePlunge(values[1]) || !(values[2] > 0 && values[2] <= 90))
        refuse("--cone: must be TREND,PLUNGE,ANGLE in degrees, trend " + std::string(trendRange) +
               ", plunge " + std::string(plungeRange) + ", angle above 0 to 90");
    return {values[0], values[1], values[2]};
}

stereonet::DensityMethod methodOption(const std::string& text) {
    return choiceOption("--method", text, stereonet::densityMethodChoices());
}

double sigmaOption(const std::string& text) {
    const auto value = parseNumberToken(trimmed(text));
    if (!value || !stereonet::acceptableSigma(*value))
        refuse("--sigma: " + stereonet::sigmaRule());
    return *value;
}

// 0 is refused although it is the default of DensityOptions::threads, where it stands for every
// core: that choice is made by leaving the option out.
int threadsOption(const std::string& text) {
    const auto value = integerToken(trimmed(text));
    if (!value || *value < 1 || *value > maxThreads)
        refuse("--threads: must be a whole number, 1 to " + std::to_string(maxThreads));
    return static_cast<int>(*value);
}

// The method is settled first, because --sigma and --no-average are judged against it. Without
// --method they are judged against Cone, the default of DensityOptions.
DensityOptions densityOptions(const std::string& method, const std::string& sigma,
                              const std::string& threads, bool noAverage,
                              const GivenOption& given) {
    DensityOptions typed;
    if (given("--method"))
        typed.method = methodOption(method);
    if (given("--sigma")) {
        typed.sigma = sigmaOption(sigma);
        if (!stereonet::isSigmaMethod(typed.method))
            refuse("--sigma: only --method " +
                   stereonet::densityMethodNamesWhere(&stereonet::DensityMethodDescriptor::sigma) +
                   " take a sigma");
    }
    if (given("--threads"))
        typed.threads = threadsOption(threads);
    if (noAverage && !stereonet::describeDensityMethod(typed.method).smooths)
        refuse("--no-average: only --method " +
               stereonet::densityMethodNamesWhere(&stereonet::DensityMethodDescriptor::smooths) +
               " smooths its counts");
    return typed;
}

// The method is written even when none was typed, so it replaces whatever the settings held; sigma
// is replaced only when typed.
void applyDensityOptions(stereonet::DiagramSettings& settings, const DensityOptions& typed,
                         bool levelsGiven) {
    settings.densityMethod = typed.method;
    if (typed.sigma)
        settings.sigma = *typed.sigma;
    // The sigma methods have levels in another unit than the counts, so levels already in the
    // settings give way to the sigma defaults. Only levelsGiven holds them back.
    if (!levelsGiven && stereonet::isSigmaMethod(typed.method))
        settings.contourLevels = stereonet::defaultSigmaLevels();
}

// Gives the model in capitals however it was typed, so later code meets just two spellings.
std::string plotterOption(const std::string& text) {
    std::string model = upperCaseText(text);
    if (model != "HP7475" && model != "LASER3")
        refuse("--plotter: must be HP7475 or LASER3");
    return model;
}

// For plt and prn the figure field keeps its default. Two kinds of the same device are thus equal
// under ==, which the check of --format against the extension relies on.
std::optional<OutputKind> deviceOfFormat(const std::string& format) {
    const std::string word = lowerCase(format);
    if (word == "plt")
        return OutputKind{BatchDevice::Plotter};
    if (word == "prn")
        return OutputKind{BatchDevice::Printer};
    if (const auto figure = figureFormatOfName(word))
        return OutputKind{BatchDevice::Figure, *figure};
    return std::nullopt;
}

// A path without an extension, such as "-", gives nothing, as does an extension that names no
// format; callers can't tell the two apart.
std::optional<OutputKind> deviceOfExtension(const std::string& path) {
    const std::string extension = fs::path(path).extension().string();
    if (extension.empty())
        return std::nullopt;
    return deviceOfFormat(extension.substr(1));
}

// The overload with an error code does not throw, so a path that can't be examined simply counts
// as no folder.
bool isFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// A bare file name has an empty parent and passes, since it goes into the current folder;
// "out/a.svg" needs the folder out.
void requireFolderOf(const std::string& option, const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty() && !isFolder(folder.string()))
        refuse(option + " " + path + ": there is no folder " + folder.string());
}

// %g drops trailing zeros, so a bound reads 0.2 in a refusal, where std::to_string would write
// 0.200000. Six significant digits with sign and exponent fit well within the 32 characters.
std::string shortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Both bounds are accepted, and the same two numbers make up the message, so the test and its
// wording can't drift apart.
double millimetresOption(const char* option, const std::string& text, double low, double high) {
    const auto value = parseNumberToken(trimmed(text));
    if (!value || !(*value >= low && *value <= high))
        refuse(std::string(option) + ": must be " + shortNumber(low) + " to " + shortNumber(high) +
               " millimetres");
    return *value;
}

double degreesOption(const char* option, const std::string& text, double low, double high) {
    const auto value = parseNumberToken(trimmed(text));
    if (!value || !(*value >= low && *value <= high))
        refuse(std::string(option) + ": must be degrees of " + shortNumber(low) + " to " +
               shortNumber(high));
    return *value;
}

// The comparison is made in long, before a caller narrows the value to a smaller type.
long wholeNumberOption(const char* option, const std::string& text, long low, long high) {
    const auto value = integerToken(trimmed(text));
    if (!value || *value < low || *value > high)
        refuse(std::string(option) + ": must be a whole number, " + std::to_string(low) + " to " +
               std::to_string(high));
    return *value;
}

int dpiOption(const std::string& text) {
    const auto value = integerToken(trimmed(text));
    if (!value || *value < smallestDpi || *value > largestDpi)
        refuse("--dpi: must be a whole number, " + std::to_string(smallestDpi) + " to " +
               std::to_string(largestDpi));
    return static_cast<int>(*value);
}

// A stereonet::Error from the parser becomes a refusal with the same context and reason, so a bad
// condition is reported like other mistyped options.
stereonet::RowCondition whereOption(const std::string& text) {
    try {
        return stereonet::rowConditionOfText(text);
    } catch (const stereonet::Error& error) {
        refuse(error.context() + ": " + error.reason());
    }
}

// "fault=red,joint=#0072b2" gives two pairs in the order typed. The commas split first, so a name
// can't contain one. A repeated name stays in the list twice, and whether a data set bears the
// name is not checked here.
std::vector<std::pair<std::string, stereonet::Colour>> coloursOption(const std::string& text) {
    std::vector<std::pair<std::string, stereonet::Colour>> colours;
    for (std::string_view part : commaSeparated(text)) {
        const std::size_t equals = part.find('=');
        const std::string name(trimmed(part.substr(0, std::min(equals, part.size()))));
        // Without an equals sign, equals + 1 would wrap round to 0 and take the whole part as the
        // colour; "red" alone would then pass as a colour for a set named red.
        const auto colour = equals == std::string_view::npos
                                ? std::nullopt
                                : stereonet::colourOfText(part.substr(equals + 1));
        if (name.empty() || !colour)
            refuse("--colors: must be NAME=COLOR,... with COLOR " +
                   std::string(stereonet::colourWords));
        colours.emplace_back(name, *colour);
    }
    return colours;
}

// --no-average belongs to the same checks in densityOptions but is not registered here; a command
// that offers it adds the flag itself.
void addDensityOptions(CLI::App& command, std::string& method, std::string& sigma,
                       std::string& threads, std::string& gridOut) {
    command
        .add_option("--method", method,
                    "Density estimate: cone (the count in a cone of 1/N of the hemisphere, "
                    "default), kamb (Kamb's cap, in sigma), schmidt (a 1 % cap) or fisher-kernel "
                    "(in sigma)")
        ->type_name("METHOD");
    command
        .add_option("--sigma", sigma,
                    "The S of the kamb cap and the fisher-kernel, 0.5 to 10: expected uniform "
                    "value in sigma (default 3)")
        ->type_name("S");
    command
        .add_option("--threads", threads,
                    "The most worker threads of the run (reading, counting, statistics), 1 to "
                    "1024 (default every core; the results are the same)")
        ->type_name("N");
    command
        .add_option("--grid-out", gridOut,
                    "Write the density grid as CSV: x,y,trend,plunge,value per node inside the "
                    "circle")
        ->type_name("FILE.csv");
}

} // namespace orivex::commands
