/*
 * Runs the full-screen form on which the user sets up a diagram. editDiagramParameters reads the
 * title, draws the rows and then handles one selection key at a time, each handler changing the
 * parameters and repainting its own rows. The parameters are the only state: rows are drawn from
 * them, and the screen is not read back. Some drawing functions also reset an answer, so calling
 * one is not always a mere repaint. Output files are only named here, with conflicts settled by
 * question; they are created after the form is left.
 */
#include "apps/orivex/parameter_form.h"

#include "platform/files.h"
#include "platform/process.h"
#include "stereonet/core/numbers.h"
#include "ui/directory_listing.h"
#include "ui/field_input.h"

#include <filesystem>
#include <string>
#include <system_error>

using orivex::ui::FieldKind;
using orivex::ui::existingFileName;
using orivex::ui::fieldFigure;
using orivex::ui::fieldFileName;
using orivex::ui::fieldHemisphere;
using orivex::ui::fieldLeftEmpty;
using orivex::ui::fieldOptionalInteger;
using orivex::ui::fieldOutputDevice;
using orivex::ui::fieldSignedReal;
using orivex::ui::fieldUnsignedInteger;
using orivex::ui::fieldUnsignedReal;
using orivex::ui::fileExists;
using orivex::ui::listDirectory;
using orivex::ui::readChoiceKey;
using orivex::ui::readField;
using orivex::ui::readOrdinaryKey;
using orivex::ui::showKeyedText;

using orivex::platform::Console;
using orivex::platform::endProgram;
using orivex::platform::findFileIgnoringCase;

