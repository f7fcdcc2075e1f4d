#pragma once

#include <array>
#include <cstdint>

namespace stereonet {

// The one conversion factor between degrees and radians: degrees appear only
// in files, on the form and in printed texts. It is 180/pi cut to ten
// significant figures (180/pi = 57.295779513082...), as the classic programs
// wrote it: every angle they converted, and so every byte of their plotter,
// printer and matrix files, depends on this value, so it stays cut rather
// than exact. The difference is 5e-11 relative, far below any angle read.
constexpr double degreesPerRadian = 57.29577951;

// Per-diagram constants of the projection and the counting grid.
struct DiagramGeometry {
    // The primitive circle's radius R, diameter / 2, in millimetres.
    double radius = 0.0;
    // pi / 2 and 2 pi (radians) and degreesPerRadian, kept with each diagram
    // as the classic set-up kept them.
    double halfPi = 0.0;
    double twoPi = 0.0;
    double degreesPerRadian = 0.0;
    // Where the projection of the whole sphere ends, mm: R / sin(pi / 4),
    // that is R sqrt(2), the distance of the zenith from the centre. It is
    // made as that quotient, as the classic set-up made it, not as
    // R * sqrt(2): the two may differ in the last bit, and every position of
    // a datum and of a node scales by it.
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

// sin x / cos x for x in radians; unguarded: very large near pi/2, and
// +-inf or a huge finite value at pi/2 itself, as the division gives.
double tangent(double x);
// acos x in [0, pi] and asin x in [-pi/2, pi/2], radians, computed as the
// classic programs did from the arctangent alone (their language had no
// inverse sine or cosine): acos x = atan(sqrt(1 - x^2) / x), plus pi for
// x < 0, pi/2 at x = 0; asin x = atan(x / sqrt(1 - x^2)). The atan form keeps
// their last bits, on which the counts at the edge of a cone depend.
// Defined for every x: arguments that rounding pushed past -1 or 1 clamp to
// the end of the range (acos 0 or pi, asin -pi/2 or pi/2) instead of giving
// NaN.
double arcCosine(double x);
double arcSine(double x);
// The third side of the spherical triangle with sides a and b enclosing the
// angle c (the spherical law of cosines, cos d = cos a cos b + sin a sin b
// cos c): with colatitudes a, b and an azimuth difference c, all in radians,
// the angle between the two directions, in [0, pi].
double angularDistance(double a, double b, double c);
// The angle opposite side a in the spherical triangle with sides a, b, c
// (radians): acos((cos a - cos b cos c) / (sin b sin c)), in [0, pi]. The
// caller keeps sin b and sin c away from zero; a quotient that rounding
// pushed past +-1 clamps as arcCosine does.
double sphericalAngle(double a, double b, double c);

// The Lambert azimuthal equal-area projection (Lambert 1772; drawn as a net,
// the Schmidt net) of the lower hemisphere: a direction of azimuth phi and colatitude theta (radians, from
// the downward vertical) lands at r = R sqrt(2) sin(theta / 2) from the
// centre, east = r sin phi, north = r cos phi, in the millimetres of the
// diagram (R the primitive circle's radius; equalAreaScale is R sqrt(2)).
// Equal areas of the sphere cover equal areas of the plot, which is why
// densities are counted on it. Defined for every theta: pi/2 lands on the
// primitive circle, the upper hemisphere outside it, pi (the zenith) at
// R sqrt(2).
ProjectedPoint projectEqualArea(const DiagramGeometry& geometry, double azimuth, double colatitude);
// The stereographic (equal-angle, Wulff) projection of the lower
// hemisphere: a direction at colatitude theta lands at r = R tan(theta / 2)
// from the centre (R the primitive circle's radius), so that angles between
// curves on the sphere are kept on the plot and every circle of the sphere
// projects as a circle. The domain is 0 <= theta < pi: the primitive circle
// at pi/2, the upper hemisphere outside it, growing without bound towards
// the zenith; callers project the lower hemisphere only.
ProjectedPoint projectEqualAngle(const DiagramGeometry& geometry, double azimuth,
                                 double colatitude);
// The inverse of projectEqualAngle: theta = 2 atan(r / R) for the distance r
// (mm) from the centre, and the point's azimuth clockwise from north in
// [0, 2 pi) (atan2 of east and north). Defined for every point: r beyond R
// gives the upper hemisphere, theta nearing pi as r grows. At the centre the
// azimuth is undefined and given as 0.
Direction unprojectEqualAngle(const DiagramGeometry& geometry, double east, double north);

// Which of the two nets a diagram is drawn on.
enum class Projection { EqualArea, EqualAngle };
// A direction (radians) on the given net: projectEqualArea or
// projectEqualAngle, with their domains.
ProjectedPoint projectDirection(const DiagramGeometry& geometry, Projection projection,
                                double azimuth, double colatitude);

// The inverse of projectEqualArea: theta = 2 asin(r / (R sqrt 2)) and the
// azimuth of the point, clockwise from north in [0, 2 pi), for distances r up
// to equalAreaScale (a point beyond clamps to the zenith). At the centre the
// azimuth is undefined and given as 0.
Direction unprojectEqualArea(const DiagramGeometry& geometry, double east, double north);

// The projection constants and the counting grid of a diagram of the given
// diameter (millimetres, 20 to 200 as the form takes it) and grid size
// (nodes across the diameter: even, 20 to 100; see counting_grid.h).
DiagramGeometry prepareDiagramGeometry(double diameter, int gridSize);

} // namespace stereonet
