/*
 * Runs the loading of a diagram's data from a file on disk to the records a plot uses, and checks
 * what is left in the folder afterwards. A test enters a temporary folder, writes a data file
 * there and calls load, which prepares the diagram, opens its files, loads, reads the scratch
 * records back and releases the files. Ordinary data travel through the scratch file, while
 * special data stay in memory in LoadedData. Failures come back through failedLoad as an exit code
 * and message. Other tests call the conversions between data lines and directions directly, or
 * drive the steps themselves to stop halfway.
 */
#include "apps/orivex/main_cycle.h"
#include "apps/orivex/plot_context.h"
#include "platform/process.h"
#include "platform/screen_buffer.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/geometry.h"
#include "stereonet/core/numbers.h"
#include "stereonet/diagram/directions.h"
#include "stereonet/diagram/load_data.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using orivex::app::DiagramParameters;
using orivex::app::PlotContext;
using orivex::app::completeMatrixFile;
using orivex::app::diagramSettings;
using orivex::app::loadDiagramData;
using orivex::app::openDiagramFiles;
using orivex::app::releaseDiagramFiles;
using orivex::platform::ProgramExit;
using orivex::platform::ScreenBuffer;
using orivex::platform::failWith;
using orivex::platform::programName;

using namespace stereonet;

namespace {

constexpr double pi = std::numbers::pi;

// The records are copied out of the scratch file because that file is gone once load returns.
struct Loaded {
    LoadedData data;
    std::vector<OrientationRecord> records;
};

// The hemisphere and the yes or no answers are fixed-width words padded with a blank, as in "Both
// " and "No ", so callers must pass the padded form.
DiagramParameters plotParameters(const std::string& dataFile, const std::string& plotHemisphere) {
    DiagramParameters parameters;
    parameters.dataFileName = dataFile;
    parameters.plotHemisphere = plotHemisphere;
    parameters.diameter = 100;
    parameters.gridSize = 50;
    parameters.rotate = "No ";
    return parameters;
}

// The same plot with a rotation and the rotated data saved, which adds a second output file for
// the tests of failing and replaced files.
DiagramParameters rotatedPlot(const std::string& dataFile, const std::string& plotHemisphere,
                              const std::string& rotatedFile) {
    DiagramParameters parameters = plotParameters(dataFile, plotHemisphere);
    parameters.rotate = "Yes";
    parameters.rotationAzimuth = 350;
    parameters.rotationPlunge = -30;
    parameters.rotationAngle = 45;
    parameters.saveRotated = "Yes";
    parameters.rotatedFileName = rotatedFile;
    return parameters;
}

// One diagram's loading as the main cycle runs it, in the current folder.
Loaded load(const DiagramParameters& parameters) {
    ScreenBuffer screen;
    PlotContext context(screen);
    context.parameters = parameters;
    // The settings are taken from the parameters at this point, so the parameters must be filled
    // in before it.
    context.diagram = prepareDiagram(diagramSettings(context.parameters));
    openDiagramFiles(context);
    loadDiagramData(context);
    Loaded loaded;
    loaded.data = context.diagram.data;
    OrientationRecord record;
    // No rewind is needed here: loadDiagramData leaves the scratch file ready to be read from its
    // first record. The reading has to come before the release, after which the file no longer
    // exists.
    while (context.files.scratchFile.readNext(record))
        loaded.records.push_back(record);
    releaseDiagramFiles(context);
    return loaded;
}

// The failure line and exit code of a loading that fails.
std::pair<int, std::string> failedLoad(const DiagramParameters& parameters) {
    // Two kinds of failure can leave load. ProgramExit already carries its exit code and full
    // message, while the core library's Error has just a text and is given code 2 and the
    // program's name here.
    try {
        load(parameters);
    } catch (const ProgramExit& end) {
        return {end.exitCode, end.message};
    } catch (const Error& error) {
        // As the program ends on it.
        return {2, programName() + ": " + error.what() + "\n"};
    }
    // Loading succeeded. The code -1 matches none of the expected exit codes, so a test waiting
    // for a failure fails on it.
    return {-1, ""};
}

double degrees(double radians) {
    return radians * degreesPerRadian;
}

// The angle between two directions given by azimuth and colatitude.
double angleBetween(double a1, double c1, double a2, double c2) {
    // Comparing by angle instead of by coordinates keeps azimuths of 0 and 360 degrees equal, and
    // lets azimuths differ freely at the centre, where they have no meaning.
    return angularDistance(c1, c2, a1 - a2);
}

} // namespace

