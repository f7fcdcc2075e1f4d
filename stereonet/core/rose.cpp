#include "stereonet/core/rose.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace stereonet {

namespace {

double reducedDegrees(double degrees) {
    double d = std::round(degrees * 1e6) / 1e6;
    d = std::fmod(d, 360.0);
    if (d < 0)
        d += 360.0;
    return d >= 360.0 ? 0.0 : d;
}

} // namespace

bool roseBinWidthFits(int binWidth, bool bidirectional) {
    return binWidth >= 1 && binWidth <= 90 && (bidirectional ? 180 : 360) % binWidth == 0;
}

RoseHistogram roseHistogram(const std::vector<double>& directions, int binWidth,
                            bool bidirectional) {
    RoseHistogram rose;
    rose.binWidth = binWidth;
    rose.bidirectional = bidirectional;
    const int binCount = 360 / binWidth;
    rose.bins.assign(binCount, 0);
    auto add = [&](double degrees) {
        const int bin = static_cast<int>(std::floor(degrees / binWidth));
        ++rose.bins[std::min(bin, binCount - 1)];
    };
    for (double direction : directions) {
        if (!std::isfinite(direction))
            continue;
        const double d = reducedDegrees(direction);
        add(d);
        if (bidirectional)
            add(reducedDegrees(d + 180.0));
        ++rose.count;
    }
    return rose;
}

CircularMean circularMean(const std::vector<double>& directions, bool axial) {
    const double factor = axial ? 2.0 : 1.0;
    const double radiansPerDegree = std::numbers::pi / 180.0;
    double c = 0.0;
    double s = 0.0;
    int n = 0;
    for (double direction : directions) {
        if (!std::isfinite(direction))
            continue;
        c += std::cos(factor * direction * radiansPerDegree);
        s += std::sin(factor * direction * radiansPerDegree);
        ++n;
    }
    CircularMean mean;
    if (n == 0)
        return mean;
    const double length = std::hypot(c, s);
    mean.meanResultant = std::min(1.0, length / n);
    // A resultant within rounding of zero has no direction.
    if (length > 1e-9 * n) {
        double direction = std::atan2(s, c) / radiansPerDegree / factor;
        const double turn = 360.0 / factor;
        if (direction < 0)
            direction += turn;
        if (direction >= turn)
            direction -= turn;
        mean.direction = direction;
    }
    mean.standardDeviation =
        mean.meanResultant > 0
            ? std::sqrt(-2.0 * std::log(mean.meanResultant)) / radiansPerDegree / factor
            : std::numeric_limits<double>::infinity();
    return mean;
}

} // namespace stereonet
