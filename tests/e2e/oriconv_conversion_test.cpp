#include "support/terminal_session.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

TEST(OriconvEndToEnd, ConvertsAWholeFile) {
    TemporaryFolder folder(false);
    std::filesystem::copy_file(testData("conv_legacy.DTA"), folder / "glen.dta");
    TerminalSession oriconv("oriconv", folder.path());
    ASSERT_TRUE(
        oriconv.waitForTextAt(10, 2, "This program converts data files prepared for use with"))
        << oriconv.screen();
    ASSERT_TRUE(
        oriconv.waitForTextAt(10, 8, "Enter filename to be converted (with no extension) > "))
        << oriconv.screen();
    // Backspace edits the line as it is typed.
    oriconv.type("Glex\x7fn\r");
    ASSERT_TRUE(oriconv.waitForTextAt(25, 11, "Output file is : Glen.ORX")) << oriconv.screen();
    EXPECT_TRUE(oriconv.waitForTextAt(25, 10, "Input file is  : Glen.DTA"));
    ASSERT_TRUE(oriconv.waitForTextAt(20, 16, "<U>pper, <L>ower or <B>oth > ")) << oriconv.screen();
    EXPECT_TRUE(oriconv.bright(41, 16));
    EXPECT_FALSE(oriconv.bright(42, 16));
    oriconv.type("xl");
    ASSERT_TRUE(oriconv.waitForTextAt(25, 22, "PRESS ANY KEY TO CONTINUE")) << oriconv.screen();
    EXPECT_TRUE(oriconv.waitForTextAt(20, 16, "<U>pper, <L>ower or <B>oth > Lower"));
    EXPECT_TRUE(oriconv.waitForTextAt(10, 20, "Total number of data =   6"));
    oriconv.type(" ");
    EXPECT_EQ(oriconv.waitForExit(), 0);
    EXPECT_EQ(readWholeFile(folder / "GLEN.ORX"), readWholeFile(testData("conv_legacy.ORX")));
}

TEST(OriconvEndToEnd, ABadDatumIsReportedAndTheOldFileKept) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "BAD.DTA", crlf("Title\n1 2 L N\n3 x L N\n"));
    const std::string oldOrx = crlf("Upper * old\n   1.0   2.0 L N\n");
    writeWholeFile(folder / "BAD.ORX", oldOrx);
    TerminalSession oriconv("oriconv", folder.path());
    ASSERT_TRUE(oriconv.waitForText("Enter filename")) << oriconv.screen();
    oriconv.type("BAD\r");
    ASSERT_TRUE(oriconv.waitForText("<B>oth > ")) << oriconv.screen();
    oriconv.type("u");
    EXPECT_EQ(oriconv.waitForExit(), 2);
    EXPECT_NE(oriconv.output().find("ORICONV: reading BAD.DTA, line 3: "), std::string::npos);
    EXPECT_EQ(readWholeFile(folder / "BAD.ORX"), oldOrx);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 2);
}

// Ctrl-C, Ctrl-backslash, SIGTERM and SIGHUP while the name or the
// hemisphere is asked end ORICONV with 130 and the terminal handed back;
// nothing is written.
TEST(OriconvEndToEnd, AnInterruptionEndsWith130AndWritesNothing) {
    for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        for (bool atHemisphere : {false, true}) {
            TemporaryFolder folder(false);
            writeWholeFile(folder / "GLEN.DTA", crlf("Title\n1 2 L N\n"));
            TerminalSession oriconv("oriconv", folder.path());
            ASSERT_TRUE(oriconv.waitForText("Enter filename")) << oriconv.screen();
            if (atHemisphere) {
                oriconv.type("GLEN\r");
                ASSERT_TRUE(oriconv.waitForText("<B>oth > ")) << oriconv.screen();
            } else {
                oriconv.type("GL");
                ASSERT_TRUE(oriconv.waitForText("> GL")) << oriconv.screen();
            }
            if (signal == SIGINT)
                oriconv.type("\x03");
            else if (signal == SIGQUIT)
                oriconv.type("\x1c");
            else
                oriconv.sendSignal(signal);
            EXPECT_EQ(oriconv.waitForExit(), 130) << signal;
            std::string output = oriconv.output();
            EXPECT_NE(output.find("\x1b[?1049l", output.rfind("\x1b[?1049h")), std::string::npos)
                << signal;
            int files = 0;
            for ([[maybe_unused]] const auto& entry :
                 std::filesystem::directory_iterator(folder.path()))
                ++files;
            EXPECT_EQ(files, 1) << signal << " " << atHemisphere;
        }
    }
}
