#pragma once

#include "devices/byte_sink.h"
#include "stereonet/render/canvas.h"

#include <array>
#include <cstdint>

namespace orivex::devices {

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

// The dot-matrix printer: an ESC/P stream of the page's bit-image bands,
// with the title above and the closing text below, padded to 66 lines.
class PrinterCanvas : public stereonet::Canvas {
  public:
    PrinterCanvas(ByteSink& channel, int horizontalPitch, int verticalPitch)
        : channel_(channel), horizontalPitch_(horizontalPitch), verticalPitch_(verticalPitch) {}

    stereonet::DeviceFrame start(const stereonet::Diagram& diagram) override;
    void header(const stereonet::Diagram& diagram, const stereonet::DeviceFrame& frame) override;
    void line(double x1, double y1, double x2, double y2) override;
    void point(double x, double y, int colour) override;
    void finish(const stereonet::Diagram& diagram) override;

    // One dot at device column x (1 ... 244) and row y (0 ... 287, upwards);
    // a dot off the page only notes that one fell outside.
    void setDot(int x, int y);
    // The printer's line: one dot for every column, or every row when the
    // line is steeper than 45 degrees, both ends included.
    void rasterLine(int x1, int y1, int x2, int y2);
    // Writes the whole page to the channel, top band first.
    void sendPageBitmap();
    // Empties the page, as a printed diagram starts.
    void clearPage();

    const PageBitmap& page() const { return page_; }
    bool dotOutsidePage() const { return dotOutsidePage_; }

  private:
    ByteSink& channel_;
    int horizontalPitch_;
    int verticalPitch_;
    PageBitmap page_;
    bool dotOutsidePage_ = false;
};

} // namespace orivex::devices
