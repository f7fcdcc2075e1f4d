#include "devices/byte_sink.h"
#include "devices/plotter_canvas.h"
#include "devices/printer_canvas.h"
#include "stereonet/diagram/diagram.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>

using orivex::devices::PlotterCanvas;
using orivex::devices::PrinterCanvas;
using orivex::devices::StringSink;
using orivex::devices::pageColumns;
using orivex::devices::pageRows;

using namespace stereonet;

namespace {

using Dot = std::pair<int, int>;

// The printer at 60 x 72 dots per inch, writing to memory, and a diagram
// of 100 mm to start it for.
struct PrinterRasterTest : ::testing::Test {
    StringSink channel;
    PrinterCanvas printer{channel, 60, 72};
    Diagram diagram = prepareDiagram(DiagramSettings{});

    bool dotSet(int x, int y) const {
        return (printer.page().columns[x - 1][y / 8] >> (y % 8)) & 1;
    }

    std::set<Dot> setDots() const {
        std::set<Dot> dots;
        for (int x = 1; x <= pageColumns; ++x)
            for (int y = 0; y < pageRows; ++y)
                if (dotSet(x, y))
                    dots.insert({x, y});
        return dots;
    }

    void startPrintedDiagram() { printer.start(diagram); }
};

TEST_F(PrinterRasterTest, DotsOffThePageOnlySetTheFlag) {
    for (Dot dot : std::initializer_list<Dot>{{0, 10}, {245, 10}, {10, -1}, {10, 288}}) {
        SCOPED_TRACE(testing::Message() << dot.first << "," << dot.second);
        printer.clearPage();
        printer.setDot(dot.first, dot.second);
        EXPECT_TRUE(printer.dotOutsidePage());
        EXPECT_TRUE(setDots().empty());
    }
    printer.clearPage();
    printer.setDot(1, 0);
    printer.setDot(244, 287);
    printer.setDot(244, 287);
    EXPECT_FALSE(printer.dotOutsidePage());
    EXPECT_EQ(setDots(), (std::set<Dot>{{1, 0}, {244, 287}}));
    EXPECT_EQ(printer.page().columns[0][0], 0x01);
    EXPECT_EQ(printer.page().columns[243][35], 0x80);
}

TEST_F(PrinterRasterTest, LinesSetOneDotPerStepWithHalvesRoundedToEven) {
    struct LineCase {
        int x1, y1, x2, y2;
        std::set<Dot> dots;
        bool outside;
    };
    const LineCase cases[] = {
        {10,
         10,
         20,
         12,
         {{10, 10},
          {11, 10},
          {12, 10},
          {13, 11},
          {14, 11},
          {15, 11},
          {16, 11},
          {17, 11},
          {18, 12},
          {19, 12},
          {20, 12}},
         false},
        // (0, 0) is off the page; y = 0.5 at x = 1 goes to the even 0.
        {0, 0, 2, 1, {{1, 0}, {2, 1}}, true},
        {7, 3, 7, 3, {{7, 3}}, false},
        // Drawn from either end, the same dots.
        {20,
         12,
         10,
         10,
         {{10, 10},
          {11, 10},
          {12, 10},
          {13, 11},
          {14, 11},
          {15, 11},
          {16, 11},
          {17, 11},
          {18, 12},
          {19, 12},
          {20, 12}},
         false},
        // Steep: one dot per row.
        {5, 5, 6, 9, {{5, 5}, {5, 6}, {6, 7}, {6, 8}, {6, 9}}, false},
        // Leaving the page at the top: the inside dots stay.
        {100, 285, 100, 290, {{100, 285}, {100, 286}, {100, 287}}, true},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        printer.clearPage();
        printer.rasterLine(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(setDots(), c.dots);
        EXPECT_EQ(printer.dotOutsidePage(), c.outside);
    }
}

TEST_F(PrinterRasterTest, ThePageIsSentTopBandFirstInFull) {
    startPrintedDiagram();
    printer.setDot(5, 9);     // band 1, column 5, bit 1
    printer.setDot(244, 287); // band 35, last column, top pin
    printer.setDot(1, 0);     // band 0, first column, bottom pin
    printer.sendPageBitmap();
    // The start writes nothing: the channel holds the page alone.
    const std::string& bytes = channel.text();
    constexpr std::size_t bandLength = 20 + 4 + 244 + 2;
    ASSERT_EQ(bytes.size(), 2 + 3 + 36 * bandLength + 4);
    EXPECT_EQ(bytes.substr(0, 5), std::string("\x1bG\x1b"
                                              "3\x18"));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\x1b@\r\n"));
    const std::string header = std::string(20, ' ') + "\x1bK" + static_cast<char>(244) + '\0';
    for (int band = 35; band >= 0; --band) {
        SCOPED_TRACE(band);
        std::size_t start = 5 + (35 - band) * bandLength;
        EXPECT_EQ(bytes.substr(start, 24), header);
        EXPECT_EQ(bytes.substr(start + 24 + 244, 2), "\r\n");
        std::string image = bytes.substr(start + 24, 244);
        std::string expected(244, '\0');
        if (band == 35)
            expected[243] = static_cast<char>(0x80);
        if (band == 1)
            expected[4] = 2;
        if (band == 0)
            expected[0] = 1;
        EXPECT_EQ(image, expected);
    }
}

TEST_F(PrinterRasterTest, ANewPrintedDiagramStartsOnACleanPage) {
    startPrintedDiagram();
    printer.setDot(300, 300);
    printer.setDot(50, 50);
    printer.finish(diagram);
    ASSERT_TRUE(printer.dotOutsidePage());
    startPrintedDiagram();
    EXPECT_FALSE(printer.dotOutsidePage());
    EXPECT_TRUE(setDots().empty());
    printer.finish(diagram);
}

TEST_F(PrinterRasterTest, ScreenAndPlotterDiagramsLeaveThePageAlone) {
    startPrintedDiagram();
    printer.setDot(0, 0);
    printer.setDot(50, 50);
    printer.finish(diagram);
    StringSink plotterChannel;
    PlotterCanvas plotter(plotterChannel, "HP7475");
    plotter.start(diagram);
    plotter.finish(diagram);
    EXPECT_TRUE(printer.dotOutsidePage());
    EXPECT_EQ(setDots(), (std::set<Dot>{{50, 50}}));
}

} // namespace
