#pragma once

#include "stereonet/diagram/settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What `orivex plot` starts from before its options: the built-in values,
// or those of a device configuration file in the ORIVEX.INP format.
struct PlotDefaults {
    stereonet::DiagramSettings settings;
    // "HP7475" or "LASER3".
    std::string plotterModel = "HP7475";
    int horizontalPitch = 60;
    int verticalPitch = 72;
};

// A lower-hemisphere contoured diagram of 100 mm on grid 50, levels 1 to 10,
// averaged, on an HP7475 or a 60 x 72 dpi printer.
PlotDefaults builtInPlotDefaults();

// Reads a device configuration file at any path, by the rules of the
// interactive program's reader: its device lines, then the saved form
// values, or the built-in values where that reader falls back to defaults.
// What the interactive program refuses or reports, and a saved value the
// command line would not accept, throws stereonet::Error naming the file
// and line. A failed read throws ProgramExit, as the file layer does.
PlotDefaults readPlotDefaults(const std::string& path);

// The ranges the command line and the configuration file are held to, and
// the words their messages use for them.
bool acceptableDiameter(double millimetres);
inline constexpr std::string_view diameterRange = "20 to 200";
bool acceptableGridSize(long nodes);
inline constexpr std::string_view gridSizeRange = "even, 20 to 100";
bool acceptableTrend(double degrees);
inline constexpr std::string_view trendRange = "0 to under 360";
bool acceptablePlunge(double degrees);
inline constexpr std::string_view plungeRange = "-90 to 90";
bool acceptableAngle(double degrees);
inline constexpr std::string_view angleRange = "-360 to 360";
inline constexpr std::size_t maxTitleLength = 50;
// The most local maxima of the density orivex stats reports.
inline constexpr long maxDensityMaxima = 100;

// Nothing when the levels are acceptable (stereonet::firstUnacceptableLevelOf:
// 1 to 10, each above 0 and above the one before). Otherwise the index of
// the first level at fault.
std::optional<std::size_t>
firstUnacceptableLevel(const std::vector<stereonet::ContourLevel>& levels);
