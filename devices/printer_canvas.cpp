/*
 * Collects a diagram as single dots in a page held in memory and turns it into a dot-matrix
 * printer stream. The start method opens the channel, empties the page and returns the scale from
 * diagram to dots. Header text goes straight to the channel, while lines and points only set bits,
 * so the bitmap and the closing text have to wait for finish, which also closes the channel.
 */
#include "devices/printer_canvas.h"

#include "stereonet/core/numbers.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/report.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace orivex::devices {

using namespace stereonet;

namespace {

constexpr char escape = 27;

// Round of a dot coordinate; a line is never longer than the 16-bit device
// range, so the value stays well inside int.
int roundedDot(double value) {
    return static_cast<int>(roundHalfEven(value));
}

} // namespace

DeviceFrame PrinterCanvas::start(const Diagram& diagram) {
    channel_.open();
    clearPage();
    // The dots across 100 millimetres at the horizontal pitch.
    double width = horizontalPitch_ * 4.0 * 0.98425;
    // Rows follow the vertical pitch so that the circle is round on paper: pitches of 60 and 72
    // give 236.22 columns by 283.46 rows, within the page of 244 by 288.
    double height = width * verticalPitch_ / horizontalPitch_;
    DeviceFrame frame;
    // Centres the width on column 122, half of the 244 columns; a width of 236.22 starts at 3.89
    // before conversion.
    frame.originX = toDeviceUnits(122.0 - width / 2);
    frame.originY = 0;
    frame.xScale = width / diagram.settings.diameter;
    frame.yScale = height / diagram.settings.diameter;
    return frame;
}

void PrinterCanvas::header(const Diagram& diagram, const DeviceFrame&) {
    channel_.writeLine("");
    channel_.writeLine(std::string(15, ' ') + diagram.settings.title);
    channel_.writeLine("");
}

void PrinterCanvas::line(double x1, double y1, double x2, double y2) {
    rasterLine(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
               static_cast<int>(y2));
}

void PrinterCanvas::point(double x, double y, int) {
    setDot(static_cast<int>(x), static_cast<int>(y));
}

void PrinterCanvas::clearPage() {
    page_ = PageBitmap{};
    dotOutsidePage_ = false;
}

void PrinterCanvas::setDot(int x, int y) {
    // This test has to come before the store, since x - 1 and y / 8 index the arrays directly. The
    // dot x = 1, y = 10 is bit 2 of byte 1 in column 0.
    if (x < 1 || x > pageColumns || y < 0 || y >= pageRows) {
        dotOutsidePage_ = true;
        return;
    }
    page_.columns[x - 1][y / 8] |= static_cast<std::uint8_t>(1u << (y % 8));
}

void PrinterCanvas::rasterLine(int x1, int y1, int x2, int y2) {
    int dx = x2 - x1;
    int dy = y2 - y1;
    if (dx == 0 && dy == 0) {
        setDot(x1, y1);
        return;
    }
    // Stepping along the longer axis leaves no gaps and keeps the divisor from being zero. The
    // slope is anchored at the first end, so the ends may come in either order: from (5, 2) to (1,
    // 0) it is 0.5, and x = 3 gives y = 2 - 1 = 1.
    if (std::abs(dx) >= std::abs(dy)) {
        double slope = static_cast<double>(dy) / dx;
        int last = std::max(x1, x2);
        for (int x = std::min(x1, x2); x <= last; ++x)
            setDot(x, roundedDot(y1 + slope * (x - x1)));
    } else {
        double slope = static_cast<double>(dx) / dy;
        int last = std::max(y1, y2);
        for (int y = std::min(y1, y2); y <= last; ++y)
            setDot(roundedDot(x1 + slope * (y - y1)), y);
    }
}

void PrinterCanvas::sendPageBitmap() {
    // Double strike, then a line spacing of 24/216 inch: one band of 8 rows.
    std::string bytes{escape, 'G', escape, '3', 24};
    // The count of data bytes follows ESC K as low and high byte, here 244 and 0; the zero is
    // appended as a char so that it is really sent.
    const std::string bandHeader =
        std::string(20, ' ') + std::string{escape, 'K'} + static_cast<char>(pageColumns) + '\0';
    bytes.reserve(bytes.size() + pageBytesPerColumn * (bandHeader.size() + pageColumns + 2) + 4);
    // The top band first, so that north is at the top of the paper; bit 7
    // drives the top pin.
    for (int band = pageBytesPerColumn - 1; band >= 0; --band) {
        bytes += bandHeader;
        for (const auto& column : page_.columns)
            bytes += static_cast<char>(column[band]);
        bytes += "\r\n";
    }
    // ESC @ resets the printer, so double strike and the band spacing do not carry over to the
    // text below.
    bytes += std::string{escape, '@'} + "\r\n";
    channel_.write(bytes);
}

// The closing text below the raster. L counts the page's lines in the
// printer's own units only to pad the page to 66 lines.
void PrinterCanvas::finish(const Diagram& diagram) {
    const DiagramSettings& settings = diagram.settings;
    ByteSink& printer = channel_;
    sendPageBitmap();
    printer.writeLine("");
    printer.writeLine("");
    printer.writeLine("Sample Size = " + std::to_string(diagram.data.sampleSize));
    int lines = 0;
    if (dotOutsidePage_) {
        printer.writeLine("");
        printer.writeLine("*** ERROR *** Attempt to print a symbol outside the"
                          " projected circle ignored.");
        printer.writeLine("");
        lines = 35;
    } else {
        lines = verticalPitch_ == 60 ? 37 : 32;
    }
    if (diagram.isContoured()) {
        lines += 1;
        std::string levels = std::string(22, ' ') + "Contours ";
        for (const ContourLevel& level : settings.contourLevels)
            levels += " " + level.label;
        if (const std::string legend = densityLegend(settings); !legend.empty())
            levels += " " + legend;
        printer.writeLine(levels);
        printer.writeLine("");
        printer.writeLine(std::string(18, ' ') + "The Maximum Concentration =" +
                          formatInteger(diagram.statistics.maxConcentration, 3) + " " +
                          std::string(concentrationUnit(settings)));
        printer.writeLine("");
        lines += 4;
        const int last = lastConcentrationClass(diagram.statistics);
        for (int j = 0; j <= last; ++j) {
            lines += 1;
            printer.writeLine(std::string(16, ' ') + areaLine(j, diagram.statistics.areaPercent[j],
                                                              concentrationUnit(settings)));
        }
        printer.writeLine("");
    }
    printer.writeLine("");
    printer.writeLine(padLeft(diagram.data.dataHemisphere, 10) + " Hemisphere Input Data");
    printer.writeLine(padLeft(hemisphereWord(settings.hemisphere), 10) + " Hemisphere Plot");
    // Counts the three lines just written; the remainder carries a long listing over to a further
    // page. An uncontoured diagram that started at 32 gets 35 here, and the loop adds 31 blank
    // lines.
    lines = (lines + 3) % 66;
    while (lines <= 65) {
        printer.writeLine("");
        ++lines;
    }
    printer.writeLine(".");
    // Closing comes after the last byte because a PortFile commits its output at this point.
    channel_.close();
}

} // namespace orivex::devices
