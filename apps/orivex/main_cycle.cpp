#include "apps/orivex/main_cycle.h"

#include "platform/process.h"
#include "stereonet/render/contours.h"
#include "stereonet/core/geometry.h"
#include "stereonet/diagram/loading.h"
#include "devices/annotations.h"
#include "devices/device.h"
#include "devices/finish.h"
#include "stereonet/render/frame.h"
#include "stereonet/render/scatter.h"
#include "apps/orivex/device_configuration.h"
#include "apps/orivex/parameter_form.h"
#include "ui/directory_listing.h"
#include "ui/field_input.h"

#include <algorithm>
#include <string>

void showStartupBanner(PlotContext& context) {
    Console& console = context.console;
    console.clearScreen();
    console.writeAt(22, 12, "ORIVEX - orientation diagrams for geologists");
    console.waitMilliseconds(1000);
}

void showTitleAndChooseDataFile(PlotContext& context) {
    Console& console = context.console;
    DiagramParameters& p = context.parameters;
    console.writeAt(9, 1, "ORIVEX version ");
    console.write(context.versionText);
    console.write(" - A program to prepare orientation");
    console.write(" diagrams.");
    console.writeAt(8, 3, "Lambert equal-area projections of lines and poles to planes");
    console.writeAt(1, 4, std::string(23, '*'));
    console.write(" Lower, upper or both ");
    console.write(std::string(23, '*'));
    console.writeAt(20, 6, "Enter the name of the data file");
    for (;;) {
        console.writeAt(60, 6, ".ORX");
        FieldKind kind = fieldFileName;
        std::string base = readField(console, 52, 6, 8, kind);
        p.dataFileName = base + ".ORX";
        console.writeAt(52, 6, std::string(12, ' '));
        console.writeAt(52, 6, p.dataFileName);
        if (fileExists(p.dataFileName)) {
            for (int row = 8; row <= 10; ++row)
                console.clearRow(row);
            return;
        }
        console.writeAt(1, 8, "This file does not exist in this directory.");
        console.writeAt(45, 8, "To enter another file name type");
        showKeyedText(console, 77, 8, "E");
        console.writeAt(48, 9, "To list available files type");
        showKeyedText(console, 77, 9, "L");
        console.writeAt(52, 10, "To quit the program type");
        showKeyedText(console, 77, 10, "Q");
        console.moveTo(77, 12);
        char choice = readChoiceKey(console, "ELQ");
        for (int row = 8; row <= 10; ++row)
            console.clearRow(row);
        if (choice == 'Q')
            endProgram(0);
        if (choice == 'E')
            console.writeAt(51, 6, std::string(8, ' '));
        else
            listDirectory(console, 8, ".ORX");
    }
}

void setUpDiagram(PlotContext& context) {
    Console& console = context.console;
    DiagramParameters& p = context.parameters;
    console.clearScreen();
    if (fileExists(deviceConfigurationFileName))
        loadDeviceConfiguration(p);
    else
        applyDefaultParameters(p);
    deriveNumericParameters(p);
    showTitleAndChooseDataFile(context);
    editDiagramParameters(context);
    if (p.keepAsDefaults == "Yes")
        saveDeviceConfiguration(p);
    // The figure on the form is the one kept; a plot of both hemispheres is
    // always a scatter diagram.
    if (p.plotHemisphere == "Both ")
        p.figure = "Scatter";
    context.frame.ySign = p.outputDevice == OutputDevice::Screen ? -1 : 1;
}

bool askForAnotherDiagram(PlotContext& context) {
    Console& console = context.console;
    console.clearScreen();
    console.writeAt(19, 12, "Do you wish to plot another diagram (Y/N)?");
    if (std::string notice = specialDataLeftOutNotice(context.data); !notice.empty())
        console.writeAt(std::min(19, 81 - static_cast<int>(notice.size())), 14, notice);
    console.moveTo(63, 12);
    return readChoiceKey(console, "YN") == 'Y';
}

bool runDiagramPass(PlotContext& context) {
    Console& console = context.console;
    console.clearScreen();
    setUpDiagram(context);
    console.clearScreen();
    console.writeAt(15, 12, "*** Please wait, the data are being processed ***");
    prepareDiagramGeometry(context);
    openDiagramFiles(context);
    loadOrientationData(context);
    const DiagramParameters& p = context.parameters;
    // The contoured-diagram pipeline starts the device and draws the frame
    // itself; every other diagram, and a contoured one without ordinary
    // data, gets the empty frame here.
    if (isContouredDiagram(context)) {
        plotContouredDiagram(context);
    } else {
        startDiagram(context);
        drawPrimitiveCircle(context);
    }
    if (p.figure == "Great Circle" && context.data.sampleSize > 0)
        plotGreatCircles(context);
    if (p.figure == "Scatter")
        plotScatter(context);
    if (context.data.specialCount > 0)
        plotSpecialData(context, context.data.specialCount);
    finishDiagram(context);
    return askForAnotherDiagram(context);
}

void runOrivex(PlotContext& context) {
    showStartupBanner(context);
    while (runDiagramPass(context)) {
    }
    context.console.clearScreen();
}
