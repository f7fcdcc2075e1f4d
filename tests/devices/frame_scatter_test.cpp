#include "frame_fixture.h"

#include "platform/process.h"
#include "stereonet/render/frame.h"
#include "stereonet/render/scatter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>

using orivex::app::orientationRecordSize;
using orivex::app::scratchFileName;
using orivex::platform::ProgramExit;

using namespace stereonet;

namespace {

constexpr double pi = std::numbers::pi;

// A plotter diagram at D = 100 with its frame drawn: centre (4000, 5160),
// radius 2000 units, symbols 2 x 33 units across.
struct PlotterDiagram : DiagramFixture {
    explicit PlotterDiagram(DiagramSetting setting = {}) : DiagramFixture(setting) {
        startDiagram();
        drawPrimitiveCircle(drawing());
    }
    // The pen moves that drawing adds to the plotter stream.
    std::vector<PenMove> movesOf(const std::function<void()>& draw) {
        std::size_t before = portText().size();
        draw();
        return penMoves(portText().substr(before));
    }
};

double distanceFromCentre(const PenMove& move) {
    return std::hypot(move.x - 4000.0, move.y - 5160.0);
}

TEST(PlotterSymbols, EveryLetterAsItsSegments) {
    // At the centre: x 4000, y 5160, half-size 33; y grows upwards.
    const int x = 4000, y = 5160, l = 3967, r = 4033, lo = 5127, hi = 5193;
    const std::map<char, std::vector<Segment>> expected = {
        {'X', {{l, lo, r, hi}, {l, hi, r, lo}}},
        {'Y', {{l, hi, x, y}, {x, y, r, hi}, {x, y, x, lo}}},
        {'Z', {{l, hi, r, hi}, {r, hi, l, lo}, {l, lo, r, lo}}},
        {'+', {{l, y, r, y}, {x, lo, x, hi}}},
        {'*', {{l, y, r, y}, {x, lo, x, hi}, {l, lo, r, hi}, {l, hi, r, lo}}},
        {'S', {{l, lo, r, lo}, {r, lo, r, hi}, {r, hi, l, hi}, {l, hi, l, lo}}},
        {'T', {{x, hi, l, lo}, {l, lo, r, lo}, {r, lo, x, hi}}},
        {'D', {{x, lo, r, y}, {r, y, x, hi}, {x, hi, l, y}, {l, y, x, lo}}},
        {'G', {}},
        {'N', {}},
        {'Q', {}},
    };
    PlotterDiagram diagram;
    for (const auto& [letter, segmentsOfLetter] : expected) {
        SCOPED_TRACE(std::string(1, letter));
        std::vector<PenMove> moves = diagram.movesOf(
            [&, letter = letter] { drawSymbol(diagram.drawing(), 0.0, 0.0, letter); });
        ASSERT_EQ(moves.size(), 2 * segmentsOfLetter.size());
        for (std::size_t i = 0; i < moves.size(); ++i)
            EXPECT_EQ(moves[i].pen, i % 2 == 0 ? 'U' : 'D');
        EXPECT_EQ(segments(moves), segmentsOfLetter);
    }
}

TEST(PlotterSymbols, HalfSizeFollowsTheDiameter) {
    // R / 60 x 40 units: 33.33 at D = 100, 66.67 at D = 200, 6.67 at D = 20.
    for (auto [diameter, half] : {std::pair{100.0, 33}, {200.0, 67}, {20.0, 7}}) {
        DiagramSetting setting;
        setting.diameter = diameter;
        PlotterDiagram diagram(setting);
        std::vector<PenMove> moves =
            diagram.movesOf([&] { drawSymbol(diagram.drawing(), 0.0, 0.0, 'S'); });
        ASSERT_EQ(moves.size(), 8u);
        EXPECT_EQ(moves[1].x - moves[0].x, 2 * half) << diameter;
        EXPECT_EQ(moves[3].y - moves[2].y, 2 * half) << diameter;
    }
}

TEST(PlotterSymbols, AnAzimuthOfTwoPiIsReducedBeforeProjecting) {
    PlotterDiagram diagram;
    auto at = [&](double azimuth) {
        return diagram.movesOf([&] { drawSymbol(diagram.drawing(), azimuth, pi / 3, '+'); });
    };
    EXPECT_EQ(at(2 * pi), at(0.0));
    EXPECT_EQ(at(2 * pi + 1.0), at(1.0));
}

TEST(PlotterScatter, APointIsATwelveUnitCross) {
    PlotterDiagram diagram;
    std::vector<PenMove> moves =
        diagram.movesOf([&] { drawScatterPoint(diagram.drawing(), 2 * pi, pi / 2); });
    // Azimuth 2 pi is north: the top of the circle.
    EXPECT_EQ(segments(moves),
              (std::vector<Segment>{{3994, 7154, 4006, 7166}, {3994, 7166, 4006, 7154}}));
}

TEST(PlotterGreatCircles, AHorizontalPlaneRedrawsThePrimitiveCircle) {
    PlotterDiagram diagram;
    std::vector<PenMove> circle = diagram.movesOf([&] { drawPrimitiveCircle(diagram.drawing()); });
    ASSERT_EQ(circle.size(), 369u);
    EXPECT_EQ(diagram.movesOf([&] { drawGreatCircle(diagram.drawing(), 1.0, 0.1); }), circle);
    EXPECT_EQ(diagram.movesOf([&] { drawGreatCircle(diagram.drawing(), 1.0, 0.0); }), circle);
}

TEST(PlotterGreatCircles, ANearlyHorizontalPlaneIsAGreatCircleJustInsideTheCircle) {
    PlotterDiagram diagram;
    std::vector<PenMove> moves =
        diagram.movesOf([&] { drawGreatCircle(diagram.drawing(), 0.0, 0.1001); });
    ASSERT_EQ(moves.size(), 91u);
    EXPECT_EQ(moves.front(), (PenMove{'U', 6000, 5160}));
    EXPECT_EQ(moves.back(), (PenMove{'D', 2000, 5160}));
    for (std::size_t i = 1; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].pen, 'D');
        EXPECT_LE(distanceFromCentre(moves[i]), 2000.5);
        EXPECT_GT(distanceFromCentre(moves[i]), 1850.0);
    }
    // The line of steepest dip, due south of the centre.
    EXPECT_EQ(moves[45].x, 4000);
    EXPECT_LT(moves[45].y, 5160 - 1850);
}

