#include "stereonet/core/counting_grid.h"

#include <algorithm>
#include <cmath>

namespace stereonet {

void prepareCountingGrid(DiagramGeometry& geometry, double diameter, int gridSize) {
    const int n = std::clamp(gridSize, 0, maxGridSize);
    const double s = diameter / n;
    const int c = n / 2 + 3;
    geometry.nodeSpacing = s;
    geometry.firstCircleIndex = 3;
    geometry.lastCircleIndex = static_cast<std::int16_t>(n + 3);
    geometry.centreIndex = static_cast<std::int16_t>(c);
    geometry.lastIndex = static_cast<std::int16_t>(n + 5);

    geometry.firstColumn.fill(0);
    geometry.lastColumn.fill(0);
    geometry.firstColumnWide.fill(0);
    geometry.lastColumnWide.fill(0);
    for (int j : {1, 2, n + 4, n + 5}) {
        geometry.firstColumn[j] = static_cast<std::int16_t>(c);
        geometry.lastColumn[j] = static_cast<std::int16_t>(c);
    }
    const double radiusSquared = geometry.radius * geometry.radius;
    for (int j = 3; j <= n + 3; ++j) {
        const double y = (j - c) * s;
        // Rows 3 and n + 3 lie on the circle, where rounding may leave the
        // difference a hair below zero.
        const double halfChord = std::sqrt(std::max(0.0, radiusSquared - y * y));
        const int h = static_cast<int>(std::trunc(halfChord / s));
        geometry.firstColumn[j] = static_cast<std::int16_t>(c - h);
        geometry.lastColumn[j] = static_cast<std::int16_t>(c + h);
    }
    for (int j = 1; j <= n + 5; ++j) {
        const int nearer = j < c ? j + 1 : (j > c ? j - 1 : c);
        geometry.firstColumnWide[j] = static_cast<std::int16_t>(geometry.firstColumn[nearer] - 1);
        geometry.lastColumnWide[j] = static_cast<std::int16_t>(geometry.lastColumn[nearer] + 1);
    }
    double nodes = 0.0;
    for (int j = 3; j <= n + 3; ++j)
        nodes += geometry.lastColumn[j] - geometry.firstColumn[j] + 1;
    geometry.nodeCount = nodes;
}

} // namespace stereonet
