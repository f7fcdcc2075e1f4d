/*
 * Looks up files by name without regard to case and shows a paged listing of those with a given
 * extension. A listing draws its frame, fills the four rows inside it, and waits for Enter with a
 * prompt written over the bottom border. Because that prompt and the names overwrite the frame's
 * area, the frame is drawn afresh for each further page.
 */
#include "ui/directory_listing.h"

#include "platform/cp437.h"
#include "platform/files.h"
#include "ui/field_input.h"

#include <string>
#include <vector>

namespace orivex::ui {

using orivex::platform::Console;
using orivex::platform::cp437BottomLeft;
using orivex::platform::cp437BottomRight;
using orivex::platform::cp437Horizontal;
using orivex::platform::cp437TopLeft;
using orivex::platform::cp437TopRight;
using orivex::platform::cp437Vertical;
using orivex::platform::findFileIgnoringCase;
using orivex::platform::keyEnter;
using orivex::platform::matchingFiles;

using namespace stereonet;

namespace {

// The two constants go together with the frame: 20 names at 5 a row fill exactly the 4 rows
// between its borders.
constexpr int namesPerRow = 5;
constexpr int namesPerPage = 20;

std::string horizontal(int count) {
    return std::string(count, cp437Horizontal);
}

// A name as the listing may show it: at most 12 characters, and no control
// character reaches the terminal.
std::string shownName(const std::string& name) {
    // Names start 15 columns apart, so 12 characters leave a gap of three, and the last name of a
    // row, starting in column 65, ends by column 76, short of the border in 79. The cast below
    // keeps bytes above 127 from counting as negative and turning into question marks.
    std::string shown = name.substr(0, 12);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = '?';
    return shown;
}

void waitForEnter(Console& console) {
    while (readOrdinaryKey(console) != keyEnter) {
    }
}

void clearRows(Console& console, int first, int last) {
    for (int row = first; row <= last; ++row)
        console.clearRow(row);
}

} // namespace

std::optional<std::string> existingFileName(const std::string& name) {
    return findFileIgnoringCase(name);
}

bool fileExists(const std::string& name) {
    return existingFileName(name).has_value();
}

void drawDirectoryFrame(Console& console, int row, const std::string& extension) {
    clearRows(console, row, row + 5);
    console.moveTo(2, row);
    console.write(std::string(1, cp437TopLeft) + horizontal(28));
    console.moveTo(27, row);
    // The title starts in column 27, over the end of the line just drawn. With a four-character
    // extension it takes 26 columns, so the 26 line characters after it fill 53 to 78 and the
    // corner lands in 79, above the right border.
    console.write(" Directory of *" + extension.substr(0, 4) + " files ");
    console.write(horizontal(26) + cp437TopRight);
    for (int inside = row + 1; inside <= row + 4; ++inside) {
        console.writeAt(2, inside, std::string(1, cp437Vertical));
        console.writeAt(79, inside, std::string(1, cp437Vertical));
    }
    console.moveTo(2, row + 5);
    console.write(std::string(1, cp437BottomLeft) + horizontal(76) + cp437BottomRight);
}

void listDirectory(Console& console, int row, const std::string& extension) {
    drawDirectoryFrame(console, row, extension);
    int n = 0;
    for (const auto& name : matchingFiles("*" + extension.substr(0, 4))) {
        // The eighth name has n = 7, which gives column 2 * 15 + 5 = 35 in the second row inside
        // the frame.
        console.writeAt((n % namesPerRow) * 15 + 5, row + n / namesPerRow + 1, shownName(name));
        ++n;
        if (n == namesPerPage) {
            // Starting again at 0 puts the next name at the top left of the new page. When the
            // page just filled was the last, the new frame stays empty and the closing prompt
            // below still follows.
            n = 0;
            console.writeAt(22, row + 5, " Press ENTER to continue the listing ");
            waitForEnter(console);
            clearRows(console, row, row + 5);
            drawDirectoryFrame(console, row, extension);
        }
    }
    console.writeAt(22, row + 5, " Press ENTER to continue the program ");
    waitForEnter(console);
    clearRows(console, row, row + 6);
}

} // namespace orivex::ui
