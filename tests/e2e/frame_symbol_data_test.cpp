#include "e2e/parameter_form_keys.h"
#include "support/terminal_session.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// With the defaults (screen, figure "Contoured") a file of special data
// alone gives the empty frame with its symbols and great circles: the pass
// draws it, waits for a key, and leaves no scratch file behind.
TEST(OrivexSpecialDataOnly, DrawsTheEmptyFrameAndReturnsToTheClosingQuestion) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "SYMBOLS.ORX", readWholeFile(testData("frame_symbols_only.orx")));
    TerminalSession orivex("orivex", folder.path(), {{"SDL_VIDEODRIVER", "dummy"}});
    ASSERT_TRUE(orivex.waitForText("Enter the name of the data file")) << orivex.screen();
    orivex.type("symbols\r");
    ASSERT_TRUE(answerParameterForm(orivex)) << orivex.screen();
    ASSERT_TRUE(orivex.waitForTextAt(15, 12, "*** Please wait, the data are being processed ***"))
        << orivex.screen();
    orivex.pump(300);
    EXPECT_FALSE(orivex.waitForText("Do you wish", 200)) << "the diagram waits for a key";
    orivex.type(" ");
    ASSERT_TRUE(orivex.waitForTextAt(19, 12, "Do you wish to plot another diagram (Y/N)?"))
        << orivex.screen();
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.WKS"));
    orivex.type("n");
    EXPECT_EQ(orivex.waitForExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.WKS"));
}

} // namespace
