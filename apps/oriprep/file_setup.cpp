#include "apps/oriprep/file_setup.h"

#include "apps/oriprep/entry_field.h"
#include "platform/process.h"
#include "ui/directory_listing.h"
#include "ui/field_input.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

using orivex::ui::existingFileName;
using orivex::ui::listDirectory;
using orivex::ui::readChoiceKey;

using orivex::platform::Console;
using orivex::platform::InputFile;
using orivex::platform::OutputFile;
using orivex::platform::endOfFileCharacter;
using orivex::platform::endProgram;
using orivex::platform::failWith;

namespace orivex::oriprep {

using namespace stereonet;

namespace {

void drawTitleScreen(EntryContext& context) {
    Console& console = context.console;
    console.clearScreen();
    console.writeAt(8, 1, "ORIPREP version ");
    console.write(context.versionText);
    console.write(" - A program to prepare input files for ORIVEX");
    console.writeAt(8, 3, "Lines, planes and special data typed in for orientation diagrams");
    console.writeAt(1, 4, std::string(24, '*'));
    console.write(" one .ORX file at a time ");
    console.write(std::string(24, '*'));
}

void setLowerBound(EntryContext& context) {
    context.lowerBound = context.hemisphere == "Both " ? -90.0 : 0.0;
}

// Where the data of a file end: its length up to a character 26 that ends
// the file, or the whole length.
struct DataEnd {
    std::uintmax_t length = 0;
    int lastCharacter = -1;
    bool markedEnd = false; // a character 26 (and what follows it) is to go
};

// Only a character 26 that ends the file marks the end of its data, with the
// blanks, line ends and further characters 26 an old editor may have left
// after it. One followed by anything else would hide data from the readers
// and cut them off when the end is mended: the file is reported and left as
// it is.
DataEnd findDataEnd(const std::string& path) {
    DataEnd end;
    InputFile file(path);
    long lineOfMark = 0;
    for (int c = file.get(); c != -1; c = file.get()) {
        if (end.markedEnd) {
            if (c != endOfFileCharacter && c != ' ' && c != '\t' && c != '\r' && c != '\n')
                failWith("reading " + path + ", line " + std::to_string(lineOfMark),
                         "text follows the end-of-file character (26)");
            continue;
        }
        if (c == endOfFileCharacter) {
            end.markedEnd = true;
            lineOfMark = file.lineNumber();
            continue;
        }
        end.lastCharacter = c;
        ++end.length;
    }
    return end;
}

// A continued file is appended to, so its data must end where the readers
// stop: text after a character 26 would hide every datum added behind it,
// and a last line without its line end would swallow the first one.
void prepareForAppending(const std::string& path, const DataEnd& end) {
    bool unended = end.length > 0 && end.lastCharacter != '\n' && end.lastCharacter != '\r';
    if (end.markedEnd) {
        std::error_code error;
        std::filesystem::resize_file(path, end.length, error);
        if (error)
            failWith("continuing " + path, error.message());
    }
    if (unended) {
        OutputFile file;
        file.openForAppending(path);
        file.appendWhole("\r\n");
        file.close();
    }
}

// Continue: the header as it stands and the data counted, the file opened
// at its end. False when the file is empty and so still needs its header.
// The end is mended only once every line has been read: a file that cannot
// be read stops the program exactly as it was.
bool continueDataFile(EntryContext& context) {
    {
        InputFile file(context.dataFilePath);
        // A leading character 26 makes an empty file only with no text after it.
        if (file.peek() == endOfFileCharacter)
            findDataEnd(context.dataFilePath);
        if (file.peek() == -1 || file.peek() == endOfFileCharacter)
            return false;
        HeaderLine header = readHeaderLine(file, 72);
        context.hemisphere = header.hemisphere;
        context.headerMark = header.headerMark;
        context.header = header.header;
        setLowerBound(context);
        context.dataCount = 0;
        while (!atEndOfData(file)) {
            readCheckedDataLine(file);
            ++context.dataCount;
        }
    }
    prepareForAppending(context.dataFilePath, findDataEnd(context.dataFilePath));
    context.dataFile.openForAppending(context.dataFilePath);
    return true;
}

char askAboutExistingFile(Console& console) {
    console.writeAt(19, 8, "This file already exists in this directory:");
    struct Option {
        int row;
        const char* text;
        const char* key;
    };
    const Option options[] = {
        {9, "Continue with this file type ....", "C"},
        {10, "Replace this file type ..........", "R"},
        {11, "Enter another file name type ....", "E"},
        {12, "List existing files type ........", "L"},
        {13, "Quit the program type ...........", "Q"},
    };
    for (const Option& option : options) {
        console.writeAt(21, option.row, "to ");
        showKeyLetter(console, 24, option.row, option.text);
        showKeyLetter(console, 58, option.row, option.key);
    }
    console.moveTo(60, 13);
    char key = readChoiceKey(console, "CELQR");
    for (int row = 8; row <= 13; ++row)
        console.clearRow(row);
    return key;
}

void askHemisphere(EntryContext& context) {
    Console& console = context.console;
    console.writeAt(9, 8, "Hemisphere on which the data are plotted : ");
    showKeyLetter(console, 52, 8, "Upper, ");
    showKeyLetter(console, 59, 8, "Lower or ");
    showKeyLetter(console, 68, 8, "Both - ");
    console.moveTo(75, 8);
    switch (readChoiceKey(console, "BLU")) {
    case 'L':
        context.hemisphere = "Lower";
        break;
    case 'U':
        context.hemisphere = "Upper";
        break;
    default:
        context.hemisphere = "Both ";
        break;
    }
    context.headerMark = " * ";
    setLowerBound(context);
    console.clearRow(8);
    console.writeAt(17, 8, "Hemisphere on which the data are plotted = ");
    console.write(context.hemisphere);
}

void askHeader(EntryContext& context) {
    Console& console = context.console;
    context.header.clear();
    console.writeAt(18, 10, "On the line below enter a Header for the file :");
    console.writeAt(5, 12, std::string(72, '-'));
    console.moveTo(5, 11);
    context.header = console.readLine(72).substr(0, 72);
}

} // namespace

void setUpDataFile(EntryContext& context) {
    Console& console = context.console;
    drawTitleScreen(context);
    context.dataCount = 0;
    console.writeAt(20, 6, " Enter a name for the data file");
    for (;;) {
        console.writeAt(60, 6, ".ORX");
        std::string name = readEntryField(console, 52, 6, 8, entryFileName);
        context.fileName = name + ".ORX";
        console.writeAt(52, 6, std::string(12, ' '));
        console.writeAt(52, 6, context.fileName);
        std::optional<std::string> existing = existingFileName(context.fileName);
        if (!existing) {
            context.dataFilePath = context.fileName;
            context.dataFile.create(context.dataFilePath);
            break;
        }
        context.dataFilePath = *existing;
        char key = askAboutExistingFile(console);
        if (key == 'C') {
            if (continueDataFile(context))
                return;
            context.dataFile.create(context.dataFilePath);
            break;
        }
        if (key == 'R') {
            context.dataCount = 0;
            context.dataFile.create(context.dataFilePath);
            break;
        }
        if (key == 'E') {
            console.writeAt(51, 6, std::string(8, ' '));
            continue;
        }
        if (key == 'L') {
            listDirectory(console, 10, ".ORX");
            continue;
        }
        endProgram(0);
    }
    askHemisphere(context);
    askHeader(context);
    context.dataFile.appendWhole(
        headerLineText(HeaderLine{context.hemisphere, context.headerMark, context.header}));
}

} // namespace orivex::oriprep
