#include "stereonet/core/smoothing.h"

#include <array>
#include <cmath>
#include <utility>

namespace stereonet {

double sumInsideCircle(const DensityMatrix& matrix, const DiagramGeometry& geometry) {
    double sum = 0.0;
    for (int j = geometry.firstCircleIndex; j <= geometry.lastCircleIndex; ++j)
        for (int i = geometry.firstColumn[j]; i <= geometry.lastColumn[j]; ++i)
            sum += matrix.at(i, j);
    return sum;
}

bool smoothDensityMatrix(DensityMatrix& matrix, const DiagramGeometry& geometry) {
    const int last = geometry.lastIndex;
    const double w = 1.0 / std::sqrt(2.0);
    // The row just computed waits in its buffer until the next row has been
    // computed from the old values of both neighbouring rows.
    std::array<double, densityMatrixSide + 1> previousRow{};
    std::array<double, densityMatrixSide + 1> currentRow{};
    auto writeBack = [&](const std::array<double, densityMatrixSide + 1>& row, int j) {
        for (int i = 2; i <= last - 1; ++i)
            matrix.at(i, j) = static_cast<float>(row[i]);
    };
    auto m = [&](int i, int j) { return static_cast<double>(matrix.at(i, j)); };
    for (int j = 2; j <= last - 1; ++j) {
        for (int i = 2; i <= last - 1; ++i) {
            currentRow[i] =
                m(i - 1, j) + m(i + 1, j) + m(i, j - 1) + m(i, j + 1) +
                w * (m(i - 1, j - 1) + m(i + 1, j - 1) + m(i - 1, j + 1) + m(i + 1, j + 1));
        }
        if (j > 2)
            writeBack(previousRow, j - 1);
        std::swap(previousRow, currentRow);
    }
    if (last - 1 >= 2)
        writeBack(previousRow, last - 1);

    const double sum = sumInsideCircle(matrix, geometry);
    if (sum == 0.0)
        return false;
    const double mean = sum / geometry.nodeCount;
    for (int j = 1; j <= last; ++j)
        for (int i = 1; i <= last; ++i)
            matrix.at(i, j) = static_cast<float>(matrix.at(i, j) / mean);
    return true;
}

} // namespace stereonet
