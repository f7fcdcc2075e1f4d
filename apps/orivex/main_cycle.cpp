/*
 * Runs the interactive program as repeated passes, each taking one diagram from the form to the
 * device. The stages share PlotContext: set-up fills the parameters, these give the diagram
 * settings and the file names, loading fills the diagram and the scratch file, and counting and
 * drawing use both. The order is fixed, since a stage relies on what the earlier ones left in the
 * context. Data that cannot be used end the program, and the catch blocks turn the library's
 * exceptions into such endings.
 */
#include "apps/orivex/main_cycle.h"

#include "apps/orivex/device_configuration.h"
#include "apps/orivex/diagram_devices.h"
#include "apps/orivex/parameter_form.h"
#include "platform/process.h"
#include "stereonet/core/errors.h"
#include "stereonet/diagram/density.h"
#include "stereonet/diagram/load_data.h"
#include "stereonet/diagram/matrix_file.h"
#include "stereonet/render/render_diagram.h"
#include "ui/directory_listing.h"
#include "ui/field_input.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using orivex::ui::FieldKind;
using orivex::ui::fieldFileName;
using orivex::ui::fileExists;
using orivex::ui::listDirectory;
using orivex::ui::readChoiceKey;
using orivex::ui::readField;
using orivex::ui::showKeyedText;

using orivex::platform::Console;
using orivex::platform::endProgram;

namespace orivex::app {

using namespace stereonet;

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
    // The name field is eight columns wide from column 52, with the extension shown at 60. The
    // loop is left only with a file that exists, or by ending the program with Q.
    for (;;) {
        console.writeAt(60, 6, ".ORX");
        FieldKind kind = fieldFileName;
        std::string base = readField(console, 52, 6, 8, kind);
        p.dataFileName = base + ".ORX";
        // Twelve blanks cover the field and the extension (8 + 4), so a short name such as AB
        // shows as AB.ORX with no second extension left standing at column 60.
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
    // The starting values are set again on each pass, from the file or from the built-in defaults,
    // rather than carried over from the last diagram's form.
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
}

[[noreturn]] void showInconsistentDataFile(Console& console) {
    const std::vector<std::string> lines = {
        "",
        "",
        "**ERROR**  Input data file and this version of ORIVEX are inconsistent.",
        "",
        "      Check that the version of the program ORIPREP used to prepare",
        "         the data file and this version of ORIVEX are the same!",
    };
    for (const auto& line : lines) {
        console.write(line);
        console.write("\n");
    }
    endProgram(0, lines);
}

void checkDataFileHemisphere(Console& console, const HeaderLine& header) {
    if (!hemisphereOfWord(header.hemisphere))
        showInconsistentDataFile(console);
}

void loadDiagramData(PlotContext& context) {
    DiagramFiles& files = context.files;
    TextWriter rotatedText;
    // The writer stays empty unless the rotated data are wanted and their file is open. The lambda
    // refers to the context's files, which outlive the loading.
    if (context.parameters.saveRotated == "Yes" && files.rotatedFile.isOpen())
        rotatedText = [&files](std::string_view text) { files.rotatedFile.write(text); };
    try {
        loadOrientationData(files.dataFile, context.diagram, files.scratchFile, rotatedText);
    } catch (const InconsistentDataFile&) {
        showInconsistentDataFile(context.console);
    }
    // Loading has just filled the scratch file; its next reader has to begin at the first record.
    files.scratchFile.rewind();
    // The rotated data are complete: in place now, so they stay even when
    // the diagram is not finished.
    completeRotatedFile(context);
}

// A null result stands for a diagram that is not contoured, and drawDiagram hands it to the
// renderer as it is.
std::unique_ptr<DensityMatrix> countDiagram(PlotContext& context) {
    Diagram& diagram = context.diagram;
    std::unique_ptr<DensityMatrix> counts;
    if (diagram.isContoured()) {
        counts = std::make_unique<DensityMatrix>();
        try {
            countDensity(diagram, context.files.scratchFile, *counts);
        } catch (const GridSpacingTooLarge&) {
            // endProgram does not return, so counts cut short by the exception are neither written
            // nor drawn.
            endProgram(0, {"Grid spacing is too large"});
        }
        if (context.parameters.writeMatrix == "Yes") {
            writeMatrixFile(context.files.matrixFile,
                            matrixFileLines(diagram, context.versionText, *counts));
            // Committed before the drawing starts; releaseDiagramFiles then finds nothing pending
            // for the matrix.
            completeMatrixFile(context);
        }
    }
    return counts;
}

void drawDiagram(PlotContext& context, DensityMatrix* counts) {
    DiagramDevice device = chooseDiagramDevice(context);
    renderDiagram(context.diagram, context.files.scratchFile, counts, *device.canvas);
    // Released only after rendering, which is still given the scratch file that this call erases.
    releaseDiagramFiles(context);
}

void plotDiagram(PlotContext& context) {
    // The counts are owned here until the drawing is over; drawDiagram only borrows the pointer.
    std::unique_ptr<DensityMatrix> counts = countDiagram(context);
    drawDiagram(context, counts.get());
}

bool askForAnotherDiagram(PlotContext& context) {
    Console& console = context.console;
    console.clearScreen();
    console.writeAt(19, 12, "Do you wish to plot another diagram (Y/N)?");
    if (std::string notice = specialDataLeftOutNotice(context.diagram.data); !notice.empty())
        console.writeAt(std::min(19, 81 - static_cast<int>(notice.size())), 14, notice);
    // The notice may have moved the cursor, so it is put back behind the question, which ends at
    // column 60.
    console.moveTo(63, 12);
    return readChoiceKey(console, "YN") == 'Y';
}

bool runDiagramPass(PlotContext& context) {
    Console& console = context.console;
    console.clearScreen();
    setUpDiagram(context);
    console.clearScreen();
    console.writeAt(15, 12, "*** Please wait, the data are being processed ***");
    context.diagram = prepareDiagram(diagramSettings(context.parameters));
    // Comes after the form, which names the files, and before the loading, which reads one of them
    // and writes others.
    openDiagramFiles(context);
    loadDiagramData(context);
    plotDiagram(context);
    return askForAnotherDiagram(context);
}

void runOrivex(PlotContext& context) {
    showStartupBanner(context);
    while (runDiagramPass(context)) {
    }
    context.console.clearScreen();
}

} // namespace orivex::app
