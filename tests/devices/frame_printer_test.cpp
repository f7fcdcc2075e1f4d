#include "frame_fixture.h"

#include "stereonet/render/frame.h"
#include "stereonet/render/scatter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <numbers>

using orivex::app::OutputDevice;
using orivex::app::PlotContext;
using orivex::devices::PrinterCanvas;

using namespace stereonet;

namespace {

constexpr double pi = std::numbers::pi;
// The raster as sent: two set-up commands, 36 bands of 20 spaces, a 4-byte
// image header, 244 columns and CR LF, then the reset and CR LF.
constexpr std::size_t rasterBytes = 2 + 3 + 36 * (20 + 4 + 244 + 2) + 4;

DiagramSetting printerSetting() {
    DiagramSetting setting;
    setting.device = OutputDevice::Printer;
    return setting;
}

bool dotAt(const PrinterCanvas& printer, int x, int y) {
    return (printer.page().columns[x - 1][y / 8] >> (y % 8)) & 1;
}

// The dots around (x, y), top row first, '#' for a dot.
std::vector<std::string> pictureAround(const PrinterCanvas& printer, int x, int y, int half) {
    std::vector<std::string> rows;
    for (int row = y + half; row >= y - half; --row) {
        std::string text;
        for (int column = x - half; column <= x + half; ++column)
            text += dotAt(printer, column, row) ? '#' : '.';
        rows.push_back(text);
    }
    return rows;
}

// What the printer receives after the raster.
std::string closingText(const std::string& page, const std::string& title) {
    std::size_t header = 2 + 15 + title.size() + 2 + 2;
    return page.substr(header + rasterBytes);
}

std::string emptyLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "\r\n";
    return lines;
}

