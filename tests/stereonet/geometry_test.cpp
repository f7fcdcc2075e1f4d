#include "stereonet/core/geometry.h"
#include "stereonet/diagram/directions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace stereonet;

namespace {

constexpr double pi = std::numbers::pi;

DiagramGeometry geometryForDiameter(double diameter) {
    return prepareDiagramGeometry(diameter, 50);
}

} // namespace

TEST(Geometry, DegreesPerRadianIsTheFixedFactorNotTheExactQuotient) {
    EXPECT_EQ(degreesPerRadian, 57.29577951);
    EXPECT_NE(degreesPerRadian, 180.0 / pi);
    EXPECT_EQ(geometryForDiameter(100).degreesPerRadian, 57.29577951);
}

TEST(Geometry, ArcCosineAndArcSineClampAndFollowTheirBranches) {
    struct Case {
        double x;
        double arcCos;
        double arcSin;
    };
    const Case cases[] = {
        {0.0, pi / 2, 0.0},          {-1.0, pi, -pi / 2},      {-1.5, pi, -pi / 2},
        {1.0, 0.0, pi / 2},          {1.0000001, 0.0, pi / 2}, {-2.0, pi, -pi / 2},
        {-0.5, 2 * pi / 3, -pi / 6}, {0.5, pi / 3, pi / 6},    {2.0, 0.0, pi / 2},
        {-1e-300, pi / 2, -1e-300},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(arcCosine(c.x), c.arcCos, 1e-12) << c.x;
        EXPECT_NEAR(arcSine(c.x), c.arcSin, 1e-12) << c.x;
    }
    // The exact results of the zero rule and the clamps.
    EXPECT_EQ(arcCosine(0.0), pi / 2);
    EXPECT_EQ(arcCosine(-1.0), pi);
    EXPECT_EQ(arcCosine(1.0000001), 0.0);
    EXPECT_EQ(arcSine(1.0000001), pi / 2);
    EXPECT_EQ(arcSine(-2.0), -pi / 2);
    EXPECT_EQ(arcSine(0.0), 0.0);
}

TEST(Geometry, ArcCosineAndArcSineAgreeWithTheLibraryInsideTheirDomain) {
    for (double x = -0.999; x < 1.0; x += 0.0137) {
        EXPECT_NEAR(arcCosine(x), std::acos(x), 1e-12) << x;
        EXPECT_NEAR(arcSine(x), std::asin(x), 1e-12) << x;
    }
}

TEST(Geometry, TangentIsSineOverCosine) {
    EXPECT_NEAR(tangent(pi / 4), 1.0, 1e-15);
    EXPECT_GT(tangent(pi / 2), 1e15);
    EXPECT_NEAR(tangent(-pi / 3), -std::sqrt(3.0), 1e-12);
}

TEST(Geometry, AngularDistanceAndSphericalAngle) {
    for (double a : {0.0, 0.3, 1.2, pi / 2, 2.5})
        EXPECT_NEAR(angularDistance(a, a, 0.0), 0.0, 1e-7) << a;
    EXPECT_EQ(angularDistance(pi / 2, pi / 2, pi), pi);
    EXPECT_NEAR(angularDistance(pi / 2, pi / 2, pi / 2), pi / 2, 1e-12);
    // The octant triangle: every side and every angle is a right angle.
    EXPECT_NEAR(sphericalAngle(pi / 2, pi / 2, pi / 2), pi / 2, 1e-12);
    // At the pole the angle between two meridians is their azimuth difference.
    double b = 0.4, c = 0.7, azimuthDifference = 1.1;
    double side = angularDistance(b, c, azimuthDifference);
    EXPECT_NEAR(sphericalAngle(side, b, c), azimuthDifference, 1e-12);
}

TEST(Geometry, ProjectionConstantsForDiameter100) {
    DiagramGeometry geometry = geometryForDiameter(100);
    EXPECT_EQ(geometry.radius, 50.0);
    EXPECT_NEAR(geometry.equalAreaScale, 70.7107, 0.00005);
    EXPECT_EQ(geometry.halfPi, pi / 2);
    EXPECT_EQ(geometry.twoPi, 2 * pi);
}

TEST(Geometry, ProjectionDistancesAndDirections) {
    DiagramGeometry geometry = geometryForDiameter(100);
    for (double azimuth : {0.0, 0.4, 2.0, 4.0, 6.1}) {
        ProjectedPoint rim = projectEqualArea(geometry, azimuth, pi / 2);
        EXPECT_NEAR(std::hypot(rim.east, rim.north), 50.0, 1e-12) << azimuth;
        ProjectedPoint antipode = projectEqualArea(geometry, azimuth, pi);
        EXPECT_NEAR(std::hypot(antipode.east, antipode.north), geometry.equalAreaScale, 1e-12);
    }
    ProjectedPoint north = projectEqualArea(geometry, 0.0, 0.5);
    EXPECT_EQ(north.east, 0.0);
    EXPECT_GT(north.north, 0.0);
    ProjectedPoint east = projectEqualArea(geometry, pi / 2, 0.5);
    EXPECT_GT(east.east, 0.0);
    EXPECT_NEAR(east.north, 0.0, 1e-12);
    ProjectedPoint centre = projectEqualArea(geometry, 1.0, 0.0);
    EXPECT_EQ(centre.east, 0.0);
    EXPECT_EQ(centre.north, 0.0);
}

TEST(Geometry, UnprojectionInvertsTheProjection) {
    DiagramGeometry geometry = geometryForDiameter(100);
    EXPECT_NEAR(unprojectEqualArea(geometry, 0.0, -20.0).azimuth, pi, 1e-12);
    EXPECT_NEAR(unprojectEqualArea(geometry, -20.0, 0.0).azimuth, 3 * pi / 2, 1e-12);
    EXPECT_EQ(unprojectEqualArea(geometry, 0.0, geometry.equalAreaScale).colatitude, pi);
    EXPECT_EQ(unprojectEqualArea(geometry, 0.0, 0.0).colatitude, 0.0);
    for (double azimuth : {0.1, 1.5, 3.0, 4.5, 6.0})
        for (double colatitude : {0.2, 1.0, pi / 2, 2.5}) {
            ProjectedPoint p = projectEqualArea(geometry, azimuth, colatitude);
            Direction back = unprojectEqualArea(geometry, p.east, p.north);
            EXPECT_NEAR(back.azimuth, azimuth, 1e-9);
            EXPECT_NEAR(back.colatitude, colatitude, 1e-9);
        }
}

TEST(Geometry, RotationAxisMadeOnceInRadiansAndTurnedDown) {
    RotationAxis axis = rotationAxis({350, -30, 45});
    EXPECT_EQ(axis.azimuth, 170 / 57.29577951);
    EXPECT_EQ(axis.plunge, 30);
    EXPECT_EQ(axis.trend, 170);
    EXPECT_EQ(axis.colatitude, 60 / 57.29577951);
    EXPECT_EQ(axis.angle, 45 / 57.29577951);

    EXPECT_EQ(rotationAxis({100, -30, 45}).azimuth, 280 / 57.29577951);
    EXPECT_EQ(rotationAxis({100, 30, 45}).azimuth, 100 / 57.29577951);
}
