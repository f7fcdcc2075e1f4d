#pragma once

// Generated mixtures of axial sets for the set finding's tests and
// benchmark: Fisher (1953) samples about known axes, a uniform scatter, each
// datum's true set (-1 for the scatter), from a fixed seed.

#include "stereonet/analysis/sets.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

struct MixturePart {
    double trend = 0.0;  // degrees
    double plunge = 0.0; // degrees
    double kappa = 0.0;
    std::size_t count = 0;
};

struct MixtureSample {
    std::vector<stereonet::UnitVector> axes;
    std::vector<int> truth;
};

inline stereonet::UnitVector axisVector(double trend, double plunge) {
    const double t = trend * std::numbers::pi / 180, p = plunge * std::numbers::pi / 180;
    return {std::cos(p) * std::cos(t), std::cos(p) * std::sin(t), std::sin(p)};
}

// The parts in order, then scatter uniform data; each datum's sense drawn
// at random (an axis has no sense), the whole shuffled.
inline MixtureSample mixtureSample(const std::vector<MixturePart>& parts, std::size_t scatter,
                                   std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    auto uniform = [&] { return static_cast<double>(generator() >> 11) * 0x1.0p-53; };
    MixtureSample sample;
    for (std::size_t s = 0; s < parts.size(); ++s) {
        const MixturePart& part = parts[s];
        const stereonet::UnitVector a = axisVector(part.trend, part.plunge);
        const stereonet::UnitVector helper =
            std::abs(a[2]) < 0.9 ? stereonet::UnitVector{0, 0, 1} : stereonet::UnitVector{1, 0, 0};
        stereonet::UnitVector e1{a[1] * helper[2] - a[2] * helper[1],
                                 a[2] * helper[0] - a[0] * helper[2],
                                 a[0] * helper[1] - a[1] * helper[0]};
        const double norm = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
        for (double& c : e1)
            c /= norm;
        const stereonet::UnitVector e2{a[1] * e1[2] - a[2] * e1[1], a[2] * e1[0] - a[0] * e1[2],
                                       a[0] * e1[1] - a[1] * e1[0]};
        for (std::size_t i = 0; i < part.count; ++i) {
            const double u = uniform();
            const double w = 1 + std::log(u + (1 - u) * std::exp(-2 * part.kappa)) / part.kappa;
            const double phi = 2 * std::numbers::pi * uniform();
            const double r = std::sqrt(std::max(0.0, 1 - w * w));
            const double sense = uniform() < 0.5 ? -1.0 : 1.0;
            stereonet::UnitVector x;
            for (int k = 0; k < 3; ++k)
                x[k] = sense * (w * a[k] + r * std::cos(phi) * e1[k] + r * std::sin(phi) * e2[k]);
            sample.axes.push_back(x);
            sample.truth.push_back(static_cast<int>(s));
        }
    }
    for (std::size_t i = 0; i < scatter; ++i) {
        const double z = 2 * uniform() - 1, phi = 2 * std::numbers::pi * uniform();
        const double r = std::sqrt(1 - z * z);
        sample.axes.push_back({r * std::cos(phi), r * std::sin(phi), z});
        sample.truth.push_back(-1);
    }
    for (std::size_t i = sample.axes.size(); i > 1; --i) {
        const std::size_t j = static_cast<std::size_t>(uniform() * static_cast<double>(i));
        std::swap(sample.axes[i - 1], sample.axes[j]);
        std::swap(sample.truth[i - 1], sample.truth[j]);
    }
    return sample;
}
