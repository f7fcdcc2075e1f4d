#include "apps/orivex/device_configuration.h"

#include "platform/files.h"
#include "platform/process.h"
#include "stereonet/core/numbers.h"
#include "ui/directory_listing.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace stereonet;

namespace {

const std::string printerComment =
    "     PRINTER - Port(LPT1,LPT2,COM1,COM2) H.Pitch(60) V.Pitch(72,60)";
const std::string plotterComment = "    PLOTTER - Port(LPT1,LPT2,COM1,COM2) Device(HP7475,LASER3)";

bool acceptablePort(const std::string& port) {
    return port == "LPT1" || port == "LPT2" || port == "COM1" || port == "COM2";
}

// A value from the file as the report may show it: no control character
// reaches the terminal.
std::string shown(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return text;
}

[[noreturn]] void reportAndEnd(std::string first, std::string third) {
    endProgram(0, {std::move(first), "", std::move(third)});
}

// The lines of the file in order; LF, CR LF or a lone CR ends a line, a
// character 26 ends the file.
class ConfigurationReader {
  public:
    explicit ConfigurationReader(const std::string& path) : file_(path) {}

    std::string next() {
        ++lineNumber_;
        if (ended_ || file_.peek() == -1 || file_.peek() == endOfFileCharacter) {
            ended_ = true;
            fail("the file ends before this line");
        }
        std::string line;
        for (;;) {
            int c = file_.get();
            if (c == -1 || c == '\n')
                break;
            if (c == '\r') {
                if (file_.peek() == '\n')
                    file_.get();
                break;
            }
            if (c == endOfFileCharacter) {
                ended_ = true;
                break;
            }
            line += static_cast<char>(c);
        }
        return line;
    }

    [[noreturn]] void fail(const std::string& why) const {
        failWith("reading " + deviceConfigurationFileName + ", line " + std::to_string(lineNumber_),
                 why);
    }

  private:
    InputFile file_;
    long lineNumber_ = 0;
    bool ended_ = false;
};

// An integer in free format from position on: blanks before it skipped, the
// token ending at a blank or the end of the line. Position moves past it.
int integerAt(const ConfigurationReader& reader, std::string_view line, std::size_t& position,
              const std::string& what) {
    while (position < line.size() && (line[position] == ' ' || line[position] == '\t'))
        ++position;
    std::size_t end = position;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t')
        ++end;
    std::string_view token = line.substr(position, end - position);
    position = end;
    if (token.empty())
        reader.fail("the " + what + " is missing");
    std::string_view digits = token.front() == '+' ? token.substr(1) : token;
    int value = 0;
    auto [last, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || last != digits.data() + digits.size())
        reader.fail("the " + what + " \"" + shown(std::string(token)) + "\" is not an integer");
    return value;
}

std::string firstCharacters(const std::string& line, std::size_t count) {
    return line.substr(0, std::min(count, line.size()));
}

// "No " and "Both " end in a blank that a text editor may strip from a
// hand-edited line; without it the word would match nothing.
std::string withSignificantBlank(std::string text) {
    if (text == "No" || text == "Both")
        text += ' ';
    return text;
}

struct DeviceLines {
    std::string printerPort;
    int horizontalPitch = 0;
    int verticalPitch = 0;
    std::string plotterPort;
    std::string plotterModel;
};

void readPrinterLine(ConfigurationReader& reader, DeviceLines& devices) {
    std::string line = reader.next();
    devices.printerPort = firstCharacters(line, 4);
    std::size_t position = devices.printerPort.size();
    devices.horizontalPitch = integerAt(reader, line, position, "horizontal pitch");
    devices.verticalPitch = integerAt(reader, line, position, "vertical pitch");
    if (!acceptablePort(devices.printerPort))
        reportAndEnd("      * ERROR *  The Printer Port is set to " + shown(devices.printerPort) +
                         " in the file ORIVEX.INP",
                     std::string(17, ' ') + "Acceptable values are LPT1, LPT2, COM1 or COM2.");
    if (devices.horizontalPitch != 60 ||
        (devices.verticalPitch != 72 && devices.verticalPitch != 60))
        reportAndEnd("      * ERROR * The Printer pitch is set to " +
                         formatInteger(devices.horizontalPitch, 2) + " by " +
                         formatInteger(devices.verticalPitch, 2) + " in the file ORIVEX.INP",
                     "                      Acceptable values are 60 72 or 60 60");
}

void readPlotterLine(ConfigurationReader& reader, DeviceLines& devices) {
    std::string line = reader.next();
    devices.plotterPort = firstCharacters(line, 4);
    devices.plotterModel = line.size() > 5 ? line.substr(5, 6) : std::string();
    if (!acceptablePort(devices.plotterPort))
        reportAndEnd("      * ERROR *  The Plotter Port is set to " + shown(devices.plotterPort) +
                         " in the file ORIVEX.INP",
                     std::string(17, ' ') + "Acceptable values are LPT1, LPT2, COM1 or COM2.");
    if (devices.plotterModel != "HP7475" && devices.plotterModel != "LASER3")
        reportAndEnd("   * ERROR *  The Plotting Device is set to " + shown(devices.plotterModel) +
                         " in the file ORIVEX.INP",
                     std::string(16, ' ') + "Acceptable devices are HP7475 or LASER3");
}

int integerLine(ConfigurationReader& reader, const std::string& what) {
    std::string line = reader.next();
    std::size_t position = 0;
    return integerAt(reader, line, position, what);
}

void applyDeviceLines(DiagramParameters& p, const DeviceLines& devices) {
    p.printerPort = devices.printerPort;
    p.horizontalPitch = devices.horizontalPitch;
    p.verticalPitch = devices.verticalPitch;
    p.horizontalPitchReal = devices.horizontalPitch;
    p.verticalPitchReal = devices.verticalPitch;
    p.plotterPort = devices.plotterPort;
    p.plotterModel = devices.plotterModel;
}

} // namespace

