/*
 * Checks the in-memory screen, whose keyboard is a script of typed keys, and the way a program's
 * end becomes an exit code. Program bodies run as lambdas under runProgram, which returns the code
 * to the test instead of ending the process.
 */
#include "platform/process.h"
#include "platform/screen_buffer.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using orivex::platform::ScratchFileGuard;
using orivex::platform::ScreenBuffer;
using orivex::platform::ScriptExhausted;
using orivex::platform::endProgram;
using orivex::platform::failWith;
using orivex::platform::runProgram;

TEST(ScreenBuffer, WritesAtPositionsAndScrollsAtTheBottom) {
    ScreenBuffer screen;
    // Columns and rows count from 1 and a row has 80 columns: "a" and "b" fill 79 and 80, and "c"
    // wraps to row 2.
    screen.writeAt(79, 1, "abc");
    EXPECT_EQ(screen.text(79, 1, 2), "ab");
    EXPECT_EQ(screen.text(1, 2, 1), "c");
    // The line end on row 25 scrolls the screen, which lifts "last" to row 24.
    screen.writeAt(1, 25, "last\nnext");
    EXPECT_EQ(screen.text(1, 24, 4), "last");
    EXPECT_EQ(screen.text(1, 25, 4), "next");
    screen.moveTo(3, 24);
    screen.clearToEndOfRow();
    EXPECT_EQ(screen.text(1, 24, 4), "la  ");
}

TEST(ScreenBuffer, FailsInsteadOfBlockingWhenTheScriptRunsOut) {
    ScreenBuffer screen;
    screen.typeKeys("a");
    EXPECT_EQ(screen.readKey(), 'a');
    EXPECT_THROW(screen.readKey(), ScriptExhausted);
    EXPECT_THROW(screen.readLine(10), ScriptExhausted);
}

TEST(ProgramEnd, FailureLineAndExitCode) {
    int code = runProgram(
        "ORIVEX", [] { failWith("reading DEMO.ORX, line 12", "\"4O.0\" is not a number"); });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(runProgram("ORIVEX", [] { endProgram(0); }), 0);
    EXPECT_EQ(runProgram("ORIVEX", [] {}), 0);
}

TEST(ProgramEnd, GuardedScratchFilesAreErased) {
    auto path = std::filesystem::temp_directory_path() / "orivex-guard-test.WKS";
    int code = runProgram("ORIVEX", [&] {
        std::ofstream(path) << "x";
        // Made once the file exists and never released, so the failure below must erase it.
        ScratchFileGuard guard(path.string());
        failWith("writing", "disk full");
    });
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(std::filesystem::exists(path));
}
