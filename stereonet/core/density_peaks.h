#pragma once

#include "stereonet/core/density_matrix.h"
#include "stereonet/core/geometry.h"
#include "stereonet/core/orientation_statistics.h"

#include <vector>

namespace stereonet {

// The direction of the counting-grid node (column i, row j): columns run to
// the east and rows to the north from the centre node, through the inverse
// of the equal-area projection.
Direction nodeDirection(const DiagramGeometry& geometry, int column, int row);

// A node of the density and its value, in the unit of the matrix.
struct DensityPeak {
    double value = 0.0;
    Axis axis;
    int column = 0;
    int row = 0;
};

// The highest node inside the primitive circle (the first in row and
// column order among equals).
DensityPeak densityMaximum(const DensityMatrix& matrix, const DiagramGeometry& geometry);

// Up to count local maxima of the density inside the primitive circle,
// highest first: nodes above 0 that no neighbour of the 8 inside the circle
// exceeds, each kept only when its axis lies more than separation (radians)
// from every higher one kept. Axes are compared as axes, so a peak on the
// primitive circle is not found again at the opposite side.
std::vector<DensityPeak> densityPeaks(const DensityMatrix& matrix, const DiagramGeometry& geometry,
                                      double separation, int count);

} // namespace stereonet
