/*
 * Traces contours through single cells, single triangles and whole grids, and compares the
 * recorded drawing calls with lists worked out by hand or by a simple loop. A cell is split into
 * four triangles that meet at its centre; each level is drawn through them, and hatching or a dot
 * marks the cell's height. The recorder keeps the calls in order, so the tests fix the sequence of
 * segments as well as their coordinates. Most cells lie around the circle's centre, where no
 * clipping interferes.
 */
#include "contour_support.h"
#include "stereonet/core/counting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace stereonet;

namespace {

using Calls = std::vector<std::string>;

// Device units are hundredths of a millimetre from the corner; the circle of
// radius 50 mm is centred at (50, 50) mm.
ContourSettings settingsWithLevels(std::vector<double> levels) {
    ContourSettings settings;
    settings.frame.originX = 0;
    settings.frame.originY = 0;
    settings.frame.xScale = 100.0;
    settings.frame.yScale = 100.0;
    settings.frame.maxColour = 15;
    settings.radius = 50.0;
    // Levels are stored from index 0, and the last one counted is the top level, which governs the
    // hatching.
    settings.levelCount = static_cast<int>(levels.size());
    for (std::size_t k = 0; k < levels.size(); ++k)
        settings.level[k] = levels[k];
    return settings;
}

// The 2 mm cell around the circle's centre, corners north-east, north-west,
// south-west, south-east.
ContourCell centreCell(double v1, double v2, double v3, double v4) {
    ContourCell cell;
    cell.point[1] = {51, 51};
    cell.point[2] = {49, 51};
    cell.point[3] = {49, 49};
    cell.point[4] = {51, 49};
    // Corners use indices 1 to 4. Index 5 is the centre, which traceCell works out for itself;
    // tests that call traceTriangle or hatchCell directly must fill it in.
    cell.value = {0, v1, v2, v3, v4, 0};
    // An inner cell is drawn without clipping at the circle.
    cell.inner = true;
    return cell;
}

// The cell is taken by value, so a test can go on altering its own cell between calls.
Calls traced(const ContourSettings& settings, ContourCell cell) {
    DrawingRecorder recorder;
    traceCell(settings, cell, recorder.output());
    return recorder.calls;
}

} // namespace

// The centre's value is the mean of the corners. For corners 1.5, 0, 0, 0 it is 0.375, below level
// 1, hence the dot. On the way to the north-east corner level 1 is reached after (1 - 0.375) /
// 1.125 = 0.556 of the half diagonal, at 5056; along the north edge it is reached after two
// thirds, at 5033.
TEST(ContourCell, WhatASingleCellDraws) {
    struct Case {
        const char* what;
        std::vector<double> levels;
        std::array<double, 4> corners;
        // Order matters: the dot comes first, then the north, west, south and east triangles, then
        // the hatching.
        Calls expected;
    };
    const Case cases[] = {
        {"all corners below the lowest level: one dot",
         {1, 2},
         {0, 0.5, 0, 0.99},
         {"P 5000 5000 15"}},
        {"centre below the lowest level, a corner above: dot, contours and hatching",
         {1},
         {1.5, 0, 0, 0},
         {"P 5000 5000 15", "L 5056 5056 5033 5100", "L 5056 5056 5100 5033",
          "L 5100 5100 5056 5056"}},
        {"every corner at or above the top level: both diagonals only",
         {1, 2},
         {3, 2, 2.5, 7},
         {"L 5100 5100 4900 4900", "L 4900 5100 5100 4900"}},
        {"flat at a level: nothing", {1, 2}, {1, 1, 1, 1}, {}},
        {"one level wholly below it: dots", {1}, {0.2, 0, 0.3, 0.9}, {"P 5000 5000 15"}},
        {"one level wholly above it: crossed diagonals",
         {1},
         {1, 4, 1, 2},
         {"L 5100 5100 4900 4900", "L 4900 5100 5100 4900"}},
        // The level equals the centre's value: two triangles give the line,
        // the other two a point at the centre.
        {"a level through the middle of an east-west slope",
         {1, 3},
         {2, 0, 0, 2},
         {"L 5000 5000 5000 5100", "L 5000 5000 5000 5000", "L 5000 5000 5000 4900",
          "L 5000 5000 5000 5000"}},
        {"a level off the middle of an east-west slope",
         {0.5, 3},
         {2, 0, 0, 2},
         {"L 4950 5050 4950 5100", "L 4950 5050 4950 4950", "L 4950 4950 4950 4900"}},
    };
    for (const Case& c : cases) {
        ContourSettings settings = settingsWithLevels(c.levels);
        ContourCell cell = centreCell(c.corners[0], c.corners[1], c.corners[2], c.corners[3]);
        EXPECT_EQ(traced(settings, cell), c.expected) << c.what;
    }
}

