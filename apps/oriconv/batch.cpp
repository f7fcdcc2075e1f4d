/*
 * Parses oriconv's command line and hands it to the command it names. Each entry of
 * convertCommands adds its subcommand to the parser and gives back a runner. The runners wait
 * until the line has parsed; then the one whose subcommand was given is called, and its result is
 * the exit code. Help and version go to out, usage faults to err.
 */
#include "apps/oriconv/batch.h"

#include "apps/batch/command_line.h"
#include "apps/oriconv/commands/command_table.h"
#include "platform/version.h"

#include <CLI/CLI.hpp>

#include <string>
#include <utility>
#include <vector>

using orivex::batch::BatchCommand;
using orivex::batch::CommandRunner;
using orivex::batch::badInput;
using orivex::platform::orivexVersionText;

namespace orivex::oriconv {

using namespace orivex::oriconv::commands;

int runOriconvBatch(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err) {
    CLI::App app{"ORICONV " + std::string(orivexVersionText) +
                     ": orientation data into and out of .ORX files.\n"
                     "Without arguments, oriconv starts the interactive .DTA converter.",
                 "oriconv"};
    app.set_version_flag("--version", "oriconv " + std::string(orivexVersionText),
                         "Show the version and end");
    // An empty command line skips the check of the first argument and is turned down by parse
    // because of this.
    app.require_subcommand(1);
    // The pointers stay good because convertCommands gives a reference to a static table.
    std::vector<std::pair<const BatchCommand*, CommandRunner>> runners;
    for (const BatchCommand& command : convertCommands())
        runners.emplace_back(&command, command.add(app));

    // Anything but a command first, or --help and --version alone, is named
    // in the refusal, as the interactive program's own refusals are.
    if (!arguments.empty()) {
        const std::string& first = arguments.front();
        bool command = false;
        for (const BatchCommand& known : convertCommands())
            command = command || first == known.name;
        const bool question = first == "--version" || first == "-h" || first == "--help";
        if (!command && !(question && arguments.size() == 1)) {
            // A question that gets here has a second argument, so arguments[1] exists: "--help
            // import" is refused naming "import".
            const std::string& wrong = question ? arguments[1] : first;
            if (!wrong.empty() && wrong.front() != '-')
                err << "oriconv: " << wrong
                    << ": not a command; oriconv import, export or dta, or oriconv --help\n";
            else
                err << "oriconv: " << wrong << ": not an option; oriconv --help\n";
            return badInput;
        }
    }
    try {
        // CLI11 takes a vector of arguments last first.
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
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
        // The help and version exceptions derive from ParseError as well, so this handler must
        // follow theirs.
        err << "oriconv: " << error.what() << '\n';
        return badInput;
    }
    for (const auto& [command, runner] : runners)
        if (app.got_subcommand(command->name))
            return runner(out, err, true);
    return 0;
}

int runOriconvBatch(int argc, char** argv, std::ostream& out, std::ostream& err) {
    std::vector<std::string> arguments;
    // argv[0] is the program's own name and is left out.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return runOriconvBatch(arguments, out, err);
}

} // namespace orivex::oriconv