void loadDeviceConfiguration(DiagramParameters& p) {
    const std::string path =
        existingFileName(deviceConfigurationFileName).value_or(deviceConfigurationFileName);
    ConfigurationReader reader(path);
    DeviceLines devices;
    readPrinterLine(reader, devices);
    readPlotterLine(reader, devices);

    // Whatever the lines below leave unset keeps its built-in value.
    applyDefaultParameters(p);
    applyDeviceLines(p, devices);
    p.plotHemisphere = withSignificantBlank(firstCharacters(reader.next(), 5));
    p.outputDeviceText = firstCharacters(reader.next(), 7);
    int device = integerLine(reader, "output device");
    p.diameterText = firstCharacters(reader.next(), 5);
    p.figure = firstCharacters(reader.next(), 12);
    p.gridSizeText = firstCharacters(reader.next(), 3);
    p.rotate = withSignificantBlank(firstCharacters(reader.next(), 3));
    p.rotationAzimuthText = firstCharacters(reader.next(), 5);
    p.rotationPlungeText = firstCharacters(reader.next(), 5);
    p.rotationAngleText = firstCharacters(reader.next(), 6);
    p.keepAsDefaults = withSignificantBlank(firstCharacters(reader.next(), 3));
    int count = integerLine(reader, "contour count");

    // The level table holds at most ten levels, and there are only three
    // devices: a hand edit beyond them leaves the form at its defaults.
    if (count < 1 || count > maxContourLevels || device < 1 || device > 3) {
        applyDefaultParameters(p);
        applyDeviceLines(p, devices);
        return;
    }
    p.outputDevice = static_cast<OutputDevice>(device);
    p.contourCount = count;
    for (int i = 0; i < count; ++i)
        p.contourLevelText[i] = firstCharacters(reader.next(), 2);
    p.average = withSignificantBlank(firstCharacters(reader.next(), 3));

    // The diameter and the grid size divide the diagram: a hand edit to no
    // diameter or to a grid finer than the form allows would divide by zero,
    // so it leaves the form at its defaults too. Larger values are taken as
    // they stand; the counting grid holds them to its storage.
    const double diameter = numberFromText(p.diameterText);
    const long gridSize = integerFromText(p.gridSizeText);
    if (!(diameter > 0.0) || gridSize < 20) {
        applyDefaultParameters(p);
        applyDeviceLines(p, devices);
    }
}

void saveDeviceConfiguration(DiagramParameters& p) {
    const std::string path =
        existingFileName(deviceConfigurationFileName).value_or(deviceConfigurationFileName);
    ReplacementFile file(path);
    file.writeLine(p.printerPort + " " + formatInteger(p.horizontalPitch, 2) + " " +
                   formatInteger(p.verticalPitch, 2) + printerComment);
    file.writeLine(p.plotterPort + " " + p.plotterModel + plotterComment);
    p.keepAsDefaults = "No ";
    const int count = std::clamp(p.contourCount, 0, maxContourLevels);
    const std::vector<std::string> lines = {
        p.plotHemisphere,
        p.outputDeviceText,
        std::to_string(static_cast<int>(p.outputDevice)),
        p.diameterText,
        p.figure,
        p.gridSizeText,
        p.rotate,
        p.rotationAzimuthText,
        p.rotationPlungeText,
        p.rotationAngleText,
        p.keepAsDefaults,
        std::to_string(count),
    };
    for (const auto& line : lines)
        file.writeLine(line);
    for (int i = 0; i < count; ++i)
        file.writeLine(p.contourLevelText[i]);
    file.writeLine(p.average);
    file.commit();
}