namespace orivex::app {

using namespace stereonet;

namespace {

// Serves as the length of the ruler, the limit given to readLine and the cut applied to its
// result, so the three agree.
constexpr int titleLength = 50;
constexpr int selectionColumn = 66;
constexpr int selectionRow = 24;

const std::string yes = "Yes";
// The blank pads the answer to the width of "Yes", so that writing it over "Yes" leaves no stray
// letter. Comparisons elsewhere depend on these exact spellings.
const std::string no = "No ";

std::string dots(int count) {
    return std::string(count, '.');
}
std::string blanks(int count) {
    return std::string(count, ' ');
}

const std::string& toggled(const std::string& answer) {
    // Anything other than "Yes" turns into "Yes". The reference returned is to one of the two
    // constants above, so it stays valid.
    return answer == yes ? no : yes;
}

void clearRows(Console& console, int first, int last) {
    for (int row = first; row <= last; ++row)
        console.clearRow(row);
}

// A number field read until its value meets the rule; a value out of range
// is not reported, the field is simply drawn and read again.
template <typename Accept>
void readNumberUntil(Console& console, int column, int row, int width, FieldKind kind,
                     std::string& text, double& value, Accept accept) {
    do {
        // readField takes the kind by reference and can change it, as readContourLevels shows with
        // fieldLeftEmpty, so each attempt starts from a new copy. A refused entry still overwrites
        // text and value; the loop ends only once both hold an accepted one.
        FieldKind fieldKind = kind;
        text = readField(console, column, row, width, fieldKind);
        value = numberFromText(text);
    } while (!accept(value));
}

// ---- Rows of the first display -------------------------------------------

void drawHemisphereRow(Console& console, const DiagramParameters& p) {
    showKeyedText(console, 1, 3, "Projected Hemisphere ");
    // The dots of the main rows are counted to stop at column 67, one blank before the answers at
    // 69. Here 24 + 44 - 1 = 67; a label of another length needs another count.
    console.writeAt(24, 3, dots(44));
    console.writeAt(69, 3, p.plotHemisphere);
}

void drawOutputRow(Console& console, const DiagramParameters& p) {
    showKeyedText(console, 1, 5, "Output to");
    console.writeAt(13, 5, dots(55));
    console.writeAt(69, 5, p.outputDeviceText);
}

void drawDiameterRow(Console& console, const DiagramParameters& p) {
    showKeyedText(console, 14, 6, "Diameter in millimeters (20.0 - 200.0)");
    console.writeAt(61, 6, p.diameterText);
}

void drawFigureRow(Console& console, const DiagramParameters& p) {
    showKeyedText(console, 1, 8, "Figure");
    console.writeAt(10, 8, dots(58));
    console.writeAt(69, 8, p.figure);
}

void drawContourLevels(Console& console, const DiagramParameters& p) {
    // Each level has three columns, two for digits and one blank: level 1 is at 37, level 2 at 40
    // and level 10 at 64. readContourLevels uses the same formula, and the two must stay in step.
    for (int i = 1; i <= p.contourCount && i <= maxContourLevels; ++i)
        console.writeAt(3 * i + 34, 10, p.contourLevelText[i - 1]);
}

// Rows 11 and 12; a matrix file chosen before is forgotten, and so is the
// line that named it.
void drawAverageAndMatrixRows(Console& console, DiagramParameters& p) {
    console.clearRow(11, 14);
    console.clearRow(12, 14);
    showKeyedText(console, 14, 11, "Average the matrix using 8 elements? ..........");
    console.writeAt(64, 11, p.average);
    showKeyedText(console, 14, 12, "Write the contoured matrix to a file? .........");
    // This assignment is why the function takes p by non-const reference: redrawing these rows
    // switches the matrix file off, and switchMatrixFile relies on that.
    p.writeMatrix = no;
    console.writeAt(64, 12, p.writeMatrix);
}

void drawContouredBlock(Console& console, DiagramParameters& p) {
    showKeyedText(console, 14, 9, "Grid size (even number, 20 - 100)");
    console.writeAt(50, 9, dots(13));
    console.writeAt(64, 9, p.gridSizeText);
    showKeyedText(console, 14, 10, "Contours (up to 10)");
    drawContourLevels(console, p);
    // Drawing the block therefore also resets the matrix answer to "No ".
    drawAverageAndMatrixRows(console, p);
}

void drawRotateRow(Console& console, const DiagramParameters& p) {
    showKeyedText(console, 1, 14, "Rotate the data? ");
    console.writeAt(20, 14, dots(48));
    console.writeAt(69, 14, p.rotate);
}

void drawRotationAxisRow(Console& console, const DiagramParameters& p) {
    console.writeAt(14, 15, "Azimuth =");
    console.writeAt(24, 15, p.rotationAzimuthText);
    console.writeAt(32, 15, "Plunge =");
    console.writeAt(41, 15, p.rotationPlungeText);
    console.writeAt(49, 15, "Rotation =");
    console.writeAt(60, 15, p.rotationAngleText);
}

void drawSaveRotatedRow(Console& console, const DiagramParameters& p) {
    showKeyedText(console, 14, 16, "Save the rotated data? ........................");
    console.writeAt(64, 16, p.saveRotated);
}

void drawKeepRow(Console& console, const DiagramParameters& p) {
    showKeyedText(console, 1, 18, "Keep these parameters as future defaults? ");
    console.writeAt(45, 18, dots(23));
    console.writeAt(69, 18, p.keepAsDefaults);
}

void drawExecuteRow(Console& console) {
    showKeyedText(console, 1, 20, "Execute the program or ");
    showKeyedText(console, 26, 20, "Quit.");
}

void writeMatrixDestination(Console& console, const DiagramParameters& p, bool replacing) {
    console.clearRow(12, 14);
    console.moveTo(14, 12);
    console.write(replacing ? "Contoured matrix " : "The contoured matrix ");
    console.write("will be written to file ");
    console.write(p.matrixFileName);
}

void writeRotatedDestination(Console& console, const DiagramParameters& p) {
    console.clearRow(16, 14);
    console.moveTo(14, 16);
    console.write("Rotated data will be ");
    console.write("written to file ");
    console.write(p.rotatedFileName);
}

void showFirstDisplay(Console& console, DiagramParameters& p) {
    drawHemisphereRow(console, p);
    drawOutputRow(console, p);
    // The diameter row exists only for the plotter; the D key is tested against the same
    // condition.
    if (p.outputDevice == OutputDevice::Plotter)
        drawDiameterRow(console, p);
    drawFigureRow(console, p);
    if (p.figure == "Contoured")
        drawContouredBlock(console, p);
    drawRotateRow(console, p);
    if (p.rotate == yes) {
        drawRotationAxisRow(console, p);
        // No rotated file has been named on this form yet, since editDiagramParameters cleared the
        // name, so the answer starts at "No ".
        p.saveRotated = no;
        drawSaveRotatedRow(console, p);
    }
    drawKeepRow(console, p);
    drawExecuteRow(console);
    console.writeAt(48, 24, "ENTER SELECTION :");
}

// ---- The title -------------------------------------------------------------

void readTitle(Console& console, DiagramParameters& p) {
    p.title.clear();
    console.writeAt(16, 8, "On the line below enter the title for the diagram:");
    console.writeAt(16, 10, std::string(titleLength, '-'));
    // The cursor goes back up to row 9, just above the ruler drawn on row 10.
    console.moveTo(16, 9);
    // The console refuses characters beyond the ruler, so the line typed is
    // the title kept.
    p.title = console.readLine(titleLength).substr(0, titleLength);
    // The form starts on an empty screen with the title on row 1; its own rows begin at row 3.
    console.clearScreen();
    console.writeAt(16, 1, p.title);
    console.write("\n");
}

// ---- The choices -------------------------------------------------------------

void chooseHemisphere(Console& console, DiagramParameters& p) {
    // The choices are written over the row's dots, and the dots are drawn again once a key has
    // been read.
    console.writeAt(23, 3, " (");
    showKeyedText(console, 25, 3, "Lower, ");
    showKeyedText(console, 34, 3, "Upper or ");
    showKeyedText(console, 45, 3, "Both) ");
    console.writeAt(69, 3, blanks(5));
    FieldKind kind = fieldHemisphere;
    std::string key = readField(console, 69, 3, 1, kind);
    // A key other than L or U counts as both hemispheres. "Both " carries a blank to be as long as
    // "Lower" and "Upper", and setUpDiagram compares it with that blank.
    p.plotHemisphere = key == "L" ? "Lower" : key == "U" ? "Upper" : "Both ";
    console.writeAt(24, 3, dots(44));
    console.writeAt(69, 3, p.plotHemisphere);
    showKeyedText(console, 1, 3, "Projected Hemisphere ");
}

void chooseOutputDevice(Console& console, DiagramParameters& p) {
    // Row 6 is shared: it holds the diameter for a plotter, but the device details while the
    // question is open. It is cleared before and after the question, and the diameter comes back
    // only if the plotter is chosen.
    console.clearRow(6);
    console.clearRow(5, 9);
    console.writeAt(9, 5, " (");
    showKeyedText(console, 11, 5, "Screen, ");
    showKeyedText(console, 21, 5, "Plotter or p");
    showKeyedText(console, 35, 5, "Rinter) .......................");
    console.writeAt(69, 5, blanks(7));
    console.moveTo(6, 6);
    console.write("Plotter = " + p.plotterModel + " on " + p.plotterPort);
    console.write("   Printer = " + formatInteger(p.horizontalPitch, 2) + " by " +
                  formatInteger(p.verticalPitch, 2) + " dpi on " + p.printerPort);
    FieldKind kind = fieldOutputDevice;
    std::string key = readField(console, 69, 5, 1, kind);
    // The printer answers to R, the highlighted letter of "pRinter", because P would not tell it
    // from the plotter.
    if (key == "S") {
        p.outputDevice = OutputDevice::Screen;
        p.outputDeviceText = "Screen";
    } else if (key == "R") {
        p.outputDevice = OutputDevice::Printer;
        p.outputDeviceText = "Printer";
    } else {
        p.outputDevice = OutputDevice::Plotter;
        p.outputDeviceText = "Plotter";
    }
    console.writeAt(10, 5, dots(56));
    console.writeAt(69, 5, p.outputDeviceText);
    console.clearRow(6);
    if (p.outputDevice == OutputDevice::Plotter)
        drawDiameterRow(console, p);
}

void chooseFigure(Console& console, DiagramParameters& p) {
    clearRows(console, 9, 12);
    // The matrix row goes with the rows cleared, and W does nothing for the
    // other figures: a matrix file kept now could be neither seen nor
    // switched off, and would be made (empty) for a diagram without one.
    p.writeMatrix = no;
    p.matrixFileName.clear();
    console.writeAt(9, 8, " (");
    showKeyedText(console, 11, 8, "Contoured, ");
    showKeyedText(console, 24, 8, "Scatter or ");
    showKeyedText(console, 37, 8, "Great Circle) ");
    // "Great Circle" reaches the last column; the thirteenth blank lands on
    // row 9, which is empty here.
    console.writeAt(69, 8, blanks(13));
    FieldKind kind = fieldFigure;
    std::string key = readField(console, 69, 8, 1, kind);
    p.figure = key == "C" ? "Contoured" : key == "S" ? "Scatter" : "Great Circle";
    console.writeAt(10, 8, dots(58));
    console.writeAt(69, 8, p.figure);
    // Rows 9 to 12 were cleared above, so the contour settings have to be drawn anew even when the
    // figure was contoured before.
    if (p.figure == "Contoured")
        drawContouredBlock(console, p);
}

void readDiameter(Console& console, DiagramParameters& p) {
    // Both limits are accepted: 20.0 and 200.0 pass, while 19.9 is asked again.
    readNumberUntil(console, 61, 6, 5, fieldUnsignedReal, p.diameterText, p.diameter,
                    [](double d) { return d >= 20.0 && d <= 200.0; });
}

void readGridSize(Console& console, DiagramParameters& p) {
    for (;;) {
        FieldKind kind = fieldUnsignedInteger;
        p.gridSizeText = readField(console, 64, 9, 3, kind);
        p.gridSize = static_cast<int>(integerFromText(p.gridSizeText));
        // All three conditions must hold: 20 and 100 pass, while 18, 21 and 102 are asked again.
        // Text and number are already overwritten by then, so the loop must not be left earlier.
        if (p.gridSize % 2 == 0 && p.gridSize >= 20 && p.gridSize <= 100)
            return;
    }
}

// Levels are typed left to right, each above the one before; Enter on an
// empty field ends the list, except on the first.
void readContourLevels(Console& console, DiagramParameters& p) {
    console.clearRow(10, 35);
    for (;;) {
        FieldKind kind = fieldOptionalInteger;
        int i = 1;
        for (;;) {
            std::string& text = p.contourLevelText[i - 1];
            text = readField(console, 3 * i + 34, 10, 2, kind);
            if (kind == fieldLeftEmpty) {
                if (i == 1) {
                    // The first level may not be skipped: the kind is set back from fieldLeftEmpty
                    // and the same field is read again.
                    kind = fieldOptionalInteger;
                    continue;
                }
                // Enter at field i means the levels before it are the whole list: after 2, 4 and
                // 6, Enter on the fourth field gives a count of 3.
                p.contourCount = i - 1;
                break;
            }
            p.contourLevel[i - 1] = numberFromText(text);
            // The index stays where it is, so the same field is read again. After 2 and 4, a third
            // level of 4 is refused, since equal counts as not above, and 5 is taken.
            if (i > 1 && p.contourLevel[i - 1] <= p.contourLevel[i - 2])
                continue;
            p.contourCount = i;
            if (i == maxContourLevels)
                break;
            ++i;
        }
        // A single level must be above 0, and a lone 0 starts the whole list over. With more
        // levels a first one of 0 is accepted, because the next is already known to be higher.
        if (p.contourCount == 1) {
            if (p.contourLevel[0] > 0)
                return;
            continue;
        }
        // Besides repainting rows 11 and 12, this switches off a matrix file chosen earlier, which
        // then has to be chosen again.
        drawAverageAndMatrixRows(console, p);
        return;
    }
}

void readRotation(Console& console, DiagramParameters& p) {
    console.writeAt(14, 15, "Azimuth =");
    // The test has only an upper limit, and it is exclusive: 359.9 passes, while 360 is asked
    // again.
    readNumberUntil(console, 24, 15, 5, fieldUnsignedReal, p.rotationAzimuthText, p.rotationAzimuth,
                    [](double a) { return a < 360.0; });
    console.writeAt(32, 15, "Plunge =");
    readNumberUntil(console, 41, 15, 5, fieldSignedReal, p.rotationPlungeText, p.rotationPlunge,
                    [](double a) { return a >= -90.0 && a <= 90.0; });
    console.writeAt(49, 15, "Rotation =");
    // One column wider than the two fields before it, because "-360.0" takes six characters where
    // "359.9" and "-90.0" take five.
    readNumberUntil(console, 60, 15, 6, fieldSignedReal, p.rotationAngleText, p.rotationAngle,
                    [](double a) { return a >= -360.0 && a <= 360.0; });
    // This row appears only now, once the rotation has its three values; switchRotation has
    // already set its answer to "No ".
    drawSaveRotatedRow(console, p);
}

// ---- Output file names --------------------------------------------------------

// The name field takes "/", but a diagram's files are kept in the current
// directory: a name leading elsewhere is refused with a line on the row
// below and asked again.
bool refusedAsPath(Console& console, int row, const std::string& base) {
    // The row below is cleared whatever the outcome, so the message of an earlier attempt
    // disappears. refusedAsNoFile writes on that same row and leaves the clearing to this
    // function, which is why callers test for a path first.
    console.clearRow(row + 1);
    if (base.find('/') == std::string::npos)
        return false;
    console.writeAt(14, row + 1, "Enter a name without \"/\": the file is kept in this directory.");
    return true;
}

// A name on disk that is no ordinary file (a folder, a pipe, a device)
// cannot be replaced by the diagram's file: it is refused when it is typed,
// not after the whole form and the plot.
bool refusedAsNoFile(Console& console, int row, const std::string& name) {
    // A file that is found here is not refused; the caller goes on to ask whether to replace it.
    if (findFileIgnoringCase(name))
        return false;
    std::error_code error;
    // status follows links, so a link to a folder is reported as a folder.
    const std::filesystem::file_status status = std::filesystem::status(name, error);
    // A free name passes, and so does one whose status cannot be read.
    if (error || !std::filesystem::exists(status))
        return false;
    console.writeAt(
        14, row + 1,
        name + (std::filesystem::is_directory(status) ? " is a folder" : " is no ordinary file") +
            "; enter another name.");
    return true;
}

// The "already exists" line on row, with its three choices on the row below.
char askAboutExistingFile(Console& console, int row, const std::string& name) {
    console.clearRow(row);
    console.moveTo(14, row);
    console.write("File ");
    console.write(name);
    console.write(" already exists in this directory :");
    showKeyedText(console, 14, row + 1, "Enter another, ");
    showKeyedText(console, 31, row + 1, "Replace this or ");
    showKeyedText(console, 49, row + 1, "List files");
    console.moveTo(62, row + 1);
    return readChoiceKey(console, "ERL");
}

void askForMatrixFile(Console& console, DiagramParameters& p) {
    for (;;) {
        // The answer stays "No " until a name is accepted, and only the two returns below set it
        // to "Yes".
        p.writeMatrix = no;
        console.writeAt(14, 12, "Enter a file name to receive data matrix  ");
        console.writeAt(64, 12, ".MTX");
        FieldKind kind = fieldFileName;
        std::string base = readField(console, 56, 12, 8, kind);
        p.matrixFileName = base + ".MTX";
        // Field and extension together take 8 + 4 = 12 columns. Blanking them first lets GRID
        // appear as GRID.MTX, without the extension drawn at column 64.
        console.writeAt(56, 12, blanks(12));
        console.writeAt(56, 12, p.matrixFileName);
        // The order matters: the path test also clears the message row, and a name holding a path
        // does not get as far as the check on disk.
        if (refusedAsPath(console, 12, base) || refusedAsNoFile(console, 12, p.matrixFileName)) {
            p.matrixFileName.clear();
            continue;
        }
        if (!fileExists(p.matrixFileName)) {
            writeMatrixDestination(console, p, false);
            p.writeMatrix = yes;
            return;
        }
        char choice = askAboutExistingFile(console, 12, p.matrixFileName);
        if (choice == 'E') {
            console.clearRow(13);
            continue;
        }
        if (choice == 'R') {
            console.clearRow(13);
            writeMatrixDestination(console, p, true);
            p.writeMatrix = yes;
            return;
        }
        // Only L is left here. The listing starts on row 13, in the area of the rows below the
        // matrix row, so these are drawn again from the parameters, including the destination of a
        // rotated file already chosen. Then the name is asked again.
        console.clearRow(14);
        console.clearRow(16);
        listDirectory(console, 13, ".MTX");
        drawRotateRow(console, p);
        if (p.rotate == yes) {
            drawRotationAxisRow(console, p);
            if (p.saveRotated == yes)
                writeRotatedDestination(console, p);
            else
                drawSaveRotatedRow(console, p);
        }
        drawKeepRow(console, p);
        drawExecuteRow(console);
    }
}

// Writing the rotated data into the data file would empty it before it is
// read. The same file may hide behind another case of its name or behind a
// link, so the files on disk are compared too.
bool isTheDataFile(const std::string& name, const std::string& dataFileName) {
    // Names differing only in case count as the same file, even where the disk keeps them apart:
    // data.ORX is refused when DATA.ORX is being plotted.
    if (upperCaseText(name) == upperCaseText(dataFileName))
        return true;
    auto onDisk = existingFileName(name);
    auto dataOnDisk = existingFileName(dataFileName);
    // A name with no file on disk cannot be a link to the data file, so there is nothing to
    // compare.
    if (!onDisk || !dataOnDisk)
        return false;
    std::error_code error;
    return std::filesystem::equivalent(*onDisk, *dataOnDisk, error);
}

void askForRotatedFile(Console& console, DiagramParameters& p) {
    for (;;) {
        console.writeAt(14, 16, "Enter a file name to receive rotated data  ");
        console.writeAt(65, 16, ".ORX");
        FieldKind kind = fieldFileName;
        std::string base = readField(console, 57, 16, 8, kind);
        p.rotatedFileName = base + ".ORX";
        console.writeAt(57, 16, blanks(12));
        console.writeAt(57, 16, p.rotatedFileName);
        if (refusedAsPath(console, 16, base) || refusedAsNoFile(console, 16, p.rotatedFileName)) {
            p.rotatedFileName.clear();
            continue;
        }
        // Tested before the question about existing files, so "Replace this" is not offered for
        // the data file.
        if (isTheDataFile(p.rotatedFileName, p.dataFileName)) {
            p.rotatedFileName.clear();
            console.writeAt(14, 17, "That is the data file being plotted; enter another name.");
            continue;
        }
        if (!fileExists(p.rotatedFileName)) {
            writeRotatedDestination(console, p);
            return;
        }
        char choice = askAboutExistingFile(console, 16, p.rotatedFileName);
        if (choice == 'E') {
            console.clearRow(17);
            continue;
        }
        if (choice == 'R') {
            console.clearRow(17);
            writeRotatedDestination(console, p);
            return;
        }
        // The listing starts on row 17 here, so only the rows for keeping the parameters and for
        // Execute lie below it and need drawing again.
        console.clearRow(18);
        console.clearRow(20);
        listDirectory(console, 17, ".ORX");
        drawKeepRow(console, p);
        drawExecuteRow(console);
    }
}

// ---- The selection keys -------------------------------------------------------

void switchMatrixFile(Console& console, DiagramParameters& p) {
    if (p.writeMatrix == yes) {
        // The row said where the matrix would go; it gets its label back.
        p.matrixFileName.clear();
        // This call also does the switching off: it sets writeMatrix back to "No ".
        drawAverageAndMatrixRows(console, p);
        return;
    }
    p.writeMatrix = yes;
    console.writeAt(64, 12, p.writeMatrix);
    // The "Yes" just shown is provisional; askForMatrixFile takes it back at once and sets it
    // again when a name is accepted.
    askForMatrixFile(console, p);
}

void switchRotation(Console& console, DiagramParameters& p) {
    // Reset in both directions: switching the rotation off removes the row for saving, and
    // switching it on draws that row afresh. openDiagramFiles goes by this answer when it decides
    // whether to create the file.
    p.saveRotated = no;
    if (p.rotate == yes) {
        console.clearRow(15);
        console.clearRow(16);
        p.rotate = no;
        console.writeAt(69, 14, p.rotate);
        return;
    }
    p.rotate = yes;
    console.writeAt(69, 14, p.rotate);
    readRotation(console, p);
}

void switchRotatedFile(Console& console, DiagramParameters& p) {
    if (p.saveRotated == yes) {
        p.saveRotated = no;
        p.rotatedFileName.clear();
        // The row may name the destination file, so it is cleared from column 14 before its label
        // and answer return.
        console.clearRow(16, 14);
        drawSaveRotatedRow(console, p);
        return;
    }
    p.saveRotated = yes;
    console.writeAt(64, 16, p.saveRotated);
    // Returns only with an accepted name, so saveRotated can be set beforehand and left at "Yes".
    askForRotatedFile(console, p);
}

} // namespace

void editDiagramParameters(PlotContext& context) {
    Console& console = context.console;
    DiagramParameters& p = context.parameters;
    // Output files belong to one diagram. Their names are dropped before the first display, so a
    // name from the last pass is not written to again unasked.
    p.writeMatrix = no;
    p.matrixFileName.clear();
    p.rotatedFileName.clear();
    readTitle(console, p);
    // Has to follow readTitle, which clears the screen.
    showFirstDisplay(console, p);
    for (;;) {
        console.writeAt(selectionColumn, selectionRow, " ");
        console.moveTo(selectionColumn, selectionRow);
        int key = readOrdinaryKey(console);
        // Printable ASCII is put in upper case, so e works like E. Other key codes become a blank,
        // which matches no case below and does nothing.
        char upper = key >= ' ' && key < 127 ? toUpperAscii(key) : ' ';
        console.writeAt(selectionColumn, selectionRow, std::string(1, upper));
        console.writeAt(selectionColumn + 2, selectionRow, " ");
        // Worked out anew for each key, so a figure changed with F decides whether the next G, C,
        // A or W has any effect.
        const bool contoured = p.figure == "Contoured";
        switch (upper) {
        case 'E':
            // Handlers store their answers as they go, so nothing is left to collect on Execute.
            return;
        case 'Q':
            // There is no break because endProgram does not return.
            endProgram(0);
        case 'P':
            chooseHemisphere(console, p);
            break;
        case 'O':
            chooseOutputDevice(console, p);
            break;
        case 'D':
            if (p.outputDevice == OutputDevice::Plotter)
                readDiameter(console, p);
            break;
        case 'F':
            chooseFigure(console, p);
            break;
        case 'G':
            if (contoured)
                readGridSize(console, p);
            break;
        case 'C':
            if (contoured)
                readContourLevels(console, p);
            break;
        case 'A':
            if (contoured) {
                p.average = toggled(p.average);
                console.writeAt(64, 11, p.average);
            }
            break;
        case 'W':
            if (contoured)
                switchMatrixFile(console, p);
            break;
        case 'R':
            switchRotation(console, p);
            break;
        case 'S':
            // S works only while its row is on the screen, that is, with the rotation on.
            if (p.rotate == yes)
                switchRotatedFile(console, p);
            break;
        case 'K':
            p.keepAsDefaults = toggled(p.keepAsDefaults);
            console.writeAt(69, 18, p.keepAsDefaults);
            break;
        default:
            break;
        }
    }
}

} // namespace orivex::app
