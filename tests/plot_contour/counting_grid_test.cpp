#include "contour_support.h"
#include "stereonet/core/counting.h"
#include "stereonet/core/counting_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace stereonet;

namespace {

double degrees(double radians) {
    return radians * degreesPerRadian;
}

} // namespace

TEST(CountingGrid, IndicesSpacingAndNodeCountFollowTheGridSize) {
    struct Case {
        double diameter;
        int gridSize;
        double spacing;
        double nodeCount;
    };
    const Case cases[] = {{100, 50, 2.0, 1961}, {100, 20, 5.0, 317}, {100, 100, 1.0, 7845}};
    for (const Case& c : cases) {
        DiagramGeometry g = gridGeometry(c.diameter, c.gridSize);
        const int n = c.gridSize;
        EXPECT_EQ(g.nodeSpacing, c.spacing) << n;
        EXPECT_EQ(g.firstCircleIndex, 3);
        EXPECT_EQ(g.lastCircleIndex, n + 3);
        EXPECT_EQ(g.centreIndex, n / 2 + 3);
        EXPECT_EQ(g.lastIndex, n + 5);
        EXPECT_EQ(g.nodeCount, c.nodeCount) << n;
    }
}

TEST(CountingGrid, RowRangesAgreeWithAnIntegerCountOfTheNodesInsideTheCircle) {
    // With diameter 100 the spacing is exact, so the nodes inside are exactly
    // those with a^2 + b^2 <= (n/2)^2 in whole node steps.
    for (int n : {20, 50, 100}) {
        DiagramGeometry g = gridGeometry(100, n);
        const int c = g.centreIndex;
        for (int j = 3; j <= n + 3; ++j) {
            int inside = 0;
            for (int i = 1; i <= n + 5; ++i) {
                const bool in = (i - c) * (i - c) + (j - c) * (j - c) <= (n / 2) * (n / 2);
                inside += in;
                EXPECT_EQ(in, g.firstColumn[j] <= i && i <= g.lastColumn[j])
                    << n << " " << i << " " << j;
            }
            EXPECT_EQ(inside, g.lastColumn[j] - g.firstColumn[j] + 1);
        }
    }
}

TEST(CountingGrid, OuterRowsAndTheWidenedRangesOfFirstCentreAndLastRows) {
    DiagramGeometry g = gridGeometry(100, 50);
    const int c = 28;
    for (int j : {1, 2, 3, 53, 54, 55}) {
        EXPECT_EQ(g.firstColumn[j], c) << j;
        EXPECT_EQ(g.lastColumn[j], c) << j;
    }
    EXPECT_EQ(g.firstColumn[c], 3);
    EXPECT_EQ(g.lastColumn[c], 53);
    // Each row widens the range of its neighbour nearer to the centre by one.
    for (int j : {1, 2, 54, 55}) {
        EXPECT_EQ(g.firstColumnWide[j], c - 1) << j;
        EXPECT_EQ(g.lastColumnWide[j], c + 1) << j;
    }
    EXPECT_EQ(g.firstColumnWide[3], g.firstColumn[4] - 1);
    EXPECT_EQ(g.lastColumnWide[3], g.lastColumn[4] + 1);
    EXPECT_EQ(g.firstColumnWide[53], g.firstColumn[52] - 1);
    EXPECT_EQ(g.firstColumnWide[c], 2);
    EXPECT_EQ(g.lastColumnWide[c], 54);
    EXPECT_EQ(g.firstColumnWide[c - 1], g.firstColumn[c] - 1);
    EXPECT_EQ(g.lastColumnWide[c + 1], g.lastColumn[c] + 1);
}

TEST(CountingGrid, RowsOnTheCircleSpanTheCentreColumnForEveryDiameterAndGridSize) {
    // The rows touching the circle have radius^2 - y^2 = 0 only up to
    // rounding; it must never turn into a failed square root.
    for (double diameter : {20.0, 33.3, 77.7, 100.0, 123.4, 199.9, 200.0}) {
        for (int n = 20; n <= 100; n += 2) {
            DiagramGeometry g = gridGeometry(diameter, n);
            for (int j : {3, n + 3}) {
                EXPECT_EQ(g.firstColumn[j], g.centreIndex) << diameter << " " << n;
                EXPECT_EQ(g.lastColumn[j], g.centreIndex) << diameter << " " << n;
            }
            EXPECT_GT(g.nodeCount, 0.0);
        }
    }
}

TEST(CountingGrid, ConeAndAntipodeLimitForDiameter100Grid50) {
    DiagramGeometry g = gridGeometry(100, 50);
    CountingCone cone = countingCone(g, 100);
    EXPECT_NEAR(degrees(cone.countingAngle), 8.110, 0.0005);
    EXPECT_NEAR(degrees(cone.antipodeLimit), 68.058, 0.0005);
    // beta, how far beyond the circle the outermost nodes that matter reach.
    EXPECT_NEAR(degrees(std::numbers::pi / 2 - cone.antipodeLimit - cone.countingAngle), 13.832,
                0.0005);
    EXPECT_NEAR(cone.halfWidth, 50 * std::tan(cone.countingAngle), 1e-12);
    // N = 1: the cone is the whole hemisphere and every datum has its antipode counted.
    CountingCone one = countingCone(g, 1);
    EXPECT_EQ(one.countingAngle, std::numbers::pi / 2);
    EXPECT_LT(one.antipodeLimit, 0.0);
}

TEST(CountingGrid, GridSpacingFitsForEveryAcceptedGridSizeAndFailsBelow14) {
    for (int n = 20; n <= 100; n += 2)
        EXPECT_TRUE(gridSpacingFits(gridGeometry(100, n))) << n;
    EXPECT_TRUE(gridSpacingFits(gridGeometry(100, 14)));
    EXPECT_FALSE(gridSpacingFits(gridGeometry(100, 12)));
    EXPECT_FALSE(gridSpacingFits(gridGeometry(100, 2)));
}
