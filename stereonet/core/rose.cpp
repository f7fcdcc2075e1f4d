#include "stereonet/core/rose.h"

#include "stereonet/core/records.h"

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

RoseCounter::RoseCounter(int binWidth, bool bidirectional, bool weighted) {
    rose_.binWidth = binWidth;
    rose_.bidirectional = bidirectional;
    rose_.bins.assign(360 / binWidth, 0);
    rose_.weighted = weighted;
    if (weighted) {
        rose_.weights.assign(rose_.bins.size(), 0.0);
        fixedBins_.assign(rose_.bins.size(), 0);
    }
}

void RoseCounter::add(double direction, float weight) {
    if (!std::isfinite(direction))
        return;
    const int binWidth = rose_.binWidth;
    const int binCount = static_cast<int>(rose_.bins.size());
    const std::int64_t fixed = rose_.weighted ? fixedWeight(weight) : 0;
    auto count = [&](double degrees) {
        const int bin = std::min(static_cast<int>(std::floor(degrees / binWidth)), binCount - 1);
        ++rose_.bins[bin];
        if (rose_.weighted)
            fixedBins_[bin] += fixed;
    };
    const double d = reducedDegrees(direction);
    count(d);
    if (rose_.bidirectional)
        count(reducedDegrees(d + 180.0));
    ++rose_.count;
    const double factor = rose_.bidirectional ? 2.0 : 1.0;
    const double radiansPerDegree = std::numbers::pi / 180.0;
    const double w = rose_.weighted ? static_cast<double>(fixed) / weightUnit : 1.0;
    cosines_ += w * std::cos(factor * direction * radiansPerDegree);
    sines_ += w * std::sin(factor * direction * radiansPerDegree);
    ++directions_;
    fixedTotal_ += fixed;
}

RoseHistogram RoseCounter::histogram() const {
    RoseHistogram rose = rose_;
    if (rose.weighted) {
        for (std::size_t k = 0; k < fixedBins_.size(); ++k)
            rose.weights[k] = static_cast<double>(fixedBins_[k]) / weightUnit;
        rose.weightTotal = static_cast<double>(fixedTotal_) / weightUnit;
    }
    return rose;
}

CircularMean RoseCounter::mean() const {
    const double factor = rose_.bidirectional ? 2.0 : 1.0;
    const double radiansPerDegree = std::numbers::pi / 180.0;
    const double c = cosines_;
    const double s = sines_;
    // N of a weighted rose is the sum of its weights.
    const double n =
        rose_.weighted ? static_cast<double>(fixedTotal_) / weightUnit : directions_;
    CircularMean mean;
    if (directions_ == 0)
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
        // + 0.0: a mean of -0 (atan2 of -0) is 0.
        mean.direction = direction + 0.0;
    }
    mean.standardDeviation =
        mean.meanResultant > 0
            ? std::sqrt(-2.0 * std::log(mean.meanResultant)) / radiansPerDegree / factor + 0.0
            : std::numeric_limits<double>::infinity();
    return mean;
}

RoseHistogram roseHistogram(const std::vector<double>& directions, int binWidth,
                            bool bidirectional) {
    RoseCounter counter(binWidth, bidirectional);
    for (double direction : directions)
        counter.add(direction);
    return counter.histogram();
}

CircularMean circularMean(const std::vector<double>& directions, bool axial) {
    // The mean alone: any bin width does.
    RoseCounter counter(90, axial);
    for (double direction : directions)
        counter.add(direction);
    return counter.mean();
}

} // namespace stereonet
