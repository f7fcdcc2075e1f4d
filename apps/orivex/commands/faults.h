#pragma once

#include "apps/orivex/commands/options.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

namespace orivex::commands {

// `orivex faults DATA [options]`: the fault-slip data of a table, their
// kinematic axes, the moment-tensor summation and the stress inversion
// with its bootstrap, printed as text or JSON, the axes as a table on
// request.

struct FaultsOptions {
    std::string dataPath;
    bool json = false;
    std::string axesOut;
    std::string slipTolerance = "10";
    std::string bootstrap = "1000";
    std::string seed = "1";
    std::string maxMisfit;
    std::string threads;
    orivex::commands::TableOptionTexts table;
};

CLI::App* addFaultsCommand(CLI::App& app, FaultsOptions& o);

int runFaults(const FaultsOptions& o, const CLI::App& command, std::ostream& out,
              std::ostream& err);

} // namespace orivex::commands
