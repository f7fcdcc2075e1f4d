#pragma once

// What the batch commands of orivex share over the requests' option checks:
// how a fault of a step becomes its one line and its exit code.

#include "apps/batch/command_line.h"
#include "requests/options.h"

#include <functional>
#include <ostream>
#include <string>

namespace orivex::commands {

// Carries out a step; a fault is told in its one line after "orivex: " and
// decides the exit code (a figure that cairo fails to write is a failure of
// the system).
int exitCodeOf(const std::string& subject, std::ostream& err, const std::function<void()>& step);

} // namespace orivex::commands
