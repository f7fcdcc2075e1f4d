/*
 * Checks how ORIVEX.INP is read and written: the exact bytes when saved, the tolerance of hand
 * edits when read, and the report given for a file that cannot be used. Most tests build a text,
 * write it under a relative name in a TemporaryFolder and load it into fresh DiagramParameters,
 * through loaded() where it must be accepted and loadExpectingEnd() where it must end the program.
 * The folder is declared first because the names are looked up in it. Two device lines head the
 * file and are judged apart from the form values: a wrong port ends the program, a form value out
 * of range brings back the default form.
 */
#include "apps/orivex/device_configuration.h"
#include "apps/orivex/parameters.h"
#include "platform/process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using orivex::app::DiagramParameters;
using orivex::app::OutputDevice;
using orivex::app::applyDefaultParameters;
using orivex::app::loadDeviceConfiguration;
using orivex::app::saveDeviceConfiguration;
using orivex::platform::ProgramExit;
using orivex::platform::programEndOf;

using namespace stereonet;

namespace {

// Text that may trail the settings on the printer line. One case of the test on edited comments
// appends it after a tab, to show that a tab separates as well as a blank.
const std::string printerComment =
    "     PRINTER - Port(LPT1,LPT2,COM1,COM2) H.Pitch(60) V.Pitch(72,60)";
// Appended directly after HP7475 in one case, so its leading blanks are what keeps it apart from
// the model name.
const std::string plotterComment = "    PLOTTER - Port(LPT1,LPT2,COM1,COM2) Device(HP7475,LASER3)";
const std::string formLines =
    "Upper\nScreen\n1\n100.0\nContoured\n50\nNo \n0\n0\n0\nNo \n10\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"
    "10\nYes\n";

std::string configuration(const std::string& printerLine, const std::string& plotterLine,
                          const std::string& rest = formLines) {
    // Callers give plain line feeds; the whole text goes through crlf once, here.
    return crlf(printerLine + "\n" + plotterLine + "\n" + rest);
}

// The end the loader took: its exit code and what it printed.
ProgramExit loadExpectingEnd() {
    DiagramParameters p;
    // An end arrives in one of two ways: as a ProgramExit from the loader itself, or as another
    // exception that programEndOf turns into one. Both are returned alike, so callers compare exit
    // code, stream and message without knowing which way was taken.
    try {
        loadDeviceConfiguration(p);
    } catch (const ProgramExit& end) {
        return end;
    } catch (const std::exception& failure) {
        return programEndOf(failure);
    }
    // Reached only when the load succeeded. ADD_FAILURE records the failure and goes on, which
    // suits a function that has to return a value; a fatal check could not be used here. The
    // caller's own checks then run on an empty end.
    ADD_FAILURE() << "the file was accepted";
    return {};
}

DiagramParameters loaded() {
    DiagramParameters p;
    loadDeviceConfiguration(p);
    return p;
}

DiagramParameters defaults() {
    DiagramParameters p;
    applyDefaultParameters(p);
    return p;
}

// Compares the form values and leaves out ports, pitches and plotter model, so a test can expect
// the default form beside device settings of its own. Levels beyond contourCount are not compared
// and may differ.
void expectSameFormValues(const DiagramParameters& p, const DiagramParameters& q) {
    EXPECT_EQ(p.plotHemisphere, q.plotHemisphere);
    EXPECT_EQ(p.outputDevice, q.outputDevice);
    EXPECT_EQ(p.outputDeviceText, q.outputDeviceText);
    EXPECT_EQ(p.diameterText, q.diameterText);
    EXPECT_EQ(p.figure, q.figure);
    EXPECT_EQ(p.gridSizeText, q.gridSizeText);
    EXPECT_EQ(p.rotate, q.rotate);
    EXPECT_EQ(p.rotationAzimuthText, q.rotationAzimuthText);
    EXPECT_EQ(p.rotationPlungeText, q.rotationPlungeText);
    EXPECT_EQ(p.rotationAngleText, q.rotationAngleText);
    EXPECT_EQ(p.keepAsDefaults, q.keepAsDefaults);
    // Differing counts end this helper here, before the levels and the average; the calling test
    // still goes on.
    ASSERT_EQ(p.contourCount, q.contourCount);
    for (int i = 0; i < p.contourCount; ++i)
        EXPECT_EQ(p.contourLevelText[i], q.contourLevelText[i]) << i;
    EXPECT_EQ(p.average, q.average);
}

} // namespace

