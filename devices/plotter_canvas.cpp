/*
 * Writes a diagram to a byte channel as HP-GL commands. Start opens the channel, sets up the
 * plotter or the laser printer and fixes the centre and the label size, which the header then
 * uses, so it must come first. Lines, points and polylines become pen-up and pen-down moves in
 * plotter units. Finish puts the pen away, leaves HP-GL on the laser printer and closes the
 * channel.
 */
#include "devices/plotter_canvas.h"

#include "stereonet/core/numbers.h"
#include "stereonet/diagram/diagram.h"

#include <algorithm>
#include <string_view>

namespace orivex::devices {

using namespace stereonet;

namespace {

constexpr char escape = 27;
// ETX is HP-GL's standard end of a label. Without it the plotter would letter the commands that
// follow as text.
constexpr char endOfLabel = '\x03';

// Plotter units per millimetre: one unit is 0.025 mm.
constexpr double plotterUnitsPerMillimetre = 40.0;

std::string label(std::string_view text) {
    std::string result = "LB";
    result += text;
    result += endOfLabel;
    return result;
}

std::string labelPosition(int x, int y) {
    return "PU;PA" + formatInteger(x, 7) + formatInteger(y, 7) + ";";
}

} // namespace

DeviceFrame PlotterCanvas::start(const Diagram& diagram) {
    channel_.open();
    DeviceFrame frame;
    frame.xScale = plotterUnitsPerMillimetre;
    frame.yScale = plotterUnitsPerMillimetre;
    if (model_ == "LASER3") {
        // PCL: enter HP-GL/2 mode.
        channel_.writeLine(std::string{escape} + "%0B");
        channel_.writeLine("IN;SP1;");
        // The centre in plotter units, 101.5 mm and 127 mm from the origin.
        centreX_ = 4060.0;
        centreY_ = 5080.0;
    } else {
        channel_.writeLine("IN;SP1;");
        // Turns the axes by 90 degrees, selects A4 and sets the clipping window. The next
        // two-letter command ends the one before it, so no semicolons are needed between them.
        channel_.writeLine("RO90PS4IW0,0,8120,10160");
        centreX_ = 4000.0;
        centreY_ = 5160.0;
    }
    const double diameter = diagram.settings.diameter;
    // Labels shrink with the diagram but do not grow past 0.36, reached at a diameter of about
    // 100: a diameter of 50 gives 0.18.
    labelFactor_ = std::min(diameter / 277.78, 0.36);
    const double radius = diameter / 2;
    // The corner of the square around the circle: with a centre at 4060 and a diameter of 100 it
    // lies at 4060 - 50 * 40 = 2060.
    frame.originX = toDeviceUnits(centreX_ - radius * plotterUnitsPerMillimetre);
    frame.originY = toDeviceUnits(centreY_ - radius * plotterUnitsPerMillimetre);
    return frame;
}

// The label block: every line positioned absolutely, 25 character pitches
// left of the centre; the title 3 character heights above the circle, the
// lower lines 4, 7, 9 and 11 below it.
void PlotterCanvas::header(const Diagram& diagram, const DeviceFrame& frame) {
    const DiagramSettings& settings = diagram.settings;
    const double radius = diagram.geometry.radius;
    const double yScale = frame.yScale;
    // A character pitch is 1.5 character widths, which makes labelFactor_ the pitch in
    // centimetres, at 400 plotter units each. At 0.36 the 25 pitches are 3600 units, so a centre
    // at 4060 puts the labels at 460.
    const int labelX = static_cast<int>(roundHalfEven(centreX_ - labelFactor_ * 25 * 400));
    const double charWidth = labelFactor_ * 0.6667;
    const double charHeight = charWidth * 1.439;
    // The SI command takes character sizes in centimetres while the radius is in millimetres, so
    // the heights passed here are ten times the number meant: 30 is 3 heights. With radius 50,
    // factor 0.36 and centre 5080 the title lands at 7494.
    auto above = [&](double heights) {
        return static_cast<int>(roundHalfEven(centreY_ + (radius + heights * charHeight) * yScale));
    };
    auto below = [&](double heights) {
        return static_cast<int>(roundHalfEven(centreY_ - (radius + heights * charHeight) * yScale));
    };

    channel_.writeLine("SI" + formatReal(charWidth, 7, 4) + formatReal(charHeight, 7, 4) + ";");
    channel_.writeLine(labelPosition(labelX, above(30)));
    // A label leaves the pen where the next character belongs, so a title sent one character at a
    // time still reads as one line.
    for (char character : settings.title)
        channel_.writeLine(label(std::string_view(&character, 1)));

    std::string block;
    if (diagram.isContoured()) {
        channel_.writeLine(labelPosition(labelX, below(40)));
        block += label("Contours ");
        for (const ContourLevel& level : settings.contourLevels)
            block += label(" ") + label(level.label);
        if (const std::string legend = densityLegend(settings); !legend.empty())
            block += label(" ") + label(legend);
    }
    block += labelPosition(labelX, below(70)) + label("Sample Size = ") +
             label(formatInteger(diagram.data.sampleSize, 2));
    block += labelPosition(labelX, below(90)) + label(diagram.data.dataHemisphere) +
             label(" Hemisphere Input Data");
    block += labelPosition(labelX, below(110)) + label(hemisphereWord(settings.hemisphere)) +
             label(" Hemisphere Plot");
    // No line end: the primitive circle's first command follows on this line.
    channel_.write(block);
}

// Expects plotter units and cuts off the fraction, so 12.9 becomes 12, whereas the header rounds
// its positions.
void PlotterCanvas::penMove(const char* command, double x, double y) {
    channel_.writeLine(command + formatInteger(static_cast<long long>(x), 6) +
                       formatInteger(static_cast<long long>(y), 6) + ";");
}

void PlotterCanvas::line(double x1, double y1, double x2, double y2) {
    penMove("PU", x1, y1);
    penMove("PD", x2, y2);
}

void PlotterCanvas::point(double x, double y, int) {
    // A point is a small X, 12 plotter units (0.3 mm) across.
    line(x - 6, y - 6, x + 6, y + 6);
    line(x - 6, y + 6, x + 6, y - 6);
}

// Needs at least one point, since the first is read without a test. A single point only moves the
// raised pen.
void PlotterCanvas::polyline(const std::vector<CanvasPoint>& points) {
    penMove("PU", points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i)
        penMove("PD", points[i].x, points[i].y);
}

void PlotterCanvas::finish(const Diagram&) {
    // These are HP-GL commands, so they must go out before the escape below returns the laser
    // printer to PCL.
    channel_.writeLine("SP0;PU0,0;IN;");
    if (model_ == "LASER3") {
        // PCL: back to PCL mode, then a printer reset.
        channel_.writeLine(std::string{escape} + "%0A");
        channel_.writeLine(std::string{escape} + "E");
    }
    channel_.close();
}

} // namespace orivex::devices
