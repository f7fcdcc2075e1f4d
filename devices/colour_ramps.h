#pragma once

#include "stereonet/figure/style.h"

#include <array>

namespace orivex::devices {

using stereonet::ColourMap;

using Rgb = stereonet::Colour;

// The colour at t in [0, 1] (clamped) of the ramp: for Viridis a
// perceptually uniform ramp from dark blue-violet through teal to yellow,
// lightness rising steadily (after the colour map of van der Walt and
// Smith, 2015), interpolated linearly in sRGB between nine stops; for Grey
// a ramp from light to dark grey for print.
Rgb rampColour(ColourMap map, double t);

// The colour of band k of count bands, lowest first: the lowest band takes
// the ramp's start, the top band its end.
Rgb bandColour(ColourMap map, int k, int count);

} // namespace orivex::devices