TEST(DeviceConfiguration, TheDefaultsAreSavedByteForByte) {
    TemporaryFolder folder;
    DiagramParameters p = defaults();
    // Set to Yes so that the reset can be seen: saving puts the flag back to "No " in the caller's
    // parameters as well, and that is already its default.
    p.keepAsDefaults = "Yes";
    saveDeviceConfiguration(p);
    EXPECT_EQ(p.keepAsDefaults, "No ");
    EXPECT_EQ(readWholeFile("ORIVEX.INP"), readWholeFile(testData("inp_defaults.INP")));
    // Nothing else is left in the folder: the temporary file was renamed.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("."))
        ++files;
    EXPECT_EQ(files, 1);
}

// The file has one line per level, so its length follows the count: 2 device lines, 12 form lines
// up to the count, 5 levels and the average make 20.
TEST(DeviceConfiguration, FiveLevelsGiveTwentyLinesThatReadBack) {
    TemporaryFolder folder;
    DiagramParameters p = defaults();
    p.printerPort = "LPT2";
    p.verticalPitch = 60;
    p.plotterPort = "COM1";
    p.plotterModel = "LASER3";
    p.plotHemisphere = "Both ";
    p.outputDevice = OutputDevice::Plotter;
    p.outputDeviceText = "Plotter";
    p.diameterText = "150.5";
    p.figure = "Great Circle";
    p.gridSizeText = "40";
    p.rotate = "Yes";
    p.rotationAzimuthText = "120";
    p.rotationPlungeText = "-30";
    p.rotationAngleText = "-45.5";
    p.keepAsDefaults = "Yes";
    p.contourCount = 5;
    // The table has ten entries whatever the count is. Those after 32 lie beyond contourCount and
    // must not reach the file.
    p.contourLevelText = {"2", "4", "8", "16", "32", "6", "7", "8", "9", "10"};
    p.average = "No ";
    saveDeviceConfiguration(p);
    EXPECT_EQ(readWholeFile("ORIVEX.INP"), readWholeFile(testData("inp_five_levels.INP")));

    DiagramParameters back = loaded();
    expectSameFormValues(back, p);
    // The helper above skips the device settings, so they are checked here, each pitch both as an
    // integer and as its real counterpart.
    EXPECT_EQ(back.printerPort, "LPT2");
    EXPECT_EQ(back.horizontalPitch, 60);
    EXPECT_EQ(back.verticalPitch, 60);
    EXPECT_EQ(back.horizontalPitchReal, 60.0);
    EXPECT_EQ(back.verticalPitchReal, 60.0);
    EXPECT_EQ(back.plotterPort, "COM1");
    EXPECT_EQ(back.plotterModel, "LASER3");
}

TEST(DeviceConfiguration, ADifferentlyCasedFileIsReadAndReplacedUnderItsOwnName) {
    TemporaryFolder folder;
    writeWholeFile("orivex.inp", configuration("COM1 60 60", "LPT2 LASER3"));
    DiagramParameters p = loaded();
    EXPECT_EQ(p.printerPort, "COM1");
    EXPECT_EQ(p.plotterPort, "LPT2");
    p.average = "No ";
    saveDeviceConfiguration(p);
    // Where the file system tells case apart, no ORIVEX.INP may have appeared beside orivex.inp;
    // where it does not, both names exist but lead to one file. The exists test stands first so
    // that equivalent is asked only about a name that is there.
    EXPECT_FALSE(std::filesystem::exists("ORIVEX.INP") &&
                 !std::filesystem::equivalent("ORIVEX.INP", "orivex.inp"));
    // The two checks belong together: the device settings survived the saving, and the changed
    // average was written to the file that is read next.
    EXPECT_EQ(readWholeFile("orivex.inp").substr(0, 10), "COM1 60 60");
    EXPECT_EQ(loaded().average, "No ");
}

