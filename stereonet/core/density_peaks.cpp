#include "stereonet/core/density_peaks.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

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

// The node inside the circle that stands for the axis of grid position
// (column, row): the position itself when it lies inside; past the circle
// (where it stands for an upward direction, as the projection's extension
// has it), the node nearest the projection of the axis's lower end, on the
// opposite side of the circle. Nothing beyond the projection's reach.
std::optional<std::pair<int, int>> axialNode(const DiagramGeometry& geometry, int column, int row) {
    if (column < 1 || row < 1 || column > geometry.lastIndex || row > geometry.lastIndex)
        return std::nullopt;
    if (insideCircle(geometry, column, row))
        return std::pair{column, row};
    const double s = geometry.nodeSpacing;
    const int c = geometry.centreIndex;
    const double east = (column - c) * s;
    const double north = (row - c) * s;
    const double d = std::hypot(east, north);
    if (d > geometry.equalAreaScale || d == 0.0)
        return std::nullopt;
    const Direction direction = unprojectEqualArea(geometry, east, north);
    // The lower end lies opposite, at the radius of the colatitude's
    // supplement.
    const double lower = geometry.equalAreaScale * std::cos(direction.colatitude / 2.0);
    const double x = -east / d * lower / s;
    const double y = -north / d * lower / s;
    std::optional<std::pair<int, int>> nearest;
    double nearestDistance = 0.0;
    for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
            const int i = c + static_cast<int>(std::lround(x)) + di;
            const int j = c + static_cast<int>(std::lround(y)) + dj;
            if (!insideCircle(geometry, i, j))
                continue;
            const double distance = std::hypot(i - c - x, j - c - y);
            if (!nearest || distance < nearestDistance) {
                nearest = std::pair{i, j};
                nearestDistance = distance;
            }
        }
    return nearest;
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
    // Calls f(i, j) for each of the 8 neighbours of node (column, row) as
    // axes (a neighbour's axis node may repeat, or be the node itself).
    auto forEachNeighbour = [&geometry](int column, int row, const auto& f) {
        for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di) {
                if (di == 0 && dj == 0)
                    continue;
                const int i = column + di;
                const int j = row + dj;
                if (insideCircle(geometry, i, j)) {
                    f(i, j);
                } else if (const auto node = axialNode(geometry, i, j)) {
                    if (*node != std::pair{column, row})
                        f(node->first, node->second);
                }
            }
    };
    // The candidates' axes are found for the peaks kept, a few of many.
    std::vector<DensityPeak> candidates;
    for (int j = geometry.firstCircleIndex; j <= geometry.lastCircleIndex; ++j) {
        for (int i = geometry.firstColumn[j]; i <= geometry.lastColumn[j]; ++i) {
            const float value = matrix.at(i, j);
            if (!(value > 0.0f))
                continue;
            // Most nodes have a higher neighbour inside the circle: those
            // are looked at first, and the axes past the circle only then.
            bool highest = true;
            for (int dj = -1; dj <= 1 && highest; ++dj)
                for (int di = -1; di <= 1; ++di)
                    if (insideCircle(geometry, i + di, j + dj) &&
                        matrix.at(i + di, j + dj) > value) {
                        highest = false;
                        break;
                    }
            if (highest)
                forEachNeighbour(i, j, [&](int ni, int nj) {
                    if (matrix.at(ni, nj) > value)
                        highest = false;
                });
            if (highest)
                candidates.push_back({static_cast<double>(value), {}, i, j});
        }
    }
    // Highest first; equals in row and column order, so the result does not
    // depend on the sort.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const DensityPeak& a, const DensityPeak& b) { return a.value > b.value; });
    // A candidate is the maximum of a peak kept before it when its axis lies
    // within separation of that peak's, or when it is a neighbour (as an
    // axis) of a node already found to belong to one: the nodes of a
    // plateau, or the two halves of a peak cut by the primitive circle.
    std::vector<DensityPeak> peaks;
    std::vector<Direction> keptDirections;
    std::vector<char> claimed(densityMatrixSide * densityMatrixSide, 0);
    auto key = [](int i, int j) { return (j - 1) * densityMatrixSide + (i - 1); };
    for (const DensityPeak& candidate : candidates) {
        if (static_cast<int>(peaks.size()) >= count)
            break;
        const Direction here = nodeDirection(geometry, candidate.column, candidate.row);
        bool nextToOne = false;
        forEachNeighbour(candidate.column, candidate.row, [&](int ni, int nj) {
            if (claimed[static_cast<std::size_t>(key(ni, nj))])
                nextToOne = true;
        });
        const bool apart = std::all_of(keptDirections.begin(), keptDirections.end(),
                                       [&](const Direction& kept) {
                                           return axialAngle(here, kept) > separation;
                                       });
        claimed[static_cast<std::size_t>(key(candidate.column, candidate.row))] = 1;
        if (apart && !nextToOne) {
            peaks.push_back(peakAt(matrix, geometry, candidate.column, candidate.row));
            keptDirections.push_back(here);
        }
    }
    return peaks;
}

} // namespace stereonet
