/*
 * Runs the screens on which orientation data are typed, 20 to a page, and writes the finished rows
 * to the data file. The entry functions at the end fill in a layout and hand it to one shared
 * loop, which opens a row, reads it field by field and obeys the commands typed in its first
 * field. Finished rows stay in memory, where they can still be removed, until the page turns, the
 * user quits or an interruption arrives. The running count in the context includes the row being
 * typed, so quitting and removing have to take that row back out.
 */
#include "entry/entry_screens.h"

#include "entry/entry_field.h"
#include "platform/process.h"
#include "shared/numbers.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Which letter, if any, is asked for after the two angles. A typed direction replaces
// directionLetter and a typed symbol replaces symbolLetter; a letter not asked for keeps the value
// the layout gave it.
enum class LetterField {
    None,               // letters fixed by the screen
    CheckedDirection,   // typed "N", "E", "S", "W", refused along the strike
    UncheckedDirection, // typed "N", "E", "S", "W", taken as it is
    Symbol,             // typed plotting symbol
};

// Where a screen puts its title, headings and fields. Columns an entry function does not set keep
// the defaults given here, so changing a default moves the screens that rely on it.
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

// Rows 5 to 24 hold the 20 data of a page. Row 25 below them takes the 21st, and completing it
// turns the page.
constexpr int firstPageRow = 5;
constexpr int lastPageRow = 24;
constexpr int angleWidth = 5;

// One screen at work. row is both the screen row and the index into page.row, and the datum on row
// r has the number menu.firstNumberOnPage + r - 5, so row and context.dataCount must move
// together. Context, menu and layout are held by reference and must outlive the screen.
struct EntryScreen {
    EntryContext& context;
    MenuState& menu;
    const EntryScreenLayout& layout;
    EntryPage page;
    int row = 4;

    Console& console() { return context.console; }

    void drawScreen() {
        Console& c = console();
        c.clearScreen();
        c.writeAt(layout.titleColumn, 1, layout.title);
        c.writeAt(1, 2, "To remove data after they are entered type ");
        showKeyLetter(c, 44, 2, "R followed by their NUMBER");
        c.writeAt(1, 3, "To return to the main menu type ");
        showKeyLetter(c, 33, 3, "Q");
        for (const auto& [column, heading] : layout.headings)
            c.writeAt(column, 4, heading);
    }

    void showNumber(int screenRow, std::int32_t number) {
        console().writeAt(layout.numberColumn, screenRow, formatInteger(number, 4));
    }

    // Draws from page.row, so the datum must already be stored at screenRow.
    void showRow(int screenRow, std::int32_t number) {
        const DataLine& line = page.row[screenRow];
        showNumber(screenRow, number);
        console().writeAt(layout.firstAngleColumn, screenRow, formatReal(line.firstAngle, 5, 1));
        console().writeAt(layout.secondAngleColumn, screenRow, formatReal(line.secondAngle, 5, 1));
        if (layout.letterField == LetterField::Symbol)
            console().writeAt(layout.letterColumn, screenRow, std::string(1, line.symbolLetter));
        else if (layout.letterField != LetterField::None)
            console().writeAt(layout.letterColumn, screenRow, std::string(1, line.directionLetter));
    }

    // The finished rows from..to go to the file, in order, at once.
    void writeRows(int from, int to) {
        // With no finished row, from is 5 and to is 4, and nothing is written.
        for (int r = from; r <= to; ++r)
            writeDataLine(context.dataFile, page.row[r], 6, 1, menu.separator);
        context.dataFile.flush();
    }

    void run() {
        drawScreen();
        // The count does not yet include the row about to open: after 40 data the page starts at
        // number 41.
        menu.firstNumberOnPage = context.dataCount + 1;
        // One above the first page row, because openEntryRow steps down before it uses the row.
        row = 4;
        try {
            for (;;) {
                openEntryRow();
                RowEnd end = readRow();
                if (end == RowEnd::Quit)
                    return;
                // A removal made from row 25 needs no page turn: it sets row back to 23, and the
                // next row opened is 24.
                if (end == RowEnd::Finished && row == 25)
                    turnPage();
            }
        } catch (const ProgramExit& end) {
            // An interruption while a key was awaited: what was finished on
            // this page must not be lost with it.
            if (end.exitCode == 130)
                writeRows(firstPageRow, row - 1);
            throw;
        }
    }

    void openEntryRow() {
        ++row;
        ++context.dataCount;
        page.row[row] = DataLine{0.0, 0.0, layout.directionLetter, layout.symbolLetter};
        showNumber(row, context.dataCount);
    }

    enum class RowEnd { Finished, Removed, Quit };

