#pragma once

#include "platform/files.h"

#include <array>
#include <cstdint>
#include <string>

class GraphicsScreen;

// The printer's page, set dot by dot while a diagram is drawn and sent as
// bit-image bands at its end. Columns are device x = 1 ... 244 (stored at
// x - 1), rows device y = 0 ... 287 from the bottom; byte k of a column
// holds rows 8k ... 8k + 7, bit 0 the lowest.
constexpr int pageColumns = 244;
constexpr int pageRows = 288;
constexpr int pageBytesPerColumn = pageRows / 8;

struct PageBitmap {
    std::array<std::array<std::uint8_t, pageBytesPerColumn>, pageColumns> columns{};
};

// The output devices of ORIVEX and what their start-up leaves for the rest
// of the diagram. Lives as long as the program: the page is one fixed array.
struct DeviceState {
    // The files standing in for the ports ("COM2.PLT", "LPT1.PRN"); open
    // from the device start-up to the device finish of one diagram.
    OutputFile plotterChannel;
    OutputFile printerChannel;
    // The port the printer channel is bound to. At start-up it is "LPT1";
    // nothing is created until a diagram uses the printer.
    std::string printerChannelPort = "LPT1";

    // The screen device; set by the program (a window) or by a test (the
    // raster alone).
    GraphicsScreen* graphicsScreen = nullptr;

    // Plotter: the label character size factor c and the diagram centre
    // (cx, cy) in plotter units.
    double labelFactor = 0.0;
    double centreX = 0.0;
    double centreY = 0.0;

    PageBitmap page;
    // Set when a dot fell outside the page; cleared when a printed diagram
    // starts.
    bool dotOutsidePage = false;
};
