#include "frame_fixture.h"

#include "plot/render/annotations.h"
#include "plot/render/device.h"
#include "plot/render/finish.h"
#include "plot/render/frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// A whole plotter diagram with nothing but its frame and annotations.
std::string plotFrame(const DiagramSetting& setting) {
    DiagramFixture fixture(setting);
    startDiagram(fixture.context);
    drawPrimitiveCircle(fixture.context);
    finishDiagram(fixture.context);
    return readWholeFile(fixture.context.devices.plotterChannel.writtenPath());
}

// The x and y of every absolute label position ("PU;PA" x y ";").
std::vector<std::pair<int, int>> labelPositions(const std::string& stream) {
    static const std::regex position("PU;PA([- 0-9]{7})([- 0-9]{7});");
    std::vector<std::pair<int, int>> result;
    for (auto it = std::sregex_iterator(stream.begin(), stream.end(), position);
         it != std::sregex_iterator(); ++it)
        result.emplace_back(std::stoi((*it)[1].str()), std::stoi((*it)[2].str()));
    return result;
}

std::string lineStartingWith(const std::string& stream, const std::string& start) {
    std::size_t at = stream.find("\r\n" + start);
    if (at == std::string::npos)
        return "";
    std::size_t end = stream.find("\r\n", at + 2);
    return stream.substr(at + 2, end - at - 2);
}

struct GoldenCase {
    const char* golden;
    const char* model;
    double diameter;
    const char* title;
};

class PlotterFrameGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(PlotterFrameGolden, MatchesTheGoldenByteForByte) {
    const GoldenCase& c = GetParam();
    DiagramSetting setting;
    setting.plotterModel = c.model;
    setting.diameter = c.diameter;
    setting.title = c.title;
    std::string plot = plotFrame(setting);
    std::filesystem::path golden = testData(c.golden);
    if (!std::filesystem::exists(golden)) {
        writeWholeFile(std::filesystem::path(BUILD_DIR) / c.golden, plot);
        FAIL() << "no golden " << golden << "; the plot is in the build folder";
    }
    EXPECT_EQ(plot, readWholeFile(golden));
}

