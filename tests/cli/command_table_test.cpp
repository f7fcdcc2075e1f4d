// Every command of the command table, the same way: its --help, and the
// refusal of an option it does not take. A command added to the table is
// held to both without a test of its own.

#include "apps/orivex/batch.h"
#include "apps/orivex/commands/command_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using orivex::app::checkBatchArguments;
using orivex::batch::BatchCommand;

namespace {

struct Checked {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The command line checked as orivex checks it, without running anything.
Checked check(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    Checked result;
    result.exitCode = checkBatchArguments(arguments, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

} // namespace

TEST(CommandTable, EveryCommandHasItsHelpAndIsListed) {
    const auto& commands = orivex::commands::batchCommands();
    ASSERT_FALSE(commands.empty());
    const Checked all = check({"--help"});
    EXPECT_EQ(all.exitCode, 0);
    for (const BatchCommand& command : commands) {
        const std::string name = command.name;
        SCOPED_TRACE(name);
        EXPECT_NE(all.out.find("\n  " + name + " "), std::string::npos) << all.out;
        const Checked help = check({name, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_NE(help.out.find("Usage: orivex " + name + " [OPTIONS]"), std::string::npos)
            << help.out;
        EXPECT_NE(help.out.find("-h,--help"), std::string::npos);
    }
}

TEST(CommandTable, EveryCommandRefusesAnOptionItDoesNotTakeInOneLine) {
    for (const BatchCommand& command : orivex::commands::batchCommands()) {
        const std::string name = command.name;
        SCOPED_TRACE(name);
        const Checked refused = check({name, "--no-such-option"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err,
                  "orivex: The following argument was not expected: --no-such-option\n");
    }
    // A word that names no command is told apart from a mistyped option.
    const Checked unknown = check({"plto"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err, "orivex: plto: not a command; orivex plot, or orivex --help\n");
}