TEST(Loading, WorkedValues) {
    struct Case {
        const char* hemisphere;
        double first;
        double second;
        char letter;
        double azimuth;    // degrees
        double colatitude; // degrees
        int sense;
    };
    // A line L 30 40 has colatitude 90 - 40 = 50. A plane P 100 30 dips toward 100, so its pole
    // lies at 100 + 180 = 280 with colatitude 30. For a strike the letter picks the side of the
    // dip: 10 E dips toward 100 and gives 280, 10 W dips toward 280 and gives 100. Upper data, or
    // a negative second angle under "Both ", turn the azimuth by 180 and make the sense -1. An
    // azimuth of 720 comes out as 360, not 0.
    const Case cases[] = {
        {"Lower", 30, 40, 'L', 30, 50, 1},    {"Upper", 30, 40, 'L', 210, 50, -1},
        {"Both ", 30, -40, 'L', 210, 50, -1}, {"Both ", 30, 40, 'L', 30, 50, 1},
        {"Lower", 100, 30, 'P', 280, 30, 1},  {"Lower", 10, 30, 'E', 280, 30, 1},
        {"Lower", 10, 30, 'W', 100, 30, 1},   {"Lower", 330, 30, 'E', 240, 30, 1},
        {"Lower", 0, 30, 'N', 90, 30, 1},     {"Lower", 90, 20, 'N', 180, 20, 1},
        {"Lower", 200, 75, 'S', 290, 75, 1},  {"Lower", 100, 0, 'P', 280, 0, 1},
        {"Lower", 100, 90, 'P', 280, 90, 1},  {"Both ", 100, -30, 'P', 100, 30, -1},
        {"Upper", 100, 30, 'P', 100, 30, -1}, {"Lower", 720, 10, 'L', 360, 80, 1},
        {"Lower", 0, 90, 'L', 0, 0, 1},
    };
    for (const Case& c : cases) {
        DataLine datum{c.first, c.second, c.letter, 'N'};
        // The hemisphere given here is that of the data, not of the plot; the turn for an upper
        // plot is tested separately below.
        LoadedDirection d = directionOfDatum(datum, *hemisphereOfWord(c.hemisphere));
        SCOPED_TRACE(std::string(c.hemisphere) + " " + std::to_string(c.first) + " " +
                     std::to_string(c.second) + " " + c.letter);
        EXPECT_NEAR(degrees(d.azimuth), c.azimuth, 1e-9);
        EXPECT_NEAR(degrees(d.colatitude), c.colatitude, 1e-9);
        EXPECT_EQ(d.sense, c.sense);
    }
}

