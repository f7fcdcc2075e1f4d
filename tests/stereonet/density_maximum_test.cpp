#include "stereonet/core/concentration.h"
#include "stereonet/core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace stereonet;

// The densest node 10 mm east and 10 mm north of the centre of a circle of
// 50 mm radius: r = 14.142 mm, and the equal-area inverse colatitude
// 2 asin(r / (R sqrt 2)) = 2 asin(0.2) = 23.0739 degrees, azimuth 45.
TEST(DensityMaximum, IsTheDensestNodeInsideTheCircleWithItsDirection) {
    const DiagramGeometry g = prepareDiagramGeometry(100.0, 50);
    DensityMatrix matrix;
    matrix.at(g.centreIndex + 5, g.centreIndex + 5) = 7.5F;
    matrix.at(g.centreIndex - 3, g.centreIndex) = 7.0F;
    // Beyond the circle, where no density counts.
    matrix.at(1, 1) = 99.0F;
    const DensityMaximum maximum = densityMaximum(matrix, g);
    EXPECT_FLOAT_EQ(maximum.value, 7.5);
    const double degrees = 180 / std::numbers::pi;
    EXPECT_NEAR(maximum.direction.azimuth * degrees, 45.0, 1e-9);
    EXPECT_NEAR(maximum.direction.colatitude * degrees, 23.0739, 1e-4);
}
