#include "stereonet/core/density_peaks.h"

#include <algorithm>

namespace stereonet {

namespace {

bool insideCircle(const DiagramGeometry& geometry, int column, int row) {
    return row >= geometry.firstCircleIndex && row <= geometry.lastCircleIndex &&
           column >= geometry.firstColumn[row] && column <= geometry.lastColumn[row];
}

DensityPeak peakAt(const DensityMatrix& matrix, const DiagramGeometry& geometry, int column,
                   int row) {
    const Direction direction = nodeDirection(geometry, column, row);
    return {static_cast<double>(matrix.at(column, row)),
            axisOfDirection(direction.azimuth, direction.colatitude), column, row};
}

} // namespace

Direction nodeDirection(const DiagramGeometry& geometry, int column, int row) {
    const double s = geometry.nodeSpacing;
    const int c = geometry.centreIndex;
    return unprojectEqualArea(geometry, (column - c) * s, (row - c) * s);
}

DensityPeak densityMaximum(const DensityMatrix& matrix, const DiagramGeometry& geometry) {
    int bestColumn = geometry.firstColumn[geometry.firstCircleIndex];
    int bestRow = geometry.firstCircleIndex;
    for (int j = geometry.firstCircleIndex; j <= geometry.lastCircleIndex; ++j)
        for (int i = geometry.firstColumn[j]; i <= geometry.lastColumn[j]; ++i)
            if (matrix.at(i, j) > matrix.at(bestColumn, bestRow)) {
                bestColumn = i;
                bestRow = j;
            }
    return peakAt(matrix, geometry, bestColumn, bestRow);
}

std::vector<DensityPeak> densityPeaks(const DensityMatrix& matrix, const DiagramGeometry& geometry,
                                      double separation, int count) {
    std::vector<DensityPeak> candidates;
    for (int j = geometry.firstCircleIndex; j <= geometry.lastCircleIndex; ++j) {
        for (int i = geometry.firstColumn[j]; i <= geometry.lastColumn[j]; ++i) {
            const float value = matrix.at(i, j);
            if (!(value > 0.0f))
                continue;
            bool highest = true;
            for (int dj = -1; dj <= 1 && highest; ++dj)
                for (int di = -1; di <= 1 && highest; ++di)
                    if ((di != 0 || dj != 0) && insideCircle(geometry, i + di, j + dj) &&
                        matrix.at(i + di, j + dj) > value)
                        highest = false;
            if (highest)
                candidates.push_back(peakAt(matrix, geometry, i, j));
        }
    }
    // Highest first; equals in row and column order, so the result does not
    // depend on the sort.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const DensityPeak& a, const DensityPeak& b) { return a.value > b.value; });
    std::vector<DensityPeak> peaks;
    for (const DensityPeak& candidate : candidates) {
        if (static_cast<int>(peaks.size()) >= count)
            break;
        const Direction here = nodeDirection(geometry, candidate.column, candidate.row);
        const bool apart = std::all_of(peaks.begin(), peaks.end(), [&](const DensityPeak& kept) {
            return axialAngle(here, nodeDirection(geometry, kept.column, kept.row)) > separation;
        });
        if (apart)
            peaks.push_back(candidate);
    }
    return peaks;
}

} // namespace stereonet
