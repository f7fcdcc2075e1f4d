#pragma once

#include "stereonet/render/drawing.h"

namespace stereonet {

// The primitive circle of radius R, the projection's boundary, in 360 steps
// of a degree, with the plotter's four tick marks (the north mark twice as
// long as the others); sets radiusX and radiusY of the drawing's frame.
void drawPrimitiveCircle(Drawing& drawing);

} // namespace stereonet
