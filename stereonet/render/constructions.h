#pragma once

#include "stereonet/core/orientation_statistics.h"
#include "stereonet/diagram/record_source.h"
#include "stereonet/render/drawing.h"

#include <vector>

namespace stereonet {

// A direction of the lower hemisphere (azimuth, colatitude in radians) and
// the semi-angle of a cone about it: the cone's circle on the sphere, in
// the pieces a lower-hemisphere diagram shows. Where the circle rises above
// the horizontal, its points are taken through the centre of the sphere
// (the other end of each axis), so that a cone crossing the primitive shows
// on both sides of it, each piece ending on the primitive circle. The
// directions come in steps of at most a degree along the circle (a quarter
// of a degree on a device of free resolution).
std::vector<std::vector<Direction>> smallCirclePieces(double azimuth, double colatitude,
                                                      double semiAngle, int steps);

// The pieces the diagram shows of the boundary of a Kent confidence
// ellipse (kentEllipseBoundary), crossing the primitive as a small circle
// does; none when a semi-axis is undefined.
std::vector<std::vector<Direction>> kentEllipsePieces(const KentEllipse& ellipse, int steps);
// The Kent confidence ellipse of the mean of the records (weighted as they
// are) at the level given, 0 to 1, drawn as a confidence construction.
void drawKentEllipse(Drawing& drawing, RecordSource& records, double confidence);
// The constructions the diagram's settings ask for, over the data: its
// small circles, the eigenvectors and best-fit great circle, the Fisher
// mean and its cone of confidence (from the statistics of the records).
void drawConstructions(Drawing& drawing, RecordSource& records);

} // namespace stereonet