// Pa, Pb and Pc are the vertices from the highest value Va to the lowest Vc, whatever order they
// are listed in. With values 2, 1, 0 and level 1.5, the line runs from the middle of the north
// edge (5000, 5100) to a point three quarters of the way from the centre to the north-east corner
// (5075, 5075).
TEST(ContourCell, LevelsOnTheVertexValuesOfATriangle) {
    // The triangle north-east corner, north-west corner, centre.
    struct Case {
        const char* what;
        double v1, v2, v5, level;
        Calls expected;
    };
    const Case cases[] = {
        {"level = Va above Vb: a point at Pa", 2, 1, 0, 2, {"L 5100 5100 5100 5100"}},
        {"level = Vc below Vb: a point at Pc", 2, 1, 0, 0, {"L 5000 5000 5000 5000"}},
        {"level = Va = Vb: the edge a-b", 2, 2, 0, 2, {"L 4900 5100 5100 5100"}},
        {"level = Vb = Vc: the edge b-c", 2, 0, 0, 0, {"L 4900 5100 5000 5000"}},
        {"level = Vb between: from Pb to the edge c-a", 2, 1, 0, 1, {"L 4900 5100 5050 5050"}},
        {"level between Vb and Va: on the edges a-b and c-a",
         2,
         1,
         0,
         1.5,
         {"L 5000 5100 5075 5075"}},
        {"level between Vc and Vb: on the edges b-c and c-a",
         2,
         1,
         0,
         0.5,
         {"L 4950 5050 5025 5025"}},
        {"flat, level on its value", 1, 1, 1, 1, {}},
        {"level above the triangle", 2, 1, 0, 2.5, {}},
        {"level below the triangle", 2, 1, 0.5, 0.25, {}},
        {"the same triangle listed in another order", 0, 1, 2, 1, {"L 4900 5100 5050 5050"}},
    };
    for (const Case& c : cases) {
        ContourSettings settings = settingsWithLevels({c.level});
        // The southern corners get 0 but take no part, as only vertices 1, 2 and 5 are traced.
        ContourCell cell = centreCell(c.v1, c.v2, 0, 0);
        cell.point[5] = {50, 50};
        cell.value[5] = c.v5;
        DrawingRecorder recorder;
        traceTriangle(settings, cell, {1, 2, 5}, recorder.output());
        EXPECT_EQ(recorder.calls, c.expected) << c.what;
    }
}

// The vertices hold 4, 2 and 0, so the four levels meet four different cases: 1 cuts the two edges
// at the lowest vertex, 2 passes through the middle vertex, 3 cuts the two edges at the highest,
// and 4 only touches the highest, as a point.
TEST(ContourCell, EveryLevelOfATriangleInAscendingOrder) {
    ContourSettings settings = settingsWithLevels({1, 2, 3, 4});
    ContourCell cell = centreCell(4, 2, 0, 0);
    cell.point[5] = {50, 50};
    cell.value[5] = 0;
    DrawingRecorder recorder;
    traceTriangle(settings, cell, {1, 2, 5}, recorder.output());
    EXPECT_EQ(recorder.calls, (Calls{"L 4950 5050 5025 5025", "L 4900 5100 5050 5050",
                                     "L 5000 5100 5075 5075", "L 5100 5100 5100 5100"}));
}

