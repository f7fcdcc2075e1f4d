#include "stereonet/render/constructions.h"

#include "stereonet/core/orientation_statistics.h"
#include "stereonet/render/frame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace stereonet {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double radiansPerDegree = pi / 180.0;

using Vector = std::array<double, 3>; // north, east, down

Vector vectorOf(double azimuth, double colatitude) {
    return {std::sin(colatitude) * std::cos(azimuth), std::sin(colatitude) * std::sin(azimuth),
            std::cos(colatitude)};
}

Vector cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vector normalised(const Vector& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

// A point of the lower hemisphere (down >= 0) as azimuth and colatitude.
Direction directionOf(const Vector& v) {
    double azimuth = std::atan2(v[1], v[0]);
    if (azimuth < 0)
        azimuth += 2 * pi;
    if (azimuth >= 2 * pi)
        azimuth = 0;
    const double horizontal = std::hypot(v[0], v[1]);
    return {azimuth, std::atan2(horizontal, v[2])};
}

// The circle's point at the angle t about the axis a, with u, v completing
// a right-handed frame: x(t) = cos s a + sin s (cos t u + sin t v).
struct Circle {
    Vector a, u, v;
    double cosine, sine;
    Vector at(double t) const {
        Vector x;
        for (int k = 0; k < 3; ++k)
            x[k] = cosine * a[k] + sine * (std::cos(t) * u[k] + std::sin(t) * v[k]);
        return x;
    }
};

Direction directionFromAxis(const Axis& axis) {
    return {axis.trend * radiansPerDegree, (90.0 - axis.plunge) * radiansPerDegree};
}

void drawPieces(Drawing& drawing, const std::vector<std::vector<Direction>>& pieces,
                Construction kind) {
    for (const auto& piece : pieces) {
        std::vector<CanvasPoint> points;
        points.reserve(piece.size());
        for (const Direction& d : piece)
            points.push_back(toDevicePoint(drawing, d.azimuth, d.colatitude));
        if (points.size() > 1)
            drawing.canvas.construction(points, kind);
    }
}

} // namespace

namespace {

// The pieces a lower-hemisphere diagram shows of the closed curve at(t),
// t from 0 to 2 pi, as smallCirclePieces describes them; a great circle's
// upper half is its lower half again, left out.
std::vector<std::vector<Direction>> closedCurvePieces(const std::function<Vector(double)>& at,
                                                      bool great, int steps) {
    std::vector<std::vector<Direction>> pieces;
    std::vector<Direction> piece;
    double previousT = 0;
    bool previousBelow = at(0)[2] >= 0;
    auto add = [&](const Vector& x, bool below) {
        if (below)
            piece.push_back(directionOf(x));
        else if (!great)
            piece.push_back(directionOf({-x[0], -x[1], -x[2]}));
    };
    auto close = [&] {
        if (piece.size() > 1)
            pieces.push_back(piece);
        piece.clear();
    };
    add(at(0), previousBelow);
    for (int i = 1; i <= steps; ++i) {
        const double t = 2 * pi * i / steps;
        const Vector x = at(t);
        const bool below = x[2] >= 0;
        if (below != previousBelow) {
            // The crossing of the horizontal, by bisection to the rounding of
            // the angle, ends one piece and starts the next on the primitive.
            double low = previousT;
            double high = t;
            for (int k = 0; k < 60; ++k) {
                const double middle = (low + high) / 2;
                if ((at(middle)[2] >= 0) == previousBelow)
                    low = middle;
                else
                    high = middle;
            }
            Vector crossing = at((low + high) / 2);
            crossing[2] = 0;
            crossing = normalised(crossing);
            add(crossing, previousBelow);
            close();
            add(crossing, below);
        }
        add(x, below);
        previousT = t;
        previousBelow = below;
    }
    close();
    // A curve that starts and ends in the same piece is one closed curve;
    // the first and last pieces join where the curve started.
    if (pieces.size() > 1 && (at(0)[2] >= 0 || !great)) {
        const bool startBelow = at(0)[2] >= 0;
        const bool endBelow = at(2 * pi)[2] >= 0;
        if (startBelow == endBelow) {
            std::vector<Direction> joined = pieces.back();
            joined.insert(joined.end(), pieces.front().begin() + 1, pieces.front().end());
            pieces.front() = std::move(joined);
            pieces.pop_back();
        }
    }
    return pieces;
}

// The statistics of the records with their weights.
OrientationStatistics recordStatistics(RecordSource& records, double confidence) {
    std::vector<Direction> directions;
    std::vector<float> weights;
    records.forEachRecord([&](const OrientationRecord& record) {
        directions.push_back({record.azimuth, record.colatitude});
        weights.push_back(record.weight);
    });
    return weightedOrientationStatistics(directions, weights, confidence);
}

} // namespace

