#pragma once

#include "stereonet/core/contour_tracing.h"

#include <vector>

namespace stereonet {

// A position in the units of a device frame.
struct DevicePoint {
    double x = 0.0;
    double y = 0.0;
};
using DevicePolygon = std::vector<DevicePoint>;

// The contour lines of every level on its own, lowest first: exactly the
// segments traceContours draws for that level (same cells, triangles,
// interpolation and clipping), without the dots and the hatching.
std::vector<std::vector<DeviceSegment>> contourLevelSegments(const DensityMatrix& matrix,
                                                             const DiagramGeometry& geometry,
                                                             const NodePositions& nodes,
                                                             const ContourSettings& settings);

// For every level, lowest first, the region where the density is at or
// above it: in each of the tracer's four triangles per cell, the part where
// the value interpolated linearly over the triangle reaches the level, so
// that the regions are bounded by the very contour lines of that level. The
// polygons all turn the same way (positive signed area in device units)
// and are not clipped at the primitive circle: a filling clips them there.
std::vector<std::vector<DevicePolygon>> densityRegions(const DensityMatrix& matrix,
                                                       const DiagramGeometry& geometry,
                                                       const NodePositions& nodes,
                                                       const ContourSettings& settings);

} // namespace stereonet
