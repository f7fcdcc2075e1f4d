#pragma once

#include "apps/orivex/commands/options.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace orivex::commands {

// `orivex kinematic DATA... --slope DIPDIR/DIP --friction PHI [options]`:
// the kinematic analysis of a rock slope (planar and wedge sliding,
// flexural and direct toppling) of the planes of the data files, printed
// as a table or JSON, with a figure for each mode and the critical data as
// a table on request.

// The options as typed.
struct KinematicOptions {
    std::vector<std::string> dataPaths;
    std::string slope;
    std::string friction;
    std::string lateral = "20";
    std::string topplingLateral = "30";
    std::string modes;
    bool json = false;
    std::string output;
    std::string format;
    std::string critical;
    std::string by;
    std::vector<std::string> where;
    bool setMeans = false;
    std::string threads;
    orivex::commands::TableOptionTexts table;
};

// Adds the command and its options to app, filled into o as typed.
CLI::App* addKinematicCommand(CLI::App& app, KinematicOptions& o);

// Runs the command once app has parsed it: the report to out, every fault
// in one line on err. Returns the exit code: 0, 2 for bad input or usage
// (nothing written), 1 for a failure of the system.
int runKinematic(const KinematicOptions& o, const CLI::App& command, std::ostream& out,
                 std::ostream& err);

} // namespace orivex::commands