TEST(ContourCell, HatchingFollowsTheTopLevelAlongTheHalfDiagonals) {
    ContourSettings settings = settingsWithLevels({1, 2});
    {
        // Centre below the top: from the corner at the top towards the centre.
        ContourCell cell = centreCell(4, 0, 0, 0);
        cell.point[5] = {50, 50};
        cell.value[5] = 1;
        DrawingRecorder recorder;
        // The third argument repeats the centre's value. From 1 at the centre to 4 at the corner,
        // the top level 2 lies a third of the way out, at 5033; the lower level plays no part.
        hatchCell(settings, cell, 1, recorder.output());
        EXPECT_EQ(recorder.calls, (Calls{"L 5100 5100 5033 5033"}));
    }
    {
        // Centre at or above the top: from the centre to every corner, as far
        // as the top level reaches.
        ContourCell cell = centreCell(4, 4, 4, 0);
        cell.point[5] = {50, 50};
        cell.value[5] = 3;
        DrawingRecorder recorder;
        // Three corners are above the top level, so their half diagonals are drawn in full.
        // Towards the south-east the value falls from 3 to 0 and passes 2 after a third of the
        // way, at (5033, 4967).
        hatchCell(settings, cell, 3, recorder.output());
        EXPECT_EQ(recorder.calls, (Calls{"L 5000 5000 5100 5100", "L 5000 5000 4900 5100",
                                         "L 5000 5000 4900 4900", "L 5000 5000 5033 4967"}));
    }
}