std::vector<std::vector<Direction>> smallCirclePieces(double azimuth, double colatitude,
                                                      double semiAngle, int steps) {
    Circle circle;
    circle.a = vectorOf(azimuth, colatitude);
    // Any direction off the axis starts the frame; north unless the axis is
    // near it.
    const Vector other = std::abs(circle.a[0]) < 0.9 ? Vector{1, 0, 0} : Vector{0, 1, 0};
    circle.u = normalised(cross(circle.a, other));
    circle.v = cross(circle.a, circle.u);
    circle.cosine = std::cos(semiAngle);
    circle.sine = std::sin(semiAngle);
    return closedCurvePieces([&circle](double t) { return circle.at(t); },
                             std::abs(semiAngle - pi / 2) < 1e-12, steps);
}

std::vector<std::vector<Direction>> kentEllipsePieces(const KentEllipse& ellipse, int steps) {
    if (!ellipse.majorSemiAxis || !ellipse.minorSemiAxis)
        return {};
    const double a = std::sin(*ellipse.majorSemiAxis * radiansPerDegree);
    const double b = std::sin(*ellipse.minorSemiAxis * radiansPerDegree);
    return closedCurvePieces(
        [&](double t) {
            const double u = a * std::cos(t);
            const double v = b * std::sin(t);
            const double w = std::sqrt(std::max(0.0, 1.0 - u * u - v * v));
            Vector x;
            for (std::size_t k = 0; k < 3; ++k)
                x[k] = w * ellipse.meanVector[k] + u * ellipse.majorVector[k] +
                       v * ellipse.minorVector[k];
            return x;
        },
        false, steps);
}

void drawKentEllipse(Drawing& drawing, RecordSource& records, double confidence) {
    const OrientationStatistics statistics = recordStatistics(records, confidence);
    if (!statistics.kent)
        return;
    drawPieces(drawing, kentEllipsePieces(*statistics.kent, drawing.frame.wholeUnits ? 360 : 1440),
               Construction::ConfidenceCone);
}

void drawConstructions(Drawing& drawing, RecordSource& records) {
    const DiagramSettings& settings = drawing.diagram.settings;
    const int steps = drawing.frame.wholeUnits ? 360 : 1440;
    const bool upper = settings.hemisphere == Hemisphere::Upper;
    for (const SmallCircle& cone : settings.smallCircles) {
        // An axis given upwards is the same axis downwards; an
        // upper-hemisphere diagram turns it as it turns the data.
        double trend = cone.trend;
        double plunge = cone.plunge;
        if (plunge < 0) {
            trend += 180;
            plunge = -plunge;
        }
        if (upper)
            trend += 180;
        const double azimuth = std::fmod(trend, 360.0) * radiansPerDegree;
        drawPieces(drawing,
                   smallCirclePieces(azimuth, (90.0 - plunge) * radiansPerDegree,
                                     cone.angle * radiansPerDegree, steps),
                   Construction::SmallCircle);
    }
    if (!settings.eigenvectors && !settings.fisherMean)
        return;
    const OrientationStatistics statistics = recordStatistics(records, settings.confidence);
    if (statistics.count == 0)
        return;
    if (settings.eigenvectors && statistics.eigenvectors) {
        if (statistics.girdlePole) {
            const Direction pole = directionFromAxis(*statistics.girdlePole);
            drawPieces(drawing, smallCirclePieces(pole.azimuth, pole.colatitude, pi / 2, steps),
                       Construction::BestFitCircle);
        }
        const char* const labels[] = {"1", "2", "3"};
        for (int k = 0; k < 3; ++k) {
            // An eigenvector of a repeated eigenvalue is not drawn.
            if (!(*statistics.eigenvectors)[k])
                continue;
            const Direction d = directionFromAxis(*(*statistics.eigenvectors)[k]);
            const CanvasPoint p = toDevicePoint(drawing, d.azimuth, d.colatitude);
            drawing.canvas.axisMark(p.x, p.y, AxisMark::Eigenvector, labels[k]);
        }
    }
    if (settings.fisherMean && statistics.fisher.mean) {
        const Direction mean = directionFromAxis(*statistics.fisher.mean);
        if (const auto alpha95 = statistics.fisher.alpha95; alpha95 && std::isfinite(*alpha95))
            drawPieces(drawing,
                       smallCirclePieces(mean.azimuth, mean.colatitude, *alpha95 * radiansPerDegree,
                                         steps),
                       Construction::ConfidenceCone);
        const CanvasPoint p = toDevicePoint(drawing, mean.azimuth, mean.colatitude);
        drawing.canvas.axisMark(p.x, p.y, AxisMark::FisherMean, "mean");
    }
}

} // namespace stereonet
