#pragma once

#include "apps/batch/batch_command.h"

#include <vector>

namespace orivex::oriconv::commands {

// Every command of oriconv, in the order --help lists them.
const std::vector<orivex::batch::BatchCommand>& convertCommands();

orivex::batch::BatchCommand importCommand();
orivex::batch::BatchCommand exportCommand();
orivex::batch::BatchCommand dtaCommand();

} // namespace orivex::oriconv::commands
