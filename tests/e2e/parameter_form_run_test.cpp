#include "e2e/parameter_form_keys.h"
#include "support/terminal_session.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const std::string foldData = "Lower * Fold hinge lineations\n"
                             "  45.0  30.0 L N\n"
                             " 120.0  10.0 L N\n"
                             " 300.0  65.0 L N\n"
                             " 210.0  45.0 P N\n";

bool closingQuestion(TerminalSession& orivex) {
    return orivex.waitForTextAt(19, 12, "Do you wish to plot another diagram (Y/N)?", 10000);
}

} // namespace

TEST(OrivexParameterForm, PlotterScatterDiagramWritesTheGoldenStream) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "FOLD.ORX", crlf(foldData));
    TerminalSession orivex("orivex", folder.path());
    ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();
    orivex.type("fold\r");
    ASSERT_TRUE(answerParameterForm(orivex, "opfs", "Fold hinge")) << orivex.screen();
    ASSERT_TRUE(orivex.waitForTextAt(14, 6, "<D>iameter in millimeters (20.0 - 200.0)"))
        << orivex.screen();
    ASSERT_TRUE(orivex.waitForTextAt(69, 8, "Scatter")) << orivex.screen();
    EXPECT_TRUE(orivex.waitForTextAt(16, 1, "Fold hinge"));
    EXPECT_TRUE(orivex.bright(2, 3));
    orivex.type("e");
    ASSERT_TRUE(closingQuestion(orivex)) << orivex.screen();
    orivex.type("n");
    EXPECT_EQ(orivex.waitForExit(), 0);
    EXPECT_EQ(readWholeFile(folder / "COM2.PLT"), readWholeFile(testData("form_scatter_COM2.PLT")));
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.INP"));
    EXPECT_FALSE(std::filesystem::exists(folder / "ORIVEX.WKS"));
}

TEST(OrivexParameterForm, RotationWithTheRotatedDataSavedWritesTheRotatedFile) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "FOLD.ORX", crlf(foldData));
    TerminalSession orivex("orivex", folder.path());
    ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();
    orivex.type("fold\r");
    ASSERT_TRUE(answerParameterForm(orivex, "opfsr90\r0\r90\r")) << orivex.screen();
    ASSERT_TRUE(orivex.waitForTextAt(14, 16, "<S>ave the rotated data?")) << orivex.screen();
    // The data file itself is refused, then a new name is taken.
    orivex.type("sfold\r");
    ASSERT_TRUE(orivex.waitForTextAt(14, 17, "That is the data file being plotted"))
        << orivex.screen();
    orivex.type("turned\r");
    ASSERT_TRUE(orivex.waitForTextAt(14, 16, "Rotated data will be written to file TURNED.ORX"))
        << orivex.screen();
    orivex.type("e");
    ASSERT_TRUE(closingQuestion(orivex)) << orivex.screen();
    orivex.type("n");
    EXPECT_EQ(orivex.waitForExit(), 0);
    EXPECT_EQ(readWholeFile(folder / "FOLD.ORX"), crlf(foldData));
    ASSERT_TRUE(std::filesystem::exists(folder / "TURNED.ORX"));
    std::string rotated = readWholeFile(folder / "TURNED.ORX");
    EXPECT_NE(rotated, readWholeFile(folder / "FOLD.ORX"));
    // A header and the four data, each line ended by CR LF.
    int lines = 0;
    for (std::size_t at = rotated.find("\r\n"); at != std::string::npos;
         at = rotated.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 5) << rotated;
}

TEST(OrivexParameterForm, KeptDefaultsStartTheNextPassAndTheNextRun) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "FOLD.ORX", crlf(foldData));
    {
        TerminalSession orivex("orivex", folder.path());
        ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();
        orivex.type("fold\r");
        ASSERT_TRUE(answerParameterForm(orivex, "plopfgk")) << orivex.screen();
        ASSERT_TRUE(orivex.waitForTextAt(69, 18, "Yes")) << orivex.screen();
        orivex.type("e");
        ASSERT_TRUE(closingQuestion(orivex)) << orivex.screen();
        ASSERT_TRUE(std::filesystem::exists(folder / "ORIVEX.INP"));
        orivex.type("y");
        ASSERT_TRUE(orivex.waitForTextAt(52, 6, "________.ORX")) << orivex.screen();
        orivex.type("fold\r");
        ASSERT_TRUE(answerParameterForm(orivex, "")) << orivex.screen();
        EXPECT_TRUE(orivex.waitForTextAt(69, 3, "Lower")) << orivex.screen();
        EXPECT_TRUE(orivex.waitForTextAt(69, 5, "Plotter")) << orivex.screen();
        EXPECT_TRUE(orivex.waitForTextAt(69, 8, "Great Circle")) << orivex.screen();
        EXPECT_TRUE(orivex.waitForTextAt(69, 18, "No ")) << orivex.screen();
        orivex.type("q");
        EXPECT_EQ(orivex.waitForExit(), 0);
    }
    std::string saved = readWholeFile(folder / "ORIVEX.INP");
    EXPECT_EQ(saved.substr(saved.find("\r\n") + 2),
              crlf("COM2 HP7475    PLOTTER - Port(LPT1,LPT2,COM1,COM2) Device(HP7475,LASER3)\n"
                   "Lower\nPlotter\n3\n100.0\nGreat Circle\n50\nNo \n0\n0\n0\nNo \n10\n"
                   "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\nYes\n"));

    // A new run starts from the file too.
    TerminalSession again("orivex", folder.path());
    ASSERT_TRUE(again.waitForTextAt(52, 6, "________.ORX")) << again.screen();
    again.type("fold\r");
    ASSERT_TRUE(answerParameterForm(again, "")) << again.screen();
    EXPECT_TRUE(again.waitForTextAt(69, 8, "Great Circle")) << again.screen();
    again.type("Q");
    EXPECT_EQ(again.waitForExit(), 0);
    EXPECT_EQ(readWholeFile(folder / "ORIVEX.INP"), saved);
}

TEST(OrivexParameterForm, AConfigurationReportShowsOnTheRestoredTerminal) {
    TemporaryFolder folder(false);
    std::string configuration = readWholeFile(testData("inp_defaults.INP"));
    configuration.replace(configuration.find("HP7475"), 6, "HP7440");
    writeWholeFile(folder / "ORIVEX.INP", configuration);
    TerminalSession orivex("orivex", folder.path());
    EXPECT_EQ(orivex.waitForExit(), 0);
    orivex.pump(200);
    const std::string& output = orivex.output();
    std::size_t first =
        output.find("   * ERROR *  The Plotting Device is set to HP7440 in the file ORIVEX.INP");
    ASSERT_NE(first, std::string::npos) << output;
    std::size_t third =
        output.find("                Acceptable devices are HP7475 or LASER3", first);
    ASSERT_NE(third, std::string::npos) << output;
    EXPECT_EQ(output.find("Enter the name of the data file"), std::string::npos);
}

TEST(OrivexParameterForm, AnInputErrorInTheConfigurationNamesTheLine) {
    TemporaryFolder folder(false);
    std::string configuration = readWholeFile(testData("inp_defaults.INP"));
    configuration.resize(configuration.find("\r\n5\r\n"));
    writeWholeFile(folder / "ORIVEX.INP", configuration);
    TerminalSession orivex("orivex", folder.path());
    EXPECT_EQ(orivex.waitForExit(), 2);
    orivex.pump(200);
    EXPECT_NE(
        orivex.output().find("ORIVEX: reading ORIVEX.INP, line 19: the file ends before this line"),
        std::string::npos)
        << orivex.output();
}
