#include "stereonet/formats/configuration_file.h"

#include "platform/files.h"
#include "stereonet/core/numbers.h"

#include <algorithm>
#include <charconv>
#include <string_view>

using orivex::platform::InputFile;
using orivex::platform::endOfFileCharacter;

namespace stereonet {

namespace {

// A value from the file as a message may show it: no control character
// reaches the terminal.
std::string shown(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return text;
}

std::string firstCharacters(const std::string& line, std::size_t count) {
    return line.substr(0, std::min(count, line.size()));
}

std::string withSignificantBlank(std::string text) {
    if (text == "No" || text == "Both")
        text += ' ';
    return text;
}

class ConfigurationReader {
  public:
    ConfigurationReader(const std::string& path, std::string name)
        : file_(path), name_(std::move(name)) {}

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

    SavedValue saved(std::size_t width) {
        std::string line = next();
        return {firstCharacters(line, width), lineNumber_};
    }

    SavedValue savedWord(std::size_t width) {
        SavedValue value = saved(width);
        value.text = withSignificantBlank(value.text);
        return value;
    }

    [[noreturn]] void fail(const std::string& why) const { throw Error(name_, lineNumber_, why); }
    [[noreturn]] void fault(DeviceConfigurationFault::Kind kind, const std::string& why,
                            DeviceConfiguration read) const {
        read.printerPort = shown(read.printerPort);
        read.plotterPort = shown(read.plotterPort);
        read.plotterModel = shown(read.plotterModel);
        throw DeviceConfigurationFault(kind, name_, lineNumber_, why, read);
    }

  private:
    InputFile file_;
    std::string name_;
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

int integerLine(ConfigurationReader& reader, const std::string& what) {
    std::string line = reader.next();
    std::size_t position = 0;
    return integerAt(reader, line, position, what);
}

using Kind = DeviceConfigurationFault::Kind;

void readDeviceLines(ConfigurationReader& reader, DeviceConfiguration& configuration) {
    std::string printer = reader.next();
    configuration.printerPort = firstCharacters(printer, 4);
    std::size_t position = configuration.printerPort.size();
    configuration.horizontalPitch = integerAt(reader, printer, position, "horizontal pitch");
    configuration.verticalPitch = integerAt(reader, printer, position, "vertical pitch");
    if (!isPortName(configuration.printerPort))
        reader.fault(Kind::PrinterPort,
                     "the printer port is \"" + shown(configuration.printerPort) +
                         "\"; acceptable values are LPT1, LPT2, COM1 or COM2",
                     configuration);
    if (configuration.horizontalPitch != 60 ||
        (configuration.verticalPitch != 72 && configuration.verticalPitch != 60))
        reader.fault(Kind::PrinterPitch,
                     "the printer pitch is " + std::to_string(configuration.horizontalPitch) +
                         " by " + std::to_string(configuration.verticalPitch) +
                         "; acceptable values are 60 72 or 60 60",
                     configuration);

    std::string plotter = reader.next();
    configuration.plotterPort = firstCharacters(plotter, 4);
    configuration.plotterModel = plotter.size() > 5 ? plotter.substr(5, 6) : std::string();
    if (!isPortName(configuration.plotterPort))
        reader.fault(Kind::PlotterPort,
                     "the plotter port is \"" + shown(configuration.plotterPort) +
                         "\"; acceptable values are LPT1, LPT2, COM1 or COM2",
                     configuration);
    if (configuration.plotterModel != "HP7475" && configuration.plotterModel != "LASER3")
        reader.fault(Kind::PlotterModel,
                     "the plotting device is \"" + shown(configuration.plotterModel) +
                         "\"; acceptable devices are HP7475 or LASER3",
                     configuration);
}

} // namespace

bool isPortName(const std::string& port) {
    return port == "LPT1" || port == "LPT2" || port == "COM1" || port == "COM2";
}

DeviceConfiguration readDeviceConfiguration(const std::string& path,
                                            const std::string& nameInMessages) {
    ConfigurationReader reader(path, nameInMessages);
    DeviceConfiguration configuration;
    readDeviceLines(reader, configuration);

    SavedForm form;
    form.plotHemisphere = reader.savedWord(5);
    form.outputDeviceText = reader.saved(7);
    form.outputDevice = integerLine(reader, "output device");
    form.diameter = reader.saved(5);
    form.figure = reader.saved(12);
    form.gridSize = reader.saved(3);
    form.rotate = reader.savedWord(3);
    form.rotationAzimuth = reader.saved(5);
    form.rotationPlunge = reader.saved(5);
    form.rotationAngle = reader.saved(6);
    form.keepAsDefaults = reader.savedWord(3);
    const int count = integerLine(reader, "contour count");

    // The level table holds at most ten levels, and there are only three
    // devices: a hand edit beyond them leaves the form at its defaults.
    if (count < 1 || count > 10 || form.outputDevice < 1 || form.outputDevice > 3)
        return configuration;
    for (int i = 0; i < count; ++i)
        form.contourLevels.push_back(reader.saved(2));
    form.average = reader.savedWord(3);

    // The diameter and the grid size divide the diagram: a hand edit to no
    // diameter or to a grid finer than the form allows would divide by zero,
    // so it leaves the form at its defaults too. Larger values are taken as
    // they stand; the counting grid holds them to its storage.
    if (!(numberFromText(form.diameter.text) > 0.0) || integerFromText(form.gridSize.text) < 20)
        return configuration;
    configuration.form = std::move(form);
    return configuration;
}

} // namespace stereonet
