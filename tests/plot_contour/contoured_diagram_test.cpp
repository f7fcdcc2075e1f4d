#include "apps/orivex/main_cycle.h"
#include "apps/orivex/plot_context.h"
#include "contour_support.h"
#include "devices/screen_canvas.h"
#include "platform/graphics.h"
#include "platform/process.h"
#include "platform/screen_buffer.h"
#include "stereonet/core/counting.h"
#include "stereonet/core/numbers.h"
#include "stereonet/render/contours.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using orivex::app::DiagramParameters;
using orivex::app::OutputDevice;
using orivex::app::PlotContext;
using orivex::app::countDiagram;
using orivex::app::diagramSettings;
using orivex::app::drawDiagram;
using orivex::app::loadDiagramData;
using orivex::app::openDiagramFiles;
using orivex::app::plotDiagram;
using orivex::devices::ScreenCanvas;
using orivex::platform::GraphicsDisplay;
using orivex::platform::ProgramExit;
using orivex::platform::ScreenBuffer;
using orivex::platform::SdlGraphicsScreen;

using namespace stereonet;

namespace {

namespace fs = std::filesystem;

// A contoured diagram of tests/data/contour_small.orx (or another fixture)
// from the defaults of a new user, run from the loading to the closing step
// in a temporary folder.
struct ContouredRun {
    TemporaryFolder folder;
    ScreenBuffer console;
    PlotContext context{console};

    explicit ContouredRun(OutputDevice device, int gridSize = 20,
                          const std::string& fixture = "contour_small.orx") {
        fs::copy_file(testData(fixture), folder / "SMALL.ORX");
        // A new user's defaults, on the device and grid asked for.
        DiagramParameters& p = context.parameters;
        p.printerPort = "LPT1";
        p.plotterPort = "COM2";
        p.plotterModel = "HP7475";
        p.plotHemisphere = "Lower";
        p.outputDevice = device;
        p.diameter = 100.0;
        p.figure = "Contoured";
        p.gridSize = gridSize;
        p.contourCount = maxContourLevels;
        for (int i = 0; i < maxContourLevels; ++i) {
            p.contourLevelText[i] = std::to_string(i + 1);
            p.contourLevel[i] = i + 1;
        }
        p.average = "Yes";
        p.rotate = "No ";
        p.title = "Small contoured set";
        p.dataFileName = "SMALL.ORX";
        p.writeMatrix = "Yes";
        p.matrixFileName = "SMALL.MTX";
    }

    void prepare() { context.diagram = prepareDiagram(diagramSettings(context.parameters)); }

    void load() {
        prepare();
        openDiagramFiles(context);
        loadDiagramData(context);
    }

    void run() {
        load();
        plotDiagram(context);
    }

