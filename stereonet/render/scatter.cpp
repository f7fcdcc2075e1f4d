#include "stereonet/render/scatter.h"

#include "platform/process.h"
#include "stereonet/core/geometry.h"
#include "apps/orivex/scratch_file.h"
#include "devices/device.h"
#include "stereonet/render/frame.h"
#include "stereonet/core/numbers.h"

#include <numbers>
#include <string>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double halfPi = pi / 2;
constexpr double twoPi = 2 * pi;
// At or below this pole colatitude a plane counts as horizontal: its great
// circle is the primitive circle.
constexpr double horizontalPoleColatitude = 0.1;

double reduced(double azimuth) {
    return azimuth >= twoPi ? azimuth - twoPi : azimuth;
}

bool onPlotter(const PlotContext& context) {
    return context.parameters.outputDevice == OutputDevice::Plotter;
}

} // namespace

void drawScatterPoint(PlotContext& context, double azimuth, double colatitude) {
    auto [x, y] = toDevicePoint(context, reduced(azimuth), colatitude);
    drawPoint(context, x, y, context.frame.maxColour);
}

void drawSymbol(PlotContext& context, double azimuth, double colatitude, char letter) {
    const DeviceFrame& frame = context.frame;
    const double radius = context.geometry.radius;
    const int sx = static_cast<int>(roundHalfEven(radius / 60 * frame.xScale));
    const int sy = static_cast<int>(roundHalfEven(radius / 60 * frame.yScale));
    auto [px, py] = toDevicePoint(context, reduced(azimuth), colatitude);
    const int x = px;
    const int y = py;
    const int left = x - sx;
    const int right = x + sx;
    const int low = y - sy;
    const int high = y + sy;
    // Screen y grows downwards, printer and plotter y upwards; U and W are
    // the edges that show as the symbol's top and bottom.
    const bool screen = context.parameters.outputDevice == OutputDevice::Screen;
    const int upper = screen ? low : high;
    const int lower = screen ? high : low;
    auto line = [&](int x1, int y1, int x2, int y2) { drawLine(context, x1, y1, x2, y2); };
    switch (letter) {
    case 'X':
        line(left, low, right, high);
        line(left, high, right, low);
        break;
    case 'Y':
        line(left, upper, x, y);
        line(x, y, right, upper);
        line(x, y, x, lower);
        break;
    case 'Z':
        line(left, upper, right, upper);
        line(right, upper, left, lower);
        line(left, lower, right, lower);
        break;
    case '+':
        line(left, y, right, y);
        line(x, low, x, high);
        break;
    case '*':
        line(left, y, right, y);
        line(x, low, x, high);
        line(left, low, right, high);
        line(left, high, right, low);
        break;
    case 'S':
        line(left, low, right, low);
        line(right, low, right, high);
        line(right, high, left, high);
        line(left, high, left, low);
        break;
    case 'T':
        if (screen) {
            line(x, upper, right, lower);
            line(right, lower, left, lower);
            line(left, lower, x, upper);
        } else {
            line(x, upper, left, lower);
            line(left, lower, right, lower);
            line(right, lower, x, upper);
        }
        break;
    case 'D':
        line(x, low, right, y);
        line(right, y, x, high);
        line(x, high, left, y);
        line(left, y, x, low);
        break;
    default:
        break;
    }
}

void drawGreatCircle(PlotContext& context, double poleAzimuth, double poleColatitude) {
    if (poleColatitude <= horizontalPoleColatitude) {
        drawPrimitiveCircle(context);
        return;
    }
    const double strike = reduced(poleAzimuth + halfPi);
    const bool plotter = onPlotter(context);
    auto [startX, startY] = toDevicePoint(context, strike, halfPi);
    int previousX = startX;
    int previousY = startY;
    auto lineTo = [&](std::pair<std::int16_t, std::int16_t> point) {
        if (plotter)
            penDown(context, point.first, point.second);
        else
            drawLine(context, previousX, previousY, point.first, point.second);
        previousX = point.first;
        previousY = point.second;
    };
    if (plotter)
        penUp(context, startX, startY);

    if (poleColatitude >= halfPi) {
        // A vertical plane projects as the diameter along its strike.
        lineTo(toDevicePoint(context, reduced(strike + pi), halfPi));
        return;
    }
    const double dip = halfPi - poleColatitude;
    // 2-degree steps along the plane from the strike point; step 45 is the
    // line of steepest dip, the second half mirrors the first.
    for (int i = 1; i <= 90; ++i) {
        const double along = 2 * i / degreesPerRadian;
        double azimuth = 0.0;
        double colatitude = 0.0;
        if (i == 45) {
            azimuth = reduced(strike + halfPi);
            colatitude = dip;
        } else if (i < 45) {
            colatitude = angularDistance(along, halfPi, dip);
            azimuth = reduced(strike + sphericalAngle(along, halfPi, colatitude));
        } else {
            const double mirrored = pi - along;
            colatitude = angularDistance(mirrored, halfPi, dip);
            azimuth = reduced(strike + pi - sphericalAngle(mirrored, halfPi, colatitude));
        }
        lineTo(toDevicePoint(context, azimuth, colatitude));
    }
}

void plotScatter(PlotContext& context) {
    const bool bothHemispheres = context.parameters.plotHemisphere == "Both ";
    forEachScratchRecord(context.files.scratchFile, context.data.sampleSize,
                         [&](const OrientationRecord& record) {
                             if (!bothHemispheres)
                                 drawScatterPoint(context, record.azimuth, record.colatitude);
                             else if (record.sense > 0)
                                 drawSymbol(context, record.azimuth, record.colatitude, '+');
                             else
                                 drawSymbol(context, record.azimuth + pi, record.colatitude, 'D');
                         });
}

void plotGreatCircles(PlotContext& context) {
    forEachScratchRecord(context.files.scratchFile, context.data.sampleSize,
                         [&](const OrientationRecord& record) {
                             drawGreatCircle(context, record.azimuth, record.colatitude);
                         });
}

void plotSpecialData(PlotContext& context, int count) {
    const bool bothHemispheres = context.parameters.plotHemisphere == "Both ";
    for (int k = 0; k < count && k < maxSpecialData; ++k) {
        const SpecialDatum& datum = context.data.specialData[k];
        if (datum.symbolLetter == 'G') {
            // In a great-circle figure the special planes are not drawn.
            if (context.parameters.figure == "Great Circle")
                continue;
            drawGreatCircle(context, datum.azimuth, datum.colatitude);
            if (bothHemispheres)
                drawGreatCircle(context, datum.azimuth + pi, datum.colatitude);
            continue;
        }
        double azimuth = datum.azimuth;
        if (bothHemispheres && datum.sense < 0)
            azimuth = reduced(azimuth + pi);
        drawSymbol(context, azimuth, datum.colatitude, datum.symbolLetter);
    }
}
