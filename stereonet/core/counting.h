#pragma once

#include "stereonet/core/density_matrix.h"
#include "stereonet/core/density_methods.h"
#include "stereonet/core/geometry.h"

namespace stereonet {

// The classic count of the contoured diagram. Every datum (an axis: a line,
// or the pole of a plane) adds 1 at every node of the counting grid that
// lies within the counting angle alpha of it or of its antipode. The cone
// of half-angle alpha covers the solid angle 2 pi (1 - cos alpha); with
// cos alpha = 1 - 1/N it covers 1/N of the hemisphere (2 pi), so a uniform
// spread of N data gives 1 at every node and a node's count is directly a
// multiple of the uniform density (the unit of the levels).
//
// Units: angles in radians, azimuth clockwise from north in [0, 2 pi),
// colatitude from the downward vertical in [0, pi]; lengths in the
// diagram's millimetres (DiagramGeometry).

// The constants of one count for N data.
struct CountingCone {
    // alpha = arcCosine(1 - 1/N), radians: pi/2 for N = 1, near
    // sqrt(2 / N) for large N.
    double countingAngle = 0.0;
    // Half the side of the square of candidate nodes round a datum's
    // projection, R tan(alpha), mm (R the primitive circle's radius). The
    // tangent overstates the projected cone near the centre, where the
    // square was meant to hold it whole; next to the circle it misses some
    // nodes (the exact cone of density_methods.h does not).
    double halfWidth = 0.0;
    // From this colatitude on (radians) a datum's antipode is counted too:
    // pi/2 - alpha less the colatitude beyond pi/2 that the band of the grid
    // past the primitive circle reaches (countingBand), so that every node
    // of the band within alpha of the antipode is reached.
    double antipodeLimit = 0.0;
};

// Zero at every node of rows and columns 1 to lastIndex.
void clearDensityMatrix(DensityMatrix& matrix, const DiagramGeometry& geometry);

// How far two cell diagonals reach beyond the primitive circle, in mm:
// 2 sqrt(2) s for the node spacing s. The grid must keep that band within
// equalAreaScale (R sqrt(2)), where the projection of the sphere ends:
// gridSpacingFits is R + 2 sqrt(2) s <= R sqrt(2); a diagram where it fails
// is refused (GridSpacingTooLarge) rather than counted beyond the sphere.
double countingBand(const DiagramGeometry& geometry);
bool gridSpacingFits(const DiagramGeometry& geometry);

// The cone for sampleSize data, N >= 1 (for N below 1 the cosine 1 - 1/N
// leaves [-1, 1] and arcCosine clamps it: callers count no cone then).
CountingCone countingCone(const DiagramGeometry& geometry, long sampleSize);

// Whether node (i, j) lies within countingAngle of the direction, as the
// classic count decides it: the node's direction from the spherical
// functions of the system (its azimuth by arcCosine, its colatitude
// 2 arcSine(d / equalAreaScale), also past the primitive circle), the angle
// by angularDistance. No node beyond equalAreaScale is within.
bool nodeWithinCountingAngle(const DiagramGeometry& geometry, double countingAngle, double azimuth,
                             double colatitude, int i, int j);

// One ordinary datum (azimuth in [0, 2 pi], 2 pi taken as 0; colatitude in
// [0, pi]) as the contoured diagram counts it: 1 at every node of the
// square of candidates round it that lies within the counting angle, and
// the same for its antipode (azimuth + pi, pi - colatitude) when its
// colatitude is at least antipodeLimit. Nodes are counted in rows and
// columns 1 to lastIndex only.
void countOrdinaryDatum(DensityMatrix& matrix, const DiagramGeometry& geometry,
                        const CountingCone& cone, double azimuth, double colatitude);
// The same into one worker's integer counts: summed afterwards, in any
// order, they give the very counts of the float matrix (below 2^24 a node).
void countOrdinaryDatum(NodeCounts& counts, const DiagramGeometry& geometry,
                        const CountingCone& cone, double azimuth, double colatitude);

} // namespace stereonet
