/*
 * Sets up the screen, printer or plotter chosen by parameters.outputDevice, draws on it and
 * finishes it. The start functions fill context.frame with an origin and scales; toDevicePoint
 * uses these to turn a direction into device coordinates, and drawLine and drawPoint take such
 * coordinates to the device. startDiagram or startDevice must come before any drawing, because it
 * opens the screen or channel. finishDevice comes last: it closes the screen or commits the
 * channel's file.
 */
#include "plot/render/device.h"

#include "platform/graphics.h"
#include "platform/process.h"
#include "plot/render/annotations.h"
#include "plot/render/printer_raster.h"
#include "shared/numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr char escape = 27;

// Plotter units per millimetre: one unit is 0.025 mm.
constexpr double plotterUnitsPerMillimetre = 40.0;

void openChannel(OutputFile& channel, const std::string& port, OutputDevice device) {
    std::string name = portFileName(port, device);
    // Replace the file that is there, whatever the case of its name.
    std::string path = findFileIgnoringCase(name).value_or(name);
    // A real port takes the stream as it comes; a file standing in for one
    // keeps the last complete diagram until the next one is complete.
    if (isCharacterDevice(path))
        channel.create(path);
    else
        channel.createReplacing(path);
}

void startScreen(PlotContext& context) {
    GraphicsScreen* screen = context.devices.graphicsScreen;
    std::string errorText = "no graphics screen";
    if (!screen || !screen->open(errorText))
        endProgram(1, {"Graphics init error: " + errorText});
    DeviceFrame& frame = context.frame;
    double diameter = context.parameters.diameter;
    frame.maxColour = static_cast<std::int16_t>(screen->maxColour());
    auto [xAspect, yAspect] = screen->aspectRatio();
    // Leaves 15 rows free above and below: with maxY 479 the height is 449.
    double height = screen->maxY() - 30.0;
    // Pixels need not be square: with aspects 5 and 10 the width in pixels is twice the height,
    // which looks round.
    double width = height * yAspect / xAspect;
    frame.originX = toDeviceUnits((screen->maxX() / 2) - width / 2);
    frame.originY = 15;
    frame.yScale = height / diameter;
    frame.xScale = width / diameter;
}

void startPrinter(PlotContext& context) {
    DiagramParameters& p = context.parameters;
    DeviceState& devices = context.devices;
    devices.printerChannelPort = p.printerPort;
    openChannel(devices.printerChannel, p.printerPort, OutputDevice::Printer);
    clearPageBitmap(context);
    // The dots across 100 millimetres at the horizontal pitch.
    double width = p.horizontalPitch * 4.0 * 0.98425;
    // At pitches of 60 across and 72 down, width is 236.22 and height 283.46 dots. The scales
    // below divide by the diameter, so the diagram is 100 mm wide whatever the diameter.
    double height = width * p.verticalPitch / p.horizontalPitch;
    DeviceFrame& frame = context.frame;
    // Centres the diagram on dot 122: at a pitch of 60, 122 - 118.11 gives 4.
    frame.originX = toDeviceUnits(122.0 - width / 2);
    frame.originY = 0;
    frame.xScale = width / p.diameter;
    frame.yScale = height / p.diameter;
}

void startPlotter(PlotContext& context) {
    DiagramParameters& p = context.parameters;
    DeviceState& devices = context.devices;
    openChannel(devices.plotterChannel, p.plotterPort, OutputDevice::Plotter);
    DeviceFrame& frame = context.frame;
    frame.xScale = plotterUnitsPerMillimetre;
    frame.yScale = plotterUnitsPerMillimetre;
    if (p.plotterModel == "LASER3") {
        // PCL: enter HP-GL/2 mode.
        devices.plotterChannel.writeLine(std::string{escape} + "%0B");
        devices.plotterChannel.writeLine("IN;SP1;");
        devices.centreX = 4060.0;
        devices.centreY = 5080.0;
    } else {
        devices.plotterChannel.writeLine("IN;SP1;");
        devices.plotterChannel.writeLine("RO90PS4IW0,0,8120,10160");
        devices.centreX = 4000.0;
        devices.centreY = 5160.0;
    }
    double diameter = p.diameter;
    // Labels shrink with small diagrams and stop growing at about 100 mm: diameter 50 gives 0.18,
    // 150 gives 0.36.
    devices.labelFactor = std::min(diameter / 277.78, 0.36);
    double radius = diameter / 2;
    // The corner with the lowest x and y: at diameter 100 and centre 4060, x is 4060 - 50 * 40 =
    // 2060.
    frame.originX = toDeviceUnits(devices.centreX - radius * plotterUnitsPerMillimetre);
    frame.originY = toDeviceUnits(devices.centreY - radius * plotterUnitsPerMillimetre);
}

void writePenMove(PlotContext& context, const char* command, int x, int y) {
    context.devices.plotterChannel.writeLine(command + formatInteger(x, 6) + formatInteger(y, 6) +
                                             ";");
}

} // namespace