TEST(DeviceConfiguration, CommentsEditedOrRemovedByHandChangeNothing) {
    TemporaryFolder folder;
    // Settings are the words at the start of a line, three for the printer and two for the
    // plotter. The cases vary what surrounds them: nothing, free text, wider gaps and the full
    // comments.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"LPT1 60 72", "COM2 HP7475"},
        {"LPT1 60 72 my printer upstairs", "COM2 HP7475 the old plotter"},
        {"LPT1   60     72", "COM2 HP7475"},
        {"LPT1 60 72\t" + printerComment, "COM2 HP7475" + plotterComment},
    };
    for (const auto& [printer, plotter] : cases) {
        writeWholeFile("ORIVEX.INP", configuration(printer, plotter));
        DiagramParameters p = loaded();
        EXPECT_EQ(p.printerPort, "LPT1") << printer;
        EXPECT_EQ(p.horizontalPitch, 60) << printer;
        EXPECT_EQ(p.verticalPitch, 72) << printer;
        EXPECT_EQ(p.plotterPort, "COM2") << plotter;
        EXPECT_EQ(p.plotterModel, "HP7475") << plotter;
        expectSameFormValues(p, defaults());
    }
}

TEST(DeviceConfiguration, LinesEndingInLineFeedsAloneAndAnEndOfFileMarkReadAlike) {
    TemporaryFolder folder;
    // Cutting the last character of formLines takes away the final line feed, so the closing "Yes"
    // ends with the file and must still count as a line.
    writeWholeFile("ORIVEX.INP",
                   "LPT1 60 72\nCOM2 HP7475\n" + formLines.substr(0, formLines.size() - 1));
    expectSameFormValues(loaded(), defaults());
    // The mark is the byte 0x1a. It follows the last line end, so it stands on a line of its own
    // and must not disturb the values before it.
    writeWholeFile("ORIVEX.INP", configuration("LPT1 60 72", "COM2 HP7475") + "\x1a");
    expectSameFormValues(loaded(), defaults());
    std::string loneCr = "LPT1 60 72\nCOM2 HP7475\n" + formLines;
    // Now a carriage return alone ends every line; a reader that splits at line feeds only would
    // see a single line.
    std::replace(loneCr.begin(), loneCr.end(), '\n', '\r');
    writeWholeFile("ORIVEX.INP", loneCr);
    expectSameFormValues(loaded(), defaults());
}

// Unacceptable device settings: the first failing check is reported in three
// lines and the program ends in order, before the title screen.
TEST(DeviceConfiguration, UnacceptableDeviceSettingsEndWithTheirReport) {
    // The first and third lines of the report expected for a pair of device lines. The second is
    // blank in each case and is put in where the message is compared.
    struct Case {
        std::string printerLine;
        std::string plotterLine;
        std::string first;
        std::string third;
    };
    const std::string portsAccepted =
        "                 Acceptable values are LPT1, LPT2, COM1 or COM2.";
    // The third case shows the order of the checks: both ports, the pitch and the device are
    // wrong, yet the printer port alone is reported. Words must match in case, so lpt1 is refused.
    // A pitch is printed at least two characters wide: 6 gives " 6", 120 keeps its three. In the
    // last case the literal is split after \x1b because the digit 1 would otherwise be read as
    // part of the escape.
    const std::vector<Case> cases = {
        {"LPT3 60 72", "COM2 HP7475",
         "      * ERROR *  The Printer Port is set to LPT3 in the file ORIVEX.INP", portsAccepted},
        {"lpt1 60 72", "COM2 HP7475",
         "      * ERROR *  The Printer Port is set to lpt1 in the file ORIVEX.INP", portsAccepted},
        {"LPT3 66 66", "COM7 HP7440",
         "      * ERROR *  The Printer Port is set to LPT3 in the file ORIVEX.INP", portsAccepted},
        {"LPT1 60 66", "COM2 HP7475",
         "      * ERROR * The Printer pitch is set to 60 by 66 in the file ORIVEX.INP",
         "                      Acceptable values are 60 72 or 60 60"},
        {"LPT1  6 72", "COM2 HP7475",
         "      * ERROR * The Printer pitch is set to  6 by 72 in the file ORIVEX.INP",
         "                      Acceptable values are 60 72 or 60 60"},
        {"LPT1 120 72", "COM2 HP7475",
         "      * ERROR * The Printer pitch is set to 120 by 72 in the file ORIVEX.INP",
         "                      Acceptable values are 60 72 or 60 60"},
        {"LPT1 60 72", "LPT9 HP7475",
         "      * ERROR *  The Plotter Port is set to LPT9 in the file ORIVEX.INP", portsAccepted},
        {"LPT1 60 72", "com2 HP7475",
         "      * ERROR *  The Plotter Port is set to com2 in the file ORIVEX.INP", portsAccepted},
        {"LPT1 60 72", "COM2 HP7440",
         "   * ERROR *  The Plotting Device is set to HP7440 in the file ORIVEX.INP",
         "                Acceptable devices are HP7475 or LASER3"},
        {"LPT1 60 72", "COM2 laser3",
         "   * ERROR *  The Plotting Device is set to laser3 in the file ORIVEX.INP",
         "                Acceptable devices are HP7475 or LASER3"},
        {"LPT1 60 72", "COM2 HP74",
         "   * ERROR *  The Plotting Device is set to HP74 in the file ORIVEX.INP",
         "                Acceptable devices are HP7475 or LASER3"},
        // The report names what the file holds, but no control character
        // reaches the terminal.
        {"LP\x1b"
         "1 60 72",
         "COM2 HP7475", "      * ERROR *  The Printer Port is set to LP?1 in the file ORIVEX.INP",
         portsAccepted},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        const std::string text = configuration(c.printerLine, c.plotterLine);
        writeWholeFile("ORIVEX.INP", text);
        ProgramExit end = loadExpectingEnd();
        // This is an orderly end, with code 0 and no use of standard error, unlike the input
        // errors of the next test, which give code 2 there.
        EXPECT_EQ(end.exitCode, 0) << c.printerLine << " / " << c.plotterLine;
        EXPECT_FALSE(end.toStandardError);
        EXPECT_EQ(end.message, c.first + "\n\n" + c.third + "\n")
            << c.printerLine << " / " << c.plotterLine;
        // Refusing the settings must leave the user's file as it was.
        EXPECT_EQ(readWholeFile("ORIVEX.INP"), text);
    }
}

