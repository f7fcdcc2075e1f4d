#include "apps/orivex/batch.h"

#include "apps/batch/command_line.h"
#include "apps/orivex/commands/command_table.h"
#include "platform/version.h"
#include "stereonet/core/worker_pool.h"

#include <CLI/CLI.hpp>

#include <string>
#include <utility>
#include <vector>

using orivex::batch::BatchCommand;
using orivex::batch::CommandRunner;
using orivex::batch::badInput;
using orivex::platform::orivexVersionText;

namespace orivex::app {

using namespace orivex::commands;

namespace {

int runParsed(CLI::App& app, const std::vector<std::string>& reversedArguments, std::ostream& out,
              std::ostream& err, bool run) {
    app.set_version_flag("--version", "orivex " + std::string(orivexVersionText),
                         "Show the version and end");
    app.require_subcommand(1);
    // A line that names its command first needs only that command's
    // options, the most of the start-up; any other line (help, a mistake)
    // is parsed against every command.
    const std::string first = reversedArguments.empty() ? "" : reversedArguments.back();
    bool named = false;
    for (const BatchCommand& command : batchCommands())
        named = named || first == command.name;
    std::vector<std::pair<const BatchCommand*, CommandRunner>> runners;
    for (const BatchCommand& command : batchCommands())
        if (!named || first == command.name)
            runners.emplace_back(&command, command.add(app));
    try {
        std::vector<std::string> arguments = reversedArguments;
        app.parse(arguments);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << '\n';
        return 0;
    } catch (const CLI::ParseError& error) {
        if (!first.empty() && first.front() != '-' && !named)
            err << "orivex: " << first << ": not a command; orivex plot, or orivex --help\n";
        else
            err << "orivex: " << error.what() << '\n';
        return badInput;
    }
    // Every pool of the command shares one set of threads; a command
    // given --threads runs in a narrower context of its own.
    const stereonet::ScopedExecution execution(0);
    for (const auto& [command, runner] : runners)
        if (app.got_subcommand(command->name))
            return runner(out, err, run);
    return 0;
}

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   bool run) {
    CLI::App app{"ORIVEX " + std::string(orivexVersionText) +
                     ": orientation diagrams in the equal-area projection.\n"
                     "Without arguments, orivex starts the interactive program.",
                 "orivex"};
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    return runParsed(app, reversed, out, err, run);
}

} // namespace

int runBatch(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    return runCommandLine(arguments, out, err, true);
}

int checkBatchArguments(const std::vector<std::string>& arguments, std::ostream& out,
                        std::ostream& err) {
    return runCommandLine(arguments, out, err, false);
}

int runBatch(int argc, char** argv, std::ostream& out, std::ostream& err) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return runBatch(arguments, out, err);
}

} // namespace orivex::app
