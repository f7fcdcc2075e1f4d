/*
 * Checks the counting of data directions into a density matrix, partly against an independent
 * brute-force count and partly against nodes worked out by hand. The brute-force side converts a
 * node to a direction, measures its angle to a datum or the datum's antipode, and compares that
 * with the counting angle. The matrix is cleared for the grid before data are added, and the cone
 * is computed from the sample size beforehand. Angles are in radians, node indices start at 1, and
 * the grid reaches beyond the primitive circle.
 */
#include "contour_support.h"
#include "stereonet/core/counting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

using namespace stereonet;

namespace {

constexpr double pi = std::numbers::pi;

// Components are x east, y north and z along the vertical, where the colatitude is 0.
struct Direction3 {
    double x, y, z;
};

// Azimuth turns from y towards x, so azimuth and colatitude of pi / 2 give (1, 0, 0) up to
// rounding: a horizontal direction pointing east.
Direction3 unitVector(double azimuth, double colatitude) {
    return {std::sin(colatitude) * std::sin(azimuth), std::sin(colatitude) * std::cos(azimuth),
            std::cos(colatitude)};
}

// The angle between the direction of node (i, j) and a datum, worked out
// independently of the counting: node direction by atan2 and the inverse
// projection, angle from the dot product.
double nodeAngle(const DiagramGeometry& g, int i, int j, double azimuth, double colatitude) {
    const double dx = (i - g.centreIndex) * g.nodeSpacing;
    const double dy = (j - g.centreIndex) * g.nodeSpacing;
    const double d = std::hypot(dx, dy);
    // Inverts d = scale * sin(colatitude / 2). The limit of 1 keeps asin from returning NaN when
    // rounding puts a node on the projection's edge just past it.
    const double nodeColatitude = 2.0 * std::asin(std::min(1.0, d / g.equalAreaScale));
    // With dx first, the angle is measured from north. A negative result does no harm, as it only
    // enters a sine and a cosine.
    const double nodeAzimuth = std::atan2(dx, dy);
    Direction3 a = unitVector(nodeAzimuth, nodeColatitude);
    Direction3 b = unitVector(azimuth, colatitude);
    // Rounding can push the dot product of nearly parallel vectors past 1, where acos would give
    // NaN.
    return std::acos(std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0, 1.0));
}

// Such nodes correspond to no direction. On grid 20 with diameter 100, node (1, 1) is 60 mm off
// both ways, 84.9 mm from the centre against a scale of about 70.7.
bool beyondProjection(const DiagramGeometry& g, int i, int j) {
    const double dx = (i - g.centreIndex) * g.nodeSpacing;
    const double dy = (j - g.centreIndex) * g.nodeSpacing;
    return std::sqrt(dx * dx + dy * dy) > g.equalAreaScale;
}

// Whether node (i, j) lies in the datum's square of candidates.
bool inCandidateSquare(const DiagramGeometry& g, const CountingCone& cone, int i, int j,
                       double azimuth, double colatitude) {
    const double rho = g.equalAreaScale * std::sin(colatitude / 2);
    // Lengths are measured from node 1, so node i lies at (i - 1) * spacing.
    const double x = (g.centreIndex - 1) * g.nodeSpacing + rho * std::sin(azimuth);
    const double y = (g.centreIndex - 1) * g.nodeSpacing + rho * std::cos(azimuth);
    const double s = g.nodeSpacing;
    const double h = cone.halfWidth;
    // For a vertical datum on grid 50 with 100 data, x = 54, h is about 7.13 and s = 2:
    // trunc(23.4) + 2 = 25 and trunc(30.6) + 1 = 31, three nodes either side of centre 28. The
    // bounds stay doubles because h becomes huge as the counting angle nears pi / 2.
    return i >= std::trunc((x - h) / s) + 2 && i <= std::trunc((x + h) / s) + 1 &&
           j >= std::trunc((y - h) / s) + 2 && j <= std::trunc((y + h) / s) + 1;
}

struct Datum {
    double azimuth, colatitude;
};

