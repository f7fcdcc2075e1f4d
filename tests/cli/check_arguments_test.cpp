#include "apps/orivex/batch.h"
#include "cli/orivex_run.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using orivex::app::checkBatchArguments;
using orivex::app::runBatch;

namespace {

// The checking step alone, as the fuzz target runs it: the answers of the
// whole command line for bad options and usage, 0 where it would plot, and
// nothing written anywhere.
TEST(CheckBatchArguments, AnswersAsTheCommandLineAndWritesNothing) {
    TemporaryFolder folder;
    writeWholeFile("FOLD.ORX", crlf("Lower * x\n  45.0  30.0 L N\n"));
    const std::vector<std::vector<std::string>> commandLines = {
        {"plot", "FOLD.ORX", "-o", "F.PLT", "--matrix", "M.MTX", "--rotate", "10,20,30",
         "--rotated", "R.ORX"},
        {"plot", "FOLD.ORX", "-o", "F.PLT", "--grid", "21"},
        {"plot", "FOLD.ORX"},
        {"plot", "-o", "x.plt", "--levels", "3,2"},
        {"draw"},
        {"--version"},
    };
    for (const auto& arguments : commandLines) {
        std::ostringstream out, err;
        const int code = checkBatchArguments(arguments, out, err);
        EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"FOLD.ORX"})
            << arguments.back();
        if (code == 0 && err.str().empty() && out.str().empty())
            continue; // the plot itself is the only step left out
        std::ostringstream wholeOut, wholeErr;
        EXPECT_EQ(runBatch(arguments, wholeOut, wholeErr), code) << arguments.back();
        EXPECT_EQ(wholeErr.str(), err.str()) << arguments.back();
        EXPECT_EQ(wholeOut.str(), out.str()) << arguments.back();
    }
    std::ostringstream out, err;
    EXPECT_EQ(checkBatchArguments(commandLines.front(), out, err), 0);
    EXPECT_EQ(err.str(), "");
}

} // namespace