TEST(PlotterGreatCircles, AVerticalPlaneIsOneSegmentThroughTheCentre) {
    for (double colatitude : {pi / 2, 2.0}) {
        PlotterDiagram diagram;
        // Pole to the east: the plane strikes north-south.
        std::vector<PenMove> moves =
            diagram.movesOf([&] { drawGreatCircle(diagram.drawing(), pi / 2, colatitude); });
        EXPECT_EQ(moves, (std::vector<PenMove>{{'U', 4000, 3160}, {'D', 4000, 7160}}));
    }
}

TEST(PlotterGreatCircles, APlaneDippingSouthPassesItsDipLineAtStep45) {
    PlotterDiagram diagram;
    std::vector<PenMove> moves =
        diagram.movesOf([&] { drawGreatCircle(diagram.drawing(), 0.0, pi / 4); });
    ASSERT_EQ(moves.size(), 91u);
    EXPECT_EQ(moves[0], (PenMove{'U', 6000, 5160}));
    CanvasPoint dip = toDevicePoint(diagram.drawing(), pi, pi / 4);
    EXPECT_EQ(moves[45], (PenMove{'D', static_cast<int>(dip.x), static_cast<int>(dip.y)}));
    EXPECT_EQ(dip.x, 4000);
    EXPECT_EQ(dip.y, 5160 - 1082); // 70.7107 sin(pi / 8) x 40 below the centre
    EXPECT_EQ(moves[90], (PenMove{'D', 2000, 5160}));
    // The two halves mirror each other about the north-south line.
    for (int i = 1; i < 45; ++i) {
        EXPECT_NEAR(moves[i].x - 4000, 4000 - moves[90 - i].x, 1) << i;
        EXPECT_NEAR(moves[i].y, moves[90 - i].y, 1) << i;
        EXPECT_LT(moves[i].y, 5160) << i;
    }
}

