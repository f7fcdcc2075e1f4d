#include "apps/oriprep/entry_screens.h"

#include "apps/oriprep/entry_field.h"
#include "platform/process.h"
#include "stereonet/core/numbers.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using orivex::platform::Console;
using orivex::platform::InterruptsHeldForKeyWait;
using orivex::platform::ProgramExit;
using orivex::platform::printableText;

namespace orivex::oriprep {

using namespace stereonet;

namespace {

enum class LetterField {
    None,               // letters fixed by the screen
    CheckedDirection,   // typed "N", "E", "S", "W", refused along the strike
    UncheckedDirection, // typed "N", "E", "S", "W", taken as it is
    Symbol,             // typed plotting symbol
};

struct EntryScreenLayout {
    int titleColumn = 30;
    std::string title;
    std::vector<std::pair<int, std::string>> headings; // on row 4
    int numberColumn = 21;
    int firstAngleColumn = 32;
    int secondAngleColumn = 42;
    LetterField letterField = LetterField::None;
    int letterColumn = 54;
    // Letters written when the screen does not ask for them.
    char directionLetter = 'L';
    char symbolLetter = 'N';
};

constexpr int firstPageRow = 5;
constexpr int lastPageRow = 24;
constexpr int angleWidth = 5;

// One screen from its menu choice to "Q": its layout, its page and the
// row being typed.
struct EntryScreen {
    EntryContext& context;
    MenuState& menu;
    const EntryScreenLayout& layout;
    EntryPage page;
    int row = 4;
};

enum class RowEnd { Finished, Removed, Quit };

void drawHintRows(EntryScreen& s) {
    Console& c = s.context.console;
    c.writeAt(1, 2, "To remove data after they are entered type ");
    showKeyLetter(c, 44, 2, "R followed by their NUMBER");
    c.writeAt(1, 3, "To return to the main menu type ");
    showKeyLetter(c, 33, 3, "Q");
}

void drawEntryScreen(EntryScreen& s) {
    Console& c = s.context.console;
    c.clearScreen();
    c.writeAt(s.layout.titleColumn, 1, s.layout.title);
    drawHintRows(s);
    for (const auto& [column, heading] : s.layout.headings)
        c.writeAt(column, 4, heading);
}

void showEntryNumber(EntryScreen& s, int row, std::int32_t number) {
    s.context.console.writeAt(s.layout.numberColumn, row, formatInteger(number, 4));
}

void showEntryRow(EntryScreen& s, int row, std::int32_t number) {
    Console& c = s.context.console;
    const EntryScreenLayout& layout = s.layout;
    const DataLine& line = s.page.row[row];
    showEntryNumber(s, row, number);
    c.writeAt(layout.firstAngleColumn, row, formatReal(line.firstAngle, 5, 1));
    c.writeAt(layout.secondAngleColumn, row, formatReal(line.secondAngle, 5, 1));
    if (layout.letterField == LetterField::Symbol)
        c.writeAt(layout.letterColumn, row, std::string(1, line.symbolLetter));
    else if (layout.letterField != LetterField::None)
        c.writeAt(layout.letterColumn, row, std::string(1, line.directionLetter));
}

std::string pageRowsText(const EntryScreen& s, int from, int to) {
    std::string text;
    for (int row = from; row <= to; ++row)
        text += dataLineText(s.page.row[row], 6, 1, s.menu.separator);
    return text;
}

// The finished rows from..to go to the file, in order, at once, and whole:
// a write that fails (a full disk, the file-size limit) leaves the file as
// it was, and the rows stay on the screen while rows 2 and 3 say what
// failed and ask for a key to write them again once there is room.
void writePageRows(EntryScreen& s, int from, int to) {
    const std::string text = pageRowsText(s, from, to);
    bool told = false;
    while (const int error = s.context.dataFile.tryAppendWhole(text)) {
        Console& c = s.context.console;
        c.clearRow(2);
        c.clearRow(3);
        c.writeAt(1, 2,
                  printableText(s.context.dataFilePath) +
                      " could not be written: " + std::strerror(error));
        c.writeAt(1, 3, "Make room, then press a key to write this page again (Ctrl-C loses it).");
        c.readKey();
        told = true;
    }
    if (told) {
        s.context.console.clearRow(2);
        s.context.console.clearRow(3);
        drawHintRows(s);
    }
}

void openEntryRow(EntryScreen& s) {
    ++s.row;
    ++s.context.dataCount;
    s.page.row[s.row] = DataLine{0.0, 0.0, s.layout.directionLetter, s.layout.symbolLetter};
    showEntryNumber(s, s.row, s.context.dataCount);
}

// "R" followed by NUMBER k removes datum k of the current page. A NUMBER
// off the page (an earlier page, the entry row's own, 0, a larger one) is
// ignored: nothing moves. True when a datum was removed.
bool removeEntryDatum(EntryScreen& s, const std::string& numberText) {
    long long k = roundHalfEven(std::fabs(angleFromText(numberText)));
    std::int32_t first = s.menu.firstNumberOnPage;
    if (k < first || k > static_cast<long long>(s.context.dataCount) - 1)
        return false;
    Console& c = s.context.console;
    int removedRow = static_cast<int>(k - first) + firstPageRow;
    c.clearRow(s.row);
    c.clearRow(removedRow);
    for (int row = removedRow + 1; row <= s.row - 1; ++row) {
        s.page.row[row - 1] = s.page.row[row];
        showEntryRow(s, row - 1, first + (row - 1) - firstPageRow);
    }
    if (removedRow < s.row - 1)
        c.clearRow(s.row - 1);
    s.context.dataCount -= 2;
    s.row -= 2;
    return true;
}

// One entry row, from its first field to its last, or a command.
RowEnd readEntryRow(EntryScreen& s) {
    Console& c = s.context.console;
    const EntryScreenLayout& layout = s.layout;
    DataLine& line = s.page.row[s.row];
    for (;;) {
        // Wide enough for "R" and the largest NUMBER that can be removed.
        int commandWidth = 1 + digitsOf(s.context.dataCount - 1);
        std::string text = readEntryField(c, layout.firstAngleColumn, s.row, angleWidth,
                                          entryFirstAngle, commandWidth);
        if (text == "Q") {
            writePageRows(s, firstPageRow, s.row - 1);
            --s.context.dataCount;
            return RowEnd::Quit;
        }
        if (text.front() == 'R') {
            if (removeEntryDatum(s, text.substr(1)))
                return RowEnd::Removed;
            // A command wider than the field must not stay beside it.
            c.writeAt(layout.firstAngleColumn, s.row, std::string(text.size(), ' '));
            continue;
        }
        double angle = angleFromText(text);
        if (angle < 0.0 || angle > 360.0)
            continue;
        line.firstAngle = angle;
        break;
    }
    c.writeAt(layout.firstAngleColumn, s.row, formatReal(line.firstAngle, 5, 1));
    for (;;) {
        double angle = angleFromText(
            readEntryField(c, layout.secondAngleColumn, s.row, angleWidth, entrySecondAngle));
        if (angle < s.context.lowerBound || angle > 90.0)
            continue;
        line.secondAngle = angle;
        break;
    }
    c.writeAt(layout.secondAngleColumn, s.row, formatReal(line.secondAngle, 5, 1));
    switch (layout.letterField) {
    case LetterField::None:
        break;
    case LetterField::CheckedDirection:
        for (;;) {
            char letter = readEntryField(c, layout.letterColumn, s.row, 1, entryDirection)[0];
            if (directionFitsStrike(line.firstAngle, letter)) {
                line.directionLetter = letter;
                break;
            }
        }
        break;
    case LetterField::UncheckedDirection:
        line.directionLetter = readEntryField(c, layout.letterColumn, s.row, 1, entryDirection)[0];
        break;
    case LetterField::Symbol:
        line.symbolLetter = readEntryField(c, layout.letterColumn, s.row, 1, entrySymbol)[0];
        break;
    }
    return RowEnd::Finished;
}

// The 21st datum of a page is complete: the first 20 go to the file and the
// 21st starts the next page.
void turnEntryPage(EntryScreen& s) {
    Console& c = s.context.console;
    writePageRows(s, firstPageRow, lastPageRow);
    for (int row = firstPageRow; row <= lastPageRow; ++row)
        c.clearRow(row);
    c.clearRow(25);
    s.page.row[firstPageRow] = s.page.row[25];
    s.menu.firstNumberOnPage = s.context.dataCount;
    showEntryRow(s, firstPageRow, s.context.dataCount);
    s.row = firstPageRow;
}

void runEntryScreen(EntryContext& context, MenuState& menu, const EntryScreenLayout& layout) {
    // The page's finished rows are in memory until the page is written: an
    // interruption is taken at a key wait, where they are written first.
    const InterruptsHeldForKeyWait held;
    EntryScreen s{context, menu, layout, {}, 4};
    drawEntryScreen(s);
    menu.firstNumberOnPage = context.dataCount + 1;
    try {
        for (;;) {
            openEntryRow(s);
            RowEnd end = readEntryRow(s);
            if (end == RowEnd::Quit)
                return;
            if (end == RowEnd::Finished && s.row == 25)
                turnEntryPage(s);
        }
    } catch (const ProgramExit& end) {
        // An interruption while a key was awaited: what was finished on this
        // page must not be lost with it.
        // No key is waited for now: a failure ends the program with its line.
        if (end.exitCode == 130)
            s.context.dataFile.appendWhole(pageRowsText(s, firstPageRow, s.row - 1));
        throw;
    }
}

} // namespace

int digitsOf(long long number) {
    int digits = 1;
    for (number = number < 0 ? -number : number; number >= 10; number /= 10)
        ++digits;
    return digits;
}

double angleFromText(const std::string& text) {
    // "-0" is zero and is shown and written as 0.0, without a minus sign.
    double angle = numberFromText(text);
    return angle == 0.0 ? 0.0 : angle;
}

bool directionFitsStrike(double strike, char letter) {
    if (letter == 'N' || letter == 'S')
        return !(strike == 0.0 || strike == 180.0 || strike == 360.0);
    if (letter == 'E' || letter == 'W')
        return !(strike == 90.0 || strike == 270.0);
    return true;
}

void enterLinearOrAzimuthData(EntryContext& context, MenuState& menu, char kind) {
    EntryScreenLayout layout;
    layout.titleColumn = 30;
    layout.title = kind == 'L' ? "*** LINEAR DATA ***" : "*** PLANAR DATA ***";
    layout.headings = {{26, "NUMBER"}, {35, "AZIMUTH"}};
    if (kind == 'L')
        layout.headings.emplace_back(47, "PLUNGE");
    else
        layout.headings.emplace_back(48, "DIP");
    layout.numberColumn = 26;
    layout.firstAngleColumn = 36;
    layout.secondAngleColumn = 47;
    layout.directionLetter = kind;
    layout.symbolLetter = 'N';
    runEntryScreen(context, menu, layout);
}

void enterStrikeData(EntryContext& context, MenuState& menu) {
    EntryScreenLayout layout;
    layout.titleColumn = 30;
    layout.title = "*** PLANAR DATA ***";
    layout.headings = {{21, "NUMBER"}, {31, "STRIKE"}, {43, "DIP"}, {50, "DIRECTION"}};
    layout.letterField = LetterField::CheckedDirection;
    layout.symbolLetter = 'N';
    runEntryScreen(context, menu, layout);
}

void enterSpecialLinearOrAzimuthData(EntryContext& context, MenuState& menu, char kind) {
    EntryScreenLayout layout;
    layout.titleColumn = 27;
    layout.title = kind == 'L' ? "*** SPECIAL LINEAR DATA ***" : "*** SPECIAL PLANAR DATA ***";
    layout.headings = {{21, "NUMBER"}, {30, "AZIMUTH"}};
    if (kind == 'L') {
        layout.headings.emplace_back(42, "PLUNGE");
        layout.headings.emplace_back(52, "SYMBOL");
        layout.letterField = LetterField::Symbol;
    } else {
        layout.headings.emplace_back(43, "DIP");
        layout.symbolLetter = 'G';
    }
    layout.firstAngleColumn = 31;
    layout.directionLetter = kind;
    runEntryScreen(context, menu, layout);
}

void enterSpecialStrikeData(EntryContext& context, MenuState& menu) {
    EntryScreenLayout layout;
    layout.titleColumn = 27;
    layout.title = "*** SPECIAL PLANAR DATA ***";
    layout.headings = {{21, "NUMBER"}, {31, "STRIKE"}, {43, "DIP"}, {50, "DIRECTION"}};
    layout.letterField = LetterField::UncheckedDirection;
    layout.symbolLetter = 'G';
    runEntryScreen(context, menu, layout);
}

} // namespace orivex::oriprep
