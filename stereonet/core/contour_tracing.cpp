#include "stereonet/core/contour_tracing.h"

#include "stereonet/core/numbers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace stereonet {

namespace {

// On a device of whole units a position is rounded once, after scaling,
// and kept within 16 bits rather than wrapping round.
double deviceUnits(const DeviceFrame& frame, double origin, double millimetres, double scale) {
    return frame.units(origin + frame.round(millimetres * scale));
}

double distanceFromCentre(const ContourSettings& settings, DiagramPoint p) {
    const double dx = p.x - settings.radius;
    const double dy = p.y - settings.radius;
    return std::sqrt(dx * dx + dy * dy);
}

// The point at fraction f of the way from `from` to `to`.
DiagramPoint along(DiagramPoint from, DiagramPoint to, double f) {
    return {from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)};
}

void drawSegment(const ContourSettings& settings, bool inner, DiagramPoint from, DiagramPoint to,
                 const ContourOutput& output) {
    std::optional<DeviceSegment> segment;
    if (inner)
        segment = toDeviceSegment(settings.frame, from, to);
    else
        segment = clipSegment(settings, from, to);
    if (segment)
        output.line(segment->x1, segment->y1, segment->x2, segment->y2);
}

constexpr std::array<std::array<int, 3>, 4> triangles = {
    {{1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 1, 5}}};

} // namespace

DeviceSegment toDeviceSegment(const DeviceFrame& frame, DiagramPoint from, DiagramPoint to) {
    return {deviceUnits(frame, frame.originX, from.x, frame.xScale),
            deviceUnits(frame, frame.originY, from.y, frame.yScale),
            deviceUnits(frame, frame.originX, to.x, frame.xScale),
            deviceUnits(frame, frame.originY, to.y, frame.yScale)};
}

std::optional<DeviceSegment> clipSegment(const ContourSettings& settings, DiagramPoint from,
                                         DiagramPoint to) {
    double d1 = distanceFromCentre(settings, from);
    double d2 = distanceFromCentre(settings, to);
    const double r = settings.radius;
    if (d1 < r && d2 < r)
        return toDeviceSegment(settings.frame, from, to);
    if (d1 >= r && d2 >= r)
        return std::nullopt;
    if (d2 < d1) {
        std::swap(from, to);
        std::swap(d1, d2);
    }
    const double t = (r - d1) / (d2 - d1);
    return toDeviceSegment(settings.frame, from, along(from, to, t));
}

void markCell(const ContourSettings& settings, DiagramPoint centre, const ContourOutput& output) {
    if (distanceFromCentre(settings, centre) > settings.radius)
        return;
    const DeviceFrame& frame = settings.frame;
    output.point(deviceUnits(frame, frame.originX, centre.x, frame.xScale),
                 deviceUnits(frame, frame.originY, centre.y, frame.yScale), frame.maxColour);
}

void hatchCell(const ContourSettings& settings, const ContourCell& cell, int topCount,
               const ContourOutput& output) {
    const double top = settings.level[settings.levelCount - 1];
    const auto& v = cell.value;
    const auto& p = cell.point;
    if (topCount == 4) {
        drawSegment(settings, cell.inner, p[1], p[3], output);
        drawSegment(settings, cell.inner, p[2], p[4], output);
        return;
    }
    // Along each half-diagonal the value varies linearly between the corner
    // and the centre.
    for (int k = 1; k <= 4; ++k) {
        if (v[5] < top) {
            if (v[k] >= top)
                drawSegment(settings, cell.inner, p[k],
                            along(p[5], p[k], (top - v[5]) / (v[k] - v[5])), output);
        } else if (v[k] >= top) {
            drawSegment(settings, cell.inner, p[5], p[k], output);
        } else {
            drawSegment(settings, cell.inner, p[5], along(p[k], p[5], (top - v[k]) / (v[5] - v[k])),
                        output);
        }
    }
}

void traceTriangle(const ContourSettings& settings, const ContourCell& cell,
                   std::array<int, 3> corners, const ContourOutput& output) {
    const auto& v = cell.value;
    const auto& p = cell.point;
    int a = corners[0];
    int b = corners[1];
    int c = corners[2];
    if (v[b] > v[a])
        std::swap(a, b);
    if (v[c] > v[b])
        std::swap(b, c);
    if (v[b] > v[a])
        std::swap(a, b);
    if (v[a] == v[c])
        return; // flat: no level crosses it
    for (int k = 0; k < settings.levelCount; ++k) {
        const double level = settings.level[k];
        if (level < v[c] || level > v[a])
            continue;
        DiagramPoint first;
        if (v[b] == v[c] || v[b] < level)
            first = along(p[b], p[a], (level - v[b]) / (v[a] - v[b]));
        else
            first = along(p[c], p[b], (level - v[c]) / (v[b] - v[c]));
        const DiagramPoint second = along(p[c], p[a], (level - v[c]) / (v[a] - v[c]));
        drawSegment(settings, cell.inner, first, second, output);
    }
}

void traceCell(const ContourSettings& settings, ContourCell& cell, const ContourOutput& output) {
    auto& v = cell.value;
    auto& p = cell.point;
    p[5] = {(p[2].x + p[1].x) / 2.0, (p[3].y + p[2].y) / 2.0};
    const double lowest = settings.level[0];
    const double top = settings.level[settings.levelCount - 1];
    if (v[1] < lowest && v[2] < lowest && v[3] < lowest && v[4] < lowest) {
        markCell(settings, p[5], output);
        return;
    }
    v[5] = (v[1] + v[2] + v[3] + v[4]) / 4.0;
    if (v[5] < lowest)
        markCell(settings, p[5], output);
    int topCount = 0;
    for (int k = 1; k <= 4; ++k)
        topCount += v[k] >= top ? 1 : 0;
    if (topCount < 4)
        for (const auto& triangle : triangles)
            traceTriangle(settings, cell, triangle, output);
    if (topCount > 0)
        hatchCell(settings, cell, topCount, output);
}

NodePositions nodePositions(const DiagramGeometry& geometry, bool yGrowsDownwards) {
    NodePositions nodes;
    const int gridSize = geometry.lastCircleIndex - 3;
    const double s = geometry.nodeSpacing;
    for (int k = 1; k <= geometry.lastIndex; ++k) {
        nodes.x[k] = (k - 3) * s;
        nodes.y[k] = yGrowsDownwards ? (gridSize + 3 - k) * s : (k - 3) * s;
    }
    return nodes;
}

void traceContours(const DensityMatrix& matrix, const DiagramGeometry& geometry,
                   const NodePositions& nodes, const ContourSettings& settings,
                   const ContourOutput& output) {
    if (settings.levelCount < 1)
        return;
    forEachContourCell(matrix, geometry, nodes,
                       [&](ContourCell& cell) { traceCell(settings, cell, output); });
}

} // namespace stereonet
