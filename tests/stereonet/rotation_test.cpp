#include "stereonet/core/geometry.h"
#include "stereonet/diagram/directions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

using namespace stereonet;

namespace {

constexpr double pi = std::numbers::pi;

using Vector = std::array<double, 3>;

// North, east, down: a right-handed frame in which a positive turn about the
// downward vertical carries north towards east, that is increases the azimuth.
Vector vectorOf(double azimuth, double colatitude) {
    return {std::sin(colatitude) * std::cos(azimuth), std::sin(colatitude) * std::sin(azimuth),
            std::cos(colatitude)};
}

double dot(const Vector& u, const Vector& v) {
    return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

// Rodrigues' formula: v turned by angle about the unit axis k.
Vector turned(const Vector& v, const Vector& k, double angle) {
    Vector cross = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                    k[0] * v[1] - k[1] * v[0]};
    double along = dot(k, v) * (1 - std::cos(angle));
    Vector result{};
    for (int i = 0; i < 3; ++i)
        result[i] = v[i] * std::cos(angle) + cross[i] * std::sin(angle) + k[i] * along;
    return result;
}

RotationAxis rotationAbout(double axisAzimuthDegrees, double axisPlungeDegrees,
                           double angleDegrees) {
    return rotationAxis({axisAzimuthDegrees, axisPlungeDegrees, angleDegrees});
}

struct Rotated {
    double azimuth;
    double colatitude;
    int sense;
};

Rotated rotate(double azimuth, double colatitude, const RotationAxis& parameters, int sense = 1) {
    rotateDirection(azimuth, colatitude, sense, parameters);
    return {azimuth, colatitude, sense};
}

// Angle between two lines (a direction and its opposite are the same line).
double angleBetweenLines(double a1, double c1, double a2, double c2) {
    double cosine = std::fabs(dot(vectorOf(a1, c1), vectorOf(a2, c2)));
    return std::acos(std::min(1.0, cosine));
}

} // namespace

TEST(Rotation, ADatumOnTheAxisStays) {
    RotationAxis parameters = rotationAbout(40, 25, 70);
    Rotated r = rotate(parameters.azimuth, parameters.colatitude, parameters);
    EXPECT_EQ(r.azimuth, parameters.azimuth);
    EXPECT_EQ(r.colatitude, parameters.colatitude);
    EXPECT_EQ(r.sense, 1);
}

TEST(Rotation, AVerticalAxisAddsTheAngleToTheAzimuth) {
    RotationAxis parameters = rotationAbout(0, 90, 30);
    ASSERT_EQ(parameters.colatitude, 0.0);
    Rotated r = rotate(1.0, 0.7, parameters);
    EXPECT_EQ(r.azimuth, 1.0 + 30 / degreesPerRadian);
    EXPECT_EQ(r.colatitude, 0.7);
    EXPECT_EQ(r.sense, 1);
    // Past north, and back below zero.
    EXPECT_NEAR(rotate(6.0, 0.7, parameters).azimuth, 6.0 + 30 / degreesPerRadian - 2 * pi, 1e-15);
    RotationAxis back = rotationAbout(0, 90, -30);
    EXPECT_NEAR(rotate(0.2, 0.7, back).azimuth, 0.2 - 30 / degreesPerRadian + 2 * pi, 1e-15);
}

TEST(Rotation, ADirectionCarriedAboveTheHorizontalIsTurnedOver) {
    // The vertical turned about a horizontal north axis: by 60 degrees it
    // plunges 30 to the west; by 120 it would point 30 above the horizontal
    // to the west, so it is stored as its opposite, plunging 30 to the east.
    RotationAxis by60 = rotationAbout(0, 0, 60);
    Rotated r = rotate(0.0, 0.0, by60);
    EXPECT_NEAR(r.azimuth * degreesPerRadian, 270, 1e-6);
    EXPECT_NEAR(r.colatitude * degreesPerRadian, 60, 1e-6);
    EXPECT_EQ(r.sense, 1);

    RotationAxis by120 = rotationAbout(0, 0, 120);
    r = rotate(0.0, 0.0, by120);
    EXPECT_NEAR(r.azimuth * degreesPerRadian, 90, 1e-6);
    EXPECT_NEAR(r.colatitude * degreesPerRadian, 60, 1e-6);
    EXPECT_EQ(r.sense, -1);
    // A datum already turned over comes back to the measured sense.
    EXPECT_EQ(rotate(0.0, 0.0, by120, -1).sense, 1);
}

