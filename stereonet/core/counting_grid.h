#pragma once

#include "stereonet/core/geometry.h"

namespace stereonet {

// The largest grid size the row arrays and the density matrix have room for.
constexpr int maxGridSize = 100;

// The grid half of the diagram geometry: node spacing, the special indices,
// for every row the columns inside the primitive circle and the widened range
// that contouring and the matrix file use, and the number of nodes inside the
// circle. Needs radius set. Grid sizes beyond maxGridSize count as maxGridSize.
void prepareCountingGrid(DiagramGeometry& geometry, double diameter, int gridSize);

} // namespace stereonet
