#include "stereonet/render/scatter.h"

#include "stereonet/core/geometry.h"
#include "stereonet/render/frame.h"

#include <numbers>
#include <vector>

namespace stereonet {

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

} // namespace

void drawScatterPoint(Drawing& drawing, double azimuth, double colatitude, bool pole) {
    CanvasPoint point = toDevicePoint(drawing, reduced(azimuth), colatitude);
    drawing.canvas.datum(point.x, point.y, drawing.frame.maxColour, pole);
}

void drawSymbol(Drawing& drawing, double azimuth, double colatitude, char letter, bool special) {
    const DeviceFrame& frame = drawing.frame;
    const double radius = drawing.diagram.geometry.radius;
    const double sx = frame.round(radius / 60 * frame.xScale);
    const double sy = frame.round(radius / 60 * frame.yScale);
    const CanvasPoint centre = toDevicePoint(drawing, reduced(azimuth), colatitude);
    if (drawing.canvas.symbol(centre.x, centre.y, letter, special))
        return;
    const double x = centre.x;
    const double y = centre.y;
    const double left = x - sx;
    const double right = x + sx;
    const double low = y - sy;
    const double high = y + sy;
    // Screen y grows downwards, printer and plotter y upwards; U and W are
    // the edges that show as the symbol's top and bottom.
    const bool screen = frame.yGrowsDownwards();
    const double upper = screen ? low : high;
    const double lower = screen ? high : low;
    auto line = [&](double x1, double y1, double x2, double y2) {
        drawing.canvas.line(x1, y1, x2, y2);
    };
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

void drawGreatCircle(Drawing& drawing, double poleAzimuth, double poleColatitude, bool special) {
    if (poleColatitude <= horizontalPoleColatitude) {
        drawPrimitiveCircle(drawing);
        return;
    }
    const double strike = reduced(poleAzimuth + halfPi);
    // The classic devices' 90 steps of 2 degrees; eight times as many where
    // nothing is rounded, so that no corner shows in a printed figure.
    const int steps = drawing.frame.wholeUnits ? 90 : 720;
    std::vector<CanvasPoint> path;
    path.reserve(steps + 1);
    path.push_back(toDevicePoint(drawing, strike, halfPi));
    if (poleColatitude >= halfPi) {
        // A vertical plane projects as the diameter along its strike.
        path.push_back(toDevicePoint(drawing, reduced(strike + pi), halfPi));
        drawing.canvas.greatCircle(path, special);
        return;
    }
    const double dip = halfPi - poleColatitude;
    // Equal steps along the plane from the strike point; the middle step is
    // the line of steepest dip, the second half mirrors the first.
    const int middle = steps / 2;
    for (int i = 1; i <= steps; ++i) {
        const double along = 180.0 * i / steps / degreesPerRadian;
        double azimuth = 0.0;
        double colatitude = 0.0;
        if (i == middle) {
            azimuth = reduced(strike + halfPi);
            colatitude = dip;
        } else if (i < middle) {
            colatitude = angularDistance(along, halfPi, dip);
            azimuth = reduced(strike + sphericalAngle(along, halfPi, colatitude));
        } else {
            const double mirrored = pi - along;
            colatitude = angularDistance(mirrored, halfPi, dip);
            azimuth = reduced(strike + pi - sphericalAngle(mirrored, halfPi, colatitude));
        }
        path.push_back(toDevicePoint(drawing, azimuth, colatitude));
    }
    drawing.canvas.greatCircle(path, special);
}

void plotScatter(Drawing& drawing, RecordSource& records) {
    const bool bothHemispheres = drawing.diagram.settings.hemisphere == Hemisphere::Both;
    records.forEachRecord([&](const OrientationRecord& record) {
        if (!bothHemispheres)
            drawScatterPoint(drawing, record.azimuth, record.colatitude, record.pole);
        else if (record.sense > 0)
            drawSymbol(drawing, record.azimuth, record.colatitude, '+', false);
        else
            drawSymbol(drawing, record.azimuth + pi, record.colatitude, 'D', false);
    });
}

void plotGreatCircles(Drawing& drawing, RecordSource& records) {
    records.forEachRecord([&](const OrientationRecord& record) {
        drawGreatCircle(drawing, record.azimuth, record.colatitude);
    });
}

void plotSpecialData(Drawing& drawing) {
    const Diagram& diagram = drawing.diagram;
    const bool bothHemispheres = diagram.settings.hemisphere == Hemisphere::Both;
    for (int k = 0; k < diagram.data.specialCount && k < maxSpecialData; ++k) {
        const SpecialDatum& datum = diagram.data.specialData[k];
        if (datum.symbolLetter == 'G') {
            // In a great-circle figure the special planes are not drawn.
            if (diagram.settings.figure == Figure::GreatCircles)
                continue;
            drawGreatCircle(drawing, datum.azimuth, datum.colatitude, true);
            if (bothHemispheres)
                drawGreatCircle(drawing, datum.azimuth + pi, datum.colatitude, true);
            continue;
        }
        double azimuth = datum.azimuth;
        if (bothHemispheres && datum.sense < 0)
            azimuth = reduced(azimuth + pi);
        drawSymbol(drawing, azimuth, datum.colatitude, datum.symbolLetter);
    }
}

} // namespace stereonet