TEST(PlotterScatter, EveryDatumOfTheScratchFileAsAPoint) {
    PlotterDiagram diagram;
    storeOrdinaryData(diagram.context, {{0.0, pi / 2, 1}, {pi / 2, pi / 2, -1}, {2 * pi, 0.0, 1}});
    std::vector<PenMove> moves =
        diagram.movesOf([&] { plotScatter(diagram.drawing(), diagram.records()); });
    ASSERT_EQ(moves.size(), 12u);
    // The first arm of each cross starts 6 units left of and below the point.
    EXPECT_EQ(moves[0], (PenMove{'U', 3994, 7154}));
    EXPECT_EQ(moves[4], (PenMove{'U', 5994, 5154}));
    EXPECT_EQ(moves[8], (PenMove{'U', 3994, 5154}));
}

TEST(PlotterScatter, BothHemispheresAsCrossesAndDiamondsOpposite) {
    DiagramSetting setting;
    setting.plotHemisphere = "Both ";
    PlotterDiagram diagram(setting);
    storeOrdinaryData(diagram.context,
                      {{0.0, pi / 2, 1}, {0.0, pi / 2, -1}, {3 * pi / 2, pi / 2, -1}});
    std::vector<PenMove> moves =
        diagram.movesOf([&] { plotScatter(diagram.drawing(), diagram.records()); });
    ASSERT_EQ(moves.size(), 4u + 8u + 8u);
    // "+" at north: its first arm runs from (L, y) to (Rt, y).
    EXPECT_EQ(segments(moves)[0], (Segment{3967, 7160, 4033, 7160}));
    // Diamonds at the opposite azimuth: the first side from (x, Lo) to (Rt, y).
    EXPECT_EQ(segments(moves)[2], (Segment{4000, 3127, 4033, 3160}));
    EXPECT_EQ(segments(moves)[6], (Segment{6000, 5127, 6033, 5160}));
}

TEST(PlotterScatter, NoOrdinaryDataDrawNothing) {
    PlotterDiagram diagram;
    storeOrdinaryData(diagram.context, {});
    EXPECT_TRUE(
        diagram.movesOf([&] { plotScatter(diagram.drawing(), diagram.records()); }).empty());
}

TEST(PlotterScatter, AScratchFileShorterThanItsCountStopsTheProgram) {
    PlotterDiagram diagram;
    storeOrdinaryData(diagram.context, {{0.0, 0.5, 1}, {1.0, 0.5, 1}});
    // Two records appended, one left in the file.
    diagram.context.files.scratchFile.rewind();
    std::filesystem::resize_file(diagram.folder / scratchFileName, orientationRecordSize);
    try {
        plotScatter(diagram.drawing(), diagram.records());
        FAIL() << "no failure";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 2);
        EXPECT_NE(end.message.find("ORIVEX.WKS"), std::string::npos) << end.message;
    }
}

TEST(PlotterGreatCircles, EveryDatumOfTheScratchFileAsItsPlane) {
    PlotterDiagram diagram;
    // A plane dipping 45 degrees south, then a vertical one striking north
    // (its pole's colatitude as loading gives it for a dip of 90); the sense
    // plays no part.
    storeOrdinaryData(diagram.context, {{0.0, pi / 4, 1}, {pi / 2, 90 / degreesPerRadian, -1}});
    std::vector<PenMove> moves =
        diagram.movesOf([&] { plotGreatCircles(diagram.drawing(), diagram.records()); });
    ASSERT_EQ(moves.size(), 91u + 2u);
    EXPECT_EQ(moves[0], (PenMove{'U', 6000, 5160}));
    EXPECT_EQ(moves[90], (PenMove{'D', 2000, 5160}));
    EXPECT_EQ(moves[91], (PenMove{'U', 4000, 3160}));
    EXPECT_EQ(moves[92], (PenMove{'D', 4000, 7160}));
}

