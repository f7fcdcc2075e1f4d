#pragma once

#include <array>

namespace stereonet {

// Rows and columns the matrix has room for: n + 5 for the largest grid size.
constexpr int densityMatrixSide = 105;

// One value per node of the counting grid, addressed by (column i, row j),
// both from 1: raw counts after counting, multiples of the uniform density
// throughout (the raw counts already are, and smoothing rescales to them).
// The storage is the same 105 x 105 floats (44,100 bytes) whatever the grid
// size.
struct DensityMatrix {
    std::array<float, densityMatrixSide * densityMatrixSide> values{};

    float& at(int i, int j) { return values[(j - 1) * densityMatrixSide + (i - 1)]; }
    float at(int i, int j) const { return values[(j - 1) * densityMatrixSide + (i - 1)]; }
};

} // namespace stereonet
