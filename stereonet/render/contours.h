#pragma once

#include "stereonet/core/density_matrix.h"
#include "stereonet/render/drawing.h"

namespace stereonet {

// The contour lines of the diagram's levels, dots in the cells below the
// lowest level and hatching at or above the top one, traced over the
// (smoothed) density matrix and drawn on the started canvas.
void drawContours(Drawing& drawing, const DensityMatrix& matrix);

} // namespace stereonet
