#include "devices/annotations.h"

#include "platform/graphics.h"
#include "devices/device.h"
#include "stereonet/core/numbers.h"

#include <string_view>

namespace {

constexpr char endOfLabel = '\x03';

std::string label(std::string_view text) {
    std::string result = "LB";
    result += text;
    result += endOfLabel;
    return result;
}

std::string labelPosition(int x, int y) {
    return "PU;PA" + formatInteger(x, 7) + formatInteger(y, 7) + ";";
}

void writeScreenHeader(PlotContext& context) {
    GraphicsScreen& screen = *context.devices.graphicsScreen;
    screen.moveTo(0, 0);
    screen.setTextJustification(TextJustification::leftTop);
    for (char character : context.parameters.title)
        screen.writeText(std::string_view(&character, 1));
    screen.moveTo(0, screen.maxY());
    screen.setTextJustification(TextJustification::leftBottom);
    screen.writeText("Sample Size = " + formatInteger(context.data.sampleSize, 6));
    if (isContouredDiagram(context)) {
        screen.moveTo(screen.maxX() / 2, screen.maxY());
        std::string levels = "Contours";
        for (int i = 0; i < context.parameters.contourCount; ++i)
            levels += " " + context.parameters.contourLevelText[i];
        screen.writeText(levels);
    }
}

void writePrinterHeader(PlotContext& context) {
    OutputFile& printer = context.devices.printerChannel;
    printer.writeLine("");
    printer.writeLine(std::string(15, ' ') + context.parameters.title);
    printer.writeLine("");
}

// The plotter's label block: every line positioned absolutely, 25 character
// pitches left of the centre; the title 3 character heights above the
// circle, the lower lines 4, 7, 9 and 11 below it.
void writePlotterHeader(PlotContext& context) {
    const DiagramParameters& p = context.parameters;
    OutputFile& plotter = context.devices.plotterChannel;
    const double labelFactor = context.devices.labelFactor;
    const double centreX = context.devices.centreX;
    const double centreY = context.devices.centreY;
    const double radius = context.geometry.radius;
    const double yScale = context.frame.yScale;
    const int labelX = static_cast<int>(roundHalfEven(centreX - labelFactor * 25 * 400));
    const double charWidth = labelFactor * 0.6667;
    const double charHeight = charWidth * 1.439;
    auto above = [&](double heights) {
        return static_cast<int>(roundHalfEven(centreY + (radius + heights * charHeight) * yScale));
    };
    auto below = [&](double heights) {
        return static_cast<int>(roundHalfEven(centreY - (radius + heights * charHeight) * yScale));
    };

    plotter.writeLine("SI" + formatReal(charWidth, 7, 4) + formatReal(charHeight, 7, 4) + ";");
    plotter.writeLine(labelPosition(labelX, above(30)));
    for (char character : p.title)
        plotter.writeLine(label(std::string_view(&character, 1)));

    std::string block;
    if (isContouredDiagram(context)) {
        plotter.writeLine(labelPosition(labelX, below(40)));
        block += label("Contours ");
        for (int i = 0; i < p.contourCount; ++i)
            block += label(" ") + label(p.contourLevelText[i]);
    }
    block += labelPosition(labelX, below(70)) + label("Sample Size = ") +
             label(formatInteger(context.data.sampleSize, 2));
    block += labelPosition(labelX, below(90)) + label(context.data.dataHemisphere) +
             label(" Hemisphere Input Data");
    block +=
        labelPosition(labelX, below(110)) + label(p.plotHemisphere) + label(" Hemisphere Plot");
    // No line end: the primitive circle's first command follows on this line.
    plotter.write(block);
}

} // namespace

bool isContouredDiagram(const PlotContext& context) {
    return context.parameters.figure == "Contoured" && context.data.sampleSize > 0;
}

void writeHeaderAnnotations(PlotContext& context) {
    switch (context.parameters.outputDevice) {
    case OutputDevice::Screen:
        writeScreenHeader(context);
        break;
    case OutputDevice::Printer:
        writePrinterHeader(context);
        break;
    case OutputDevice::Plotter:
        writePlotterHeader(context);
        break;
    }
}
