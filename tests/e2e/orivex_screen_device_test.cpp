#include "e2e/parameter_form_keys.h"
#include "support/terminal_session.h"
#include "support/test_files.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// The screen device under SDL's dummy video driver: graphics mode opens with
// no window anyone sees, and the closing key comes from the console.
TEST(OrivexScreenDevice, OpensUnderTheDummyDriverAndWaitsForAConsoleKey) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "DEMO.ORX", crlf("Lower * One line\n  45.0  30.0 L N\n"));
    TerminalSession orivex("orivex", folder.path(), {{"SDL_VIDEODRIVER", "dummy"}});
    ASSERT_TRUE(orivex.waitForText("Enter the name of the data file")) << orivex.screen();
    orivex.type("demo\r");
    ASSERT_TRUE(answerParameterForm(orivex)) << orivex.screen();
    ASSERT_TRUE(orivex.waitForTextAt(15, 12, "*** Please wait, the data are being processed ***"))
        << orivex.screen();
    // Still waiting: the diagram stays until a key is pressed.
    orivex.pump(300);
    EXPECT_FALSE(orivex.waitForText("Do you wish", 200));
    // An arrow key is one key press although it arrives as two codes.
    orivex.type("\x1b[A");
    ASSERT_TRUE(orivex.waitForTextAt(19, 12, "Do you wish to plot another diagram (Y/N)?"))
        << orivex.screen();
    EXPECT_EQ(orivex.row(1), std::string(80, ' '));
    orivex.type("n");
    EXPECT_EQ(orivex.waitForExit(), 0);
    // The screen device writes no port file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

// SDL must leave Ctrl-C to the program: it ends the run, it is no key press.
TEST(OrivexScreenDevice, CtrlCDuringTheKeyWaitEndsTheProgram) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "DEMO.ORX", crlf("Lower * One line\n  45.0  30.0 L N\n"));
    TerminalSession orivex("orivex", folder.path(), {{"SDL_VIDEODRIVER", "dummy"}});
    ASSERT_TRUE(orivex.waitForText("Enter the name of the data file")) << orivex.screen();
    orivex.type("demo\r");
    ASSERT_TRUE(answerParameterForm(orivex)) << orivex.screen();
    ASSERT_TRUE(orivex.waitForText("Please wait")) << orivex.screen();
    orivex.pump(300);
    orivex.type("\x03");
    EXPECT_EQ(orivex.waitForExit(), 130);
    EXPECT_EQ(orivex.screen().find("Do you wish"), std::string::npos);
}

// Without a display SDL would quietly choose an invisible driver; the screen
// device refuses it instead of waiting in front of a window nobody sees.
TEST(OrivexScreenDevice, WithoutADisplayEndsWithTheGraphicsInitErrorAndExitCodeOne) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "DEMO.ORX", crlf("Lower * One line\n  45.0  30.0 L N\n"));
    TerminalSession orivex("orivex", folder.path());
    ASSERT_TRUE(orivex.waitForText("Enter the name of the data file")) << orivex.screen();
    orivex.type("demo\r");
    ASSERT_TRUE(answerParameterForm(orivex)) << orivex.screen();
    EXPECT_EQ(orivex.waitForExit(), 1);
    EXPECT_NE(orivex.output().find("Graphics init error: "), std::string::npos) << orivex.output();
}

} // namespace
