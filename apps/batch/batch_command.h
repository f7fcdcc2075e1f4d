#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <ostream>

namespace orivex::batch {

// Carries out a parsed command: 0 or its exit code. run false checks the
// command line only, as a fuzz target or a dry run asks.
using CommandRunner = std::function<int(std::ostream& out, std::ostream& err, bool run)>;

// One batch command of a program: its name, and how it adds its subcommand
// and options to the command line, giving back the runner that carries it
// out once the line is parsed. A new command is one file giving one of
// these and a row of its program's command table.
struct BatchCommand {
    const char* name;
    std::function<CommandRunner(CLI::App& app)> add;
};

} // namespace orivex::batch
