#pragma once

#include "apps/batch/batch_command.h"

#include <vector>

namespace oriconv::commands {

// Every command of oriconv, in the order --help lists them.
const std::vector<BatchCommand>& convertCommands();

BatchCommand importCommand();
BatchCommand exportCommand();
BatchCommand dtaCommand();

} // namespace oriconv::commands
