#include "e2e/parameter_form_keys.h"
#include "support/terminal_session.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

// Whether the terminal was handed back after the program last took it: the
// alternate screen left and the keypad mode switched off.
bool terminalRestored(const std::string& output) {
    std::size_t takenOver = output.rfind("\x1b[?1049h");
    if (takenOver == std::string::npos)
        return false;
    std::string after = output.substr(takenOver);
    return after.find("\x1b[?1049l") != std::string::npos &&
           after.find("\x1b[?1l") != std::string::npos;
}

const std::string titleRow = "ORIVEX version 1.8 - A program to prepare orientation diagrams.";

} // namespace

TEST(OrivexTerminal, ASmallTerminalGetsOneLineUntilItIsLargeEnough) {
    TemporaryFolder folder(false);
    TerminalSession orivex("orivex", folder.path(), {}, 60, 20);
    ASSERT_TRUE(orivex.waitForTextAt(
        1, 1, "ORIVEX needs a terminal of 80 x 25; this one has 60 x 20.              "))
        << orivex.screen();
    orivex.pump(300);
    for (int row = 2; row <= 25; ++row)
        EXPECT_EQ(orivex.row(row), std::string(80, ' ')) << orivex.screen();

    orivex.resize(80, 24);
    ASSERT_TRUE(
        orivex.waitForTextAt(1, 1, "ORIVEX needs a terminal of 80 x 25; this one has 80 x 24."))
        << orivex.screen();
    orivex.resize(80, 25);
    ASSERT_TRUE(orivex.waitForTextAt(22, 12, "ORIVEX")) << orivex.screen();
    ASSERT_TRUE(orivex.waitForTextAt(9, 1, titleRow)) << orivex.screen();
    orivex.type("nothere\r");
    EXPECT_TRUE(orivex.waitForTextAt(1, 8, "This file does not exist in this directory."))
        << orivex.screen();
    orivex.type("q");
    EXPECT_EQ(orivex.waitForExit(), 0);
    EXPECT_TRUE(terminalRestored(orivex.output()));
}

TEST(OrivexTerminal, AWindowMadeTooSmallWaitsAndIsRepaintedWhole) {
    TemporaryFolder folder(false);
    TerminalSession orivex("orivex", folder.path());
    ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();
    orivex.type("ab");
    ASSERT_TRUE(orivex.waitForTextAt(52, 6, "ab______.ORX")) << orivex.screen();
    orivex.resize(79, 25);
    ASSERT_TRUE(
        orivex.waitForTextAt(1, 1, "ORIVEX needs a terminal of 80 x 25; this one has 79 x 25."))
        << orivex.screen();
    // Keys typed meanwhile wait for the screen, then go to the field.
    orivex.type("x");
    orivex.pump(200);
    orivex.resize(80, 25);
    ASSERT_TRUE(orivex.waitForTextAt(9, 1, titleRow)) << orivex.screen();
    EXPECT_TRUE(orivex.waitForTextAt(20, 6, "Enter the name of the data file abx_____.ORX"))
        << orivex.screen();
    orivex.type("c\r");
    EXPECT_TRUE(orivex.waitForTextAt(52, 6, "ABXC.ORX    ")) << orivex.screen();
    orivex.type("q");
    EXPECT_EQ(orivex.waitForExit(), 0);
}

// Ctrl-C, Ctrl-backslash, SIGTERM and SIGHUP end the program with 130 and
// the terminal restored, both while it waits for a key and while it does not
// (the 1000 ms of the banner).
TEST(OrivexTerminal, InterruptionsEndWith130AndTheTerminalRestored) {
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        for (bool inKeyWait : {true, false}) {
            TemporaryFolder folder(false);
            TerminalSession orivex("orivex", folder.path());
            if (inKeyWait)
                ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();
            else
                ASSERT_TRUE(orivex.waitForTextAt(22, 12, "ORIVEX")) << orivex.screen();
            if (signal == SIGINT)
                orivex.type("\x03");
            else if (signal == SIGQUIT)
                orivex.type("\x1c");
            else
                orivex.sendSignal(signal);
            EXPECT_EQ(orivex.waitForExit(), 130) << signal << " " << inKeyWait;
            EXPECT_TRUE(terminalRestored(orivex.output())) << signal << " " << inKeyWait;
        }
    }
}

