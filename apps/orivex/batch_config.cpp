#include "apps/orivex/batch_config.h"

#include "platform/files.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/numbers.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

using stereonet::ContourLevel;
using stereonet::Error;
using stereonet::Figure;
using stereonet::Hemisphere;
using stereonet::integerFromText;
using stereonet::numberFromText;

bool acceptableDiameter(double millimetres) {
    return millimetres >= stereonet::minDiameter && millimetres <= stereonet::maxDiameter;
}

bool acceptableGridSize(long nodes) {
    return nodes >= stereonet::minGridSize && nodes <= stereonet::maxGridSize && nodes % 2 == 0;
}

bool acceptableTrend(double degrees) {
    return degrees >= 0.0 && degrees < 360.0;
}

bool acceptablePlunge(double degrees) {
    return degrees >= -90.0 && degrees <= 90.0;
}

bool acceptableAngle(double degrees) {
    return degrees >= -360.0 && degrees <= 360.0;
}

std::optional<std::size_t> firstUnacceptableLevel(const std::vector<ContourLevel>& levels) {
    if (levels.empty())
        return 0;
    if (levels.size() > static_cast<std::size_t>(stereonet::maxContourLevels))
        return stereonet::maxContourLevels;
    if (levels.size() == 1 && !(levels[0].value > 0.0))
        return 0;
    for (std::size_t i = 1; i < levels.size(); ++i)
        if (!(levels[i].value > levels[i - 1].value))
            return i;
    return std::nullopt;
}

PlotDefaults builtInPlotDefaults() {
    PlotDefaults defaults;
    defaults.settings.contourLevels = stereonet::defaultContourLevels();
    return defaults;
}

namespace {

// A value from the file as a message may show it: no control character
// reaches the terminal.
std::string shown(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return "\"" + result + "\"";
}

std::string firstCharacters(const std::string& line, std::size_t count) {
    return line.substr(0, std::min(count, line.size()));
}

// "No " and "Both " end in a blank that a text editor may strip from a
// hand-edited line; the interactive reader restores it too.
std::string withSignificantBlank(std::string text) {
    if (text == "No" || text == "Both")
        text += ' ';
    return text;
}

// The file's lines in order; LF, CR LF or a lone CR ends a line, a
// character 26 ends the file.
class ConfigurationLines {
  public:
    explicit ConfigurationLines(std::string path) : path_(std::move(path)) {
        InputFile file(path_);
        std::string line;
        bool lineOpen = false;
        for (int c = file.get(); c != -1 && c != endOfFileCharacter; c = file.get()) {
            if (c == '\r' || c == '\n') {
                if (c == '\r' && file.peek() == '\n')
                    file.get();
                lines_.push_back(line);
                line.clear();
                lineOpen = false;
                continue;
            }
            line += static_cast<char>(c);
            lineOpen = true;
        }
        if (lineOpen)
            lines_.push_back(line);
    }

    const std::string& next() {
        ++lineNumber_;
        if (lineNumber_ > static_cast<long>(lines_.size()))
            fail("the file ends before this line");
        return lines_[lineNumber_ - 1];
    }

    long lineNumber() const { return lineNumber_; }

    [[noreturn]] void fail(const std::string& reason) const { failAt(lineNumber_, reason); }
    [[noreturn]] void failAt(long line, const std::string& reason) const {
        throw Error(path_, line, reason);
    }

  private:
    std::string path_;
    std::vector<std::string> lines_;
    long lineNumber_ = 0;
};

// An integer in free format from position on, as the interactive reader
// takes it: blanks before it skipped, the token ending at a blank or the end
// of the line. Position moves past it.
int integerAt(const ConfigurationLines& lines, std::string_view line, std::size_t& position,
              const std::string& what) {
    while (position < line.size() && (line[position] == ' ' || line[position] == '\t'))
        ++position;
    std::size_t end = position;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t')
        ++end;
    std::string_view token = line.substr(position, end - position);
    position = end;
    if (token.empty())
        lines.fail("the " + what + " is missing");
    std::string_view digits = token.front() == '+' ? token.substr(1) : token;
    int value = 0;
    auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || last != digits.data() + digits.size())
        lines.fail("the " + what + " " + shown(token) + " is not an integer");
    return value;
}

int integerLine(ConfigurationLines& lines, const std::string& what) {
    const std::string& line = lines.next();
    std::size_t position = 0;
    return integerAt(lines, line, position, what);
}

bool acceptablePort(const std::string& port) {
    return port == "LPT1" || port == "LPT2" || port == "COM1" || port == "COM2";
}

