#pragma once

#include "stereonet/core/density_matrix.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/record_source.h"
#include "stereonet/render/canvas.h"

namespace stereonet {

// The one drawing of a loaded diagram on a canvas: the device started with
// its header, the primitive circle; for a contoured diagram the contours of
// the counts (prepared for contouring in place; the concentration
// statistics go to diagram.statistics); the great circles or the scatter of
// the ordinary data; the special data; the device's finish. counts must be
// the counted matrix of a contoured diagram and is unused otherwise.
void renderDiagram(Diagram& diagram, RecordSource& records, DensityMatrix* counts, Canvas& canvas);

} // namespace stereonet
