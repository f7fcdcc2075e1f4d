#include "support/terminal_session.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

const std::string smallDataFile = "Lower * Three lines\r\n  45.0  30.0 L N\r\n 120.0  10.0 L N\r\n"
                                  " 300.0  65.0 L N\r\n";

bool choicesShown(TerminalSession& orivex) {
    return orivex.waitForTextAt(1, 8, "This file does not exist in this directory.") &&
           orivex.waitForTextAt(45, 8, "To enter another file name type <E>") &&
           orivex.waitForTextAt(48, 9, "To list available files type <L>") &&
           orivex.waitForTextAt(52, 10, "To quit the program type <Q>");
}

bool rowsBlank(TerminalSession& orivex, int first, int last) {
    for (int row = first; row <= last; ++row)
        if (!orivex.waitForTextAt(1, row, std::string(80, ' ')))
            return false;
    return true;
}

} // namespace

TEST(OrivexDataFileQuestion, MissingNameAnotherNameListingAndQuit) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "FOLD.ORX", smallDataFile);
    writeWholeFile(folder / "lineatn.orx", smallDataFile);
    writeWholeFile(folder / "Both.ORX", smallDataFile);
    writeWholeFile(folder / "GRID.MTX", "not listed");
    TerminalSession orivex("orivex", folder.path());
    ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();

    orivex.type("nothere\r");
    ASSERT_TRUE(choicesShown(orivex)) << orivex.screen();
    EXPECT_TRUE(orivex.bright(78, 8));
    EXPECT_FALSE(orivex.bright(77, 8));

    orivex.type("xe");
    ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();
    EXPECT_TRUE(rowsBlank(orivex, 8, 10)) << orivex.screen();

    orivex.type("still\r");
    ASSERT_TRUE(choicesShown(orivex)) << orivex.screen();
    orivex.type("l");
    ASSERT_TRUE(orivex.waitForTextAt(27, 8, " Directory of *.ORX files ")) << orivex.screen();
    EXPECT_TRUE(orivex.waitForTextAt(2, 8, "\u2554\u2550\u2550")) << orivex.screen();
    EXPECT_TRUE(orivex.waitForTextAt(79, 8, "\u2557")) << orivex.screen();
    EXPECT_TRUE(orivex.waitForTextAt(2, 9, "\u2551  Both.ORX       FOLD.ORX       lineatn.orx"))
        << orivex.screen();
    EXPECT_TRUE(orivex.waitForTextAt(2, 13, "\u255a")) << orivex.screen();
    EXPECT_TRUE(orivex.waitForTextAt(22, 13, " Press ENTER to continue the program "))
        << orivex.screen();

    orivex.type("q\r");
    ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();
    EXPECT_TRUE(rowsBlank(orivex, 8, 14)) << orivex.screen();

    orivex.type("gone\r");
    ASSERT_TRUE(choicesShown(orivex)) << orivex.screen();
    orivex.type("q");
    EXPECT_EQ(orivex.waitForExit(), 0) << orivex.screen();
}

TEST(OrivexDataFileQuestion, ALowerCaseFileIsFoundByItsUpperCaseName) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "fold.orx", smallDataFile);
    TerminalSession orivex("orivex", folder.path(), {{"SDL_VIDEODRIVER", "dummy"}});
    ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();
    orivex.type("fold\r");
    // The name is taken at once: the form asks for the diagram's title.
    EXPECT_TRUE(orivex.waitForTextAt(16, 8, "On the line below enter the title for the diagram:"))
        << orivex.screen();
    EXPECT_EQ(orivex.output().find("This file does not exist"), std::string::npos);
    orivex.sendSignal(SIGTERM);
    EXPECT_EQ(orivex.waitForExit(), 130);
}