TEST(PrinterSymbols, EveryLetterReadsUprightOnThePage) {
    // At the centre of the page's circle, (122, 142) at 60 x 72 dpi; the
    // half-size is 2 dots either way.
    const std::map<char, std::vector<std::string>> pictures = {
        {'X', {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
        {'Y', {"#...#", ".#.#.", "..#..", "..#..", "..#.."}},
        {'Z', {"#####", "...#.", "..#..", ".#...", "#####"}},
        {'+', {"..#..", "..#..", "#####", "..#..", "..#.."}},
        {'*', {"#.#.#", ".###.", "#####", ".###.", "#.#.#"}},
        {'S', {"#####", "#...#", "#...#", "#...#", "#####"}},
        {'T', {"..#..", "..#..", ".#.#.", "#...#", "#####"}},
        {'D', {"..#..", ".#.#.", "#...#", ".#.#.", "..#.."}},
        {'G', {".....", ".....", ".....", ".....", "....."}},
    };
    for (const auto& [letter, picture] : pictures) {
        SCOPED_TRACE(std::string(1, letter));
        DiagramFixture fixture(printerSetting());
        fixture.startDiagram();
        drawPrimitiveCircle(fixture.drawing());
        drawSymbol(fixture.drawing(), 0.0, 0.0, letter);
        // One empty dot all round: the symbol draws nothing beyond its box.
        std::vector<std::string> framed{"......."};
        for (const std::string& row : picture)
            framed.push_back("." + row + ".");
        framed.push_back(".......");
        EXPECT_EQ(pictureAround(fixture.printer(), 122, 142, 3), framed);
        EXPECT_FALSE(fixture.printer().dotOutsidePage());
    }
}

// A printed scatter diagram of four data and two special data, whole.
TEST(PrinterPage, ScatterDiagramGolden) {
    DiagramSetting setting = printerSetting();
    setting.title = "Scatter test";
    DiagramFixture fixture(setting);
    PlotContext& context = fixture.context;
    storeOrdinaryData(context, {{0.5, 0.3, 1}, {2.0, 1.0, 1}, {4.0, 1.5, -1}, {6.0, 0.8, 1}});
    LoadedData& data = fixture.diagram().data;
    data.specialData[0] = {1.0, 0.6, 'T', 1};
    data.specialData[1] = {3.0, 0.7, 'G', 1};
    data.specialCount = 2;
    fixture.startDiagram();
    drawPrimitiveCircle(fixture.drawing());
    plotScatter(fixture.drawing(), fixture.records());
    plotSpecialData(fixture.drawing());
    fixture.finishDiagram();

    std::string page = readWholeFile(fixture.folder / "LPT1.PRN");
    EXPECT_EQ(page.substr(0, 2 + 15 + 12 + 4 + 5), "\r\n" + std::string(15, ' ') +
                                                       "Scatter test\r\n\r\n\x1bG\x1b"
                                                       "3\x18");
    // No dot outside the page at 60 x 72 dpi: L = 32 + 3, so 31 empty lines.
    EXPECT_EQ(closingText(page, "Scatter test"),
              "\r\n\r\nSample Size = 4\r\n\r\n"
              "     Lower Hemisphere Input Data\r\n     Lower Hemisphere Plot\r\n" +
                  emptyLines(31) + ".\r\n");
    EXPECT_FALSE(std::filesystem::exists(fixture.folder / "ORIVEX.WKS"));
    std::filesystem::path golden = testData("frame_printer_scatter.prn");
    if (!std::filesystem::exists(golden)) {
        writeWholeFile(std::filesystem::path(BUILD_DIR) / "frame_printer_scatter.prn", page);
        FAIL() << "no golden " << golden << "; the page is in the build folder";
    }
    EXPECT_EQ(page, readWholeFile(golden));
}

// A printed great-circle diagram at 60 x 60 dpi, whole: planes dipping 45
// degrees south, vertical, horizontal and just steeper than horizontal, and
// every symbol letter; the "G" of a great-circle figure is not drawn.
TEST(PrinterPage, GreatCircleDiagramAt60DotsPerInchGolden) {
    DiagramSetting setting = printerSetting();
    setting.title = "Great circles";
    setting.figure = "Great Circle";
    setting.verticalPitch = 60;
    DiagramFixture fixture(setting);
    PlotContext& context = fixture.context;
    storeOrdinaryData(context, {{0.0, pi / 4, 1},
                                {pi / 2, 90 / degreesPerRadian, 1},
                                {1.0, 0.05, 1},
                                {2.5, 0.1001, -1},
                                {4.0, 1.2, 1}});
    const char letters[] = "XYZ+*STDGN";
    LoadedData& data = fixture.diagram().data;
    for (int k = 0; k < 10; ++k)
        data.specialData[k] = {k * 0.6, 0.4 + k * 0.1, letters[k], 1};
    data.specialCount = 10;
    fixture.startDiagram();
    drawPrimitiveCircle(fixture.drawing());
    plotGreatCircles(fixture.drawing(), fixture.records());
    plotSpecialData(fixture.drawing());
    fixture.finishDiagram();

    std::string page = readWholeFile(fixture.folder / "LPT1.PRN");
    // The circle ends at row 236: bands 30 to 35 go out empty.
    for (int band = 35; band >= 30; --band)
        EXPECT_EQ(page.substr(2 + 15 + 13 + 4 + 5 + (35 - band) * 270 + 24, 244),
                  std::string(244, '\0'))
            << band;
    // L = 37 + 3 at 60 dpi down: 26 empty lines.
    EXPECT_EQ(closingText(page, "Great circles"),
              "\r\n\r\nSample Size = 5\r\n\r\n"
              "     Lower Hemisphere Input Data\r\n     Lower Hemisphere Plot\r\n" +
                  emptyLines(26) + ".\r\n");
    std::filesystem::path golden = testData("frame_printer_great_circles_60.prn");
    if (!std::filesystem::exists(golden)) {
        writeWholeFile(std::filesystem::path(BUILD_DIR) / "frame_printer_great_circles_60.prn",
                       page);
        FAIL() << "no golden " << golden << "; the page is in the build folder";
    }
    EXPECT_EQ(page, readWholeFile(golden));
}

// A symbol off the page is reported below its own diagram only; the report
// takes three lines of the page's count (L = 35).
TEST(PrinterPage, ASymbolOutsideThePageIsReportedForItsDiagramOnly) {
    DiagramFixture fixture(printerSetting());
    LoadedData& data = fixture.diagram().data;
    data.specialData[0] = {0.0, 3.0, 'S', 1}; // beyond the primitive circle, off the page
    data.specialCount = 1;
    fixture.startDiagram();
    drawPrimitiveCircle(fixture.drawing());
    plotSpecialData(fixture.drawing());
    EXPECT_TRUE(fixture.printer().dotOutsidePage());
    fixture.finishDiagram();
    EXPECT_EQ(
        closingText(readWholeFile(fixture.folder / "LPT1.PRN"), "Test"),
        "\r\n\r\nSample Size = 0\r\n"
        "\r\n*** ERROR *** Attempt to print a symbol outside the projected circle ignored.\r\n"
        "\r\n\r\n     Lower Hemisphere Input Data\r\n     Lower Hemisphere Plot\r\n" +
            emptyLines(28) + ".\r\n");

    // The next diagram on the same printer.
    data.specialCount = 0;
    fixture.startDiagram();
    drawPrimitiveCircle(fixture.drawing());
    fixture.finishDiagram();
    EXPECT_EQ(closingText(readWholeFile(fixture.folder / "LPT1.PRN"), "Test"),
              "\r\n\r\nSample Size = 0\r\n\r\n"
              "     Lower Hemisphere Input Data\r\n     Lower Hemisphere Plot\r\n" +
                  emptyLines(31) + ".\r\n");
}

TEST(PrinterPage, PaddingAt60DotsPerInchDown) {
    DiagramSetting setting = printerSetting();
    setting.verticalPitch = 60;
    setting.plotHemisphere = "Upper";
    DiagramFixture fixture(setting);
    fixture.startDiagram();
    drawPrimitiveCircle(fixture.drawing());
    fixture.finishDiagram();
    // L = 37 + 3: 26 empty lines.
    EXPECT_EQ(closingText(readWholeFile(fixture.folder / "LPT1.PRN"), "Test"),
              "\r\n\r\nSample Size = 0\r\n\r\n"
              "     Lower Hemisphere Input Data\r\n     Upper Hemisphere Plot\r\n" +
                  emptyLines(26) + ".\r\n");
}

// The closing text of a contoured diagram with its levels and statistics,
// as the contouring leaves them.
TEST(PrinterPage, ContouredDiagramStatistics) {
    DiagramSetting setting = printerSetting();
    setting.figure = "Contoured";
    setting.sampleSize = 12;
    setting.contourLevels = {"2", "10"};
    DiagramFixture fixture(setting);
    ConcentrationStatistics& statistics = fixture.diagram().statistics;
    statistics.maxConcentration = 2;
    statistics.areaPercent[0] = 62.5;
    statistics.areaPercent[1] = 33.333;
    statistics.areaPercent[2] = 4.167;
    fixture.startDiagram();
    drawPrimitiveCircle(fixture.drawing());
    fixture.finishDiagram();
    // L = 32 + 1 + 4 + 3 + 3 = 43: 23 empty lines.
    EXPECT_EQ(closingText(readWholeFile(fixture.folder / "LPT1.PRN"), "Test"),
              "\r\n\r\nSample Size = 12\r\n" + std::string(22, ' ') + "Contours  2 10\r\n\r\n" +
                  std::string(18, ' ') + "The Maximum Concentration =  2 times uniform\r\n\r\n" +
                  std::string(16, ' ') + "  0 times uniform occupies 62.50 % of the area\r\n" +
                  std::string(16, ' ') + "  1 times uniform occupies 33.33 % of the area\r\n" +
                  std::string(16, ' ') + "  2 times uniform occupies  4.17 % of the area\r\n" +
                  "\r\n\r\n     Lower Hemisphere Input Data\r\n     Lower Hemisphere Plot\r\n" +
                  emptyLines(23) + ".\r\n");
}

} // namespace
