#pragma once

#include "stereonet/diagram/settings.h"

#include <optional>
#include <string>
#include <vector>

// One diagram of the command line: a data file in, the device stream and
// the optional matrix and rotated-data files out, each put in place only
// once it is complete.
enum class BatchDevice { Plotter, Printer };

struct BatchPlot {
    // "-" reads standard input.
    std::string dataPath;
    stereonet::DiagramSettings settings;
    BatchDevice device = BatchDevice::Plotter;
    // "HP7475" or "LASER3".
    std::string plotterModel = "HP7475";
    int horizontalPitch = 60;
    int verticalPitch = 72;
    // "-" writes standard output.
    std::string outputPath;
    std::optional<std::string> matrixPath;
    std::optional<std::string> rotatedPath;
    // The density grid as a table (CSV), for a contoured diagram.
    std::optional<std::string> gridPath;
};

// Plots the diagram and returns the lines of its concentration statistics
// (empty unless the diagram is contoured), as the screen shows them.
// Throws stereonet::Error for bad data or settings; a failed file
// operation throws as the platform's file layer does (ProgramExit).
std::vector<std::string> plotDiagramFile(const BatchPlot& plot);
