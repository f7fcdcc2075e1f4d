#pragma once

#include "stereonet/diagram/settings.h"

#include <array>
#include <cstdint>
#include <string>

namespace orivex::app {

enum class OutputDevice : std::uint8_t { Screen = 1, Printer = 2, Plotter = 3 };

using stereonet::maxContourLevels;

// Every setting of one diagram: the number fields both as typed texts and
// as the values derived from them.
struct DiagramParameters {
    std::string printerPort;
    int horizontalPitch = 60;
    int verticalPitch = 72;
    double horizontalPitchReal = 60.0;
    double verticalPitchReal = 72.0;
    std::string plotterPort;
    std::string plotterModel;

    std::string title;
    std::string dataFileName;
    std::string plotHemisphere;
    OutputDevice outputDevice = OutputDevice::Screen;
    std::string outputDeviceText;
    std::string diameterText;
    double diameter = 0.0;
    std::string figure;
    std::string gridSizeText;
    int gridSize = 0;
    int contourCount = 0;
    std::array<std::string, maxContourLevels> contourLevelText{};
    std::array<double, maxContourLevels> contourLevel{};
    std::string average;
    std::string writeMatrix = "No ";
    std::string matrixFileName;
    std::string rotate;
    std::string rotationAzimuthText;
    double rotationAzimuth = 0.0;
    std::string rotationPlungeText;
    double rotationPlunge = 0.0;
    std::string rotationAngleText;
    double rotationAngle = 0.0;
    double rotationColatitude = 0.0;
    std::string saveRotated = "No ";
    std::string rotatedFileName;
    std::string keepAsDefaults;
};

// The values a new user starts from when there is no "ORIVEX.INP".
void applyDefaultParameters(DiagramParameters& parameters);
// Turns the number texts into their values; saveRotated becomes "No ".
void deriveNumericParameters(DiagramParameters& parameters);

// The one place where the form's texts become the diagram's typed settings.
stereonet::DiagramSettings diagramSettings(const DiagramParameters& parameters);

} // namespace orivex::app
