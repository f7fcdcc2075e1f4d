/*
 * Shows a diagram on the graphics screen and, if it is contoured, its concentration report on the
 * text console. Drawing calls go directly to the screen that start has opened, so start must come
 * before them. The finish method waits for a key, gives up graphics mode and only then uses the
 * console for the report, page by page.
 */
#include "devices/screen_canvas.h"

#include "platform/process.h"
#include "stereonet/core/numbers.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/report.h"

#include <string>
#include <string_view>
#include <vector>

namespace orivex::devices {

using orivex::platform::GraphicsScreen;
using orivex::platform::TextJustification;
using orivex::platform::endProgram;
using orivex::platform::screenRows;

using namespace stereonet;

DeviceFrame ScreenCanvas::start(const Diagram& diagram) {
    std::string errorText = "no graphics screen";
    // A null screen keeps the default message, while a failed open can put its own reason in the
    // text. Nothing below checks the pointer again, so this exit must not return.
    if (!screen_ || !screen_->open(errorText))
        endProgram(1, {"Graphics init error: " + errorText});
    GraphicsScreen& screen = *screen_;
    DeviceFrame frame;
    // Pixel rows grow downwards while the diagram's y grows upwards.
    frame.ySign = -1;
    frame.maxColour = screen.maxColour();
    auto [xAspect, yAspect] = screen.aspectRatio();
    // Leaves 15 pixels above and below for the text lines. The aspect ratio widens or narrows the
    // drawing so that the circle looks round; with equal aspects and maxima of 640 and 480 it is
    // 450 by 450 and starts at x = 95.
    double height = screen.maxY() - 30.0;
    double width = height * yAspect / xAspect;
    frame.originX = toDeviceUnits((screen.maxX() / 2) - width / 2);
    frame.originY = 15;
    frame.yScale = height / diagram.settings.diameter;
    frame.xScale = width / diagram.settings.diameter;
    return frame;
}

void ScreenCanvas::header(const Diagram& diagram, const DeviceFrame&) {
    GraphicsScreen& screen = *screen_;
    screen.moveTo(0, 0);
    screen.setTextJustification(TextJustification::leftTop);
    // No moveTo separates the characters, so the title depends on writeText advancing the
    // position.
    for (char character : diagram.settings.title)
        screen.writeText(std::string_view(&character, 1));
    screen.moveTo(0, screen.maxY());
    screen.setTextJustification(TextJustification::leftBottom);
    screen.writeText("Sample Size = " + formatInteger(diagram.data.sampleSize, 6));
    if (diagram.isContoured()) {
        screen.moveTo(screen.maxX() / 2, screen.maxY());
        std::string levels = "Contours";
        for (const ContourLevel& level : diagram.settings.contourLevels)
            levels += " " + level.label;
        screen.writeText(levels);
    }
}

void ScreenCanvas::line(double x1, double y1, double x2, double y2) {
    screen_->line(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2),
                  static_cast<int>(y2));
}

void ScreenCanvas::point(double x, double y, int colour) {
    screen_->putPixel(static_cast<int>(x), static_cast<int>(y), colour);
}

void ScreenCanvas::finish(const Diagram& diagram) {
    screen_->waitForKey(console_);
    screen_->close();
    console_.clearScreen();
    if (!diagram.isContoured())
        return;
    // The report and its prompt after a blank row fill at most the screen;
    // a longer one (a high maximum lists many classes) goes a screen at a
    // time, each but the last closed by its own prompt.
    const std::vector<std::string> report = concentrationReport(diagram);
    // Two rows are held back for the blank row and the prompt. If the screen had 25 rows, a report
    // of 30 lines would be shown as 23 and then 7.
    const std::size_t perPage = screenRows - 2;
    for (std::size_t first = 0; first < report.size(); first += perPage) {
        const bool last = first + perPage >= report.size();
        if (first > 0)
            console_.clearScreen();
        console_.moveTo(1, 1);
        for (std::size_t i = first; i < report.size() && i < first + perPage; ++i) {
            console_.write(report[i]);
            console_.write("\n");
        }
        if (last) {
            console_.write("\n");
            console_.write(std::string(28, ' ') + "Press any key to continue");
        } else {
            console_.writeAt(29, screenRows, "Press any key for more");
        }
        // A key that reads as 0 is followed by a second code, which is taken here so that it does
        // not answer the next prompt.
        if (console_.readKey() == 0)
            console_.readKey();
    }
}

} // namespace orivex::devices
