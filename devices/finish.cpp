/*
 * Ends a diagram on its output device and then releases what the diagram held. The device kind
 * picks one of three paths: the screen is finished and may then show statistics, the printer gets
 * its raster, text and padding before it is finished, and the plotter is only finished. Screen and
 * printer share the area table's wording and the choice of its last row. The release comes last on
 * every path, because the closing texts still read the context.
 */
#include "devices/finish.h"

#include "stereonet/diagram/loading.h"
#include "devices/annotations.h"
#include "devices/device.h"
#include "devices/printer_raster.h"
#include "stereonet/core/numbers.h"

#include <string>

namespace {

// The lines of the area table, after the given indent.
std::string areaLine(int multiple, double percent) {
    return formatInteger(multiple, 3) + " times uniform occupies " + formatReal(percent, 5, 2) +
           " % of the area";
}

// The last row of the area table, which is also an index into areaPercent. A negative maximum
// gives 0, so the table has at least one row, and a maximum of concentrationClasses or more is
// held to the last class.
int lastConcentrationClass(const PlotContext& context) {
    int maximum = context.statistics.maxConcentration;
    if (maximum < 0)
        return 0;
    return maximum < concentrationClasses ? maximum : concentrationClasses - 1;
}

void writeScreenStatistics(PlotContext& context) {
    Console& console = context.console;
    const int last = lastConcentrationClass(context);
    console.moveTo(1, 1);
    auto line = [&](const std::string& text) {
        console.write(text);
        console.write("\n");
    };
    line(" Sample size = " + formatInteger(context.data.sampleSize, 4));
    line(" The Maximum Concentration =" + formatInteger(context.statistics.maxConcentration, 3) +
         " times uniform.");
    if (context.statistics.matrixNotNormalised)
        line(" The averaged matrix is 0 inside the circle and was not normalised.");
    line("");
    for (int i = 0; i <= last; ++i)
        line(areaLine(i, context.statistics.areaPercent[i]));
    line("");
    line(padLeft(context.data.dataHemisphere, 10) + " Hemisphere Input Data");
    line(padLeft(context.parameters.plotHemisphere, 10) + " Hemisphere Plot");
    line("");
    console.write(std::string(28, ' ') + "Press any key to continue");
    // Function and arrow keys on a PC console arrive as 0 followed by a second code. Reading that
    // code here keeps it from being taken for the next key press.
    if (console.readKey() == 0)
        console.readKey();
}

void finishScreen(PlotContext& context) {
    finishDevice(context);
    if (isContouredDiagram(context))
        writeScreenStatistics(context);
}

// The printer's closing text below the raster. L counts the page's lines in
// the printer's own units only to pad the page to 66 lines.
void finishPrinter(PlotContext& context) {
    const DiagramParameters& p = context.parameters;
    OutputFile& printer = context.devices.printerChannel;
    // The raster has to go out before the first text line, as the text stands below it.
    sendPageBitmap(context);
    printer.writeLine("");
    printer.writeLine("");
    printer.writeLine("Sample Size = " + std::to_string(context.data.sampleSize));
    int lines = 0;
    if (context.devices.dotOutsidePage) {
        printer.writeLine("");
        printer.writeLine("*** ERROR *** Attempt to print a symbol outside the"
                          " projected circle ignored.");
        printer.writeLine("");
        // With the error message the count starts at 35 whatever the vertical pitch.
        lines = 35;
    } else {
        lines = p.verticalPitch == 60 ? 37 : 32;
    }
    if (isContouredDiagram(context)) {
        lines += 1;
        std::string levels = std::string(22, ' ') + "Contours ";
        for (int i = 0; i < p.contourCount; ++i)
            levels += " " + p.contourLevelText[i];
        printer.writeLine(levels);
        printer.writeLine("");
        printer.writeLine(std::string(18, ' ') + "The Maximum Concentration =" +
                          formatInteger(context.statistics.maxConcentration, 3) + " times uniform");
        printer.writeLine("");
        // With the 1 added above, this counts the five fixed lines of the block: levels, maximum
        // and three blanks, the last of them after the table. The table's rows are counted one by
        // one.
        lines += 4;
        const int last = lastConcentrationClass(context);
        for (int j = 0; j <= last; ++j) {
            lines += 1;
            printer.writeLine(std::string(16, ' ') +
                              areaLine(j, context.statistics.areaPercent[j]));
        }
        printer.writeLine("");
    }
    printer.writeLine("");
    printer.writeLine(padLeft(context.data.dataHemisphere, 10) + " Hemisphere Input Data");
    printer.writeLine(padLeft(p.plotHemisphere, 10) + " Hemisphere Plot");
    // The 3 stands for the blank and the two hemisphere lines just written. Without contours at
    // pitch 60 the count is 37 + 3 = 40, and 26 blank lines follow. A count past 66 wraps to its
    // place on the next page: 70 becomes 4.
    lines = (lines + 3) % 66;
    while (lines <= 65) {
        printer.writeLine("");
        ++lines;
    }
    printer.writeLine(".");
    finishDevice(context);
}

} // namespace

void finishDiagram(PlotContext& context) {
    switch (context.parameters.outputDevice) {
    case OutputDevice::Screen:
        finishScreen(context);
        break;
    case OutputDevice::Printer:
        finishPrinter(context);
        break;
    case OutputDevice::Plotter:
        finishDevice(context);
        break;
    }
    releaseDiagramFiles(context);
}