TEST(Loading, StreamsOrdinaryDataAndKeepsSpecialDataApart) {
    TemporaryFolder folder;
    // Symbol letter N marks ordinary data and other symbols mark special data. The third datum has
    // its letters in lower case and must count as E and N, and the blank line must be skipped.
    writeWholeFile("DEMO.ORX", crlf("Lower * Demo header\n"
                                    "  30.0  40.0 L N\n"
                                    " 100.0  30.0 P *\n"
                                    "  10.0  30.0 e n\n"
                                    "\n"
                                    "  45.0  50.0 P G\n"));
    Loaded loaded = load(plotParameters("DEMO.ORX", "Lower"));
    EXPECT_EQ(loaded.data.dataHemisphere, "Lower");
    // The header line is cut by position: five characters of hemisphere word, three of mark with
    // its blanks, then the text.
    EXPECT_EQ(loaded.data.headerMark, " * ");
    EXPECT_EQ(loaded.data.header, "Demo header");
    // The sample size counts the ordinary data alone; the two special ones have a count of their
    // own.
    ASSERT_EQ(loaded.data.sampleSize, 2);
    ASSERT_EQ(loaded.records.size(), 2u);
    EXPECT_NEAR(degrees(loaded.records[0].azimuth), 30, 1e-9);
    EXPECT_NEAR(degrees(loaded.records[0].colatitude), 50, 1e-9);
    EXPECT_EQ(loaded.records[0].sense, 1);
    EXPECT_NEAR(degrees(loaded.records[1].azimuth), 280, 1e-9);
    ASSERT_EQ(loaded.data.specialCount, 2);
    EXPECT_EQ(loaded.data.specialData[0].symbolLetter, '*');
    EXPECT_NEAR(degrees(loaded.data.specialData[0].azimuth), 280, 1e-9);
    EXPECT_EQ(loaded.data.specialData[1].symbolLetter, 'G');
    EXPECT_NEAR(degrees(loaded.data.specialData[1].azimuth), 225, 1e-9);
    EXPECT_EQ(loaded.data.specialLeftOut, 0);
    // The scratch file must not outlive the loading.
    EXPECT_FALSE(std::filesystem::exists("ORIVEX.WKS"));
}

TEST(Loading, AnUpperPlotAddsPiWithoutReduction) {
    TemporaryFolder folder;
    writeWholeFile("DEMO.ORX", crlf("Upper * \n  30.0  40.0 L N\n 300.0  10.0 L *\n"));
    // The data are from the upper hemisphere, so 30 becomes 210 even for a lower plot. The upper
    // plot adds another 180 and ends at 390.
    Loaded lower = load(plotParameters("DEMO.ORX", "Lower"));
    Loaded upper = load(plotParameters("DEMO.ORX", "Upper"));
    ASSERT_EQ(upper.records.size(), 1u);
    EXPECT_NEAR(lower.records[0].azimuth, 210 / degreesPerRadian, 1e-11);
    EXPECT_NEAR(upper.records[0].azimuth, 210 / degreesPerRadian + pi, 1e-11);
    // The azimuth is left above a full turn, so whatever reads the records has to accept values
    // beyond 2 pi.
    EXPECT_GT(upper.records[0].azimuth, 2 * pi);
    EXPECT_EQ(upper.records[0].colatitude, lower.records[0].colatitude);
    EXPECT_EQ(upper.records[0].sense, -1);
    // Exact equality holds because both loadings start from the same value and differ by one
    // addition; special data get the same turn as ordinary data.
    EXPECT_EQ(upper.data.specialData[0].azimuth, lower.data.specialData[0].azimuth + pi);
}

TEST(Loading, AFileWithOnlyItsHeaderHoldsNoDataAndTheMatrixFileIsCreatedEmpty) {
    TemporaryFolder folder;
    writeWholeFile("EMPTY.ORX", crlf("Both  * nothing yet\n"));
    // The old matrix must give way even though there is nothing to write. The load helper does not
    // call completeMatrixFile itself, yet the new, empty file is in place when it returns.
    writeWholeFile("EMPTY.MTX", "an old matrix");
    DiagramParameters parameters = plotParameters("EMPTY.ORX", "Lower");
    parameters.writeMatrix = "Yes";
    parameters.matrixFileName = "EMPTY.MTX";
    Loaded loaded = load(parameters);
    EXPECT_EQ(loaded.data.sampleSize, 0);
    EXPECT_EQ(loaded.data.specialCount, 0);
    EXPECT_TRUE(loaded.records.empty());
    EXPECT_EQ(readWholeFile("EMPTY.MTX"), "");
    // Nothing but the two files is left in the folder.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("."))
        ++files;
    EXPECT_EQ(files, 2);
}