TEST(DeviceConfiguration, ANumberThatIsNoIntegerOrAShortFileIsAnInputErrorNamingTheLine) {
    struct Case {
        std::string text;
        std::string message;
    };
    std::string tail = "No \n0\n0\n0\nNo \n";
    const std::vector<Case> cases = {
        {"LPT1 6O 72\nCOM2 HP7475\n" + formLines,
         "ORIVEX: reading ORIVEX.INP, line 1: the horizontal pitch \"6O\" is not an integer\n"},
        {"LPT1 60\nCOM2 HP7475\n" + formLines,
         "ORIVEX: reading ORIVEX.INP, line 1: the vertical pitch is missing\n"},
        {"LPT1 60 72.0\nCOM2 HP7475\n" + formLines,
         "ORIVEX: reading ORIVEX.INP, line 1: the vertical pitch \"72.0\" is not an integer\n"},
        {"LPT1 60 72\nCOM2 HP7475\nUpper\nScreen\none\n" + formLines.substr(15),
         "ORIVEX: reading ORIVEX.INP, line 5: the output device \"one\" is not an integer\n"},
        {"LPT1 60 72\nCOM2 HP7475\nUpper\nScreen\n1\n100.0\nContoured\n50\n" + tail + "\n1\nYes\n",
         "ORIVEX: reading ORIVEX.INP, line 14: the contour count is missing\n"},
        {"LPT1 60 72\n", "ORIVEX: reading ORIVEX.INP, line 2: the file ends before this line\n"},
        {"LPT1 60 72\nCOM2 HP7475\nUpper\nScreen\n1\n100.0\nContoured\n50\n" + tail + "3\n1\n2\n",
         "ORIVEX: reading ORIVEX.INP, line 17: the file ends before this line\n"},
        {"LPT1 60 72\nCOM2 HP7475\nUpper\nScreen\n1\n100.0\nContoured\n50\n" + tail +
             "3\n1\n2\n3\n",
         "ORIVEX: reading ORIVEX.INP, line 18: the file ends before this line\n"},
        {"", "ORIVEX: reading ORIVEX.INP, line 1: the file ends before this line\n"},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        writeWholeFile("ORIVEX.INP", crlf(c.text));
        ProgramExit end = loadExpectingEnd();
        EXPECT_EQ(end.exitCode, 2) << c.text;
        EXPECT_TRUE(end.toStandardError);
        EXPECT_EQ(end.message, c.message) << c.text;
    }
}

