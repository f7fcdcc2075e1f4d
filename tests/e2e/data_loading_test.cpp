#include "e2e/parameter_form_keys.h"
#include "support/terminal_session.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(OrivexDataLoading, AWrongHemisphereWordStopsWithTheMessageAndExitCodeZero) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "OLD.ORX", crlf("Lowr  * made by another version\n  30.0  40.0 L N\n"));
    TerminalSession orivex("orivex", folder.path());
    ASSERT_TRUE(orivex.waitForText("Enter the name of the data file")) << orivex.screen();
    orivex.type("old\r");
    ASSERT_TRUE(answerParameterForm(orivex)) << orivex.screen();
    EXPECT_EQ(orivex.waitForExit(), 0) << orivex.screen();
    orivex.pump(200);
    EXPECT_NE(orivex.output().find(
                  "**ERROR**  Input data file and this version of ORIVEX are inconsistent."),
              std::string::npos)
        << orivex.output();
    EXPECT_NE(
        orivex.output().find("      Check that the version of the program ORIPREP used to prepare"),
        std::string::npos);
    EXPECT_NE(
        orivex.output().find("         the data file and this version of ORIVEX are the same!"),
        std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.WKS"));
    EXPECT_EQ(readWholeFile(folder / "OLD.ORX"),
              crlf("Lowr  * made by another version\n  30.0  40.0 L N\n"));
}

TEST(OrivexDataLoading, SpecialDataPastThreeHundredAreNamedOnTheClosingScreen) {
    TemporaryFolder folder(false);
    std::string text = "Lower * many symbols\n";
    for (int i = 0; i < 303; ++i)
        text += "  10.0  20.0 L *\n";
    writeWholeFile(folder / "MANY.ORX", crlf(text));
    TerminalSession orivex("orivex", folder.path(), {{"SDL_VIDEODRIVER", "dummy"}});
    ASSERT_TRUE(orivex.waitForText("Enter the name of the data file")) << orivex.screen();
    orivex.type("many\r");
    ASSERT_TRUE(answerParameterForm(orivex)) << orivex.screen();
    // The screen diagram waits for a key.
    ASSERT_TRUE(orivex.waitForText("Please wait")) << orivex.screen();
    orivex.type(" ");
    ASSERT_TRUE(orivex.waitForTextAt(19, 12, "Do you wish to plot another diagram (Y/N)?"))
        << orivex.screen();
    EXPECT_TRUE(
        orivex.waitForTextAt(19, 14, "More than 300 special data: 3 left out of this diagram."))
        << orivex.screen();
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.WKS"));
    orivex.type("n");
    EXPECT_EQ(orivex.waitForExit(), 0);
}

TEST(OrivexDataLoading, AnUnknownDirectionLetterIsAnInputErrorNamingFileLineAndLetter) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "ODD.ORX", crlf("Lower * x\n  30.0  40.0 L N\n  10.0  20.0 X N\n"));
    TerminalSession orivex("orivex", folder.path());
    ASSERT_TRUE(orivex.waitForText("Enter the name of the data file")) << orivex.screen();
    orivex.type("odd\r");
    ASSERT_TRUE(answerParameterForm(orivex)) << orivex.screen();
    EXPECT_EQ(orivex.waitForExit(), 2) << orivex.screen();
    orivex.pump(200);
    EXPECT_NE(orivex.output().find("ORIVEX: reading ODD.ORX, line 3: \"X\" is not a direction "
                                   "letter (L, P, N, E, S or W)"),
              std::string::npos)
        << orivex.output();
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.WKS"));
}

TEST(OrivexDataLoading, TheScratchFileLivesOnlyWhileTheDiagramIsShown) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "DEMO.ORX",
                   crlf("Lower * two lines\n  45.0  30.0 L N\n 120.0  10.0 L N\n"));
    TerminalSession orivex("orivex", folder.path(), {{"SDL_VIDEODRIVER", "dummy"}});
    ASSERT_TRUE(orivex.waitForText("Enter the name of the data file")) << orivex.screen();
    orivex.type("demo\r");
    ASSERT_TRUE(answerParameterForm(orivex)) << orivex.screen();
    ASSERT_TRUE(orivex.waitForText("Please wait")) << orivex.screen();
    orivex.pump(300);
    // Two records of 13 bytes while the screen diagram waits for its key.
    ASSERT_TRUE(std::filesystem::exists(folder / "ORIVEX.WKS"));
    EXPECT_EQ(std::filesystem::file_size(folder / "ORIVEX.WKS"), 26u);
    orivex.type("\x03");
    EXPECT_EQ(orivex.waitForExit(), 130);
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.WKS"));
    EXPECT_EQ(readWholeFile(folder / "DEMO.ORX"),
              crlf("Lower * two lines\n  45.0  30.0 L N\n 120.0  10.0 L N\n"));
}