TEST(Loading, SpecialDataPastThreeHundredAreLeftOutAndCounted) {
    TemporaryFolder folder;
    std::string text = "Lower * many symbols\n";
    // The azimuths run from 0 to 304, so a datum's azimuth is also its index. That shows below
    // that the first 300 are kept and the last five dropped.
    for (int i = 0; i < 305; ++i)
        text += formatReal(i, 6, 1) + "  10.0 L X\n";
    // An ordinary datum after the limit is reached must still be read and counted.
    text += "  20.0  30.0 L N\n";
    writeWholeFile("MANY.ORX", crlf(text));
    Loaded loaded = load(plotParameters("MANY.ORX", "Lower"));
    EXPECT_EQ(loaded.data.specialCount, 300);
    EXPECT_EQ(loaded.data.specialLeftOut, 5);
    EXPECT_EQ(loaded.data.sampleSize, 1);
    EXPECT_NEAR(degrees(loaded.data.specialData[299].azimuth), 299, 1e-9);
    EXPECT_EQ(specialDataLeftOutNotice(loaded.data),
              "More than 300 special data: 5 left out of this diagram.");

    LoadedData none;
    // Exactly 300 with none left out is not an overflow, so the notice is empty.
    none.specialCount = 300;
    EXPECT_EQ(specialDataLeftOutNotice(none), "");
}

TEST(Loading, SampleSizeCountsPastSixteenBits) {
    TemporaryFolder folder;
    {
        // Binary mode keeps the line ends as written here on any platform. The count of 40000 is
        // above 32767, the largest signed 16-bit value.
        std::ofstream out("BIG.ORX", std::ios::binary);
        out << "Lower * 40000 data\r\n";
        for (int i = 0; i < 40000; ++i)
            out << "  12.5  33.0 L N\r\n";
    }
    Loaded loaded = load(plotParameters("BIG.ORX", "Lower"));
    EXPECT_EQ(loaded.data.sampleSize, 40000);
    EXPECT_EQ(loaded.records.size(), 40000u);
}

TEST(Loading, InputErrorsNameTheFileTheLineAndWhatIsWrong) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"Lower * x\n  30.0  40.0 L N\n  10.0  20.0 Q N\n",
         "ORIVEX: reading BAD.ORX, line 3: \"Q\" is not a direction letter (L, P, N, E, S or W)\n"},
        {"Lower * x\n\n  10.0  20.0 - N\n",
         "ORIVEX: reading BAD.ORX, line 3: \"-\" is not a direction letter (L, P, N, E, S or W)\n"},
        {"Lower * x\n  1e300  20.0 L N\n",
         "ORIVEX: reading BAD.ORX, line 2: \"1e300\" is not an angle from -360 to 360\n"},
        {"Lower * x\n  30.0  40.0 L N\n  10.0  3.5e42 L N\n",
         "ORIVEX: reading BAD.ORX, line 3: \"3.5e42\" is not an angle from -360 to 360\n"},
        {"Lower * x\n  4O.0  20.0 L N\n",
         "ORIVEX: reading BAD.ORX, line 2: \"4O.0\" is not a number\n"},
    };
    for (const Case& c : cases) {
        TemporaryFolder folder;
        writeWholeFile("BAD.ORX", crlf(c.text));
        // The plot asks for a rotated file under this name, so a loading that fails halfway could
        // damage it; its old content must survive.
        writeWholeFile("OUT.ORX", "the old rotated data\r\n");
        auto [exitCode, message] = failedLoad(rotatedPlot("BAD.ORX", "Lower", "OUT.ORX"));
        EXPECT_EQ(exitCode, 2) << c.text;
        EXPECT_EQ(message, c.message);
        // The data file and the file to be replaced are whole; no scratch or
        // half-written file is left.
        EXPECT_EQ(readWholeFile("BAD.ORX"), crlf(c.text));
        EXPECT_EQ(readWholeFile("OUT.ORX"), "the old rotated data\r\n");
        // The data file and the old output file make two; a third entry would be a leftover of the
        // failed loading.
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("."))
            ++files;
        EXPECT_EQ(files, 2) << c.text;
    }
}

