#include "e2e/parameter_form_keys.h"
#include "support/terminal_session.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

// The default diagram of a new user is contoured, on the screen; the matrix
// file is asked for on the form with W.
TEST(OrivexContouredDiagram, DefaultDiagramWithItsMatrixFileAndStatistics) {
    TemporaryFolder folder(false);
    std::filesystem::copy_file(testData("contour_small.orx"), folder / "SMALL.ORX");
    TerminalSession orivex("orivex", folder.path(), {{"SDL_VIDEODRIVER", "dummy"}});
    ASSERT_TRUE(orivex.waitForText("Enter the name of the data file")) << orivex.screen();
    orivex.type("small\r");
    ASSERT_TRUE(answerParameterForm(orivex, "w")) << orivex.screen();
    ASSERT_TRUE(orivex.waitForTextAt(14, 12, "Enter a file name to receive data matrix"))
        << orivex.screen();
    orivex.type("dens\r");
    ASSERT_TRUE(orivex.waitForText("will be written to file DENS.MTX")) << orivex.screen();
    orivex.type("e");
    ASSERT_TRUE(orivex.waitForText("Please wait")) << orivex.screen();
    orivex.type(" "); // the diagram on the screen
    ASSERT_TRUE(orivex.waitForTextAt(1, 2, " The Maximum Concentration =  2 times uniform."))
        << orivex.screen();
    EXPECT_EQ(orivex.row(1).substr(0, 19), " Sample size =   10");
    EXPECT_EQ(orivex.row(4).substr(0, 26), "  0 times uniform occupies");
    EXPECT_TRUE(orivex.waitForText("Lower Hemisphere Input Data"));
    EXPECT_TRUE(orivex.waitForText("Upper Hemisphere Plot"));
    EXPECT_TRUE(orivex.waitForText("Press any key to continue"));
    orivex.type(" ");
    ASSERT_TRUE(orivex.waitForTextAt(19, 12, "Do you wish to plot another diagram (Y/N)?"))
        << orivex.screen();
    orivex.type("n");
    EXPECT_EQ(orivex.waitForExit(), 0);
    EXPECT_EQ(readWholeFile(folder / "DENS.MTX"),
              readWholeFile(testData("contour_small_default.MTX")));
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.WKS"));
}

// Asked for but with nothing to contour: the matrix file is there, empty.
TEST(OrivexContouredDiagram, TheMatrixFileStaysEmptyWithoutOrdinaryData) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "ONLY.ORX", crlf("Lower * specials only\n  30.0  40.0 L *\n"));
    TerminalSession orivex("orivex", folder.path(), {{"SDL_VIDEODRIVER", "dummy"}});
    ASSERT_TRUE(orivex.waitForText("Enter the name of the data file")) << orivex.screen();
    orivex.type("only\r");
    ASSERT_TRUE(answerParameterForm(orivex, "w")) << orivex.screen();
    ASSERT_TRUE(orivex.waitForTextAt(14, 12, "Enter a file name to receive data matrix"))
        << orivex.screen();
    orivex.type("dens\r");
    ASSERT_TRUE(orivex.waitForText("will be written to file DENS.MTX")) << orivex.screen();
    orivex.type("e");
    ASSERT_TRUE(orivex.waitForText("Please wait")) << orivex.screen();
    orivex.type(" ");
    ASSERT_TRUE(orivex.waitForTextAt(19, 12, "Do you wish to plot another diagram (Y/N)?"))
        << orivex.screen();
    orivex.type("n");
    EXPECT_EQ(orivex.waitForExit(), 0);
    ASSERT_TRUE(std::filesystem::exists(folder / "DENS.MTX"));
    EXPECT_EQ(readWholeFile(folder / "DENS.MTX"), "");
}
