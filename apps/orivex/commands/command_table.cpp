#include "apps/orivex/commands/command_table.h"

namespace orivex::commands {

const std::vector<BatchCommand>& batchCommands() {
    static const std::vector<BatchCommand> commands = {
        plotCommand(), statsCommand(), roseCommand(), figureCommand(), kinematicCommand(), serveCommand(),
        faultsCommand(), setsCommand(),
    };
    return commands;
}

} // namespace orivex::commands