TEST(ContourCell, SegmentsOfBorderCellsAreClippedAtTheCircle) {
    ContourSettings settings = settingsWithLevels({1});
    // A scale and origin unlike those of the other tests show that both are applied: x = 95
    // becomes 95 * 10 + 7 = 957, y = 50 becomes 50 * 10 - 3 = 497, and the circle's eastern end
    // lies at 1007.
    settings.frame.xScale = 10.0;
    settings.frame.yScale = 10.0;
    settings.frame.originX = 7;
    settings.frame.originY = -3;
    struct Case {
        const char* what;
        DiagramPoint from, to;
        std::optional<DeviceSegment> expected;
    };
    // Only the ends decide: a segment needs at least one end strictly inside, so a chord between
    // two outside points is dropped although it crosses the circle. In the first case the
    // distances from the centre are 45 and 65, so the radius 50 is met at (50 - 45) / 20 = a
    // quarter, x = 100. The inside end comes first in the result.
    const Case cases[] = {
        {"0.9 R to 1.3 R: cut at a quarter",
         {95, 50},
         {115, 50},
         DeviceSegment{957, 497, 1007, 497}},
        {"the other way round: still from the inside end",
         {115, 50},
         {95, 50},
         DeviceSegment{957, 497, 1007, 497}},
        {"both inside: unchanged", {60, 60}, {40, 30}, DeviceSegment{607, 597, 407, 297}},
        {"both outside, crossing the circle: not drawn", {0, 0}, {100, 100}, std::nullopt},
        {"both on the circle: not drawn", {100, 50}, {50, 100}, std::nullopt},
        {"one end on the circle, one inside: to the end on it",
         {50, 0},
         {50, 10},
         DeviceSegment{507, 97, 507, -3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clipSegment(settings, c.from, c.to), c.expected) << c.what;

    // A border cell straddling the circle in the east: its dot counts on the
    // circle itself, its segments are cut where they leave it.
    ContourCell cell;
    cell.point[1] = {101, 51};
    cell.point[2] = {99, 51};
    cell.point[3] = {99, 49};
    cell.point[4] = {101, 49};
    cell.value = {0, 0, 0, 0, 0, 0};
    cell.inner = false;
    EXPECT_EQ(traced(settings, cell), (Calls{"P 1007 497 15"}));
    // Half a millimetre further east the centre lies at 100.5, outside the circle, and the dot
    // disappears.
    cell.point[1].x = cell.point[4].x = 101.5;
    cell.point[2].x = cell.point[3].x = 99.5;
    EXPECT_EQ(traced(settings, cell), Calls{});

    // The level through the centre (99.5, 50), running east-west.
    settings.levelCount = 2;
    // The corner values 2, 2, 0, 0 set below give a centre of 1, exactly the first level, so there
    // is no dot. The second level, 3, is above every corner and keeps hatching out of the result.
    settings.level = {1, 3};
    cell.point[1].x = cell.point[4].x = 100.5;
    cell.point[2].x = cell.point[3].x = 98.5;
    cell.value = {0, 2, 2, 0, 0, 0};
    EXPECT_EQ(traced(settings, cell), (Calls{"L 1002 497 1002 497", "L 1002 497 992 497",
                                             "L 1002 497 1002 497", "L 1002 497 1007 497"}));
    // The same cell marked as inner: its eastern segment now runs to the cell's edge, 100.5 * 10 +
    // 7 = 1012, instead of stopping at 1007.
    cell.inner = true;
    EXPECT_EQ(traced(settings, cell).back(), "L 1002 497 1012 497");
}

TEST(ContourDiagram, NodePositionsPutTheCentreAtTheRadiusAndNorthAtTheTop) {
    DiagramGeometry g = gridGeometry(100, 50);
    NodePositions plotter = nodePositions(g, false);
    NodePositions screen = nodePositions(g, true);
    // Nodes are 2 mm apart and node 3 lies on the circle's edge, so node 28 is at (28 - 3) * 2 =
    // 50. Two more nodes stand beyond the circle on either side, which gives -4 and 104. The flag
    // turns only the direction of y.
    EXPECT_EQ(plotter.x[28], 50.0);
    EXPECT_EQ(plotter.y[28], 50.0);
    EXPECT_EQ(screen.y[28], 50.0);
    EXPECT_EQ(plotter.y[3], 0.0);
    EXPECT_EQ(screen.y[3], 100.0);
    EXPECT_EQ(screen.y[53], 0.0);
    EXPECT_EQ(plotter.x[1], -4.0);
    EXPECT_EQ(plotter.x[55], 104.0);
}

TEST(ContourDiagram, AnEmptyMatrixDotsEveryCellCentreInsideTheCircleRowByRow) {
    for (int n : {20, 50}) {
        DiagramGeometry g = gridGeometry(100, n);
        DensityMatrix matrix;
        clearDensityMatrix(matrix, g);
        ContourSettings settings = settingsWithLevels({1, 2});
        settings.frame.xScale = settings.frame.yScale = 100.0;
        DrawingRecorder recorder;
        traceContours(matrix, g, nodePositions(g, false), settings, recorder.output());

        // Every cell of the grid whose centre lies inside the circle, south to
        // north and west to east.
        Calls expected;
        // The expected dots come from the spacing alone, not from the node positions under test: 5
        // mm for 20 cells, 2 mm for 50. Node 3 is the zero point, and half a step more is the
        // cell's centre.
        const double s = g.nodeSpacing;
        for (int j = 1; j < g.lastIndex; ++j) {
            for (int i = 1; i < g.lastIndex; ++i) {
                const double x = (i - 3 + 0.5) * s;
                const double y = (j - 3 + 0.5) * s;
                if (std::hypot(x - 50, y - 50) <= 50)
                    expected.push_back("P " + std::to_string(std::lround(x * 100)) + " " +
                                       std::to_string(std::lround(y * 100)) + " 15");
            }
        }
        EXPECT_EQ(recorder.calls, expected) << n;
    }
}

TEST(ContourDiagram, APeakGetsClosedContoursAndItsTopHatched) {
    DiagramGeometry g = gridGeometry(100, 20);
    DensityMatrix matrix;
    clearDensityMatrix(matrix, g);
    const int c = g.centreIndex;
    // Set after the clearing, which would wipe it. Each of the four cells around this node has one
    // corner at 5 and a centre of 5 / 4 = 1.25, above the lowest level, so these cells get lines
    // and no dot.
    matrix.at(c, c) = 5;
    ContourSettings settings = settingsWithLevels({1, 4});
    settings.frame.xScale = settings.frame.yScale = 10.0;
    DrawingRecorder recorder;
    traceContours(matrix, g, nodePositions(g, false), settings, recorder.output());
    int lines = 0;
    int dots = 0;
    for (const std::string& call : recorder.calls) {
        lines += call[0] == 'L';
        dots += call[0] == 'P';
    }
    // The four cells around the peak: the lower level crosses all four
    // triangles, the upper one the two that touch the peak; then a hatch
    // towards the peak.
    EXPECT_EQ(lines, 4 * (4 + 2 + 1));
    // The circle covers about pi * 10 * 10 = 314 cells of 5 mm, and all but the four at the peak
    // are dotted.
    EXPECT_GT(dots, 300);
    // The hatching of the cell south-west of the peak: from the peak at
    // (500, 500) to where the value falls to 4 on the way to the cell centre
    // (475, 475), where it is 1.25.
    EXPECT_NE(std::find(recorder.calls.begin(), recorder.calls.end(), "L 500 500 493 493"),
              recorder.calls.end());
}
