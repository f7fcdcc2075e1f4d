#include "stereonet/render/frame.h"

#include "devices/device.h"
#include "stereonet/core/numbers.h"

#include <cmath>
#include <numbers>

void drawPrimitiveCircle(PlotContext& context) {
    DeviceFrame& frame = context.frame;
    const double radius = context.geometry.radius;
    const int radiusX = static_cast<int>(roundHalfEven(radius * frame.xScale));
    const int radiusY = static_cast<int>(roundHalfEven(radius * frame.yScale));
    frame.radiusX = static_cast<std::int16_t>(radiusX);
    frame.radiusY = static_cast<std::int16_t>(radiusY);
    const int centreX = frame.originX + radiusX;
    const int centreY = frame.originY + radiusY;

    // Whole degrees clockwise from north; the circle is symmetric, so the
    // screen's downward y axis needs no sign.
    auto circlePoint = [&](int degrees) {
        const double angle = degrees / (180.0 / std::numbers::pi);
        return std::pair<int, int>{
            centreX + static_cast<int>(roundHalfEven(radius * std::sin(angle) * frame.xScale)),
            centreY + static_cast<int>(roundHalfEven(radius * std::cos(angle) * frame.yScale))};
    };

    if (context.parameters.outputDevice == OutputDevice::Plotter) {
        auto [x0, y0] = circlePoint(0);
        penUp(context, x0, y0);
        for (int i = 1; i <= 360; ++i) {
            auto [x, y] = circlePoint(i);
            penDown(context, x, y);
        }
        // The north mark is twice as long as the other three.
        const int northY = centreY + radiusY;
        penUp(context, centreX, northY);
        penDown(context, centreX,
                northY + static_cast<int>(roundHalfEven(radius * frame.yScale / 10)));
        const int southY = centreY - radiusY;
        penUp(context, centreX, southY);
        penDown(context, centreX,
                southY - static_cast<int>(roundHalfEven(radius * frame.yScale / 20)));
        const int eastX = centreX + radiusX;
        penUp(context, eastX, centreY);
        penDown(context, eastX + static_cast<int>(roundHalfEven(radius * frame.yScale / 20)),
                centreY);
        const int westX = centreX - radiusX;
        penUp(context, westX, centreY);
        penDown(context, westX - static_cast<int>(roundHalfEven(radius * frame.xScale / 20)),
                centreY);
        return;
    }

    auto previous = circlePoint(0);
    for (int i = 1; i <= 360; ++i) {
        auto next = circlePoint(i);
        drawLine(context, previous.first, previous.second, next.first, next.second);
        previous = next;
    }
}