// More levels than the table holds, none, a device that does not exist, no
// diameter or a grid finer than 20:
// the form starts from the built-in values, the device lines still count.
TEST(DeviceConfiguration, AContourCountOutsideOneToTenFallsBackToTheDefaults) {
    // All twelve level lines are really written, so the fallback comes from the count and not from
    // a file that ends too early.
    std::string levels12;
    for (int i = 1; i <= 12; ++i)
        levels12 += std::to_string(i) + "\n";
    // Each value here differs from its default, so one that was kept by mistake would show in the
    // comparison.
    const std::string head = "Lower\nPlotter\n3\n150.0\nScatter\n30\nYes\n10\n20\n30\nYes\n";
    // The first three cases spoil the count with 12, 0 and -3. The other four have a good count of
    // 2 and spoil one value each: device 4, diameter 0, grid size 0 and grid size 18.
    const std::vector<std::string> rests = {
        head + "12\n" + levels12 + "No \n",
        head + "0\nNo \n",
        head + "-3\nNo \n",
        "Lower\nPlotter\n4\n150.0\nScatter\n30\nYes\n10\n20\n30\nYes\n2\n1\n2\nNo \n",
        "Lower\nPlotter\n3\n0\nScatter\n30\nYes\n10\n20\n30\nYes\n2\n1\n2\nNo \n",
        "Lower\nPlotter\n3\n150.0\nScatter\n0\nYes\n10\n20\n30\nYes\n2\n1\n2\nNo \n",
        "Lower\nPlotter\n3\n150.0\nScatter\n18\nYes\n10\n20\n30\nYes\n2\n1\n2\nNo \n",
    };
    for (const auto& rest : rests) {
        TemporaryFolder folder;
        writeWholeFile("ORIVEX.INP", configuration("COM1 60 60", "LPT2 LASER3", rest));
        DiagramParameters p = loaded();
        expectSameFormValues(p, defaults());
        EXPECT_EQ(p.printerPort, "COM1");
        EXPECT_EQ(p.verticalPitch, 60);
        EXPECT_EQ(p.verticalPitchReal, 60.0);
        EXPECT_EQ(p.plotterPort, "LPT2");
        EXPECT_EQ(p.plotterModel, "LASER3");
    }
}

TEST(DeviceConfiguration, FormLinesAreTakenAsTheyStandUpToTheirLength) {
    TemporaryFolder folder;
    // Each text is cut to the width of its form field: five characters for hemisphere and
    // diameter, seven for the device, twelve for the figure, three for the grid size and the
    // answers, two for a level. So "Contoured diagram" becomes "Contoured di" and level 123
    // becomes 12. The words are not judged: "Sideways" is kept as "Sidew".
    writeWholeFile("ORIVEX.INP",
                   configuration("LPT1 60 72", "COM2 HP7475",
                                 "Sideways\nPrinterX\n2\n123456\nContoured diagram\n1234\n"
                                 "Yesterday\n1\n2\n3\nmaybe\n2\n123\n9\nYes please\n"));
    DiagramParameters p = loaded();
    EXPECT_EQ(p.plotHemisphere, "Sidew");
    EXPECT_EQ(p.outputDeviceText, "Printer");
    EXPECT_EQ(p.outputDevice, OutputDevice::Printer);
    EXPECT_EQ(p.diameterText, "12345");
    EXPECT_EQ(p.figure, "Contoured di");
    EXPECT_EQ(p.gridSizeText, "123");
    EXPECT_EQ(p.rotate, "Yes");
    EXPECT_EQ(p.keepAsDefaults, "may");
    EXPECT_EQ(p.contourCount, 2);
    EXPECT_EQ(p.contourLevelText[0], "12");
    EXPECT_EQ(p.contourLevelText[1], "9");
    EXPECT_EQ(p.average, "Yes");
}

// An editor that strips trailing blanks turns "No " into "No" and "Both "
// into "Both"; they still mean what they said.
TEST(DeviceConfiguration, AStrippedTrailingBlankIsRestored) {
    TemporaryFolder folder;
    writeWholeFile(
        "ORIVEX.INP",
        configuration("LPT1 60 72", "COM2 HP7475",
                      "Both\nScreen\n1\n100.0\nScatter\n50\nNo\n0\n0\n0\nNo\n1\n5\nNo\n"));
    DiagramParameters p = loaded();
    // The trailing blank is part of the value, five characters for the hemisphere and three for an
    // answer, so shorter words have to be filled up when they are read.
    EXPECT_EQ(p.plotHemisphere, "Both ");
    EXPECT_EQ(p.rotate, "No ");
    EXPECT_EQ(p.keepAsDefaults, "No ");
    EXPECT_EQ(p.average, "No ");
}
