#pragma once

// What the batch commands of orivex share over the requests' option checks:
// how a fault of a step becomes its one line and its exit code.

#include "apps/batch/command_line.h"
#include "requests/options.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace orivex::commands {

// Carries out a step; a fault is told in its one line after "orivex: " and
// decides the exit code (a figure that cairo fails to write is a failure of
// the system).
int exitCodeOf(const std::string& subject, std::ostream& err, const std::function<void()>& step);

// What a command of several data files does when one of them fails.
enum class WhenOneFails {
    // Each file makes its own output: the fault is told and the other files
    // are still done; the exit code is the worst of them.
    GoOn,
    // The files make one output together: every file is found first (each
    // missing one told), then each is read in turn up to the first that
    // fails, whose line and exit code end the run.
    Stop,
};

// Carries out step for every data file (a path, or "-" for standard input)
// by the rule, each file found first (requireDataFile); returns the exit
// code.
int forEachDataFile(const std::vector<std::string>& paths, WhenOneFails rule, std::ostream& err,
                    const std::function<void(const std::string& path)>& step);

} // namespace orivex::commands