TEST(Loading, AWrongHemisphereWordEndsTheProgramInOrderWithTheMessage) {
    TemporaryFolder folder;
    // The hemisphere word takes five characters, so a header without the padding blank gives
    // "Both*", which is none of the three words.
    writeWholeFile("OLD.ORX", crlf("Both* x\n  30.0  40.0 L N\n"));
    auto [exitCode, message] = failedLoad(plotParameters("OLD.ORX", "Lower"));
    // This ending has exit code 0, unlike the input errors above, although it too arrives as a
    // ProgramExit.
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(message.find("**ERROR**  Input data file and this version of ORIVEX are "
                           "inconsistent."),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("ORIVEX.WKS"));
}

TEST(Loading, TheRotatedDataFileIsNeverTheDataFile) {
    TemporaryFolder folder;
    writeWholeFile("demo.orx", crlf("Lower * x\n  30.0  40.0 L N\n"));
    // The name differs from the file on disk in case alone. It has to be matched to demo.orx
    // before the two files are compared, or the data file would be overwritten while it is read;
    // the message shows the name found on disk.
    auto [exitCode, message] = failedLoad(rotatedPlot("DEMO.ORX", "Lower", "DEMO.ORX"));
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(message, "ORIVEX: creating demo.orx: it is the data file being read\n");
    EXPECT_EQ(readWholeFile("demo.orx"), crlf("Lower * x\n  30.0  40.0 L N\n"));
}

// The parameter is the plot's hemisphere word, which also chooses the golden file.
class RotatedDataFile : public testing::TestWithParam<const char*> {};

TEST_P(RotatedDataFile, MatchesItsGoldenAndReadsBackToTheSamePoles) {
    std::string hemisphere = GetParam();
    std::string golden = "data_rotated_" +
                         std::string(hemisphere == "Both "   ? "both"
                                     : hemisphere == "Upper" ? "upper"
                                                             : "lower") +
                         ".orx";
    TemporaryFolder folder;
    std::filesystem::copy_file(testData("data_rotation_input.orx"), "INPUT.ORX");
    Loaded rotated = load(rotatedPlot("INPUT.ORX", hemisphere, "ROTATED.ORX"));
    std::string written = readWholeFile("ROTATED.ORX");
    // A new file gets the permissions of any new file, not those of a temporary one.
    mode_t mask = ::umask(0);
    ::umask(mask);
    // umask can be read only by setting it, which is why it is cleared and put back just above.
    // With a mask of 022 the expected permissions are 0666 & ~022 = 0644.
    EXPECT_EQ(static_cast<int>(std::filesystem::status("ROTATED.ORX").permissions()) & 0777,
              static_cast<int>(0666 & ~mask));
    // On a difference the text is kept in the build folder, since the temporary folder does not
    // outlast the test. It is written before the expectation so that the two files can be compared
    // afterwards.
    if (written != readWholeFile(testData(golden)))
        writeWholeFile(std::filesystem::path(BUILD_DIR) / (golden + ".actual"), written);
    EXPECT_EQ(written, readWholeFile(testData(golden)));

    // The rotated file is read back without a rotation and for the same hemisphere, so its
    // directions must be those already rotated.
    Loaded readBack = load(plotParameters("ROTATED.ORX", hemisphere));
    ASSERT_EQ(readBack.records.size(), rotated.records.size());
    // Rounding to two decimals moves an angle by up to 0.005 degrees, or 8.7e-5 radians. Both
    // angles together give at most about 1.23e-4, just inside the limit of 1.5e-4.
    for (std::size_t i = 0; i < rotated.records.size(); ++i) {
        const auto& a = rotated.records[i];
        const auto& b = readBack.records[i];
        // Two decimals of a degree.
        EXPECT_LT(angleBetween(a.azimuth, a.colatitude, b.azimuth, b.colatitude), 1.5e-4) << i;
        // A sense can differ from datum to datum just where the file covers both hemispheres, as
        // there it follows the sign of the second angle.
        if (hemisphere == "Both ") {
            EXPECT_EQ(a.sense, b.sense) << i;
        }
    }
    ASSERT_EQ(readBack.data.specialCount, rotated.data.specialCount);
    for (int i = 0; i < rotated.data.specialCount; ++i) {
        const auto& a = rotated.data.specialData[i];
        const auto& b = readBack.data.specialData[i];
        EXPECT_LT(angleBetween(a.azimuth, a.colatitude, b.azimuth, b.colatitude), 1.5e-4) << i;
        EXPECT_EQ(a.symbolLetter, b.symbolLetter);
    }
}

