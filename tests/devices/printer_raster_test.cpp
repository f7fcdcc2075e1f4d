#include "platform/screen_buffer.h"
#include "devices/device.h"
#include "devices/printer_raster.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace {

using Dot = std::pair<int, int>;

struct PrinterRasterTest : ::testing::Test {
    TemporaryFolder folder;
    ScreenBuffer console;
    PlotContext context{console};

    bool dotSet(int x, int y) const {
        return (context.devices.page.columns[x - 1][y / 8] >> (y % 8)) & 1;
    }

    std::set<Dot> setDots() const {
        std::set<Dot> dots;
        for (int x = 1; x <= pageColumns; ++x)
            for (int y = 0; y < pageRows; ++y)
                if (dotSet(x, y))
                    dots.insert({x, y});
        return dots;
    }

    void startPrintedDiagram() {
        DiagramParameters& p = context.parameters;
        p.printerPort = "LPT1";
        p.horizontalPitch = 60;
        p.verticalPitch = 72;
        p.plotterPort = "COM2";
        p.plotterModel = "HP7475";
        p.diameter = 100.0;
        context.parameters.outputDevice = OutputDevice::Printer;
        startDevice(context);
    }
};

TEST_F(PrinterRasterTest, DotsOffThePageOnlySetTheFlag) {
    for (Dot dot : std::initializer_list<Dot>{{0, 10}, {245, 10}, {10, -1}, {10, 288}}) {
        SCOPED_TRACE(testing::Message() << dot.first << "," << dot.second);
        clearPageBitmap(context);
        setDot(context, dot.first, dot.second);
        EXPECT_TRUE(context.devices.dotOutsidePage);
        EXPECT_TRUE(setDots().empty());
    }
    clearPageBitmap(context);
    setDot(context, 1, 0);
    setDot(context, 244, 287);
    setDot(context, 244, 287);
    EXPECT_FALSE(context.devices.dotOutsidePage);
    EXPECT_EQ(setDots(), (std::set<Dot>{{1, 0}, {244, 287}}));
    EXPECT_EQ(context.devices.page.columns[0][0], 0x01);
    EXPECT_EQ(context.devices.page.columns[243][35], 0x80);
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
        clearPageBitmap(context);
        rasterLine(context, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(setDots(), c.dots);
        EXPECT_EQ(context.devices.dotOutsidePage, c.outside);
    }
}

TEST_F(PrinterRasterTest, ThePageIsSentTopBandFirstInFull) {
    startPrintedDiagram();
    setDot(context, 5, 9);     // band 1, column 5, bit 1
    setDot(context, 244, 287); // band 35, last column, top pin
    setDot(context, 1, 0);     // band 0, first column, bottom pin
    sendPageBitmap(context);
    finishDevice(context);
    std::string bytes = readWholeFile(folder / "LPT1.PRN");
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
    setDot(context, 300, 300);
    setDot(context, 50, 50);
    finishDevice(context);
    ASSERT_TRUE(context.devices.dotOutsidePage);
    startPrintedDiagram();
    EXPECT_FALSE(context.devices.dotOutsidePage);
    EXPECT_TRUE(setDots().empty());
    finishDevice(context);
}

TEST_F(PrinterRasterTest, ScreenAndPlotterDiagramsLeaveThePageAlone) {
    startPrintedDiagram();
    setDot(context, 0, 0);
    setDot(context, 50, 50);
    finishDevice(context);
    context.parameters.outputDevice = OutputDevice::Plotter;
    startDevice(context);
    finishDevice(context);
    EXPECT_TRUE(context.devices.dotOutsidePage);
    EXPECT_EQ(setDots(), (std::set<Dot>{{50, 50}}));
}

} // namespace
