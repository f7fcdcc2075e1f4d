/*
 * Turns a saved device configuration into the defaults of a plot, and holds the range checks for
 * single plot values. readPlotDefaults starts from the built-in defaults, lays the file's pitches
 * and plotter model over them and then, if the file holds a saved form, checks and copies the
 * form's answers one at a time. The first answer out of range ends the reading with an Error
 * carrying the path, the answer's line and its text, so a caller gets complete defaults or none.
 */
#include "requests/plot_config.h"

#include "stereonet/core/errors.h"
#include "stereonet/core/numbers.h"
#include "stereonet/diagram/option_ranges.h"
#include "stereonet/formats/configuration_file.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

using stereonet::ContourLevel;
using stereonet::Error;
using stereonet::Figure;
using stereonet::Hemisphere;
using stereonet::integerFromText;
using stereonet::numberFromText;

// Both ends are included. A NaN fails both comparisons, so it is refused like a number out of
// range; the checks below share this form.
bool acceptableDiameter(double millimetres) {
    return millimetres >= stereonet::minDiameter && millimetres <= stereonet::maxDiameter;
}

// The count must also be even: between the limits, 50 would pass and 51 would not.
bool acceptableGridSize(long nodes) {
    return nodes >= stereonet::minGridSize && nodes <= stereonet::maxGridSize && nodes % 2 == 0;
}

// The upper end is left out because 360 is the same direction as 0: 359.9 passes, 360 does not.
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
    return stereonet::firstUnacceptableLevelOf(levels);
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
    // The cast matters where char is signed: without it, bytes from 128 up would compare as
    // negative and every accented UTF-8 letter would turn into question marks. A tab inside a word
    // becomes one "?".
    std::string result(text);
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return "\"" + result + "\"";
}

// Never returns, so callers may use the checked value straight after the call without an else
// branch.
[[noreturn]] void failAt(const std::string& path, const stereonet::SavedValue& saved,
                         const std::string& reason) {
    throw Error(path, saved.line, reason);
}

// The text is compared exactly as saved: "No " counts only with its trailing blank, and other
// spellings are refused.
bool savedYesNo(const std::string& path, const stereonet::SavedValue& saved,
                const std::string& what) {
    if (saved.text != "Yes" && saved.text != "No ")
        failAt(path, saved, "the " + what + " " + shown(saved.text) + " is not Yes or No");
    return saved.text == "Yes";
}

// The range text must describe the same limits as the check passed with it, since nothing here
// ties the two together. The message quotes the saved text, not the number read from it.
double savedNumber(const std::string& path, const stereonet::SavedValue& saved,
                   bool (*acceptable)(double), const std::string& what, std::string_view range) {
    const double value = numberFromText(saved.text);
    if (!acceptable(value))
        failAt(path, saved,
               "the " + what + " " + shown(saved.text) + " is not " + std::string(range));
    return value;
}

} // namespace

PlotDefaults readPlotDefaults(const std::string& path) {
    const stereonet::DeviceConfiguration configuration =
        stereonet::readDeviceConfiguration(path, path);
    PlotDefaults defaults = builtInPlotDefaults();
    // Set before the form is looked at, so that they also reach the caller on the early return
    // below.
    defaults.horizontalPitch = configuration.horizontalPitch;
    defaults.verticalPitch = configuration.verticalPitch;
    defaults.plotterModel = configuration.plotterModel;
    // Where the interactive reader leaves the form at its defaults, the
    // command line keeps its own defaults and the device lines. The output
    // device and the keep choice are questions of the form only: the command
    // line takes its device from -o.
    if (!configuration.form)
        return defaults;
    const stereonet::SavedForm& form = *configuration.form;

    stereonet::DiagramSettings& settings = defaults.settings;
    const auto hemisphere = stereonet::hemisphereOfWord(form.plotHemisphere.text);
    if (!hemisphere)
        failAt(path, form.plotHemisphere,
               "the hemisphere " + shown(form.plotHemisphere.text) +
                   " is not Upper, Lower or Both");
    settings.hemisphere = *hemisphere;
    settings.diameter =
        savedNumber(path, form.diameter, acceptableDiameter, "diameter", diameterRange);
    if (form.figure.text == "Contoured")
        settings.figure = Figure::Contoured;
    else if (form.figure.text == "Scatter")
        settings.figure = Figure::Scatter;
    else if (form.figure.text == "Great Circle")
        settings.figure = Figure::GreatCircles;
    else
        failAt(path, form.figure,
               "the figure " + shown(form.figure.text) +
                   " is not Contoured, Scatter or Great Circle");
    // Checked while still a long, so that the narrowing to int further down cannot change a value
    // that passed.
    const long nodes = integerFromText(form.gridSize.text);
    if (!acceptableGridSize(nodes))
        failAt(path, form.gridSize,
               "the grid size " + shown(form.gridSize.text) + " is not " +
                   std::string(gridSizeRange));
    settings.gridSize = static_cast<int>(nodes);
    // The three angles are read and checked only after a "Yes". Braces evaluate from left to
    // right, so with several faults the azimuth is reported first.
    if (savedYesNo(path, form.rotate, "rotation choice"))
        settings.rotation = stereonet::Rotation{
            savedNumber(path, form.rotationAzimuth, acceptableTrend, "rotation azimuth",
                        trendRange),
            savedNumber(path, form.rotationPlunge, acceptablePlunge, "rotation plunge",
                        plungeRange),
            savedNumber(path, form.rotationAngle, acceptableAngle, "rotation angle", angleRange)};
    // The built-in levels are dropped first, or the saved ones would be added behind them. Both
    // lists then run in step, which lets the index of a faulty level find its saved line.
    settings.contourLevels.clear();
    for (const stereonet::SavedValue& level : form.contourLevels)
        settings.contourLevels.push_back({numberFromText(level.text), level.text});
    if (auto fault = firstUnacceptableLevel(settings.contourLevels))
        failAt(path, form.contourLevels[*fault],
               "the contour level " + shown(form.contourLevels[*fault].text) +
                   (form.contourLevels.size() == 1 ? " is not above 0"
                                                   : " is not above the one before"));
    settings.average = savedYesNo(path, form.average, "averaging choice");
    return defaults;
}