INSTANTIATE_TEST_SUITE_P(PlotHemispheres, RotatedDataFile,
                         testing::Values("Lower", "Upper", "Both "));

// Every datum of a file with lone CR line ends is read, and separators
// other than a blank before the letters give a rotated file that reads
// back: the rotated lines carry blanks in their place.
TEST(Loading, LoneCrLinesAndOtherSeparatorsGiveARotatedFileThatReadsBack) {
    TemporaryFolder folder;
    // The three data lines end in CR, CR LF and CR. Splitting at LF alone would run them together
    // and lose data.
    writeWholeFile("ODD.ORX", "Lower * x\r 120.0  50.0 L,N\r 130.0  40.0 L;*\r\n 30.0 10.0 P N\r");
    Loaded rotated = load(rotatedPlot("ODD.ORX", "Lower", "ROTATED.ORX"));
    EXPECT_EQ(rotated.data.sampleSize, 2);
    EXPECT_EQ(rotated.data.specialCount, 1);
    std::string written = readWholeFile("ROTATED.ORX");
    // Neither the comma nor the semicolon may be carried into the rotated lines.
    EXPECT_EQ(written.find_first_of(",;"), std::string::npos) << written;
    Loaded readBack = load(plotParameters("ROTATED.ORX", "Lower"));
    ASSERT_EQ(readBack.records.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_LT(angleBetween(rotated.records[i].azimuth, rotated.records[i].colatitude,
                               readBack.records[i].azimuth, readBack.records[i].colatitude),
                  1.5e-4)
            << i;
    ASSERT_EQ(readBack.data.specialCount, 1);
    EXPECT_EQ(readBack.data.specialData[0].symbolLetter, '*');
}

TEST(RotatedDataLine, SectorLettersOfStrikeGivenPlanes) {
    struct Case {
        double poleAzimuth; // degrees
        double strike;
        char letter; // of the dip direction, strike + 90
    };
    // The dip direction is the pole's azimuth + 180; the strike 90 before it.
    const Case cases[] = {
        {180, 270, 'N'},        {224.999, 314.999, 'N'}, {225.001, 315.001, 'E'},
        {314.999, 44.999, 'E'}, {315.001, 45.001, 'S'},  {44.999, 134.999, 'S'},
        {45.001, 135.001, 'W'}, {134.999, 224.999, 'W'}, {135.001, 225.001, 'N'},
    };
    // For a pole at 225.001 the dip direction is 405.001 - 360 = 45.001, just inside the E sector,
    // and the strike is 45.001 - 90 + 360 = 315.001. The cases sit a thousandth of a degree either
    // side of the sector limits at 45, 135, 225 and 315.
    for (const Case& c : cases) {
        LoadedDirection pole{c.poleAzimuth / degreesPerRadian, 30 / degreesPerRadian, 1};
        // The letter E says that the datum was given by its strike. The result may carry another
        // letter, because the rotation can move the dip into another sector.
        DataLine line = rotatedDataLine('E', 'N', pole, Hemisphere::Lower);
        EXPECT_NEAR(line.firstAngle, c.strike, 1e-9) << c.poleAzimuth;
        EXPECT_EQ(line.directionLetter, c.letter) << c.poleAzimuth;
        EXPECT_NEAR(line.secondAngle, 30, 1e-9);
    }
}

TEST(Loading, TheMatrixFileReplacesTheOldOneOnlyWhenComplete) {
    TemporaryFolder folder;
    writeWholeFile("DEMO.ORX", crlf("Lower * x\n  30.0  40.0 L N\n"));
    // Both passes end in the same failure; they differ in whether the matrix was completed before
    // it.
    for (bool completed : {false, true}) {
        writeWholeFile("DEMO.MTX", "the old matrix");
        try {
            ScreenBuffer screen;
            // The context lives inside the try block, so its files are closed and cleaned up by
            // unwinding before the folder is examined.
            PlotContext context(screen);
            context.parameters = plotParameters("DEMO.ORX", "Lower");
            context.parameters.writeMatrix = "Yes";
            context.parameters.matrixFileName = "DEMO.MTX";
            context.diagram = prepareDiagram(diagramSettings(context.parameters));
            openDiagramFiles(context);
            loadDiagramData(context);
            context.files.matrixFile.writeLine("the new matrix");
            if (completed)
                completeMatrixFile(context);
            // Stands for a failure later in the same diagram, after the matrix file is finished or
            // while it is still being written.
            failWith("writing LPT1.PRN", "No space left on device");
        } catch (const ProgramExit&) {
        }
        // The writer adds the CR LF. Once completed, the new matrix stays in place despite the
        // later failure.
        EXPECT_EQ(readWholeFile("DEMO.MTX"), completed ? "the new matrix\r\n" : "the old matrix");
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("."))
            ++files;
        EXPECT_EQ(files, 2);
    }
}

