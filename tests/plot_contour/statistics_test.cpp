/*
 * Checks how computeConcentrationStatistics sorts the nodes inside the circle into classes of
 * whole concentration and gives each class's share of the area in percent. The matrices are filled
 * by hand after clearDensityMatrix, so the expected shares follow from counting nodes. Class 0
 * takes the nodes left empty, and class 100 takes everything from 100 up.
 */
#include "contour_support.h"
#include "stereonet/core/concentration.h"
#include "stereonet/core/counting.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace stereonet;

namespace {

// The class index stops at 100 however large the maximum is, so the sum must stop there too or it
// would run past the array.
double classSum(const ConcentrationStatistics& statistics) {
    const int last = std::min(statistics.maxConcentration, 100);
    return std::accumulate(statistics.areaPercent.begin(),
                           statistics.areaPercent.begin() + last + 1, 0.0);
}

} // namespace

TEST(Statistics, MaximumAndAreaClassesOfAnUnsmoothedMatrix) {
    DiagramGeometry g = gridGeometry(100, 20); // 317 nodes inside the circle
    DensityMatrix matrix;
    clearDensityMatrix(matrix, g);
    const int c = g.centreIndex;
    matrix.at(c, c) = 7;
    matrix.at(c + 1, c) = 6.5f;
    matrix.at(c - 1, c) = 3;       // a whole value is its own class
    matrix.at(c, c + 1) = 2.9999f; // just below is the class beneath
    matrix.at(c, c - 1) = 1;
    matrix.at(1, 1) = 50; // outside the circle: not counted
    matrix.at(c, 2) = 9;  // next to the circle, outside it
    ConcentrationStatistics statistics;
    // Values left from an earlier diagram: the call has to overwrite both the classes and the
    // maximum.
    statistics.areaPercent.fill(-1.0);
    statistics.maxConcentration = 99;
    computeConcentrationStatistics(matrix, g, statistics);
    EXPECT_EQ(statistics.maxConcentration, 7);
    // One node is 100 / 317 = 0.3155 percent of the area. Five nodes inside the circle hold a
    // value of 1 or more, which leaves 317 - 5 = 312 in class 0.
    const double node = 100.0 / 317;
    EXPECT_DOUBLE_EQ(statistics.areaPercent[7], node);
    EXPECT_DOUBLE_EQ(statistics.areaPercent[6], node);
    EXPECT_DOUBLE_EQ(statistics.areaPercent[5], 0.0);
    EXPECT_DOUBLE_EQ(statistics.areaPercent[3], node);
    EXPECT_DOUBLE_EQ(statistics.areaPercent[2], node);
    EXPECT_DOUBLE_EQ(statistics.areaPercent[1], node);
    EXPECT_DOUBLE_EQ(statistics.areaPercent[0], 312 * node);
    EXPECT_NEAR(classSum(statistics), 100.0, 1e-9);
    EXPECT_EQ(statistics.areaPercent[8], 0.0); // cleared, not left over
}

TEST(Statistics, CountsOfAHundredAndMoreShareTheLastClassAndKeepTheirMaximum) {
    DiagramGeometry g = gridGeometry(100, 20);
    DensityMatrix matrix;
    clearDensityMatrix(matrix, g);
    const int c = g.centreIndex;
    matrix.at(c, c) = 40000; // beyond 16 bits
    matrix.at(c + 1, c) = 150.5f;
    matrix.at(c - 1, c) = 100;
    matrix.at(c + 2, c) = 99.9f;
    ConcentrationStatistics statistics;
    computeConcentrationStatistics(matrix, g, statistics);
    // The maximum is not capped with the classes: 40000, 150.5 and 100 share class 100, while 99.9
    // falls to class 99.
    EXPECT_EQ(statistics.maxConcentration, 40000);
    const double node = 100.0 / 317;
    EXPECT_DOUBLE_EQ(statistics.areaPercent[100], 3 * node);
    EXPECT_DOUBLE_EQ(statistics.areaPercent[99], node);
    EXPECT_DOUBLE_EQ(statistics.areaPercent[0], 313 * node);
    EXPECT_NEAR(classSum(statistics), 100.0, 1e-9);
}

TEST(Statistics, AnEmptyMatrixIsAllClassZero) {
    DiagramGeometry g = gridGeometry(100, 50);
    DensityMatrix matrix;
    clearDensityMatrix(matrix, g);
    ConcentrationStatistics statistics;
    computeConcentrationStatistics(matrix, g, statistics);
    EXPECT_EQ(statistics.maxConcentration, 0);
    EXPECT_DOUBLE_EQ(statistics.areaPercent[0], 100.0);
}
