/*
 * Hands the diagram's levels, node positions and frame to the contour tracer, whose lines and dots
 * come back through two callbacks that draw straight on the canvas. The frame must already hold
 * the radii set by drawPrimitiveCircle.
 */
#include "stereonet/render/contours.h"

#include "stereonet/core/contour_tracing.h"

#include <algorithm>

namespace stereonet {

void drawContours(Drawing& drawing, const DensityMatrix& matrix) {
    const Diagram& diagram = drawing.diagram;
    const DiagramGeometry& geometry = diagram.geometry;
    const NodePositions nodes = nodePositions(geometry, drawing.frame.yGrowsDownwards());

    ContourSettings settings;
    settings.frame = drawing.frame;
    settings.radius = geometry.radius;
    const auto& levels = diagram.settings.contourLevels;
    // Levels past maxContourLevels are dropped from the end of the list; an empty list gives a
    // count of zero.
    settings.levelCount = static_cast<int>(std::min<std::size_t>(levels.size(), maxContourLevels));
    for (int i = 0; i < settings.levelCount; ++i)
        settings.level[i] = levels[i].value;
    Canvas& canvas = drawing.canvas;
    const ContourOutput output{
        [&canvas](double x1, double y1, double x2, double y2) { canvas.line(x1, y1, x2, y2); },
        [&canvas](double x, double y, int colour) { canvas.point(x, y, colour); }};
    traceContours(matrix, geometry, nodes, settings, output);
}

} // namespace stereonet
