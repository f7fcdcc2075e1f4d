#include "apps/oriprep/file_editor.h"

#include "apps/oriprep/entry_field.h"
#include "apps/oriprep/entry_screens.h"
#include "platform/process.h"
#include "stereonet/core/numbers.h"
#include "ui/field_input.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

using orivex::ui::readChoiceKey;

using orivex::platform::Console;
using orivex::platform::InputFile;
using orivex::platform::OutputFile;
using orivex::platform::ScratchFileGuard;

namespace orivex::oriprep {

using namespace stereonet;

namespace {

constexpr int firstEditRow = 4;
constexpr int lastEditRow = 23;

void showEditRow(Console& console, const EntryPage& page, int row, std::int32_t number) {
    const DataLine& line = page.row[row];
    console.clearRow(row);
    console.writeAt(15, row, formatInteger(number, 4));
    console.writeAt(27, row, formatReal(line.firstAngle, 5, 1));
    console.writeAt(37, row, formatReal(line.secondAngle, 5, 1));
    console.writeAt(49, row, std::string(1, line.directionLetter));
    console.writeAt(59, row, std::string(1, line.symbolLetter));
}

// The NUMBER typed at the prompt; a text that is not a whole number is 0.
long long wholeNumberFromText(const std::string& text) {
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

void modifyDatum(EntryContext& context, EntryPage& page, int row, long long number) {
    Console& console = context.console;
    DataLine& line = page.row[row];
    page.lineAsRead[row].clear();
    console.writeAt(15, row, formatInteger(number, 4));
    for (;;) {
        double angle = angleFromText(readEntryField(console, 27, row, 5, entryUnsignedNumber));
        if (angle < 0.0 || angle > 360.0)
            continue;
        line.firstAngle = angle;
        break;
    }
    console.writeAt(27, row, formatReal(line.firstAngle, 5, 1));
    for (;;) {
        double angle = angleFromText(readEntryField(console, 37, row, 5, entrySecondAngle));
        if (angle < context.lowerBound || angle > 90.0)
            continue;
        line.secondAngle = angle;
        break;
    }
    console.writeAt(37, row, formatReal(line.secondAngle, 5, 1));
    for (;;) {
        char letter = readEntryField(console, 49, row, 1, entryEditorDirection)[0];
        if (letter == 'L' || letter == 'P' || directionFitsStrike(line.firstAngle, letter)) {
            line.directionLetter = letter;
            break;
        }
    }
    EntryFieldKind symbolKind =
        line.directionLetter == 'L' ? entryEditorLineSymbol : entryEditorPlaneSymbol;
    line.symbolLetter = readEntryField(console, 59, row, 1, symbolKind)[0];
}

void removeDatum(EntryContext& context, MenuState& menu, EntryPage& page, int row) {
    Console& console = context.console;
    int lastRow = context.dataCount - menu.firstNumberOnPage + firstEditRow;
    if (row == lastRow) {
        console.clearRow(row);
    } else {
        for (int r = row; r <= lastRow - 1; ++r) {
            page.row[r] = page.row[r + 1];
            page.separator[r] = page.separator[r + 1];
            page.lineAsRead[r] = std::move(page.lineAsRead[r + 1]);
            showEditRow(console, page, r, menu.firstNumberOnPage + r - firstEditRow);
        }
        console.clearRow(lastRow);
    }
    --context.dataCount;
}

void writePage(OutputFile& scratch, const EntryContext& context, const MenuState& menu,
               const EntryPage& page) {
    int lastRow = context.dataCount - menu.firstNumberOnPage + firstEditRow;
    for (int row = firstEditRow; row <= lastRow; ++row) {
        if (page.lineAsRead[row].empty())
            writeDataLine(scratch, page.row[row], 6, 1, page.separator[row]);
        else
            scratch.writeLine(page.lineAsRead[row]);
    }
}

} // namespace

void drawEditHeading(Console& console) {
    console.clearScreen();
    console.writeAt(30, 1, "*** EDIT THE FILE ***");
    console.writeAt(25, 2, "Strike or");
    console.writeAt(35, 2, "  Dip or ");
    console.writeAt(45, 2, "Direction");
    console.writeAt(55, 2, " Special ");
    console.writeAt(15, 3, "  Number ");
    console.writeAt(25, 3, " Azimuth ");
    console.writeAt(35, 3, "  Plunge ");
    console.writeAt(45, 3, "  of Dip ");
    console.writeAt(55, 3, "  Symbol ");
}

void editPage(EntryContext& context, MenuState& menu, EntryPage& page) {
    Console& console = context.console;
    for (;;) {
        console.clearRow(25);
        console.writeAt(14, 25, "Indicate the NUMBER to be edited (for none type 0)");
        // NUMBERs of more than four digits need a wider field.
        int width = std::max(4, digitsOf(context.dataCount));
        long long number = 0;
        for (;;) {
            number =
                wholeNumberFromText(readEntryField(console, 66, 25, width, entryUnsignedNumber));
            if (number == 0)
                return;
            if (number >= menu.firstNumberOnPage && number <= context.dataCount)
                break;
        }
        int row = static_cast<int>(number - menu.firstNumberOnPage) + firstEditRow;
        // The prompt moves right by the digits a NUMBER has beyond four.
        int shift = std::max(0, digitsOf(number) - 4);
        console.clearRow(25);
        console.writeAt(11, 25, "The NUMBER selected = ");
        console.write(std::to_string(number));
        console.writeAt(37 + shift, 25, "  to Modify type ");
        showKeyLetter(console, 54 + shift, 25, "M to Remove type");
        showKeyLetter(console, 71 + shift, 25, "R");
        console.moveTo(73 + shift, 25);
        if (readChoiceKey(console, "MR") == 'M')
            modifyDatum(context, page, row, number);
        else
            removeDatum(context, menu, page, row);
    }
}

bool editFile(EntryContext& context, MenuState& menu) {
    Console& console = context.console;
    // One editor at a time in a folder: the scratch file is held by a lock
    // while it is used, and a second editor leaves everything as it is.
    OutputFile scratch;
    if (!scratch.createLockedScratch(editScratchFileName))
        return false;
    ScratchFileGuard guard(editScratchFileName);
    context.dataFile.close();
    InputFile data(context.dataFilePath);
    drawEditHeading(console);
    // The header is kept as far as every reader reads it (80 characters),
    // so that an edit never shortens what the file holds.
    writeHeaderLine(scratch, readHeaderLine(data, maxHeaderLength));
    EntryPage page;
    context.dataCount = 0;
    menu.firstNumberOnPage = 1;
    int row = firstEditRow;
    DataLineRead read;
    while (readNextDataLine(data, read)) {
        ++context.dataCount;
        page.row[row] = read.line;
        page.separator[row] = read.separator;
        page.lineAsRead[row] = std::move(read.text);
        showEditRow(console, page, row, context.dataCount);
        ++row;
        if (row == lastEditRow + 1) {
            row = firstEditRow;
            editPage(context, menu, page);
            writePage(scratch, context, menu, page);
            menu.firstNumberOnPage = context.dataCount + 1;
            drawEditHeading(console);
        }
    }
    if (row != firstEditRow) {
        editPage(context, menu, page);
        writePage(scratch, context, menu, page);
    }
    data.close();
    // The finished scratch file takes the data file's place in one step.
    // Once it has, the name ORIPREPQ may be another editor's: an
    // interruption from here on erases nothing by that name (a scratch file
    // left by one just before the rename is replaced by the next editor).
    guard.release();
    scratch.putInPlaceOf(context.dataFilePath,
                         "replacing " + context.dataFilePath + " by the edited data");
    context.dataFile.openForAppending(context.dataFilePath);
    return true;
}

} // namespace orivex::oriprep
