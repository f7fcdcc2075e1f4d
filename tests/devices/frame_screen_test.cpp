#include "frame_fixture.h"

#include "platform/graphics.h"
#include "stereonet/diagram/report.h"
#include "stereonet/render/frame.h"
#include "stereonet/render/scatter.h"

#include <gtest/gtest.h>

#include <climits>

using orivex::app::OutputDevice;
using orivex::platform::GraphicsDisplay;
using orivex::platform::ScriptExhausted;
using orivex::platform::SdlGraphicsScreen;

using namespace stereonet;

namespace {

// A screen diagram drawn into the raster alone (no window); the closing key
// comes from the test console. 640 x 480: the circle's frame starts at
// (94, 15) with radii of 224 pixels.
struct ScreenDiagram : DiagramFixture {
    explicit ScreenDiagram(DiagramSetting setting = screenSetting()) : DiagramFixture(setting) {
        context.graphicsScreen = &screen;
        startDiagram();
        drawPrimitiveCircle(drawing());
    }
    static DiagramSetting screenSetting() {
        DiagramSetting setting;
        setting.device = OutputDevice::Screen;
        return setting;
    }
    bool lit(int x, int y) const { return screen.pixel(x, y) > 0; }
    int litCount(int x1, int y1, int x2, int y2) const {
        int count = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x)
                count += lit(x, y);
        return count;
    }

    SdlGraphicsScreen screen{GraphicsDisplay::none};
};

TEST(ScreenFrame, TheCircleFillsTheFrame) {
    ScreenDiagram diagram;
    const DeviceFrame& frame = diagram.frame();
    EXPECT_EQ(frame.radiusX, 224);
    EXPECT_EQ(frame.radiusY, 224);
    // Between the title's and the sample size's text rows only the circle is lit.
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (int y = 8; y < 472; ++y)
        for (int x = 0; x < 640; ++x)
            if (diagram.lit(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_EQ(left, frame.originX);
    EXPECT_EQ(right, frame.originX + 2 * frame.radiusX);
    EXPECT_EQ(top, frame.originY);
    EXPECT_EQ(bottom, frame.originY + 2 * frame.radiusY);
    EXPECT_EQ(left, 94);
    EXPECT_EQ(top, 15);
    // Nothing at the centre: the circle is an outline.
    EXPECT_EQ(diagram.litCount(300, 220, 336, 256), 0);
}

TEST(ScreenFrame, TitleTopLeftAndSampleSizeBottomLeft) {
    DiagramSetting setting = ScreenDiagram::screenSetting();
    setting.title = "AB";
    ScreenDiagram diagram(setting);
    // Two characters of 8 pixels from (0, 0) down to row 7.
    EXPECT_GT(diagram.litCount(0, 0, 15, 7), 0);
    EXPECT_EQ(diagram.litCount(16, 0, 639, 7), 0);
    // "Sample Size = " and 6 columns: 20 characters ending on the last row.
    EXPECT_GT(diagram.litCount(0, 472, 159, 479), 0);
    EXPECT_EQ(diagram.litCount(160, 472, 639, 479), 0);
}

TEST(ScreenFrame, ContourLevelsFromTheMiddleOfTheLastRow) {
    DiagramSetting setting = ScreenDiagram::screenSetting();
    setting.figure = "Contoured";
    setting.sampleSize = 3;
    ScreenDiagram diagram(setting);
    // "Contours 1 2 ... 10": 8 + 9 x 2 + 3 characters from x = 319.
    EXPECT_GT(diagram.litCount(319, 472, 319 + 29 * 8 - 1, 479), 0);
    EXPECT_EQ(diagram.litCount(160, 472, 318, 479), 0);
    EXPECT_EQ(diagram.litCount(319 + 29 * 8, 472, 639, 479), 0);
}

TEST(ScreenSymbols, TriangleAndLettersStandUpright) {
    ScreenDiagram diagram;
    // Centre (318, 239); half-size Round(50 / 60 x 4.49) = 4 pixels; screen y
    // grows downwards, so the top is y - 4.
    drawSymbol(diagram.drawing(), 0.0, 0.0, 'T');
    EXPECT_TRUE(diagram.lit(318, 235)) << "apex";
    EXPECT_FALSE(diagram.lit(314, 235));
    EXPECT_FALSE(diagram.lit(322, 235));
    EXPECT_EQ(diagram.litCount(314, 243, 322, 243), 9) << "base";
    EXPECT_EQ(diagram.litCount(310, 230, 326, 248) - diagram.litCount(314, 235, 322, 243), 0);
}

TEST(ScreenSymbols, YReadsUpright) {
    ScreenDiagram diagram;
    drawSymbol(diagram.drawing(), 0.0, 0.0, 'Y');
    EXPECT_TRUE(diagram.lit(314, 235));
    EXPECT_TRUE(diagram.lit(322, 235));
    EXPECT_TRUE(diagram.lit(318, 243)) << "stem";
    EXPECT_FALSE(diagram.lit(314, 243));
    EXPECT_FALSE(diagram.lit(322, 243));
}

TEST(ScreenSymbols, ZReadsUpright) {
    ScreenDiagram diagram;
    drawSymbol(diagram.drawing(), 0.0, 0.0, 'Z');
    EXPECT_EQ(diagram.litCount(314, 235, 322, 235), 9) << "top bar";
    EXPECT_EQ(diagram.litCount(314, 243, 322, 243), 9) << "bottom bar";
    EXPECT_TRUE(diagram.lit(321, 236)) << "the diagonal leaves the top bar at the right";
    EXPECT_FALSE(diagram.lit(315, 236));
}

TEST(ScreenScatter, APointIsOnePixel) {
    ScreenDiagram diagram;
    drawScatterPoint(diagram.drawing(), 0.0, 0.0);
    EXPECT_EQ(diagram.litCount(310, 230, 326, 248), 1);
    EXPECT_TRUE(diagram.lit(318, 239));
}

TEST(ScreenFinish, OnlyTheKeyOfTheDeviceFinishWithoutStatistics) {
    ScreenDiagram diagram;
    diagram.console.typeKeys("x");
    diagram.finishDiagram();
    EXPECT_TRUE(diagram.console.scriptEmpty());
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(diagram.console.row(row), std::string(80, ' ')) << row;
    EXPECT_FALSE(diagram.screen.isOpen());
}

TEST(ScreenFinish, ContouredDiagramShowsItsStatisticsUntilASecondKey) {
    DiagramSetting setting = ScreenDiagram::screenSetting();
    setting.figure = "Contoured";
    setting.sampleSize = 40;
    setting.plotHemisphere = "Both ";
    ScreenDiagram diagram(setting);
    // A plot of both hemispheres is made a scatter diagram when it is
    // prepared; the statistics page shows the plot hemisphere of any
    // contoured one.
    diagram.diagram().settings.figure = Figure::Contoured;
    ASSERT_TRUE(diagram.diagram().isContoured());
    ConcentrationStatistics& statistics = diagram.diagram().statistics;
    statistics.maxConcentration = 1;
    statistics.areaPercent[0] = 87.5;
    statistics.areaPercent[1] = 12.5;
    diagram.console.typeKeys("x");
    diagram.console.typeKey(0);
    diagram.console.typeKey(59); // an extended key: two codes, one key press
    diagram.finishDiagram();
    EXPECT_TRUE(diagram.console.scriptEmpty());
    const std::vector<std::string> expected = {
        " Sample size =   40",
        " The Maximum Concentration =  1 times uniform.",
        "",
        "  0 times uniform occupies 87.50 % of the area",
        "  1 times uniform occupies 12.50 % of the area",
        "",
        "     Lower Hemisphere Input Data",
        "     Both  Hemisphere Plot",
        "",
        std::string(28, ' ') + "Press any key to continue",
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        std::string row = diagram.console.row(static_cast<int>(i) + 1);
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row, expected[i]) << "row " << i + 1;
    }
}

} // namespace

