#pragma once

#include <cstdint>

// The mapping from diagram millimetres to device units of one diagram.
struct DeviceFrame {
    std::int16_t originX = 0;
    std::int16_t originY = 0;
    double xScale = 1.0;
    double yScale = 1.0;
    std::int16_t radiusX = 0;
    std::int16_t radiusY = 0;
    std::int16_t ySign = 1;
    std::int16_t maxColour = 15;
};