TEST_P(PlotterFrameGolden, Hp2xxConvertsTheGolden) {
    TemporaryFolder folder;
    std::string command = "hp2xx -q -m png -f " + (folder / "plot.png").string() + " " +
                          testData(GetParam().golden).string() + " > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(std::filesystem::exists(folder / "plot.png"));
    EXPECT_GT(std::filesystem::file_size(folder / "plot.png"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PlotterFrameGolden,
    ::testing::Values(GoldenCase{"frame_hp7475_d100.plt", "HP7475", 100.0, "Test"},
                      GoldenCase{"frame_laser3_d100.plt", "LASER3", 100.0, "Test"},
                      GoldenCase{"frame_hp7475_d200.plt", "HP7475", 200.0, "Test"},
                      GoldenCase{"frame_hp7475_d20.plt", "HP7475", 20.0, "Test"},
                      GoldenCase{"frame_hp7475_untitled.plt", "HP7475", 100.0, ""}),
    [](const auto& info) {
        std::string name = info.param.golden;
        name = name.substr(6, name.size() - 10);
        return name;
    });

// The label block's sizes and positions: the title 3 character heights
// above the circle, contour levels, sample size and the hemisphere lines
// 4, 7, 9 and 11 below it, 25 character pitches left of the centre.
TEST(PlotterLabels, SizesAndPositionsOfEveryLabel) {
    struct Case {
        const char* model;
        double diameter;
        const char* sizes;
        int x;
        std::vector<int> ys; // title, contours, sample size, two hemisphere lines
    };
    const Case cases[] = {
        {"HP7475", 100.0, "SI 0.2400 0.3454;", 400, {7574, 2607, 2193, 1917, 1640}},
        {"LASER3", 100.0, "SI 0.2400 0.3454;", 460, {7494, 2527, 2113, 1837, 1560}},
        // c is capped at 0.36: the sizes stay, the lowest lines fall below 0.
        {"HP7475", 200.0, "SI 0.2400 0.3454;", 400, {9574, 607, 193, -83, -360}},
        {"HP7475", 20.0, "SI 0.0480 0.0691;", 3280, {5643, 4649, 4567, 4511, 4456}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.diameter));
        DiagramSetting setting;
        setting.plotterModel = c.model;
        setting.diameter = c.diameter;
        setting.figure = "Contoured";
        setting.sampleSize = 7;
        DiagramFixture fixture(setting);
        startDiagram(fixture.context);
        fixture.context.devices.plotterChannel.flush();
        std::string stream = readWholeFile(fixture.context.devices.plotterChannel.writtenPath());
        EXPECT_EQ(lineStartingWith(stream, "SI"), c.sizes);
        std::vector<std::pair<int, int>> expected;
        for (int y : c.ys)
            expected.emplace_back(c.x, y);
        EXPECT_EQ(labelPositions(stream), expected);
    }
}

TEST(PlotterLabels, TitleCharactersThenTheLowerLabelsOnOneLine) {
    DiagramSetting setting;
    setting.title = "AB";
    setting.figure = "Contoured";
    setting.sampleSize = 5;
    setting.plotHemisphere = "Both ";
    setting.dataHemisphere = "Upper";
    DiagramFixture fixture(setting);
    fixture.context.parameters.contourCount = 3;
    fixture.context.parameters.contourLevelText[1] = "12";
    startDiagram(fixture.context);
    fixture.context.devices.plotterChannel.flush();
    std::string stream = readWholeFile(fixture.context.devices.plotterChannel.writtenPath());
    std::string expected = "IN;SP1;\r\nRO90PS4IW0,0,8120,10160\r\nSI 0.2400 0.3454;\r\n"
                           "PU;PA    400   7574;\r\nLBA\x03\r\nLBB\x03\r\n"
                           "PU;PA    400   2607;\r\n"
                           "LBContours \x03LB \x03LB1\x03LB \x03LB12\x03LB \x03LB3\x03"
                           "PU;PA    400   2193;LBSample Size = \x03LB 5\x03"
                           "PU;PA    400   1917;LBUpper\x03LB Hemisphere Input Data\x03"
                           "PU;PA    400   1640;LBBoth \x03LB Hemisphere Plot\x03";
    EXPECT_EQ(stream, expected);
}

TEST(PlotterLabels, NoContourLevelsWithoutOrdinaryData) {
    DiagramSetting setting;
    setting.figure = "Contoured";
    setting.sampleSize = 0;
    DiagramFixture fixture(setting);
    startDiagram(fixture.context);
    fixture.context.devices.plotterChannel.flush();
    std::string stream = readWholeFile(fixture.context.devices.plotterChannel.writtenPath());
    EXPECT_EQ(stream.find("Contours"), std::string::npos);
    EXPECT_EQ(labelPositions(stream).size(), 4u);
    EXPECT_NE(stream.find("LBSample Size = \x03LB 0\x03"), std::string::npos);
}

// The circle as one pen-up move and 360 pen-down moves back to its start,
// then the tick marks, north twice as long as the others.
TEST(PrimitiveCircle, PlotterPolylineAndTickMarks) {
    DiagramFixture fixture(DiagramSetting{});
    startDiagram(fixture.context);
    fixture.context.devices.plotterChannel.flush();
    std::size_t header = readWholeFile(fixture.context.devices.plotterChannel.writtenPath()).size();
    drawPrimitiveCircle(fixture.context);
    fixture.context.devices.plotterChannel.flush();
    std::string stream =
        readWholeFile(fixture.context.devices.plotterChannel.writtenPath()).substr(header);
    EXPECT_EQ(fixture.context.frame.radiusX, 2000);
    EXPECT_EQ(fixture.context.frame.radiusY, 2000);
    std::vector<PenMove> moves = penMoves(stream);
    ASSERT_EQ(moves.size(), 361u + 8u);
    EXPECT_EQ(moves[0], (PenMove{'U', 4000, 7160}));
    EXPECT_EQ(moves[90], (PenMove{'D', 6000, 5160}));
    EXPECT_EQ(moves[180], (PenMove{'D', 4000, 3160}));
    EXPECT_EQ(moves[270], (PenMove{'D', 2000, 5160}));
    EXPECT_EQ(moves[360], (PenMove{'D', 4000, 7160}));
    for (int i = 1; i <= 360; ++i)
        EXPECT_EQ(moves[i].pen, 'D');
    std::vector<PenMove> ticks(moves.begin() + 361, moves.end());
    EXPECT_EQ(segments(ticks), (std::vector<Segment>{{4000, 7160, 4000, 7360},
                                                     {4000, 3160, 4000, 3060},
                                                     {6000, 5160, 6100, 5160},
                                                     {2000, 5160, 1900, 5160}}));
    EXPECT_EQ(stream.substr(0, 16), "PU  4000  7160;\r");
}

} // namespace
