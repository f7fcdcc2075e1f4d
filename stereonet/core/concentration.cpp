/*
 * Tallies the nodes inside the circle by whole density multiple in one pass, tracking the highest,
 * then scales the tallies by nodeCount into percentages.
 */
#include "stereonet/core/concentration.h"

#include <algorithm>
#include <cmath>

namespace stereonet {

void computeConcentrationStatistics(const DensityMatrix& matrix, const DiagramGeometry& geometry,
                                    ConcentrationStatistics& statistics) {
    statistics.areaPercent.fill(0.0);
    statistics.maxConcentration = 0;
    constexpr int lastClass = concentrationClasses - 1;
    for (int j = geometry.firstCircleIndex; j <= geometry.lastCircleIndex; ++j) {
        for (int i = geometry.firstColumn[j]; i <= geometry.lastColumn[j]; ++i) {
            // Densities are never negative; the whole multiple is the value
            // with its fraction discarded.
            const double value = std::max(0.0, std::trunc(static_cast<double>(matrix.at(i, j))));
            // Capped before the cast, because converting a double beyond the 32-bit range is
            // undefined.
            const auto multiple = static_cast<std::int32_t>(std::min(value, 2.0e9));
            statistics.maxConcentration = std::max(statistics.maxConcentration, multiple);
            // A plain count until the last loop scales it. A density of 137.8 raises the maximum
            // to 137 but is counted in entry 100.
            statistics.areaPercent[std::min(multiple, lastClass)] += 1.0;
        }
    }
    const int last = std::min(statistics.maxConcentration, lastClass);
    for (int k = 0; k <= last; ++k)
        statistics.areaPercent[k] = statistics.areaPercent[k] / geometry.nodeCount * 100.0;
}

} // namespace stereonet