void readDeviceLines(ConfigurationLines& lines, PlotDefaults& defaults) {
    const std::string& printer = lines.next();
    const std::string printerPort = firstCharacters(printer, 4);
    std::size_t position = printerPort.size();
    defaults.horizontalPitch = integerAt(lines, printer, position, "horizontal pitch");
    defaults.verticalPitch = integerAt(lines, printer, position, "vertical pitch");
    if (!acceptablePort(printerPort))
        lines.fail("the printer port is " + shown(printerPort) +
                   "; acceptable values are LPT1, LPT2, COM1 or COM2");
    if (defaults.horizontalPitch != 60 ||
        (defaults.verticalPitch != 72 && defaults.verticalPitch != 60))
        lines.fail("the printer pitch is " + std::to_string(defaults.horizontalPitch) + " by " +
                   std::to_string(defaults.verticalPitch) +
                   "; acceptable values are 60 72 or 60 60");

    const std::string& plotter = lines.next();
    const std::string plotterPort = firstCharacters(plotter, 4);
    defaults.plotterModel = plotter.size() > 5 ? plotter.substr(5, 6) : std::string();
    if (!acceptablePort(plotterPort))
        lines.fail("the plotter port is " + shown(plotterPort) +
                   "; acceptable values are LPT1, LPT2, COM1 or COM2");
    if (defaults.plotterModel != "HP7475" && defaults.plotterModel != "LASER3")
        lines.fail("the plotting device is " + shown(defaults.plotterModel) +
                   "; acceptable devices are HP7475 or LASER3");
}

// A saved text, with the line it stands on for the message about it.
struct SavedText {
    std::string text;
    long line = 0;
};

SavedText savedText(ConfigurationLines& lines, std::size_t width) {
    const std::string& line = lines.next();
    return {firstCharacters(line, width), lines.lineNumber()};
}

bool savedYesNo(const ConfigurationLines& lines, const SavedText& saved, const std::string& what) {
    const std::string word = withSignificantBlank(saved.text);
    if (word != "Yes" && word != "No ")
        lines.failAt(saved.line, "the " + what + " " + shown(saved.text) + " is not Yes or No");
    return word == "Yes";
}

double savedNumber(const ConfigurationLines& lines, const SavedText& saved,
                   bool (*acceptable)(double), const std::string& what, std::string_view range) {
    const double value = numberFromText(saved.text);
    if (!acceptable(value))
        lines.failAt(saved.line,
                     "the " + what + " " + shown(saved.text) + " is not " + std::string(range));
    return value;
}

} // namespace

PlotDefaults readPlotDefaults(const std::string& path) {
    ConfigurationLines lines(path);
    PlotDefaults defaults = builtInPlotDefaults();
    readDeviceLines(lines, defaults);

    const SavedText hemisphere = savedText(lines, 5);
    lines.next(); // the output device's name: the command line takes it from -o
    const int device = integerLine(lines, "output device");
    const SavedText diameter = savedText(lines, 5);
    const SavedText figure = savedText(lines, 12);
    const SavedText gridSize = savedText(lines, 3);
    const SavedText rotate = savedText(lines, 3);
    const SavedText trend = savedText(lines, 5);
    const SavedText plunge = savedText(lines, 5);
    const SavedText angle = savedText(lines, 6);
    lines.next(); // whether to keep the form's values: a question of the form only
    const int count = integerLine(lines, "contour count");

    // Where the interactive reader leaves the form at its defaults, the
    // command line keeps its own defaults and the device lines.
    if (count < 1 || count > stereonet::maxContourLevels || device < 1 || device > 3)
        return defaults;
    std::vector<SavedText> levels;
    for (int i = 0; i < count; ++i)
        levels.push_back(savedText(lines, 2));
    const SavedText average = savedText(lines, 3);
    if (!(numberFromText(diameter.text) > 0.0) || integerFromText(gridSize.text) < 20)
        return defaults;

    stereonet::DiagramSettings& settings = defaults.settings;
    const auto hemisphereWord = stereonet::hemisphereOfWord(withSignificantBlank(hemisphere.text));
    if (!hemisphereWord)
        lines.failAt(hemisphere.line,
                     "the hemisphere " + shown(hemisphere.text) + " is not Upper, Lower or Both");
    settings.hemisphere = *hemisphereWord;
    settings.diameter = savedNumber(lines, diameter, acceptableDiameter, "diameter", diameterRange);
    if (figure.text == "Contoured")
        settings.figure = Figure::Contoured;
    else if (figure.text == "Scatter")
        settings.figure = Figure::Scatter;
    else if (figure.text == "Great Circle")
        settings.figure = Figure::GreatCircles;
    else
        lines.failAt(figure.line, "the figure " + shown(figure.text) +
                                      " is not Contoured, Scatter or Great Circle");
    const long nodes = integerFromText(gridSize.text);
    if (!acceptableGridSize(nodes))
        lines.failAt(gridSize.line, "the grid size " + shown(gridSize.text) + " is not " +
                                        std::string(gridSizeRange));
    settings.gridSize = static_cast<int>(nodes);
    if (savedYesNo(lines, rotate, "rotation choice"))
        settings.rotation = stereonet::Rotation{
            savedNumber(lines, trend, acceptableTrend, "rotation azimuth", trendRange),
            savedNumber(lines, plunge, acceptablePlunge, "rotation plunge", plungeRange),
            savedNumber(lines, angle, acceptableAngle, "rotation angle", angleRange)};
    settings.contourLevels.clear();
    for (const SavedText& level : levels)
        settings.contourLevels.push_back({numberFromText(level.text), level.text});
    if (auto fault = firstUnacceptableLevel(settings.contourLevels))
        lines.failAt(levels[*fault].line,
                     "the contour level " + shown(levels[*fault].text) +
                         (levels.size() == 1 ? " is not above 0" : " is not above the one before"));
    settings.average = savedYesNo(lines, average, "averaging choice");
    return defaults;
}
