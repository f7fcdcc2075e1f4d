#include "devices/printer_raster.h"

#include "stereonet/core/numbers.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr char escape = 27;

// Round of a dot coordinate; a line is never longer than the 16-bit device
// range, so the value stays well inside int.
int roundedDot(double value) {
    return static_cast<int>(roundHalfEven(value));
}

} // namespace

void clearPageBitmap(PlotContext& context) {
    context.devices.page = PageBitmap{};
    context.devices.dotOutsidePage = false;
}

void setDot(PlotContext& context, int x, int y) {
    if (x < 1 || x > pageColumns || y < 0 || y >= pageRows) {
        context.devices.dotOutsidePage = true;
        return;
    }
    context.devices.page.columns[x - 1][y / 8] |= static_cast<std::uint8_t>(1u << (y % 8));
}

void rasterLine(PlotContext& context, int x1, int y1, int x2, int y2) {
    int dx = x2 - x1;
    int dy = y2 - y1;
    if (dx == 0 && dy == 0) {
        setDot(context, x1, y1);
        return;
    }
    if (std::abs(dx) >= std::abs(dy)) {
        double slope = static_cast<double>(dy) / dx;
        int last = std::max(x1, x2);
        for (int x = std::min(x1, x2); x <= last; ++x)
            setDot(context, x, roundedDot(y1 + slope * (x - x1)));
    } else {
        double slope = static_cast<double>(dx) / dy;
        int last = std::max(y1, y2);
        for (int y = std::min(y1, y2); y <= last; ++y)
            setDot(context, roundedDot(x1 + slope * (y - y1)), y);
    }
}

void sendPageBitmap(PlotContext& context) {
    // Double strike, then a line spacing of 24/216 inch: one band of 8 rows.
    std::string bytes{escape, 'G', escape, '3', 24};
    const std::string bandHeader =
        std::string(20, ' ') + std::string{escape, 'K'} + static_cast<char>(pageColumns) + '\0';
    bytes.reserve(bytes.size() + pageBytesPerColumn * (bandHeader.size() + pageColumns + 2) + 4);
    // The top band first, so that north is at the top of the paper; bit 7
    // drives the top pin.
    for (int band = pageBytesPerColumn - 1; band >= 0; --band) {
        bytes += bandHeader;
        for (const auto& column : context.devices.page.columns)
            bytes += static_cast<char>(column[band]);
        bytes += "\r\n";
    }
    bytes += std::string{escape, '@'} + "\r\n";
    context.devices.printerChannel.write(bytes);
}