    // One entry row, from its first field to its last, or a command.
    RowEnd readRow() {
        Console& c = console();
        DataLine& line = page.row[row];
        // The first field also takes the commands. An angle outside 0 to 360 or an ignored removal
        // asks for the same field again.
        for (;;) {
            // Wide enough for "R" and the largest NUMBER that can be removed.
            int commandWidth = 1 + digitsOf(context.dataCount - 1);
            // With dataCount at 101 the largest removable number is 100, which makes the field 4
            // characters wide for "R100".
            std::string text = readEntryField(c, layout.firstAngleColumn, row, angleWidth,
                                              entryFirstAngle, commandWidth);
            if (text == "Q") {
                // The row being typed is left out of the file and its number is given back, so the
                // count is again that of the finished data.
                writeRows(firstPageRow, row - 1);
                --context.dataCount;
                return RowEnd::Quit;
            }
            if (text.front() == 'R') {
                // removeDatum has moved row, so line no longer refers to the entry row; the caller
                // must open a new one.
                if (removeDatum(text.substr(1)))
                    return RowEnd::Removed;
                continue;
            }
            double angle = angleFromText(text);
            if (angle < 0.0 || angle > 360.0)
                continue;
            line.firstAngle = angle;
            break;
        }
        c.writeAt(layout.firstAngleColumn, row, formatReal(line.firstAngle, 5, 1));
        for (;;) {
            double angle = angleFromText(
                readEntryField(c, layout.secondAngleColumn, row, angleWidth, entrySecondAngle));
            // The lower limit comes from the context, while the upper one is fixed at 90.
            if (angle < context.lowerBound || angle > 90.0)
                continue;
            line.secondAngle = angle;
            break;
        }
        c.writeAt(layout.secondAngleColumn, row, formatReal(line.secondAngle, 5, 1));
        switch (layout.letterField) {
        case LetterField::None:
            break;
        case LetterField::CheckedDirection:
            // Only the letter is asked for again, the strike stays: after a strike of 90, E and W
            // are refused and N is taken.
            for (;;) {
                char letter = readEntryField(c, layout.letterColumn, row, 1, entryDirection)[0];
                if (directionFitsStrike(line.firstAngle, letter)) {
                    line.directionLetter = letter;
                    break;
                }
            }
            break;
        case LetterField::UncheckedDirection:
            line.directionLetter =
                readEntryField(c, layout.letterColumn, row, 1, entryDirection)[0];
            break;
        case LetterField::Symbol:
            line.symbolLetter = readEntryField(c, layout.letterColumn, row, 1, entrySymbol)[0];
            break;
        }
        return RowEnd::Finished;
    }

    // The 21st datum of a page is complete: the first 20 go to the file and
    // the 21st starts the next page.
    void turnPage() {
        Console& c = console();
        for (int r = firstPageRow; r <= lastPageRow; ++r) {
            writeDataLine(context.dataFile, page.row[r], 6, 1, menu.separator);
            c.clearRow(r);
        }
        context.dataFile.flush();
        c.clearRow(25);
        // The count already equals the number of the datum moved up, so it becomes the first
        // number of the new page (21 after the first page). The 20 rows just written now lie below
        // that number and can no longer be removed.
        page.row[firstPageRow] = page.row[25];
        menu.firstNumberOnPage = context.dataCount;
        showRow(firstPageRow, context.dataCount);
        row = firstPageRow;
    }

    // "R" followed by NUMBER k removes datum k of the current page. A NUMBER
    // off the page (an earlier page, the entry row's own, 0, a larger one)
    // is ignored: nothing moves. True when a datum was removed.
    bool removeDatum(const std::string& numberText) {
        // The sign is dropped and a fraction rounded, ties going to the even number: -3 gives 3
        // and 2.5 gives 2.
        long long k = roundHalfEven(std::fabs(angleFromText(numberText)));
        if (k < menu.firstNumberOnPage || k > static_cast<long long>(context.dataCount) - 1)
            return false;
        Console& c = console();
        // Example: the page starts at 1, rows 5 to 7 are finished and row 8 is open as number 4.
        // For k = 2 the removed row is 6; row 7 moves up to it and is shown as number 2, and row 7
        // is cleared.
        int removedRow = static_cast<int>(k - menu.firstNumberOnPage) + firstPageRow;
        c.clearRow(row);
        c.clearRow(removedRow);
        for (int r = removedRow + 1; r <= row - 1; ++r) {
            page.row[r - 1] = page.row[r];
            showRow(r - 1, menu.firstNumberOnPage + (r - 1) - firstPageRow);
        }
        if (removedRow < row - 1)
            c.clearRow(row - 1);
        // Two steps back, one for the removed datum and one for the open row, since openEntryRow
        // adds one again. In the example row becomes 6 and the count 2, and the next row opens on
        // row 7 as number 3.
        context.dataCount -= 2;
        row -= 2;
        return true;
    }
};

void runEntryScreen(EntryContext& context, MenuState& menu, const EntryScreenLayout& layout) {
    EntryScreen screen{context, menu, layout, {}, 4};
    screen.run();
}

} // namespace

// The sign is not counted, and 0 has one digit; 100 gives 3.
int digitsOf(long long number) {
    int digits = 1;
    for (number = number < 0 ? -number : number; number >= 10; number /= 10)
        ++digits;
    return digits;
}

double angleFromText(const std::string& text) {
    return numberFromText(text);
}

// A direction lying along the strike cannot tell the two sides apart: 180 with S is refused, 180
// with E is accepted. Only exact values are refused, so 179.5 with S passes, as does any other
// letter.
bool directionFitsStrike(double strike, char letter) {
    if (letter == 'N' || letter == 'S')
        return !(strike == 0.0 || strike == 180.0 || strike == 360.0);
    if (letter == 'E' || letter == 'W')
        return !(strike == 90.0 || strike == 270.0);
    return true;
}

// Any kind but 'L' gives the planar screen. The kind is also written as the direction letter of
// each datum.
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

// Only the linear screen asks for a symbol; the planar one gives each datum the symbol letter 'G'.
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

// Unlike enterStrikeData, this screen takes a direction along the strike, such as N with 0, and
// gives each datum the symbol letter 'G'.
void enterSpecialStrikeData(EntryContext& context, MenuState& menu) {
    EntryScreenLayout layout;
    layout.titleColumn = 27;
    layout.title = "*** SPECIAL PLANAR DATA ***";
    layout.headings = {{21, "NUMBER"}, {31, "STRIKE"}, {43, "DIP"}, {50, "DIRECTION"}};
    layout.letterField = LetterField::UncheckedDirection;
    layout.symbolLetter = 'G';
    runEntryScreen(context, menu, layout);
}
