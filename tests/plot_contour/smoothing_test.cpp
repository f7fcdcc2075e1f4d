/*
 * Checks smoothDensityMatrix against sums worked out apart from it. The matrices hold either a few
 * values set by hand or the counts of randomCounts, and smoothedCopy gives the expected result
 * before the division by the mean. The function changes its matrix in place, so the expected copy
 * is taken before the call. In the cases here it returns true where the circle holds something
 * after smoothing, and false, without dividing, where it holds nothing.
 */
#include "contour_support.h"
#include "stereonet/core/counting.h"
#include "stereonet/core/smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace stereonet;

namespace {

// Taking the colatitude as the arc cosine of a uniform value spreads the directions evenly over
// the hemisphere; a uniform colatitude would crowd them at the centre. The cone depends on the
// sample size, so it is built for the same number of data as are counted.
DensityMatrix randomCounts(const DiagramGeometry& g, int sampleSize, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> azimuth(0.0, 2 * std::numbers::pi);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const CountingCone cone = countingCone(g, sampleSize);
    DensityMatrix matrix;
    clearDensityMatrix(matrix, g);
    for (int k = 0; k < sampleSize; ++k)
        countOrdinaryDatum(matrix, g, cone, azimuth(random), std::acos(unit(random)));
    return matrix;
}

// The smoothing worked out into a second matrix, so every sum reads the old
// values; without the normalisation.
DensityMatrix smoothedCopy(const DensityMatrix& m, const DiagramGeometry& g) {
    // Starting from a copy leaves the outermost rows and columns, which the loops skip for want of
    // a full ring of neighbours, at their old values.
    DensityMatrix t = m;
    const double w = 1 / std::sqrt(2.0);
    for (int j = 2; j < g.lastIndex; ++j)
        for (int i = 2; i < g.lastIndex; ++i)
            t.at(i, j) = static_cast<float>(double(m.at(i - 1, j)) + m.at(i + 1, j) +
                                            m.at(i, j - 1) + m.at(i, j + 1) +
                                            w * (double(m.at(i - 1, j - 1)) + m.at(i + 1, j - 1) +
                                                 m.at(i - 1, j + 1) + m.at(i + 1, j + 1)));
    return t;
}

} // namespace

TEST(Smoothing, AnIsolatedCountGoesToItsNeighboursWithTheirWeights) {
    DiagramGeometry g = gridGeometry(100, 20);
    const int c = g.centreIndex;
    DensityMatrix matrix;
    clearDensityMatrix(matrix, g);
    matrix.at(c + 2, c - 1) = 1.0f;
    ASSERT_TRUE(smoothDensityMatrix(matrix, g));
    // The whole smoothed sum lies inside the circle: 4 + 4 w.
    const double mean = (4 + 4 / std::sqrt(2.0)) / g.nodeCount;
    // With the 317 nodes of this grid the mean is 6.8284 / 317 = 0.02154, so a side neighbour ends
    // near 46.42 and a diagonal one near 32.83.
    const double edge = 1 / mean;
    EXPECT_NEAR(matrix.at(c + 1, c - 1), edge, 1e-4);
    EXPECT_NEAR(matrix.at(c + 3, c - 1), edge, 1e-4);
    EXPECT_NEAR(matrix.at(c + 2, c), edge, 1e-4);
    EXPECT_NEAR(matrix.at(c + 2, c - 2), edge, 1e-4);
    for (auto [i, j] : {std::pair{c + 1, c - 2}, {c + 3, c - 2}, {c + 1, c}, {c + 3, c}})
        EXPECT_NEAR(matrix.at(i, j) / edge, 0.7071, 0.00005) << i << " " << j;
    // A node's own value is not part of its sum, so the count leaves the node where it stood.
    EXPECT_EQ(matrix.at(c + 2, c - 1), 0.0f);
    // Smoothing that read values already replaced in the same pass would carry part of the count
    // from c + 3 on to c + 4.
    EXPECT_EQ(matrix.at(c + 4, c - 1), 0.0f);
}