// Rounds to the nearest whole number, in the default rounding mode with halves going to the even
// one (2.5 gives 2), and holds the result within 16 bits, so 40000 gives 32767. Converting an
// out-of-range or NaN double to an integer is undefined, and clamp lets NaN through, hence the
// test first.
std::int16_t toDeviceUnits(double value) {
    if (std::isnan(value))
        return 0;
    double rounded = std::nearbyint(value);
    return static_cast<std::int16_t>(
        std::clamp(rounded, static_cast<double>(std::numeric_limits<std::int16_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int16_t>::max())));
}

// Only these four names pass, in capitals, so the result is a plain file name without a path. LPT1
// gives LPT1.PLT for the plotter and LPT1.PRN for the printer, which keeps the two apart.
std::string portFileName(const std::string& port, OutputDevice device) {
    if (port != "LPT1" && port != "LPT2" && port != "COM1" && port != "COM2")
        failWith("opening the port \"" + port + "\"", "the port is not LPT1, LPT2, COM1 or COM2");
    return port + (device == OutputDevice::Plotter ? ".PLT" : ".PRN");
}

void startDevice(PlotContext& context) {
    // toDevicePoint adds the radii, so values left from an earlier diagram would shift its points.
    context.frame.radiusX = 0;
    context.frame.radiusY = 0;
    switch (context.parameters.outputDevice) {
    case OutputDevice::Screen:
        startScreen(context);
        break;
    case OutputDevice::Printer:
        startPrinter(context);
        break;
    case OutputDevice::Plotter:
        startPlotter(context);
        break;
    }
}

void startDiagram(PlotContext& context) {
    startDevice(context);
    writeHeaderAnnotations(context);
}

void drawLine(PlotContext& context, int x1, int y1, int x2, int y2) {
    switch (context.parameters.outputDevice) {
    case OutputDevice::Screen:
        context.devices.graphicsScreen->line(x1, y1, x2, y2);
        break;
    case OutputDevice::Printer:
        rasterLine(context, x1, y1, x2, y2);
        break;
    case OutputDevice::Plotter:
        // The pen travels to the start raised, so no stray line joins this one to the last.
        penUp(context, x1, y1);
        penDown(context, x2, y2);
        break;
    }
}

void drawPoint(PlotContext& context, int x, int y, int colour) {
    switch (context.parameters.outputDevice) {
    case OutputDevice::Screen:
        context.devices.graphicsScreen->putPixel(x, y, colour);
        break;
    case OutputDevice::Printer:
        setDot(context, x, y);
        break;
    case OutputDevice::Plotter:
        // A point is a small X, 12 plotter units (0.3 mm) across.
        drawLine(context, x - 6, y - 6, x + 6, y + 6);
        drawLine(context, x - 6, y + 6, x + 6, y - 6);
        break;
    }
}

void penUp(PlotContext& context, int x, int y) {
    writePenMove(context, "PU", x, y);
}

void penDown(PlotContext& context, int x, int y) {
    writePenMove(context, "PD", x, y);
}

std::pair<std::int16_t, std::int16_t> toDevicePoint(const PlotContext& context, double azimuth,
                                                    double colatitude) {
    const DeviceFrame& frame = context.frame;
    ProjectedPoint offset = projectEqualArea(context.geometry, azimuth, colatitude);
    // With origin 2060, radius 2000 and an eastward offset of 10 at scale 40, x is 2060 + 2000 +
    // 400 = 4460.
    int x = frame.originX + frame.radiusX + toDeviceUnits(offset.east * frame.xScale);
    int y =
        frame.originY + frame.radiusY + frame.ySign * toDeviceUnits(offset.north * frame.yScale);
    // The sum can leave the 16-bit range even when its parts fit, so it is limited again.
    return {toDeviceUnits(x), toDeviceUnits(y)};
}

void finishDevice(PlotContext& context) {
    DeviceState& devices = context.devices;
    switch (context.parameters.outputDevice) {
    case OutputDevice::Screen:
        if (devices.graphicsScreen) {
            devices.graphicsScreen->waitForKey(context.console);
            devices.graphicsScreen->close();
        }
        context.console.clearScreen();
        break;
    case OutputDevice::Printer:
        devices.printerChannel.commit();
        break;
    case OutputDevice::Plotter:
        if (!devices.plotterChannel.isOpen())
            break;
        devices.plotterChannel.writeLine("SP0;PU0,0;IN;");
        if (context.parameters.plotterModel == "LASER3") {
            // PCL: back to PCL mode, then a printer reset.
            devices.plotterChannel.writeLine(std::string{escape} + "%0A");
            devices.plotterChannel.writeLine(std::string{escape} + "E");
        }
        // Comes after the closing commands: the commit is what replaces an earlier file, so an
        // unfinished diagram leaves that one in place.
        devices.plotterChannel.commit();
        break;
    }
}