// The matrix and rotated-data files are written beside their old files and
// renamed over them; the rename must not pass over a file the user made
// read-only, which writing into it would not.
TEST(Loading, AReadOnlyOutputFileIsNotReplaced) {
    // Root passes over permission bits, so the refusal this test waits for could not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "every file is writable to root";
    for (const bool matrix : {true, false}) {
        TemporaryFolder folder;
        writeWholeFile("DEMO.ORX", crlf("Lower * x\n  30.0  40.0 L N\n"));
        const std::string kept = matrix ? "KEEP.MTX" : "KEEP.ORX";
        writeWholeFile(kept, "old");
        ::chmod(kept.c_str(), 0444);
        // Either the matrix file or the rotated-data file takes the protected name; the two
        // outputs must refuse it with the same message.
        DiagramParameters parameters =
            matrix ? plotParameters("DEMO.ORX", "Lower") : rotatedPlot("DEMO.ORX", "Lower", kept);
        if (matrix) {
            parameters.writeMatrix = "Yes";
            parameters.matrixFileName = kept;
        }
        auto [exitCode, message] = failedLoad(parameters);
        EXPECT_EQ(exitCode, 2) << kept;
        EXPECT_EQ(message, "ORIVEX: creating " + kept + ": Permission denied\n");
        EXPECT_EQ(readWholeFile(kept), "old");
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("."))
            ++files;
        EXPECT_EQ(files, 2) << kept;
    }
}

TEST(Loading, AnOutputFileNamedWithAPathIsRefused) {
    TemporaryFolder folder;
    // The folder exists, so the refusal comes from the path in the name and not from a missing
    // directory.
    std::filesystem::create_directory("SUB");
    writeWholeFile("DEMO.ORX", crlf("Lower * x\n  30.0  40.0 L N\n"));
    auto [exitCode, message] = failedLoad(rotatedPlot("DEMO.ORX", "Lower", "SUB/ROT.ORX"));
    EXPECT_EQ(exitCode, 2);
    EXPECT_EQ(message,
              "ORIVEX: creating SUB/ROT.ORX: a file of this directory is named without a path\n");
    EXPECT_TRUE(std::filesystem::is_empty("SUB"));
}