// Every node against every datum and its antipode.
void expectSameAsBruteForce(const DiagramGeometry& g, const std::vector<Datum>& data) {
    const CountingCone cone = countingCone(g, static_cast<long>(data.size()));
    DensityMatrix matrix;
    clearDensityMatrix(matrix, g);
    for (const Datum& d : data)
        countOrdinaryDatum(matrix, g, cone, d.azimuth, d.colatitude);

    const int last = g.lastIndex;
    int nonZero = 0;
    for (int j = 1; j <= last; ++j) {
        for (int i = 1; i <= last; ++i) {
            if (beyondProjection(g, i, j)) {
                EXPECT_EQ(matrix.at(i, j), 0.0f);
                continue;
            }
            int expected = 0;
            int undecided = 0; // within rounding of the cone's edge
            // Datum and antipode pass through here separately, so each adds its own count to the
            // node.
            auto consider = [&](double azimuth, double colatitude) {
                if (!inCandidateSquare(g, cone, i, j, azimuth, colatitude))
                    return;
                const double angle = nodeAngle(g, i, j, azimuth, colatitude);
                if (std::fabs(angle - cone.countingAngle) < 1e-9)
                    ++undecided;
                else if (angle < cone.countingAngle)
                    ++expected;
            };
            for (const Datum& d : data) {
                // Only one turn is taken off, which is enough for the 2.5 pi used below.
                double azimuth = d.azimuth >= 2 * pi ? d.azimuth - 2 * pi : d.azimuth;
                consider(azimuth, d.colatitude);
                // The antipode has the opposite azimuth and colatitude pi - colatitude, so for
                // data in the lower hemisphere it falls on or outside the circle. Only data flat
                // enough to reach the limit get one.
                if (d.colatitude >= cone.antipodeLimit)
                    consider(std::fmod(azimuth + pi, 2 * pi), pi - d.colatitude);
            }
            const float value = matrix.at(i, j);
            EXPECT_GE(value, expected) << i << " " << j;
            EXPECT_LE(value, expected + undecided) << i << " " << j;
            nonZero += value > 0;
        }
    }
    EXPECT_GT(nonZero, 0);
}

// The sample size only sets the cone's width; a single datum is counted whatever its value.
DensityMatrix countOne(const DiagramGeometry& g, long sampleSize, double azimuth,
                       double colatitude) {
    DensityMatrix matrix;
    clearDensityMatrix(matrix, g);
    countOrdinaryDatum(matrix, g, countingCone(g, sampleSize), azimuth, colatitude);
    return matrix;
}

} // namespace

TEST(Counting, ClearingZeroesTheWholeGridOfTheDiagram) {
    DiagramGeometry g = gridGeometry(100, 20);
    DensityMatrix matrix;
    // A non-zero fill shows both that the 25 by 25 nodes are cleared and that the storage past
    // them is left alone.
    matrix.values.fill(7.0f);
    clearDensityMatrix(matrix, g);
    for (int j = 1; j <= 25; ++j)
        for (int i = 1; i <= 25; ++i)
            ASSERT_EQ(matrix.at(i, j), 0.0f);
    EXPECT_EQ(matrix.at(26, 1), 7.0f); // outside this grid's rows and columns
}

TEST(Counting, AgreesWithABruteForceCountOfEveryNodeAgainstEveryDatum) {
    std::mt19937 random(8);
    std::uniform_real_distribution<double> azimuth(0.0, 2 * pi);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Case {
        int gridSize;
        int sampleSize;
    };
    for (Case c : {Case{20, 1}, Case{20, 3}, Case{20, 40}, Case{30, 150}, Case{50, 7}}) {
        DiagramGeometry g = gridGeometry(100, c.gridSize);
        std::vector<Datum> data;
        // A uniform cosine spreads the directions evenly over the hemisphere; a uniform colatitude
        // would crowd them round the vertical.
        for (int k = 0; k < c.sampleSize; ++k)
            data.push_back({azimuth(random), std::acos(unit(random))});
        // A few on the edges of the ranges: vertical, horizontal, azimuth 2 pi and
        // beyond (as an upper-hemisphere plot stores them).
        data[0].colatitude = c.sampleSize > 1 ? pi / 2 : data[0].colatitude;
        // Indices 1 and 2 exist only from three data upwards.
        if (c.sampleSize > 2) {
            data[1] = {2 * pi, 0.7};
            data[2] = {2.5 * pi, 0.0};
        }
        SCOPED_TRACE(c.gridSize);
        SCOPED_TRACE(c.sampleSize);
        expectSameAsBruteForce(g, data);
    }
}

