/*
 * Drives setUpDiagram with scripted keys and checks what it leaves in the parameters, on the
 * screen and in ORIVEX.INP. A pass takes the data file name, the title and then the form's keys,
 * so the script is queued in that order before the call. File names are relative, so the
 * TemporaryFolder comes first in each test. Passes within one test share the context and the
 * folder, and a later one meets the ORIVEX.INP an earlier one kept.
 */
#include "apps/orivex/main_cycle.h"
#include "platform/process.h"
#include "platform/screen_buffer.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using orivex::app::DiagramParameters;
using orivex::app::OutputDevice;
using orivex::app::PlotContext;
using orivex::app::diagramSettings;
using orivex::app::setUpDiagram;
using orivex::platform::ProgramExit;
using orivex::platform::ScreenBuffer;
using orivex::platform::ScriptExhausted;

using namespace stereonet;

namespace {

const std::string dataFile = "Lower * two lines\r\n  45.0  30.0 L N\r\n 120.0  10.0 L N\r\n";

// One set-up: the data file FOLD, the title, then the form's keys.
void setUp(PlotContext& context, ScreenBuffer& screen, const std::string& formKeys) {
    screen.typeKeys("fold\r");
    screen.typeLine("A title");
    screen.typeKeys(formKeys);
    setUpDiagram(context);
    // A key left over would mean that the form ended early, which the parameters alone might not
    // show.
    EXPECT_TRUE(screen.scriptEmpty());
}

} // namespace

TEST(SetUpDiagram, WithoutAConfigurationTheFormStartsFromTheDefaultsAndWritesNothing) {
    TemporaryFolder folder;
    writeWholeFile("FOLD.ORX", dataFile);
    ScreenBuffer screen;
    PlotContext context(screen);
    setUp(context, screen, "e");
    const DiagramParameters& p = context.parameters;
    EXPECT_EQ(p.dataFileName, "FOLD.ORX");
    EXPECT_EQ(p.title, "A title");
    EXPECT_EQ(p.plotHemisphere, "Upper");
    EXPECT_EQ(p.outputDeviceText, "Screen");
    EXPECT_EQ(p.figure, "Contoured");
    EXPECT_EQ(p.gridSize, 50);
    EXPECT_EQ(p.contourCount, 10);
    EXPECT_EQ(p.average, "Yes");
    EXPECT_EQ(p.rotate, "No ");
    EXPECT_EQ(p.keepAsDefaults, "No ");
    EXPECT_EQ(context.parameters.outputDevice, OutputDevice::Screen);
    EXPECT_FALSE(std::filesystem::exists("ORIVEX.INP"));
}

TEST(SetUpDiagram, KeptParametersAreTheNextFormsStartWithKeepNo) {
    TemporaryFolder folder;
    writeWholeFile("FOLD.ORX", dataFile);
    ScreenBuffer screen;
    PlotContext context(screen);
    setUp(context, screen, "ke");
    EXPECT_EQ(readWholeFile("ORIVEX.INP"), readWholeFile(testData("inp_defaults.INP")));
    // The k asked for this save only: the parameters say "No " again afterwards, so a later pass
    // needs its own k to save.
    EXPECT_EQ(context.parameters.keepAsDefaults, "No ");

    // Lower hemisphere, the plotter with 150 mm, grid 40, three levels, kept.
    setUp(context, screen, "plopd150\rg40\rc2\r4\r8\r\rke");
    EXPECT_EQ(context.parameters.outputDevice, OutputDevice::Plotter);
    // The next pass reads them back; keep shows "No ", the title is asked anew.
    screen.typeKeys("fold\r");
    screen.typeLine("");
    // No form keys are queued, so the form throws at its first read and its opening state stays on
    // the screen to be checked.
    EXPECT_THROW(setUpDiagram(context), ScriptExhausted);
    EXPECT_EQ(screen.text(69, 3, 5), "Lower");
    EXPECT_EQ(screen.text(69, 5, 7), "Plotter");
    EXPECT_EQ(screen.text(61, 6, 5), "150  ");
    EXPECT_EQ(screen.text(64, 9, 3), "40 ");
    EXPECT_EQ(screen.text(35, 10, 12), "  2  4  8   ");
    EXPECT_EQ(screen.text(69, 18, 3), "No ");
    EXPECT_EQ(context.parameters.title, "");
    EXPECT_DOUBLE_EQ(context.parameters.diameter, 150.0);
    EXPECT_EQ(context.parameters.gridSize, 40);
    // The levels 2, 4 and 8 make the count 3; the empty entry typed after 8 only ends the list.
    EXPECT_EQ(context.parameters.contourCount, 3);
}

// A plot of both hemispheres is a scatter diagram, but the figure kept is
// the one the form showed.
TEST(SetUpDiagram, BothHemispheresMakeAScatterDiagramAfterTheSave) {
    TemporaryFolder folder;
    writeWholeFile("FOLD.ORX", dataFile);
    ScreenBuffer screen;
    PlotContext context(screen);
    setUp(context, screen, "pbore");
    EXPECT_EQ(context.parameters.plotHemisphere, "Both ");
    EXPECT_EQ(context.parameters.figure, "Scatter");
    EXPECT_EQ(diagramSettings(context.parameters).figure, Figure::Scatter);
    EXPECT_FALSE(std::filesystem::exists("ORIVEX.INP"));

    setUp(context, screen, "pbfgke");
    EXPECT_EQ(context.parameters.figure, "Scatter");
    std::string saved = readWholeFile("ORIVEX.INP");
    // One search over adjoining lines pins their order as well as their values. Great Circle,
    // chosen with f and g, is in the file although the parameters already say Scatter.
    EXPECT_NE(saved.find("\r\nBoth \r\nScreen\r\n1\r\n100.0\r\nGreat Circle\r\n"),
              std::string::npos)
        << saved;
}

TEST(SetUpDiagram, AConfigurationReportEndsTheProgramBeforeTheTitleScreen) {
    TemporaryFolder folder;
    writeWholeFile("FOLD.ORX", dataFile);
    std::string configuration = readWholeFile(testData("inp_defaults.INP"));
    configuration.replace(0, 4, "LPT3");
    writeWholeFile("ORIVEX.INP", configuration);
    ScreenBuffer screen;
    PlotContext context(screen);
    try {
        // No keys are queued: had the title screen asked for a name, ScriptExhausted would pass
        // the handler below and fail the test.
        setUpDiagram(context);
        ADD_FAILURE() << "the set-up went on";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 0);
        EXPECT_EQ(end.message.substr(0, 48), "      * ERROR *  The Printer Port is set to LPT3");
    }
    // Row 1 carries the title once that screen is drawn, so it must still be blank.
    EXPECT_EQ(screen.row(1), std::string(80, ' '));
    EXPECT_EQ(readWholeFile("ORIVEX.INP"), configuration);
}
