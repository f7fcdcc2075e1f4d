#include "apps/oriconv/commands/command_table.h"

namespace oriconv::commands {

const std::vector<BatchCommand>& convertCommands() {
    static const std::vector<BatchCommand> commands = {
        importCommand(),
        exportCommand(),
        dtaCommand(),
    };
    return commands;
}

} // namespace oriconv::commands
