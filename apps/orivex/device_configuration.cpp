/*
 * Loads and saves the configuration file that holds the printer and plotter lines and, optionally,
 * a saved plot form. Loading reads the file first, then lays built-in values, device lines and
 * form over the parameters in that order, each overriding the one before. Saving writes the same
 * fields back line by line. An unusable device setting ends the program with a report instead of
 * returning to the caller.
 */
#include "apps/orivex/device_configuration.h"

#include "platform/files.h"
#include "platform/process.h"
#include "stereonet/core/numbers.h"
#include "stereonet/formats/configuration_file.h"
#include "ui/directory_listing.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using orivex::ui::existingFileName;

using orivex::platform::ReplacementFile;
using orivex::platform::endProgram;

namespace orivex::app {

using namespace stereonet;

namespace {

// Appended to the device lines on saving as a reminder for whoever edits the file. The leading
// blanks part it from the values: LPT1 with pitch 60 by 72 gives "LPT1 60 72", then this text.
const std::string printerComment =
    "     PRINTER - Port(LPT1,LPT2,COM1,COM2) H.Pitch(60) V.Pitch(72,60)";
const std::string plotterComment = "    PLOTTER - Port(LPT1,LPT2,COM1,COM2) Device(HP7475,LASER3)";

// A device line the program cannot use ends it with the report of its own.
[[noreturn]] void reportAndEnd(const DeviceConfigurationFault& fault) {
    using Kind = DeviceConfigurationFault::Kind;
    // The values as they were read, so the report can quote the very setting that was not
    // accepted.
    const DeviceConfiguration& read = fault.read();
    std::string first;
    std::string third;
    switch (fault.kind()) {
    case Kind::PrinterPort:
        first = "      * ERROR *  The Printer Port is set to " + read.printerPort +
                " in the file ORIVEX.INP";
        third = std::string(17, ' ') + "Acceptable values are LPT1, LPT2, COM1 or COM2.";
        break;
    case Kind::PrinterPitch:
        first = "      * ERROR * The Printer pitch is set to " +
                formatInteger(read.horizontalPitch, 2) + " by " +
                formatInteger(read.verticalPitch, 2) + " in the file ORIVEX.INP";
        third = "                      Acceptable values are 60 72 or 60 60";
        break;
    case Kind::PlotterPort:
        first = "      * ERROR *  The Plotter Port is set to " + read.plotterPort +
                " in the file ORIVEX.INP";
        third = std::string(17, ' ') + "Acceptable values are LPT1, LPT2, COM1 or COM2.";
        break;
    case Kind::PlotterModel:
        first = "   * ERROR *  The Plotting Device is set to " + read.plotterModel +
                " in the file ORIVEX.INP";
        third = std::string(16, ' ') + "Acceptable devices are HP7475 or LASER3";
        break;
    }
    // The empty string is a blank line between the error and the accepted values. This call must
    // not return: the caller would go on with a configuration that was never filled.
    endProgram(0, {first, "", third});
}

void applyDeviceLines(DiagramParameters& p, const DeviceConfiguration& devices) {
    p.printerPort = devices.printerPort;
    p.horizontalPitch = devices.horizontalPitch;
    p.verticalPitch = devices.verticalPitch;
    // Each pitch is held in two fields, and both have to be set together or they would disagree.
    p.horizontalPitchReal = devices.horizontalPitch;
    p.verticalPitchReal = devices.verticalPitch;
    p.plotterPort = devices.plotterPort;
    p.plotterModel = devices.plotterModel;
}

} // namespace

void loadDeviceConfiguration(DiagramParameters& p) {
    // Uses the name under which the file is found, or else the standard name; saving looks it up
    // in the same way, so both work on one file.
    const std::string path =
        existingFileName(deviceConfigurationFileName).value_or(deviceConfigurationFileName);
    DeviceConfiguration configuration;
    try {
        configuration = readDeviceConfiguration(path, deviceConfigurationFileName);
    } catch (const DeviceConfigurationFault& fault) {
        reportAndEnd(fault);
    }
    // Whatever the file leaves unset keeps its built-in value.
    applyDefaultParameters(p);
    // Must follow applyDefaultParameters, which would otherwise put built-in values over the
    // devices just read.
    applyDeviceLines(p, configuration);
    // Without a saved form the built-in values and the device lines stand as they are.
    if (!configuration.form)
        return;
    const SavedForm& form = *configuration.form;
    p.plotHemisphere = form.plotHemisphere.text;
    p.outputDeviceText = form.outputDeviceText.text;
    // The file holds the device as a number, written by the matching cast in
    // saveDeviceConfiguration.
    p.outputDevice = static_cast<OutputDevice>(form.outputDevice);
    p.diameterText = form.diameter.text;
    p.figure = form.figure.text;
    p.gridSizeText = form.gridSize.text;
    p.rotate = form.rotate.text;
    p.rotationAzimuthText = form.rotationAzimuth.text;
    p.rotationPlungeText = form.rotationPlunge.text;
    p.rotationAngleText = form.rotationAngle.text;
    p.keepAsDefaults = form.keepAsDefaults.text;
    p.contourCount = static_cast<int>(form.contourLevels.size());
    for (std::size_t i = 0; i < form.contourLevels.size(); ++i)
        p.contourLevelText[i] = form.contourLevels[i].text;
    p.average = form.average.text;
}

void saveDeviceConfiguration(DiagramParameters& p) {
    const std::string path =
        existingFileName(deviceConfigurationFileName).value_or(deviceConfigurationFileName);
    ReplacementFile file(path);
    file.writeLine(p.printerPort + " " + formatInteger(p.horizontalPitch, 2) + " " +
                   formatInteger(p.verticalPitch, 2) + printerComment);
    file.writeLine(p.plotterPort + " " + p.plotterModel + plotterComment);
    // Changed in p itself and not just in the file, so the answer is reset both for the running
    // program and for the next load.
    p.keepAsDefaults = "No ";
    // The count written must match the number of level lines that follow it, so both use the
    // clamped value; a contourCount of -1 writes 0 and no levels.
    const int count = std::clamp(p.contourCount, 0, maxContourLevels);
    // The lines carry no names, so their position is their meaning and the order must not change.
    // With 3 contour levels the file has 2 device lines, these 12, 3 levels and the average: 18 in
    // all.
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
    // Comes last, once every line has been written, so that an incomplete file is not committed.
    file.commit();
}

} // namespace orivex::app
