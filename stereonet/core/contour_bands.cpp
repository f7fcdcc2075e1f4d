/*
 * Turns a density matrix into per-level line segments and per-level filled polygons in device
 * coordinates. The lines come from running the contour tracer once for each level. The polygons
 * come from one walk over the cells: a cell wholly at or above a level extends a rectangle along
 * its row, and a partly covered one is split into four triangles that are clipped at the level.
 * Both results are indexed like settings.level, whose values must ascend for the polygons.
 */
#include "stereonet/core/contour_bands.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace stereonet {

namespace {

// The scaled offset is rounded before the origin is added, and the conversion to units comes last.
DevicePoint devicePoint(const DeviceFrame& frame, DiagramPoint p) {
    return {frame.units(frame.originX + frame.round(p.x * frame.xScale)),
            frame.units(frame.originY + frame.round(p.y * frame.yScale))};
}

// The level's crossing of an edge, found from the lower end towards the
// higher as the tracer finds it, so both give the same point.
DiagramPoint crossing(DiagramPoint p, double vp, DiagramPoint q, double vq, double level) {
    if (vp > vq) {
        std::swap(p, q);
        std::swap(vp, vq);
    }
    // Callers pass ends on opposite sides of the level, so the divisor is positive and f lies
    // above 0 and at most 1. Level 3 between values 1 and 5 gives f = 0.5, the midpoint.
    const double f = (level - vp) / (vq - vp);
    return {p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)};
}

// Shoelace sum; the modulo closes the polygon from its last point to its first. The sign tells the
// winding, which callers use to turn every polygon the same way.
double signedArea(const DevicePolygon& polygon) {
    double area = 0.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const DevicePoint& a = polygon[i];
        const DevicePoint& b = polygon[(i + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2;
}

// The part of the triangle at or above the level (Sutherland and Hodgman,
// 1974, against the one boundary v = level).
void addRegion(const ContourSettings& settings, const ContourCell& cell,
               const std::array<int, 3>& corners, double level,
               std::vector<DevicePolygon>& regions) {
    DevicePolygon polygon;
    for (int k = 0; k < 3; ++k) {
        const int a = corners[k];
        const int b = corners[(k + 1) % 3];
        const double va = cell.value[a];
        const double vb = cell.value[b];
        // Corners and crossings are appended in walking order, which keeps the outline simple.
        // Values 1, 5, 2 at level 3 give the crossing of the first edge, the second corner, then
        // the crossing of the second edge.
        if (va >= level)
            polygon.push_back(devicePoint(settings.frame, cell.point[a]));
        if ((va >= level) != (vb >= level))
            polygon.push_back(
                devicePoint(settings.frame, crossing(cell.point[a], va, cell.point[b], vb, level)));
    }
    // A triangle wholly below the level yields no points; one corner at or above it already yields
    // three, the corner and two crossings.
    if (polygon.size() < 3)
        return;
    if (signedArea(polygon) < 0)
        std::reverse(polygon.begin(), polygon.end());
    regions.push_back(std::move(polygon));
}

// Indices into the cell's points: each triangle joins one side of the cell to the centre, point 5.
constexpr std::array<std::array<int, 3>, 4> cellTriangles = {
    {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 1, 5}}};

// Every cell the tracer visits, with its corners, centre and values set.
template <typename Visit>
void forEachCell(const DensityMatrix& matrix, const DiagramGeometry& geometry,
                 const NodePositions& nodes, Visit visit) {
    forEachContourCell(matrix, geometry, nodes, [&visit](ContourCell& cell) {
        cell.point[5] = {(cell.point[2].x + cell.point[1].x) / 2.0,
                         (cell.point[3].y + cell.point[2].y) / 2.0};
        // Being the mean of the corners, the centre lies below a level when all four do and
        // reaches it when all four do, so densityRegions can decide such cells from the corners
        // alone.
        cell.value[5] = (cell.value[1] + cell.value[2] + cell.value[3] + cell.value[4]) / 4.0;
        visit(cell);
    });
}

} // namespace

