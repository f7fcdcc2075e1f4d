#include "apps/orivex/commands/command_table.h"

using orivex::batch::BatchCommand;

namespace orivex::commands {

const std::vector<BatchCommand>& batchCommands() {
    static const std::vector<BatchCommand> commands = {
        plotCommand(), statsCommand(), roseCommand(), figureCommand(), kinematicCommand(), serveCommand(),
        faultsCommand(), setsCommand(),
    };
    return commands;
}

} // namespace orivex::commands
