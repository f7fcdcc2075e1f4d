#pragma once

#include <array>
#include <cstdint>

namespace stereonet {

// The one conversion factor between degrees and radians: degrees appear only
// in files, on the form and in printed texts.
constexpr double degreesPerRadian = 57.29577951;

// Per-diagram constants of the projection and the counting grid.
struct DiagramGeometry {
    double radius = 0.0;
    double halfPi = 0.0;
    double twoPi = 0.0;
    double degreesPerRadian = 0.0;
    double equalAreaScale = 0.0;

    // Counting grid: rows and columns 1 to n + 5 for the grid size n; rows and
    // columns 3 and n + 3 touch the primitive circle. The row arrays are
    // indexed by the row number itself (entry 0 is unused).
    double nodeSpacing = 0.0;
    std::int16_t firstCircleIndex = 0;
    std::int16_t lastCircleIndex = 0;
    std::int16_t centreIndex = 0;
    std::int16_t lastIndex = 0;
    std::array<std::int16_t, 106> firstColumn{};
    std::array<std::int16_t, 106> lastColumn{};
    std::array<std::int16_t, 106> firstColumnWide{};
    std::array<std::int16_t, 106> lastColumnWide{};
    double nodeCount = 0.0;
};

// Offset from the centre of the primitive circle, in millimetres: x to the
// east, y to the north.
struct ProjectedPoint {
    double east = 0.0;
    double north = 0.0;
};

// A direction on the sphere: azimuth clockwise from north and the angle from
// the downward vertical, both in radians.
struct Direction {
    double azimuth = 0.0;
    double colatitude = 0.0;
};

// The azimuth in degrees of the compass letter N, E, S or W (any other
// letter counts as W), as the data files name a plane's dip sector.
double compassAzimuth(char letter);

// sin x / cos x; unguarded, very large near pi/2.
double tangent(double x);
// Defined for every x: arguments that rounding pushed past -1 or 1 clamp.
double arcCosine(double x);
double arcSine(double x);
// The third side of the spherical triangle with sides a and b enclosing the
// angle c: with colatitudes a, b and an azimuth difference c, the angle
// between the two directions.
double angularDistance(double a, double b, double c);
// The angle opposite side a in the spherical triangle with sides a, b, c.
// The caller keeps sin b and sin c away from zero.
double sphericalAngle(double a, double b, double c);

// Lambert equal-area projection of the lower hemisphere, extended to the
// whole sphere: colatitude pi/2 lands on the primitive circle, pi at
// equalAreaScale.
ProjectedPoint projectEqualArea(const DiagramGeometry& geometry, double azimuth, double colatitude);
// The inverse, for distances up to equalAreaScale. At the centre the
// azimuth is undefined and given as 0.
Direction unprojectEqualArea(const DiagramGeometry& geometry, double east, double north);

// The projection constants and the counting grid of a diagram of the given
// diameter (mm) and grid size (nodes across the diameter).
DiagramGeometry prepareDiagramGeometry(double diameter, int gridSize);

} // namespace stereonet
