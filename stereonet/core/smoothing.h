#pragma once

#include "stereonet/core/density_matrix.h"
#include "stereonet/core/geometry.h"

namespace stereonet {

// Replaces every node of rows and columns 2 to n + 4 by the sum of its four
// edge neighbours and 1/sqrt 2 of its four diagonal ones, all taken from the
// matrix as it was, then divides the whole matrix by the new mean inside the
// primitive circle so that the values are multiples of the uniform density
// again. When every node inside the circle is 0 there is no mean to divide
// by: the smoothed matrix is left as it is and the result is false.
bool smoothDensityMatrix(DensityMatrix& matrix, const DiagramGeometry& geometry);

// The sum of the values of the nodes inside the primitive circle.
double sumInsideCircle(const DensityMatrix& matrix, const DiagramGeometry& geometry);

} // namespace stereonet