TEST(Smoothing, EqualsSmoothingIntoASecondMatrixThenTheMeanInsideTheCircleIsOne) {
    for (int sampleSize : {1, 2, 10, 57, 500}) {
        for (int n : {20, 50}) {
            DiagramGeometry g = gridGeometry(100, n);
            DensityMatrix matrix = randomCounts(g, sampleSize, 100 + sampleSize);
            DensityMatrix expected = smoothedCopy(matrix, g);
            const double mean = sumInsideCircle(expected, g) / g.nodeCount;
            ASSERT_TRUE(smoothDensityMatrix(matrix, g));
            for (int j = 1; j <= g.lastIndex; ++j)
                for (int i = 1; i <= g.lastIndex; ++i)
                    ASSERT_NEAR(matrix.at(i, j), expected.at(i, j) / mean,
                                1e-5 * (1 + expected.at(i, j) / mean))
                        << sampleSize << " " << n << " " << i << " " << j;
            EXPECT_NEAR(sumInsideCircle(matrix, g) / g.nodeCount, 1.0, 1e-5) << sampleSize;
        }
    }
}

TEST(Smoothing, TheOuterRowsAndColumnsAreDividedButNotSmoothed) {
    DiagramGeometry g = gridGeometry(100, 20);
    const int last = g.lastIndex;
    DensityMatrix matrix;
    clearDensityMatrix(matrix, g);
    matrix.at(13, 13) = 2.0f;
    // These four values lie on nodes that are not smoothed, so they show the division alone, while
    // still adding to the sums of the nodes beside them.
    matrix.at(1, 12) = 3.0f;
    matrix.at(last, 14) = 5.0f;
    matrix.at(12, 1) = 7.0f;
    matrix.at(14, last) = 9.0f;
    DensityMatrix smoothed = smoothedCopy(matrix, g);
    const double mean = sumInsideCircle(smoothed, g) / g.nodeCount;
    ASSERT_TRUE(smoothDensityMatrix(matrix, g));
    EXPECT_EQ(matrix.at(1, 12), static_cast<float>(3.0 / mean));
    EXPECT_EQ(matrix.at(last, 14), static_cast<float>(5.0 / mean));
    EXPECT_EQ(matrix.at(12, 1), static_cast<float>(7.0 / mean));
    EXPECT_EQ(matrix.at(14, last), static_cast<float>(9.0 / mean));
    EXPECT_EQ(matrix.at(1, 13), 0.0f); // next to (1, 12) but never smoothed
    EXPECT_GT(matrix.at(2, 12), 0.0f); // the border values serve as neighbours
}

TEST(Smoothing, NothingInsideTheCircleLeavesTheMatrixSmoothedButNotNormalised) {
    DiagramGeometry g = gridGeometry(100, 20);
    DensityMatrix empty;
    clearDensityMatrix(empty, g);
    EXPECT_FALSE(smoothDensityMatrix(empty, g));
    for (float v : empty.values)
        ASSERT_EQ(v, 0.0f);

    // A count in a corner reaches only nodes outside the circle.
    DensityMatrix corner;
    // Node (2, 2) passes 4 to (3, 2) and 4 / sqrt(2) = 2.83 to (3, 3). The mean inside the circle
    // stays zero, and dividing by it would give infinities or NaN, hence the finite check at the
    // end.
    clearDensityMatrix(corner, g);
    corner.at(2, 2) = 4.0f;
    EXPECT_FALSE(smoothDensityMatrix(corner, g));
    EXPECT_EQ(corner.at(2, 2), 0.0f);
    EXPECT_EQ(corner.at(3, 2), 4.0f);
    EXPECT_NEAR(corner.at(3, 3), 4 / std::sqrt(2.0), 1e-6);
    for (float v : corner.values)
        ASSERT_TRUE(std::isfinite(v));
}
