#pragma once

#include "stereonet/core/errors.h"

#include <optional>
#include <string>
#include <vector>

namespace stereonet {

// A device configuration file in the ORIVEX.INP format: a printer line
// (port, horizontal and vertical pitch), a plotter line (port, model), then
// the form's saved values, one a line: hemisphere, output device name and
// number, diameter, figure, grid size, rotation choice, rotation azimuth,
// plunge and angle, the keep choice, the contour count, the levels, the
// averaging choice. LF, CR LF or a lone CR ends a line; a character 26
// ends the file.

// A saved value as the form takes it (its first characters), with its line.
struct SavedValue {
    std::string text;
    long line = 0;
};

struct SavedForm {
    SavedValue plotHemisphere;
    SavedValue outputDeviceText;
    int outputDevice = 0;
    SavedValue diameter;
    SavedValue figure;
    SavedValue gridSize;
    SavedValue rotate;
    SavedValue rotationAzimuth;
    SavedValue rotationPlunge;
    SavedValue rotationAngle;
    SavedValue keepAsDefaults;
    std::vector<SavedValue> contourLevels;
    SavedValue average;
};

struct DeviceConfiguration {
    std::string printerPort;
    int horizontalPitch = 0;
    int verticalPitch = 0;
    std::string plotterPort;
    std::string plotterModel;
    // Nothing where the saved form cannot be used as it stands (a contour
    // count outside 1 to 10, a device number outside 1 to 3, no diameter, a
    // grid finer than the form allows): the form then starts from its
    // defaults with these device lines.
    std::optional<SavedForm> form;
};

// A device line naming a port, pitch or plotter the programs do not drive.
class DeviceConfigurationFault : public Error {
  public:
    enum class Kind { PrinterPort, PrinterPitch, PlotterPort, PlotterModel };
    DeviceConfigurationFault(Kind kind, std::string file, long line, std::string reason,
                             const DeviceConfiguration& read)
        : Error(std::move(file), line, std::move(reason)), kind_(kind), read_(read) {}
    Kind kind() const { return kind_; }
    // The device lines as far as they were read, control characters shown
    // as "?".
    const DeviceConfiguration& read() const { return read_; }

  private:
    Kind kind_;
    DeviceConfiguration read_;
};

// Reads the file at path; messages name it as nameInMessages. A line that
// is missing or a number that is not an integer throws Error; a device line
// the programs cannot use throws DeviceConfigurationFault after the values
// before it were read (the printer line is judged before the plotter line
// is read). "Both" and "No" get back the blank a text editor may have
// stripped from "Both " and "No ".
DeviceConfiguration readDeviceConfiguration(const std::string& path,
                                            const std::string& nameInMessages);

// The port names a device line may give.
bool isPortName(const std::string& port);

} // namespace stereonet
