/*
 * Rounds coordinates into the signed 16-bit range and draws polylines as separate segments.
 */
#include "stereonet/render/canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace stereonet {

double toDeviceUnits(double value) {
    // NaN would pass through std::clamp unchanged.
    if (std::isnan(value))
        return 0;
    return std::clamp(std::nearbyint(value),
                      static_cast<double>(std::numeric_limits<std::int16_t>::min()),
                      static_cast<double>(std::numeric_limits<std::int16_t>::max()));
}

void Canvas::polyline(const std::vector<CanvasPoint>& points) {
    // Starting at 1 draws nothing for fewer than two points.
    for (std::size_t i = 1; i < points.size(); ++i)
        line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
}

} // namespace stereonet