// A whole LASER3 diagram of both hemispheres at D = 50 (symbols 2 x 17
// units): "+" for the downward data, diamonds opposite the upward one, the
// "G" through both poles, the upward "T" turned round.
TEST(PlotterDiagramGolden, BothHemispheresWithSpecialData) {
    DiagramSetting setting;
    setting.plotterModel = "LASER3";
    setting.diameter = 50.0;
    setting.title = "Both";
    setting.plotHemisphere = "Both ";
    setting.dataHemisphere = "Both ";
    DiagramFixture fixture(setting);
    storeOrdinaryData(fixture.context, {{0.7, 0.9, 1}, {2.2, 1.3, 1}, {5.0, 0.4, -1}});
    LoadedData& data = fixture.diagram().data;
    data.specialData[0] = {1.2, 0.8, 'G', 1};
    data.specialData[1] = {0.3, 1.1, 'T', -1};
    data.specialData[2] = {4.4, 0.6, 'Z', 1};
    data.specialCount = 3;
    fixture.startDiagram();
    drawPrimitiveCircle(fixture.drawing());
    plotScatter(fixture.drawing(), fixture.records());
    plotSpecialData(fixture.drawing());
    fixture.finishDiagram();
    std::string plot = readWholeFile(fixture.folder / "COM2.PLT");
    // 369 moves of the frame, 2 x 4 for the crosses, 8 for the diamond, 2 x 91
    // for the great circles, 6 each for the triangle and the Z.
    EXPECT_EQ(penMoves(plot).size(), 369u + 8 + 8 + 182 + 6 + 6);
    std::filesystem::path golden = testData("frame_laser3_both_d50.plt");
    if (!std::filesystem::exists(golden)) {
        writeWholeFile(std::filesystem::path(BUILD_DIR) / "frame_laser3_both_d50.plt", plot);
        FAIL() << "no golden " << golden << "; the plot is in the build folder";
    }
    EXPECT_EQ(plot, readWholeFile(golden));
}

// Special data: symbols where they are, "G" as great circles except in a
// great-circle figure, both poles of a "G" and the upward symbols turned
// round when both hemispheres are plotted.
TEST(PlotterSpecialData, GreatCirclesAndSymbolsByFigureAndHemisphere) {
    struct Case {
        const char* figure;
        const char* hemisphere;
        std::size_t moves;
    };
    const Case cases[] = {
        {"Great Circle", "Lower", 12}, // the "G" is left out
        {"Scatter", "Lower", 12 + 91}, // one great circle
        {"Contoured", "Upper", 12 + 91},
        {"Scatter", "Both ", 12 + 2 * 91}, // through the pole and the opposite pole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.figure) + " " + c.hemisphere);
        DiagramSetting setting;
        setting.figure = c.figure;
        setting.plotHemisphere = c.hemisphere;
        PlotterDiagram diagram(setting);
        LoadedData& data = diagram.diagram().data;
        data.specialData[0] = {0.0, pi / 4, 'G', 1};
        data.specialData[1] = {0.0, pi / 3, 'S', 1};
        data.specialData[2] = {0.0, pi / 3, 'X', -1};
        data.specialData[3] = {0.0, pi / 3, 'G', 1}; // past the count
        data.specialCount = 3;
        std::vector<PenMove> moves = diagram.movesOf([&] { plotSpecialData(diagram.drawing()); });
        ASSERT_EQ(moves.size(), c.moves);
        bool both = std::string(c.hemisphere) == "Both ";
        std::size_t circles = moves.size() - 12;
        if (circles > 0) {
            EXPECT_EQ(moves[0], (PenMove{'U', 6000, 5160})) << "the circle of strike 090";
        }
        if (both) {
            EXPECT_EQ(moves[91], (PenMove{'U', 2000, 5160})) << "the circle of strike 270";
        }
        // The square stays north; the upward cross turns south in "Both ".
        EXPECT_GT(moves[circles].y, 5160);
        if (both)
            EXPECT_LT(moves[circles + 8].y, 5160);
        else
            EXPECT_GT(moves[circles + 8].y, 5160);
    }
}

} // namespace
