#include "devices/colour_ramps.h"

#include <algorithm>
#include <cmath>

namespace orivex::devices {

namespace {

// Nine evenly spaced stops, in 8-bit sRGB.
constexpr std::array<std::array<int, 3>, 9> viridisStops = {{{68, 1, 84},
                                                             {71, 45, 123},
                                                             {59, 82, 139},
                                                             {44, 114, 142},
                                                             {33, 145, 140},
                                                             {40, 174, 128},
                                                             {94, 201, 98},
                                                             {173, 220, 48},
                                                             {253, 231, 37}}};

// Light enough that a band of the lowest level stands apart from the white
// below it, dark enough at the top that black lines and text stay apart.
constexpr double lightestGrey = 0.88;
constexpr double darkestGrey = 0.18;

} // namespace

Rgb rampColour(ColourMap map, double t) {
    t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0);
    if (map == ColourMap::Grey) {
        const double grey = lightestGrey + t * (darkestGrey - lightestGrey);
        return {grey, grey, grey};
    }
    const double position = t * (viridisStops.size() - 1);
    const auto low = std::min(static_cast<std::size_t>(position), viridisStops.size() - 2);
    const double f = position - static_cast<double>(low);
    const auto& a = viridisStops[low];
    const auto& b = viridisStops[low + 1];
    auto channel = [&](int c) { return (a[c] + f * (b[c] - a[c])) / 255.0; };
    return {channel(0), channel(1), channel(2)};
}

Rgb bandColour(ColourMap map, int k, int count) {
    return rampColour(map, count > 1 ? static_cast<double>(k) / (count - 1) : 1.0);
}

} // namespace orivex::devices
