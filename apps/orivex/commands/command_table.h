#pragma once

#include "apps/batch/batch_command.h"

#include <vector>

namespace orivex::commands {

using ::BatchCommand;
using ::CommandRunner;

// Every command of orivex, in the order --help lists them.
const std::vector<BatchCommand>& batchCommands();

BatchCommand plotCommand();
BatchCommand statsCommand();
BatchCommand roseCommand();
BatchCommand figureCommand();
BatchCommand kinematicCommand();
BatchCommand setsCommand();
BatchCommand serveCommand();
BatchCommand faultsCommand();

} // namespace orivex::commands
