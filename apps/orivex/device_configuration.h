#pragma once

#include "apps/orivex/parameters.h"

#include <string>

namespace orivex::app {

// "ORIVEX.INP": the device lines (ports, printer pitch, plotter model) and
// the form's starting values.
inline const std::string deviceConfigurationFileName = "ORIVEX.INP";

// Reads the file into parameters. An unacceptable port, pitch or plotting
// device ends the program (exit code 0) with its three-line report; a number
// that is not an integer or a file that ends early is an input error naming
// the line (exit code 2). A contour count outside 1 to 10 leaves the form
// values at the built-in defaults and keeps the device lines.
void loadDeviceConfiguration(DiagramParameters& parameters);

// Writes the file from parameters, replacing the old one whole;
// keepAsDefaults is stored (and left) as "No ".
void saveDeviceConfiguration(DiagramParameters& parameters);

} // namespace orivex::app
