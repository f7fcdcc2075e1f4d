#pragma once

#include "stereonet/core/numbers.h"

#include <cstdint>

namespace stereonet {

// A 16-bit device coordinate from a value in device units: rounded half to
// even, values beyond the 16-bit range stopped at its ends instead of
// wrapping round to the other side of the page, NaN as 0.
double toDeviceUnits(double value);

// The mapping from diagram millimetres to the units of one device, set by
// the device when a diagram starts. The classic devices (plotter steps,
// printer dots, screen pixels) draw in whole units, and every position is
// rounded at the same steps of the drawing as they always were; a device of
// free resolution (a figure) keeps every coordinate at full precision.
struct DeviceFrame {
    double originX = 0.0;
    double originY = 0.0;
    double xScale = 1.0;
    double yScale = 1.0;
    // The primitive circle's radius in device units, set when it is drawn.
    double radiusX = 0.0;
    double radiusY = 0.0;
    // -1 on a device whose y grows downwards (the screen).
    int ySign = 1;
    int maxColour = 15;
    bool wholeUnits = true;

    // A length or offset in device units: rounded half to even on a device
    // of whole units.
    double round(double value) const { return wholeUnits ? roundHalfEven(value) : value; }
    // A position: rounded and kept within 16 bits on a device of whole units.
    double units(double value) const { return wholeUnits ? toDeviceUnits(value) : value; }
    bool yGrowsDownwards() const { return ySign < 0; }
};

} // namespace stereonet
