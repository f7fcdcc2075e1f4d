/*
 * Sets up the frame of a drawing and maps directions into it. startDrawing takes the frame from
 * the canvas, drawPrimitiveCircle then fills in its radii, and toDevicePoint relies on them, so
 * the three must run in that order.
 */
#include "stereonet/render/frame.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace stereonet {

void startDrawing(Drawing& drawing) {
    drawing.frame = drawing.canvas.start(drawing.diagram);
    // The header is given a frame with zero radii, whatever the device returned.
    drawing.frame.radiusX = 0;
    drawing.frame.radiusY = 0;
    drawing.canvas.header(drawing.diagram, drawing.frame);
}

CanvasPoint toDevicePoint(const Drawing& drawing, double azimuth, double colatitude) {
    const DeviceFrame& frame = drawing.frame;
    ProjectedPoint offset = projectDirection(
        drawing.diagram.geometry, drawing.diagram.settings.projection, azimuth, colatitude);
    // The origin is the corner of the circle's bounding box, so adding the radius reaches the
    // centre. With the radii still zero, each point would land one radius off.
    double x = frame.originX + frame.radiusX + frame.units(offset.east * frame.xScale);
    double y =
        frame.originY + frame.radiusY + frame.ySign * frame.units(offset.north * frame.yScale);
    return {frame.units(x), frame.units(y)};
}

void drawPrimitiveCircle(Drawing& drawing) {
    DeviceFrame& frame = drawing.frame;
    Canvas& canvas = drawing.canvas;
    const double radius = drawing.diagram.geometry.radius;
    const double radiusX = frame.round(radius * frame.xScale);
    const double radiusY = frame.round(radius * frame.yScale);
    // With R = 50, xScale = 2 and originX = 10, radiusX is 100 and the centre lies at x = 110.
    frame.radiusX = radiusX;
    frame.radiusY = radiusY;
    const double centreX = frame.originX + radiusX;
    const double centreY = frame.originY + radiusY;

    // Whole degrees clockwise from north; the circle is symmetric, so the
    // screen's downward y axis needs no sign.
    std::vector<CanvasPoint> circle;
    circle.reserve(361);
    // Both 0 and 360 are included, 361 points in all, so the polyline closes on itself.
    for (int degrees = 0; degrees <= 360; ++degrees) {
        const double angle = degrees / (180.0 / std::numbers::pi);
        circle.push_back({centreX + frame.round(radius * std::sin(angle) * frame.xScale),
                          centreY + frame.round(radius * std::cos(angle) * frame.yScale)});
    }
    canvas.polyline(circle);
    if (!canvas.drawsTickMarks())
        return;
    // North is taken as the larger y here, without ySign, so a device that asks for tick marks
    // needs a y axis growing upwards.
    const double northY = centreY + radiusY;
    canvas.line(centreX, northY, centreX, northY + frame.round(radius * frame.yScale / 10));
    const double southY = centreY - radiusY;
    canvas.line(centreX, southY, centreX, southY - frame.round(radius * frame.yScale / 20));
    const double eastX = centreX + radiusX;
    canvas.line(eastX, centreY, eastX + frame.round(radius * frame.yScale / 20), centreY);
    const double westX = centreX - radiusX;
    canvas.line(westX, centreY, westX - frame.round(radius * frame.xScale / 20), centreY);
}

} // namespace stereonet
