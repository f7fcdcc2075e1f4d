#pragma once

#include "stereonet/core/geometry.h"

namespace stereonet {

// The largest grid size the row arrays and the density matrix have room for.
constexpr int maxGridSize = 100;

// The grid half of the diagram geometry: node spacing, the special indices,
// for every row the columns inside the primitive circle and the widened range
// that contouring and the matrix file use, and the number of nodes inside the
// circle. Needs radius set. Grid sizes beyond maxGridSize count as maxGridSize.
//
// For the diameter D (mm) and the grid size n (nodes across the diameter;
// even, 20 to 100 as the form takes it): the node spacing is s = D / n mm,
// rows and columns run from 1 to n + 5 with the centre node at
// c = n / 2 + 3, so that two rows and columns of nodes lie beyond the
// primitive circle on every side (counted too, so that the contours near
// the circle and the smoothing of its outermost nodes have values beyond
// it). Row j of 3 to n + 3 lies
// y = (j - c) s from the centre and holds the columns c - h to c + h inside
// the circle, h = trunc(sqrt(R^2 - y^2) / s) with R = D / 2 (R^2 - y^2 taken
// as 0 where rounding leaves it just below, on rows 3 and n + 3); rows 1, 2,
// n + 4 and n + 5 hold column c alone. A row's widened range is that of
// its neighbour nearer the centre (row c its own), one column more on each
// side. nodeCount, the nodes inside the circle, is the sum of the rows'
// ranges; it is the area of the circle in nodes, by which the statistics
// give shares of the diagram.
void prepareCountingGrid(DiagramGeometry& geometry, double diameter, int gridSize);

} // namespace stereonet