namespace {

// The statistics of a contoured diagram whose maximum is maximum, class i
// occupying i % of the area.
struct ReportDiagram : ScreenDiagram {
    explicit ReportDiagram(int maximum) : ScreenDiagram(contouredSetting()) {
        diagram().settings.figure = Figure::Contoured;
        ConcentrationStatistics& statistics = diagram().statistics;
        statistics.maxConcentration = maximum;
        for (int i = 0; i <= maximum && i < concentrationClasses; ++i)
            statistics.areaPercent[i] = i;
    }
    static DiagramSetting contouredSetting() {
        DiagramSetting setting = screenSetting();
        setting.figure = "Contoured";
        setting.sampleSize = 400;
        return setting;
    }
    std::string trimmedRow(int row) {
        std::string text = console.row(row);
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
};

// A report longer than the screen goes a screen at a time: every line is
// shown once, in order, none scrolled away, each page closed by its prompt.
TEST(ScreenFinish, AHighMaximumShowsEveryLineOfTheStatisticsPageByPage) {
    for (int maximum : {15, 16, 17, 21, 40, 100, 250}) {
        const std::vector<std::string> report =
            concentrationReport(ReportDiagram(maximum).diagram());
        const std::size_t pages = (report.size() + 22) / 23;
        if (maximum <= 16) {
            EXPECT_EQ(pages, 1u) << maximum;
        }
        std::vector<std::string> shown;
        for (std::size_t page = 1; page <= pages; ++page) {
            ReportDiagram diagram(maximum);
            // The device's closing key, then one key per page seen before.
            diagram.console.typeKeys(std::string(page, 'x'));
            if (page < pages) {
                EXPECT_THROW(diagram.finishDiagram(), ScriptExhausted) << maximum;
            } else {
                diagram.console.typeKeys("x");
                diagram.finishDiagram();
            }
            const std::size_t lines = std::min<std::size_t>(23, report.size() - shown.size());
            for (std::size_t row = 1; row <= lines; ++row)
                shown.push_back(diagram.trimmedRow(static_cast<int>(row)));
            if (page < pages) {
                EXPECT_EQ(diagram.trimmedRow(25), std::string(28, ' ') + "Press any key for more")
                    << maximum;
            } else {
                EXPECT_EQ(diagram.trimmedRow(static_cast<int>(lines) + 1), "") << maximum;
                EXPECT_EQ(diagram.trimmedRow(static_cast<int>(lines) + 2),
                          std::string(28, ' ') + "Press any key to continue")
                    << maximum;
            }
        }
        EXPECT_EQ(shown, report) << maximum;
    }
}

} // namespace