    // The contoured figure alone: the counts, the matrix file, the frame and
    // the contours, without the special data the program draws over them.
    void runContoursOnly() {
        load();
        auto counts = countDiagram(context);
        context.diagram.data.specialCount = 0;
        drawDiagram(context, counts.get());
    }
};

void expectGolden(const std::string& name, const std::string& actual) {
    const fs::path golden = testData(name);
    if (!fs::exists(golden)) {
        writeWholeFile(fs::path(BUILD_DIR) / name, actual);
        FAIL() << "no golden " << golden << "; the output is in the build folder";
    }
    EXPECT_EQ(actual, readWholeFile(golden)) << name;
}

std::string padRight(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

std::string lineOf(const std::string& text, int number) {
    std::size_t start = 0;
    for (int k = 1; k < number; ++k)
        start = text.find("\r\n", start) + 2;
    return text.substr(start, text.find("\r\n", start) - start);
}

} // namespace

TEST(ContouredDiagram, PlotterStreamAndMatrixFile) {
    ContouredRun run(OutputDevice::Plotter);
    run.runContoursOnly();
    EXPECT_EQ(run.context.diagram.data.sampleSize, 10);
    expectGolden("contour_small_hp7475.plt", readWholeFile(run.folder / "COM2.PLT"));
    expectGolden("contour_small_grid20.MTX", readWholeFile(run.folder / "SMALL.MTX"));
    EXPECT_FALSE(fs::exists(run.folder / "ORIVEX.WKS"));
}

// The pen positions of the plotter stream after the primitive circle and its
// tick marks, as (x, y) pairs.
std::vector<std::pair<int, int>> penPositionsAfterTheFrame(const std::string& stream) {
    std::vector<std::pair<int, int>> positions;
    // The west tick mark is the frame's last line.
    std::size_t at = stream.find("PD  1900  5160;\r\n");
    if (at == std::string::npos)
        return positions;
    at += 17;
    std::size_t end = 0;
    while ((end = stream.find("\r\n", at)) != std::string::npos) {
        const std::string line = stream.substr(at, end - at);
        at = end + 2;
        if (line.size() != 15 || (line.substr(0, 2) != "PU" && line.substr(0, 2) != "PD"))
            continue;
        positions.emplace_back(std::stoi(line.substr(2, 6)), std::stoi(line.substr(8, 6)));
    }
    return positions;
}

// The dots hp2xx sets when it turns a plot into a portable bitmap.
long inkOfPlot(const fs::path& plot) {
    TemporaryFolder folder(false);
    const fs::path bitmap = folder / "plot.pbm";
    const std::string command =
        "hp2xx -q -m pbm -f " + bitmap.string() + " " + plot.string() + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return -1;
    const std::string bytes = readWholeFile(bitmap);
    // "P4", the width and the height, each ended by white space, then the bits.
    std::size_t start = 0;
    for (int field = 0; field < 3; ++field)
        start = bytes.find_first_of(" \n", bytes.find_first_not_of(" \n", start)) + 1;
    long ink = 0;
    for (std::size_t k = start; k < bytes.size(); ++k)
        ink += __builtin_popcount(static_cast<unsigned char>(bytes[k]));
    return ink;
}

// A cluster on the primitive circle: contours run into the circle in the east
// and, through the antipodes, in the west; the peak is hatched. Nothing is
// drawn outside the circle (the dots are crosses of 6 units each way).
TEST(ContouredDiagram, AClusterOnThePrimitiveCircleIsClippedAtIt) {
    ContouredRun run(OutputDevice::Plotter, 20, "contour_edge.orx");
    run.context.parameters.average = "No ";
    run.context.parameters.writeMatrix = "No ";
    run.run();
    const std::string stream = readWholeFile(run.folder / "COM2.PLT");
    expectGolden("contour_edge_hp7475.plt", stream);
    EXPECT_GE(run.context.diagram.statistics.maxConcentration, 10);
    const auto positions = penPositionsAfterTheFrame(stream);
    ASSERT_GT(positions.size(), 1000u);
    int east = 0;
    int west = 0;
    for (const auto& [x, y] : positions) {
        const double distance = std::hypot(x - 4000, y - 5160);
        EXPECT_LE(distance, 2000 + 6 * std::sqrt(2.0) + 0.5) << x << " " << y;
        // Contour ends near the circle, beyond the dots of the outermost cells.
        if (distance > 1990 && x > 5900)
            ++east;
        if (distance > 1990 && x < 2100)
            ++west;
    }
    EXPECT_GT(east, 0);
    EXPECT_GT(west, 0);
}

TEST(ContouredDiagram, Hp2xxDrawsTheContoursOfThePlot) {
    const long contoured = inkOfPlot(testData("contour_small_hp7475.plt"));
    const long frameOnly = inkOfPlot(testData("frame_hp7475_d100.plt"));
    ASSERT_GT(frameOnly, 0);
    EXPECT_GT(contoured, frameOnly + frameOnly / 2);
}

TEST(ContouredDiagram, PrinterPageWithItsStatistics) {
    ContouredRun run(OutputDevice::Printer);
    run.runContoursOnly();
    const std::string page = readWholeFile(run.folder / "LPT1.PRN");
    expectGolden("contour_small_printer.prn", page);
    const ConcentrationStatistics& statistics = run.context.diagram.statistics;
    ASSERT_EQ(statistics.maxConcentration, 2);
    // After the raster: the sample size, the levels, the maximum and the area
    // table, the hemispheres, then 66 - 43 = 23 empty lines and ".".
    const std::string closing = page.substr(page.rfind("\x1b@\r\n") + 4);
    std::string expected = "\r\n\r\nSample Size = 10\r\n" + std::string(22, ' ') +
                           "Contours  1 2 3 4 5 6 7 8 9 10\r\n\r\n" + std::string(18, ' ') +
                           "The Maximum Concentration =  2 times uniform\r\n\r\n";
    for (int k = 0; k <= 2; ++k)
        expected += std::string(16, ' ') + formatInteger(k, 3) + " times uniform occupies " +
                    formatReal(statistics.areaPercent[k], 5, 2) + " % of the area\r\n";
    expected += "\r\n\r\n     Lower Hemisphere Input Data\r\n     Lower Hemisphere Plot\r\n";
    for (int k = 0; k < 23; ++k)
        expected += "\r\n";
    expected += ".\r\n";
    EXPECT_EQ(closing, expected);
    EXPECT_NEAR(statistics.areaPercent[0] + statistics.areaPercent[1] + statistics.areaPercent[2],
                100.0, 1e-9);
}

TEST(ContouredDiagram, TheMatrixFileHoldsTheRawCountsWhateverTheAveraging) {
    ContouredRun averaged(OutputDevice::Plotter, 50);
    averaged.run();
    ContouredRun raw(OutputDevice::Plotter, 50);
    raw.context.parameters.average = "No ";
    raw.run();
    const std::string file = readWholeFile(averaged.folder / "SMALL.MTX");
    EXPECT_EQ(file, readWholeFile(raw.folder / "SMALL.MTX"));
    EXPECT_EQ(lineOf(file, 5), "Matrix = NOT AVERAGED ");
    EXPECT_EQ(lineOf(file, 7), "   10");
    EXPECT_EQ(lineOf(file, 11), "  2");
    // Counts are whole numbers; the averaged diagram differs in its contours.
    const std::string values = lineOf(file, 10);
    ASSERT_EQ(values.size(), 55u * 55 * 8);
    for (std::size_t k = 0; k < values.size(); k += 8)
        ASSERT_EQ(values.substr(k + 5, 3), "000") << values.substr(k, 8);
    EXPECT_NE(readWholeFile(averaged.folder / "COM2.PLT"), readWholeFile(raw.folder / "COM2.PLT"));
}

TEST(ContouredDiagram, TheDefaultDiagramsMatrixFile) {
    // The defaults as a new user has them: upper hemisphere, grid 50; the
    // end-to-end run of the form writes the same file.
    ContouredRun run(OutputDevice::Plotter, 50);
    run.context.parameters.plotHemisphere = "Upper";
    run.context.parameters.title = "";
    run.context.parameters.matrixFileName = "DENS.MTX";
    run.run();
    expectGolden("contour_small_default.MTX", readWholeFile(run.folder / "DENS.MTX"));
}

TEST(ContouredDiagram, AGridTooCoarseForTheCountingStopsTheProgramInOrder) {
    ContouredRun run(OutputDevice::Plotter, 12);
    run.load();
    try {
        plotDiagram(run.context);
        FAIL() << "the program went on";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 0);
        EXPECT_EQ(end.message, "Grid spacing is too large\n");
        EXPECT_FALSE(end.toStandardError);
    }
    EXPECT_FALSE(fs::exists(run.folder / "COM2.PLT"));
}

