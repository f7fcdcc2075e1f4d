#include "e2e/parameter_form_keys.h"
#include "support/terminal_session.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

TEST(OrivexEndToEnd, BannerTitleScreenNameAndClosingQuestion) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "A.ORX",
                   crlf("Lower * Two lines\n  45.0  30.0 L N\n 120.0  10.0 L N\n"));
    TerminalSession orivex("orivex", folder.path(), {{"SDL_VIDEODRIVER", "dummy"}});
    ASSERT_TRUE(orivex.waitForTextAt(22, 12, "ORIVEX")) << orivex.screen();
    ASSERT_TRUE(orivex.waitForTextAt(
        9, 1, "ORIVEX version 1.8 - A program to prepare orientation diagrams."))
        << orivex.screen();
    EXPECT_TRUE(orivex.waitForTextAt(20, 6, "Enter the name of the data file"));
    EXPECT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX"));
    orivex.type("demo\r");
    ASSERT_TRUE(orivex.waitForTextAt(1, 8, "This file does not exist in this directory."))
        << orivex.screen();
    EXPECT_TRUE(orivex.waitForTextAt(52, 6, "DEMO.ORX    ")) << orivex.screen();
    orivex.type("e");
    ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();
    orivex.type("a\r");
    ASSERT_TRUE(answerParameterForm(orivex)) << orivex.screen();
    // The screen diagram waits for a key.
    ASSERT_TRUE(orivex.waitForText("Please wait")) << orivex.screen();
    orivex.type(" ");
    // A contoured diagram's statistics stay until a second key.
    ASSERT_TRUE(orivex.waitForText("Press any key to continue")) << orivex.screen();
    orivex.type(" ");
    ASSERT_TRUE(orivex.waitForTextAt(19, 12, "Do you wish to plot another diagram (Y/N)?"))
        << orivex.screen();
    orivex.type("x");
    orivex.type("y");
    ASSERT_TRUE(orivex.waitForTextAt(20, 6, "Enter the name of the data file")) << orivex.screen();
    orivex.type("a\r");
    ASSERT_TRUE(answerParameterForm(orivex)) << orivex.screen();
    // The screen diagram waits for a key.
    ASSERT_TRUE(orivex.waitForText("Please wait")) << orivex.screen();
    orivex.type(" ");
    // A contoured diagram's statistics stay until a second key.
    ASSERT_TRUE(orivex.waitForText("Press any key to continue")) << orivex.screen();
    orivex.type(" ");
    ASSERT_TRUE(orivex.waitForTextAt(19, 12, "Do you wish")) << orivex.screen();
    orivex.type("n");
    EXPECT_EQ(orivex.waitForExit(), 0);
}

TEST(OrivexEndToEnd, RefusesAStandardInputThatIsNoTerminal) {
    std::string command = std::string(BUILD_DIR) + "/orivex < /dev/null > /dev/null 2>&1";
    int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

TEST(OrivexEndToEnd, InterruptRestoresTheTerminalAndExits130) {
    TemporaryFolder folder(false);
    TerminalSession orivex("orivex", folder.path());
    ASSERT_TRUE(orivex.waitForText("Enter the name of the data file")) << orivex.screen();
    orivex.type("\x03");
    EXPECT_EQ(orivex.waitForExit(), 130);
}