std::vector<std::vector<DeviceSegment>> contourLevelSegments(const DensityMatrix& matrix,
                                                             const DiagramGeometry& geometry,
                                                             const NodePositions& nodes,
                                                             const ContourSettings& settings) {
    std::vector<std::vector<DeviceSegment>> levels(std::max(settings.levelCount, 0));
    for (int k = 0; k < settings.levelCount; ++k) {
        // The level alone under a top level no density reaches: the tracer
        // then draws this level's lines and no hatching.
        ContourSettings one = settings;
        // Works on a copy, so the caller's levels stay as they are.
        one.level = {};
        one.level[0] = settings.level[k];
        one.level[1] = std::numeric_limits<double>::infinity();
        one.levelCount = 2;
        std::vector<DeviceSegment>& segments = levels[k];
        const ContourOutput output{[&segments](double x1, double y1, double x2, double y2) {
                                       segments.push_back({x1, y1, x2, y2});
                                   },
                                   [](double, double, int) {}};
        traceContours(matrix, geometry, nodes, one, output);
    }
    return levels;
}

std::vector<std::vector<DevicePolygon>> densityRegions(const DensityMatrix& matrix,
                                                       const DiagramGeometry& geometry,
                                                       const NodePositions& nodes,
                                                       const ContourSettings& settings) {
    const int levelCount = std::max(settings.levelCount, 0);
    std::vector<std::vector<DevicePolygon>> regions(levelCount);
    // A run of whole cells at or above a level along a row is one rectangle:
    // where it starts, and which polygon it is.
    struct Run {
        // Serves only as a flag that a run is open; it is compared with null and not dereferenced.
        const ContourCell* last = nullptr;
        DiagramPoint west1;
        DiagramPoint west2;
        std::size_t polygon = 0;
        double rowY = 0.0;
        double eastX = 0.0;
    };
    std::vector<Run> runs(levelCount);
    forEachCell(matrix, geometry, nodes, [&](const ContourCell& cell) {
        const auto& v = cell.value;
        for (int k = 0; k < levelCount; ++k) {
            const double level = settings.level[k];
            // Stopping here relies on ascending levels: with corners of at most 2.5, level 3 ends
            // the loop and level 4 is not tested.
            if (v[1] < level && v[2] < level && v[3] < level && v[4] < level)
                break; // nor any higher level
            if (v[1] >= level && v[2] >= level && v[3] >= level && v[4] >= level) {
                Run& run = runs[k];
                // The cell must start exactly where the previous one ended, in the same row; a gap
                // or a new row starts a new rectangle.
                const bool continues =
                    run.last && run.rowY == cell.point[3].y && run.eastX == cell.point[3].x;
                if (!continues) {
                    run.west1 = cell.point[3];
                    run.west2 = cell.point[2];
                    run.polygon = regions[k].size();
                    regions[k].emplace_back();
                }
                // Rebuilt from the run's west edge to this cell's east edge and stored over the
                // run's earlier polygon, so three full cells in a row leave one rectangle, not
                // three.
                DevicePolygon rectangle{devicePoint(settings.frame, run.west1),
                                        devicePoint(settings.frame, cell.point[4]),
                                        devicePoint(settings.frame, cell.point[1]),
                                        devicePoint(settings.frame, run.west2)};
                if (signedArea(rectangle) < 0)
                    std::reverse(rectangle.begin(), rectangle.end());
                regions[k][run.polygon] = std::move(rectangle);
                run.last = &cell;
                run.rowY = cell.point[3].y;
                run.eastX = cell.point[4].x;
                continue;
            }
            runs[k].last = nullptr;
            for (const auto& triangle : cellTriangles)
                addRegion(settings, cell, triangle, level, regions[k]);
        }
        // A level the cell does not reach at all ends its run too.
        for (int k = 0; k < levelCount; ++k) {
            const double level = settings.level[k];
            if (!(v[1] >= level && v[2] >= level && v[3] >= level && v[4] >= level))
                runs[k].last = nullptr;
        }
    });
    // Each level's polygons also cover the area of the higher levels, so opaque fills must be
    // painted from the lowest level up.
    return regions;
}

} // namespace stereonet
