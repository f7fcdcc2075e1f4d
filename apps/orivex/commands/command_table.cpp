#include "apps/orivex/commands/command_table.h"
#include "apps/orivex/commands/options.h"

namespace orivex::commands {

const std::vector<BatchCommand>& batchCommands() {
    static const std::vector<BatchCommand> commands = {
        plotCommand(), statsCommand(), roseCommand(), figureCommand(), kinematicCommand(), serveCommand(),
    };
    return commands;
}

int exitCodeOf(const std::string& subject, std::ostream& err, const std::function<void()>& step) {
    return ::exitCodeOf("orivex", subject, err, [&] {
        try {
            step();
        } catch (const FigureFailure& failure) {
            throw SystemFailure{failure.what()};
        }
    });
}

} // namespace orivex::commands
