#pragma once

#include "apps/batch/batch_command.h"

#include <vector>

namespace orivex::commands {

using orivex::batch::BatchCommand;
using orivex::batch::CommandRunner;

// Every command of orivex, in the order --help lists them.
const std::vector<orivex::batch::BatchCommand>& batchCommands();

orivex::batch::BatchCommand plotCommand();
orivex::batch::BatchCommand statsCommand();
orivex::batch::BatchCommand roseCommand();
orivex::batch::BatchCommand figureCommand();
orivex::batch::BatchCommand kinematicCommand();
orivex::batch::BatchCommand setsCommand();
orivex::batch::BatchCommand serveCommand();
orivex::batch::BatchCommand faultsCommand();

} // namespace orivex::commands