TEST(Counting, OneDatumCoversTheWholeGridWithinNinetyDegreesOfItAndOfItsAntipode) {
    DiagramGeometry g = gridGeometry(100, 20);
    const double azimuth = 1.1;
    const double colatitude = 0.6;
    DensityMatrix matrix = countOne(g, 1, azimuth, colatitude);
    int counted = 0;
    for (int j = 1; j <= 25; ++j) {
        for (int i = 1; i <= 25; ++i) {
            if (beyondProjection(g, i, j))
                continue;
            // Each node lies within 90 degrees of the datum or of its antipode.
            EXPECT_GE(matrix.at(i, j), 1.0f) << i << " " << j;
            ++counted;
        }
    }
    // Guards against the projection test skipping most nodes; about 565 of the 625 should remain.
    EXPECT_GT(counted, 400);
    // The far corner nodes of the ring, on both sides of the grid.
    EXPECT_GE(matrix.at(1, 13), 1.0f);
    EXPECT_GE(matrix.at(25, 13), 1.0f);
    EXPECT_GE(matrix.at(13, 1), 1.0f);
    EXPECT_GE(matrix.at(13, 25), 1.0f);
}

// With one datum the cone spans 90 degrees, so it is the projection's limit, not the counting
// angle, that must keep these nodes at zero.
TEST(Counting, TheCornersBeyondTheProjectionStayZero) {
    DiagramGeometry g = gridGeometry(100, 20);
    DensityMatrix matrix = countOne(g, 1, 0.785, pi / 2);
    for (auto [i, j] : {std::pair{1, 1}, {25, 1}, {1, 25}, {25, 25}, {2, 1}, {1, 2}})
        EXPECT_EQ(matrix.at(i, j), 0.0f) << i << " " << j;
}

TEST(Counting, AVerticalDatumCountsAtTheCentreAndIsNotCountedThroughItsAntipode) {
    DiagramGeometry g = gridGeometry(100, 50);
    DensityMatrix matrix = countOne(g, 100, 0.0, 0.0);
    const int c = g.centreIndex;
    EXPECT_EQ(matrix.at(c, c), 1.0f);
    // alpha = 8.11 degrees projects to 5 mm from the centre: two and a half
    // node steps of 2 mm.
    EXPECT_EQ(matrix.at(c + 2, c), 1.0f);
    EXPECT_EQ(matrix.at(c, c - 2), 1.0f);
    EXPECT_EQ(matrix.at(c + 2, c + 1), 1.0f);
    EXPECT_EQ(matrix.at(c + 3, c), 0.0f);
    EXPECT_EQ(matrix.at(c + 2, c + 2), 0.0f);
    // Summing the whole storage also catches stray counts elsewhere. The expected nodes are the
    // centre, 4 at one step, 4 at 1.41, 4 at 2 and 8 at 2.24; the next, at 2.83, are too far.
    double total = 0;
    for (float v : matrix.values)
        total += v;
    EXPECT_EQ(total, 21); // the 21 nodes within 2.5 steps of the centre
}

// Colatitude 1.2 is 68.8 degrees, just over the antipode limit of 68.06, so the wrapped azimuth is
// compared for the datum and its antipode.
TEST(Counting, AnAzimuthOfTwoPiIsCountedAsZero) {
    DiagramGeometry g = gridGeometry(100, 50);
    DensityMatrix atZero = countOne(g, 100, 0.0, 1.2);
    DensityMatrix atTwoPi = countOne(g, 100, 2 * pi, 1.2);
    EXPECT_EQ(atZero.values, atTwoPi.values);
}

TEST(Counting, AHorizontalDatumCountsInsideAndOutsideTheCircleOnBothSides) {
    DiagramGeometry g = gridGeometry(100, 50);
    const int c = g.centreIndex;
    DensityMatrix matrix = countOne(g, 100, pi / 2, pi / 2); // pointing east
    EXPECT_EQ(matrix.at(53, c), 1.0f);                       // on the circle, east
    EXPECT_EQ(matrix.at(52, c), 1.0f);                       // just inside
    EXPECT_EQ(matrix.at(54, c), 1.0f);                       // just outside
    EXPECT_EQ(matrix.at(3, c), 1.0f);                        // west, through the antipode
    EXPECT_EQ(matrix.at(4, c), 1.0f);
    EXPECT_EQ(matrix.at(2, c), 1.0f);
    EXPECT_EQ(matrix.at(c, c), 0.0f);
    EXPECT_EQ(matrix.at(c, 53), 0.0f);
    // A steep datum is counted once.
    DensityMatrix steep = countOne(g, 100, pi / 2, 1.0);
    // Colatitude 1.0 is 57.3 degrees, below the limit, so the western columns, where an antipode
    // would count, must stay empty.
    for (int j = 1; j <= 55; ++j)
        for (int i = 1; i <= 20; ++i)
            ASSERT_EQ(steep.at(i, j), 0.0f) << i << " " << j;
}
