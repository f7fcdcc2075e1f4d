#pragma once

#include "stereonet/core/density_matrix.h"
#include "stereonet/core/device_frame.h"
#include "stereonet/core/geometry.h"

using stereonet::DeviceFrame;

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace stereonet {

// A straight piece of a contour or of the hatching in device units (whole
// units on the classic devices).
struct DeviceSegment {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    bool operator==(const DeviceSegment&) const = default;
};

// A position in mm from the corner of the primitive circle's bounding square
// (the corner the device frame maps to its origin).
struct DiagramPoint {
    double x = 0.0;
    double y = 0.0;
};

// Where the tracing sends its dots and lines: the device's primitives, or a
// recorder in tests.
struct ContourOutput {
    std::function<void(double x1, double y1, double x2, double y2)> line;
    std::function<void(double x, double y, int colour)> point;
};

// What tracing reads besides the matrix: the device mapping, the circle and
// the contour levels, lowest first (the first levelCount entries used).
struct ContourSettings {
    DeviceFrame frame;
    double radius = 0.0;
    std::array<double, 10> level{};
    int levelCount = 0;
};

// One grid cell: corners 1 to 4 (north-east, north-west, south-west,
// south-east) and its centre 5, with their values; entry 0 is unused. An
// inner cell lies wholly inside the primitive circle and needs no clipping.
struct ContourCell {
    std::array<DiagramPoint, 6> point{};
    std::array<double, 6> value{};
    bool inner = false;
};

DeviceSegment toDeviceSegment(const DeviceFrame& frame, DiagramPoint from, DiagramPoint to);
// The part of a segment inside the primitive circle, from its inside end to
// where the distance from the centre, varying linearly between the ends,
// reaches the radius. Nothing when neither end lies inside the circle.
std::optional<DeviceSegment> clipSegment(const ContourSettings& settings, DiagramPoint from,
                                         DiagramPoint to);
// A dot at a cell centre that lies inside the primitive circle.
void markCell(const ContourSettings& settings, DiagramPoint centre, const ContourOutput& output);
// The parts of the cell's diagonals at or above the top level; topCount is the
// number of corners there.
void hatchCell(const ContourSettings& settings, const ContourCell& cell, int topCount,
               const ContourOutput& output);
// At most one segment a level in the triangle of the three cell points, by
// linear interpolation along its edges; nothing when it is flat.
void traceTriangle(const ContourSettings& settings, const ContourCell& cell,
                   std::array<int, 3> corners, const ContourOutput& output);
// Everything one cell draws, in order: its dot, the contour segments of the
// four triangles around its centre, its hatching. The cell's centre and its
// value are worked out here from the corners.
void traceCell(const ContourSettings& settings, ContourCell& cell, const ContourOutput& output);

// The node positions of the counting grid in mm from the bounding square's
// corner; on the screen, whose y grows downwards, the rows run the other way
// so that north stays at the top. Entry 0 is unused.
struct NodePositions {
    std::array<double, densityMatrixSide + 1> x{};
    std::array<double, densityMatrixSide + 1> y{};
};
NodePositions nodePositions(const DiagramGeometry& geometry, bool yGrowsDownwards);

// Every cell of the diagram, row by row from the south, west to east, to
// visit(cell) with its corners and their values set (not its centre).
template <typename Visit>
void forEachContourCell(const DensityMatrix& matrix, const DiagramGeometry& geometry,
                        const NodePositions& nodes, Visit&& visit) {
    const int c = geometry.centreIndex;
    ContourCell cell;
    for (int j = geometry.firstCircleIndex; j < geometry.lastCircleIndex; ++j) {
        // The cell's node row farther from the centre decides its extent.
        const int r = j < c ? j : j + 1;
        for (int i = geometry.firstColumnWide[r]; i < geometry.lastColumnWide[r]; ++i) {
            cell.inner = geometry.firstColumn[r] <= i && i < geometry.lastColumn[r];
            cell.point[1] = {nodes.x[i + 1], nodes.y[j + 1]};
            cell.point[2] = {nodes.x[i], nodes.y[j + 1]};
            cell.point[3] = {nodes.x[i], nodes.y[j]};
            cell.point[4] = {nodes.x[i + 1], nodes.y[j]};
            cell.value[1] = matrix.at(i + 1, j + 1);
            cell.value[2] = matrix.at(i, j + 1);
            cell.value[3] = matrix.at(i, j);
            cell.value[4] = matrix.at(i + 1, j);
            visit(cell);
        }
    }
}

// Every cell of the diagram, row by row from the south, west to east.
void traceContours(const DensityMatrix& matrix, const DiagramGeometry& geometry,
                   const NodePositions& nodes, const ContourSettings& settings,
                   const ContourOutput& output);

} // namespace stereonet
