/*
 * Builds the list of oriconv's commands once, at the first call, and gives out that same list
 * afterwards.
 */
#include "apps/oriconv/commands/command_table.h"

using orivex::batch::BatchCommand;

namespace orivex::oriconv::commands {

const std::vector<BatchCommand>& convertCommands() {
    static const std::vector<BatchCommand> commands = {
        importCommand(),
        exportCommand(),
        dtaCommand(),
    };
    return commands;
}

} // namespace orivex::oriconv::commands