TEST(ContouredDiagram, OnTheScreenNorthIsAtTheTop) {
    ContouredRun run(OutputDevice::Screen);
    SdlGraphicsScreen screen(GraphicsDisplay::none);
    PlotContext& context = run.context;
    context.parameters.average = "No ";
    context.parameters.contourCount = 2;
    context.parameters.contourLevel = {1, 4};
    run.prepare();
    context.diagram.data.sampleSize = 1;
    ScreenCanvas canvas(run.console, &screen);
    Drawing drawing(context.diagram, canvas);
    drawing.frame = canvas.start(context.diagram);
    DensityMatrix matrix;
    clearDensityMatrix(matrix, context.diagram.geometry);
    const int c = context.diagram.geometry.centreIndex;
    matrix.at(c + 3, c + 3) = 5; // north-east of the centre
    drawContours(drawing, matrix);
    // 15 mm east and north of the centre: 4.49 pixels a millimetre from the
    // frame's corner at (94, 15), y downwards.
    auto pixelOf = [&](double east, double north) {
        return std::pair{94 + static_cast<int>(std::lround((50 + east) * 449 / 100.0)),
                         15 + static_cast<int>(std::lround((50 - north) * 449 / 100.0))};
    };
    auto [x, y] = pixelOf(15, 15);
    EXPECT_GT(screen.pixel(x, y), 0);
    auto [mirrorX, mirrorY] = pixelOf(15, -15);
    EXPECT_EQ(screen.pixel(mirrorX, mirrorY), 0);
    // Dots mark the empty cells, none at the peak's four cells.
    auto [emptyX, emptyY] = pixelOf(-22.5, -22.5);
    EXPECT_EQ(screen.pixel(emptyX, emptyY), 15);
}

TEST(ContouredDiagram, AnAveragedMatrixEmptyInsideTheCircleIsSaidInOneLine) {
    // So many data that the counting cone catches no node, all in one
    // direction between the nodes.
    ContouredRun run(OutputDevice::Screen);
    SdlGraphicsScreen screen(GraphicsDisplay::none);
    PlotContext& context = run.context;
    context.graphicsScreen = &screen;
    context.parameters.writeMatrix = "No ";
    run.prepare();
    context.diagram.data.dataHemisphere = "Lower";
    context.files.scratchFile.create();
    const double colatitude =
        2 * std::asin(std::hypot(2.5, 2.5) / context.diagram.geometry.equalAreaScale);
    for (int k = 0; k < 10000; ++k)
        context.files.scratchFile.append({std::numbers::pi / 4, colatitude, 1});
    context.diagram.data.sampleSize = 10000;
    run.console.typeKeys("xy");
    plotDiagram(context);
    EXPECT_TRUE(context.diagram.statistics.matrixNotNormalised);
    EXPECT_EQ(context.diagram.statistics.maxConcentration, 0);
    EXPECT_DOUBLE_EQ(context.diagram.statistics.areaPercent[0], 100.0);
    EXPECT_TRUE(run.console.scriptEmpty());
    EXPECT_EQ(run.console.row(2), padRight(" The Maximum Concentration =  0 times uniform.", 80));
    EXPECT_EQ(run.console.row(3),
              padRight(" The averaged matrix is 0 inside the circle and was not normalised.", 80));
    EXPECT_EQ(run.console.row(5), padRight("  0 times uniform occupies 100.00 % of the area", 80));
}