TEST(Rotation, AgreesWithTurningTheVectorAboutTheAxis) {
    int checked = 0;
    for (double axisAzimuth : {0.0, 37.0, 135.0, 200.0, 311.0})
        for (double axisPlunge : {0.0, 12.0, 45.0, 80.0})
            for (double angle : {-300.0, -90.0, -20.0, 15.0, 75.0, 170.0, 360.0}) {
                RotationAxis parameters = rotationAbout(axisAzimuth, axisPlunge, angle);
                Vector axis = vectorOf(parameters.azimuth, parameters.colatitude);
                for (double azimuth = 3.0; azimuth < 360; azimuth += 47.0)
                    for (double plunge = 1.0; plunge < 90; plunge += 17.0) {
                        double a = azimuth / degreesPerRadian;
                        double c = (90 - plunge) / degreesPerRadian;
                        Rotated r = rotate(a, c, parameters);
                        Vector expected = turned(vectorOf(a, c), axis, parameters.angle);
                        int expectedSense = expected[2] < 0 ? -1 : 1;
                        Vector got = vectorOf(r.azimuth, r.colatitude);
                        double sameness = dot(got, expected) * expectedSense;
                        EXPECT_NEAR(sameness, 1.0, 1e-9)
                            << axisAzimuth << "/" << axisPlunge << " by " << angle << ": "
                            << azimuth << "/" << plunge;
                        // The sense is only defined away from the horizontal.
                        if (std::fabs(expected[2]) > 1e-6) {
                            EXPECT_EQ(r.sense, expectedSense);
                        }
                        EXPECT_GE(r.azimuth, 0.0);
                        EXPECT_LT(r.azimuth, 2 * pi);
                        EXPECT_GE(r.colatitude, 0.0);
                        EXPECT_LE(r.colatitude, pi / 2);
                        ++checked;
                    }
            }
    EXPECT_GT(checked, 5000);
}

TEST(Rotation, KeepsTheAngleToTheAxisAndIsUndoneByTheOppositeAngle) {
    for (double axisAzimuth : {10.0, 95.0, 222.0, 340.0})
        for (double axisPlunge : {-60.0, 5.0, 33.0, 71.0})
            for (double angle : {-135.0, -45.0, 30.0, 100.0, 250.0}) {
                RotationAxis forward = rotationAbout(axisAzimuth, axisPlunge, angle);
                RotationAxis backward = rotationAbout(axisAzimuth, axisPlunge, -angle);
                double A = forward.azimuth, C = forward.colatitude;
                for (double azimuth = 7.0; azimuth < 360; azimuth += 41.0)
                    for (double plunge = 0.0; plunge <= 90; plunge += 15.0) {
                        double a = azimuth / degreesPerRadian;
                        double c = (90 - plunge) / degreesPerRadian;
                        Rotated r = rotate(a, c, forward);
                        EXPECT_NEAR(angleBetweenLines(r.azimuth, r.colatitude, A, C),
                                    angleBetweenLines(a, c, A, C), 1e-9)
                            << axisAzimuth << "/" << axisPlunge << " by " << angle << ": "
                            << azimuth << "/" << plunge;
                        Rotated back = rotate(r.azimuth, r.colatitude, backward, r.sense);
                        // Within 0.0001 rad of the axis's vertical plane a direction is
                        // taken as lying in it, which moves it by up to about that much.
                        double offPlane = std::fabs(std::sin(r.azimuth - A));
                        double tolerance = offPlane < 1e-4 ? 2e-4 : 1e-7;
                        EXPECT_NEAR(angleBetweenLines(back.azimuth, back.colatitude, a, c), 0.0,
                                    tolerance)
                            << axisAzimuth << "/" << axisPlunge << " by " << angle << ": "
                            << azimuth << "/" << plunge;
                    }
            }
}