TEST(OrivexTerminal, StandardInputThatIsNoTerminalGetsOneLineAndExitTwo) {
    TemporaryFolder folder;
    for (const char* program : {"orivex", "oriconv"}) {
        std::string command =
            std::string(BUILD_DIR) + "/" + program + " < /dev/null > out.txt 2> err.txt";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << program;
        EXPECT_EQ(WEXITSTATUS(status), 2) << program;
        std::string name = std::string(program) == "orivex" ? "ORIVEX" : "ORICONV";
        EXPECT_EQ(readWholeFile("err.txt"),
                  name + ": starting: standard input and output must be a terminal\n");
        EXPECT_EQ(readWholeFile("out.txt"), "") << program;
    }
}

TEST(OrivexTerminal, TheFrameIsDrawnInTheCLocaleToo) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "FOLD.ORX", "Lower * x\r\n");
    TerminalSession orivex("orivex", folder.path(), {{"LC_ALL", "C"}});
    ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();
    orivex.type("x\rl");
    ASSERT_TRUE(orivex.waitForTextAt(2, 8, "\u2554\u2550\u2550")) << orivex.screen();
    EXPECT_TRUE(orivex.waitForTextAt(2, 9, "\u2551  FOLD.ORX")) << orivex.screen();
    EXPECT_TRUE(orivex.waitForTextAt(79, 13, "\u255d")) << orivex.screen();
    orivex.type("\x03");
    EXPECT_EQ(orivex.waitForExit(), 130);
}

TEST(OrivexTerminal, ANulKeyIsIgnoredAndTakesNoKeyWithIt) {
    TemporaryFolder folder(false);
    TerminalSession orivex("orivex", folder.path());
    ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();
    orivex.type(std::string_view("\0ab\r", 4));
    EXPECT_TRUE(orivex.waitForTextAt(52, 6, "AB.ORX      ")) << orivex.screen();
    orivex.type("q");
    EXPECT_EQ(orivex.waitForExit(), 0);
}

// The one failure path: the terminal is handed back first, then one line
// names the file as found on disk, the line and the token; exit code 2.
TEST(OrivexTerminal, AFailureLineFollowsTheRestoredTerminal) {
    TemporaryFolder folder(false);
    std::string text = "Lower * twelve lines\n";
    for (int line = 2; line < 12; ++line)
        text += "  10.0  20.0 L N\n";
    text += "  4O.0  20.0 L N\n";
    writeWholeFile(folder / "demo.orx", crlf(text));
    TerminalSession orivex("orivex", folder.path());
    ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();
    orivex.type("demo\r");
    ASSERT_TRUE(answerParameterForm(orivex)) << orivex.screen();
    EXPECT_EQ(orivex.waitForExit(), 2) << orivex.screen();
    const std::string& output = orivex.output();
    std::size_t line =
        output.find("ORIVEX: reading demo.orx, line 12: \"4O.0\" is not a number\r\n");
    ASSERT_NE(line, std::string::npos) << output;
    EXPECT_TRUE(terminalRestored(output.substr(0, line)));
    EXPECT_EQ(output.find("\x1b", line), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.WKS"));
    EXPECT_EQ(readWholeFile(folder / "demo.orx"), crlf(text));
}

// A terminal that cannot place the cursor (TERM=dumb) cannot show the
// screens: one line and exit code 2, not a blank screen waiting for keys.
TEST(OrivexTerminal, ATerminalWithoutCursorAddressingIsRefused) {
    TemporaryFolder folder(false);
    TerminalSession orivex("orivex", folder.path(), {{"TERM", "dumb"}});
    EXPECT_EQ(orivex.waitForExit(), 2);
    EXPECT_NE(orivex.output().find(
                  "ORIVEX: starting: the terminal type (TERM) cannot place the cursor\r\n"),
              std::string::npos)
        << orivex.output();
}
