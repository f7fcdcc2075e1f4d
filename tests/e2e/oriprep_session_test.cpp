#include "support/terminal_session.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace {

// Types keys once the screen shows text at (column, row).
void typeAt(TerminalSession& oriprep, int column, int row, const std::string& text,
            const std::string& keys) {
    ASSERT_TRUE(oriprep.waitForTextAt(column, row, text)) << oriprep.screen();
    oriprep.type(keys);
}

void waitForMenu(TerminalSession& oriprep) {
    ASSERT_TRUE(oriprep.waitForTextAt(20, 21, "Enter your selection")) << oriprep.screen();
}

// A new file with the header typed, up to the main menu.
void createFile(TerminalSession& oriprep, const std::string& name) {
    typeAt(oriprep, 20, 6, " Enter a name for the data file", name + "\r");
    typeAt(oriprep, 9, 8, "Hemisphere on which the data are plotted : ", "l");
    typeAt(oriprep, 18, 10,
           "On the line below enter a Header for the file :", "Field trip x\bday 2\r");
    waitForMenu(oriprep);
}

TEST(OriprepEndToEnd, CreateQuitContinueAndEditAFile) {
    TemporaryFolder folder(false);
    {
        TerminalSession oriprep("oriprep", folder.path());
        ASSERT_TRUE(oriprep.waitForTextAt(22, 12, "ORIPREP")) << oriprep.screen();
        ASSERT_TRUE(oriprep.waitForTextAt(
            8, 1, "ORIPREP version 1.8 - A program to prepare input files for ORIVEX"))
            << oriprep.screen();
        createFile(oriprep, "trip");
        oriprep.type("1");
        typeAt(oriprep, 30, 1, "*** LINEAR DATA ***",
               "10\r20\r"
               "11\r21\r");
        typeAt(oriprep, 26, 7, "   3", "q\r");
        waitForMenu(oriprep);
        oriprep.type("2");
        typeAt(oriprep, 30, 1, "*** PLANAR DATA ***",
               "90\r40\re"
               "n"
               "q\r");
        waitForMenu(oriprep);
        oriprep.type("t");
        typeAt(oriprep, 19, 12, "Do you want to prepare another file? (Y/N)", "n");
        EXPECT_EQ(oriprep.waitForExit(), 0);
    }
    EXPECT_EQ(readWholeFile(folder / "TRIP.ORX"),
              crlf("Lower * Field trip day 2\n"
                   "  10.0  20.0 L N\n  11.0  21.0 L N\n  90.0  40.0 N N\n"));
    {
        TerminalSession oriprep("oriprep", folder.path());
        typeAt(oriprep, 20, 6, " Enter a name for the data file", "trip\r");
        typeAt(oriprep, 21, 9, "to Continue with this file type .... C", "c");
        waitForMenu(oriprep);
        oriprep.type("6");
        typeAt(oriprep, 27, 1, "*** SPECIAL PLANAR DATA ***", "");
        typeAt(oriprep, 21, 5, "   4",
               "120\r35\r"
               "q\r");
        waitForMenu(oriprep);
        oriprep.type("e");
        typeAt(oriprep, 30, 1, "*** EDIT THE FILE ***", "");
        typeAt(oriprep, 14, 25, "Indicate the NUMBER to be edited", "2\r");
        typeAt(oriprep, 11, 25, "The NUMBER selected = 2", "r");
        ASSERT_TRUE(oriprep.waitForTextAt(15, 5, "   2         90.0")) << oriprep.screen();
        typeAt(oriprep, 14, 25, "Indicate the NUMBER to be edited",
               "1\r"
               "m");
        typeAt(oriprep, 11, 25, "The NUMBER selected = 1",
               "15\r25\rp"
               "g"
               "0\r");
        waitForMenu(oriprep);
        oriprep.type("t");
        typeAt(oriprep, 19, 12, "Do you want to prepare another file? (Y/N)", "n");
        EXPECT_EQ(oriprep.waitForExit(), 0);
    }
    EXPECT_EQ(readWholeFile(folder / "TRIP.ORX"),
              crlf("Lower * Field trip day 2\n"
                   "  15.0  25.0 P G\n  90.0  40.0 N N\n 120.0  35.0 P G\n"));
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIPREPQ"));
}

TEST(OriprepEndToEnd, AnInterruptOnAnEntryScreenKeepsTheFinishedRows) {
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        TemporaryFolder folder(false);
        TerminalSession oriprep("oriprep", folder.path());
        createFile(oriprep, "cut");
        oriprep.type("4");
        typeAt(oriprep, 27, 1, "*** SPECIAL LINEAR DATA ***",
               "10\r20\r*"
               "30\r40\rx"
               "50\r");
        ASSERT_TRUE(oriprep.waitForTextAt(42, 7, "_____")) << oriprep.screen();
        if (signal == SIGINT)
            oriprep.type("\x03");
        else if (signal == SIGQUIT)
            oriprep.type("\x1c");
        else
            oriprep.sendSignal(signal);
        EXPECT_EQ(oriprep.waitForExit(), 130) << signal;
        EXPECT_EQ(readWholeFile(folder / "CUT.ORX"),
                  crlf("Lower * Field trip day 2\n  10.0  20.0 L *\n  30.0  40.0 L X\n"))
            << signal;
    }
}

// Every interruption in the editor leaves the data file as it was and
// erases the scratch file.
TEST(OriprepEndToEnd, AnInterruptInTheEditorLeavesTheFileAsItWas) {
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        TemporaryFolder folder(false);
        std::string before = crlf("Lower * x\n  10.0  20.0 L N\n  11.0  21.0 L N\n");
        writeWholeFile(folder / "KEEP.ORX", before);
        TerminalSession oriprep("oriprep", folder.path());
        typeAt(oriprep, 20, 6, " Enter a name for the data file", "keep\r");
        typeAt(oriprep, 21, 9, "to Continue", "c");
        waitForMenu(oriprep);
        oriprep.type("e");
        typeAt(oriprep, 14, 25, "Indicate the NUMBER to be edited", "1\rr");
        ASSERT_TRUE(oriprep.waitForTextAt(15, 4, "   1         11.0")) << oriprep.screen();
        EXPECT_TRUE(std::filesystem::exists(folder / "ORIPREPQ"));
        if (signal == SIGINT)
            oriprep.type("\x03");
        else if (signal == SIGQUIT)
            oriprep.type("\x1c");
        else
            oriprep.sendSignal(signal);
        EXPECT_EQ(oriprep.waitForExit(), 130) << signal;
        EXPECT_EQ(readWholeFile(folder / "KEEP.ORX"), before) << signal;
        EXPECT_FALSE(std::filesystem::exists(folder / "ORIPREPQ")) << signal;
    }
}

TEST(OriprepEndToEnd, QuitAtTheExistingFileQuestionLeavesTheFile) {
    TemporaryFolder folder(false);
    std::string before = crlf("Upper * x\n  10.0  20.0 L N\n");
    writeWholeFile(folder / "OLD.ORX", before);
    TerminalSession oriprep("oriprep", folder.path());
    typeAt(oriprep, 20, 6, " Enter a name for the data file", "old\r");
    typeAt(oriprep, 21, 13, "to Quit the program", "q");
    EXPECT_EQ(oriprep.waitForExit(), 0);
    EXPECT_EQ(readWholeFile(folder / "OLD.ORX"), before);
}

} // namespace
