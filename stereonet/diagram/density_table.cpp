#include "stereonet/diagram/density_table.h"

#include "stereonet/core/density_peaks.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace stereonet {

std::string densityGridTable(const Diagram& diagram, const DensityMatrix& matrix) {
    const DiagramGeometry& geometry = diagram.geometry;
    std::string table = densityGridTableHeader;
    const double s = geometry.nodeSpacing;
    const int c = geometry.centreIndex;
    const bool upper = diagram.settings.hemisphere == Hemisphere::Upper;
    for (int j = geometry.firstCircleIndex; j <= geometry.lastCircleIndex; ++j)
        for (int i = geometry.firstColumn[j]; i <= geometry.lastColumn[j]; ++i) {
            const Direction direction = nodeDirection(geometry, i, j);
            double trend = direction.azimuth * degreesPerRadian;
            if (upper)
                trend += 180.0;
            trend = std::fmod(trend, 360.0);
            const double plunge = 90.0 - direction.colatitude * degreesPerRadian;
            char text[160];
            int length = std::snprintf(text, sizeof text, "%.6f,%.6f,%.4f,%.4f,",
                                       (i - c) * s / geometry.radius, (j - c) * s / geometry.radius,
                                       trend, plunge);
            // The value as the shortest text that reads back as the same float.
            const auto written =
                std::to_chars(text + length, text + sizeof text - 1, matrix.at(i, j));
            *written.ptr = '\n';
            table.append(text, written.ptr + 1);
        }
    return table;
}

} // namespace stereonet
