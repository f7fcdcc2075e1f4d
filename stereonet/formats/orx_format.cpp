#include "stereonet/formats/orx_format.h"

#include "stereonet/core/errors.h"
#include "stereonet/core/numbers.h"

#include <string_view>
#include <vector>

namespace stereonet {

namespace {

bool isLineEnd(int c) {
    return c == '\r' || c == '\n';
}

// Where a field of the line stops: the line end, the end of the data or
// the physical end.
bool endsField(int c) {
    return c == -1 || c == endOfFileCharacter || isLineEnd(c);
}

bool isWhiteSpace(int c) {
    return c == ' ' || c == '\t' || isLineEnd(c);
}

char capital(int c) {
    return toUpperAscii(c);
}

std::string readUpTo(InputFile& file, int count) {
    std::string text;
    while (static_cast<int>(text.size()) < count && !endsField(file.peek()))
        text += static_cast<char>(file.get());
    return text;
}

// The rest of the line and its line end. A character 26 is left in place:
// it ends the data and atEndOfData has to see it.
void skipRestOfLine(InputFile& file) {
    for (;;) {
        int c = file.peek();
        if (c == -1 || c == endOfFileCharacter)
            return;
        file.get();
        if (c == '\n')
            return;
    }
}

// A token as it may be shown on a terminal: control and 8-bit bytes become
// "?", and a runaway token is cut short.
std::string printableToken(const std::string& token, bool cut) {
    std::string shown;
    for (char c : token) {
        auto byte = static_cast<unsigned char>(c);
        shown += byte >= 32 && byte < 127 ? c : '?';
    }
    if (cut)
        shown += "...";
    return shown;
}

// A free-format number; the data must not end before it. lineOfDatum names
// the line when they do.
double readNumber(InputFile& file, const char* name, long lineOfDatum) {
    while (isWhiteSpace(file.peek()))
        file.get();
    int c = file.peek();
    if (c == -1 || c == endOfFileCharacter)
        throw Error(file.path(), lineOfDatum, std::string("the data end before the ") + name);
    long line = file.lineNumber();
    // A token longer than any number is still read to its end, but only its
    // start is kept for the message.
    constexpr std::size_t longestKept = 40;
    std::string token;
    bool cut = false;
    while (!endsField(file.peek()) && file.peek() != ' ' && file.peek() != '\t') {
        char next = static_cast<char>(file.get());
        if (token.size() < longestKept)
            token += next;
        else
            cut = true;
    }
    std::optional<double> value = cut ? std::nullopt : parseNumberToken(token);
    if (!value)
        throw Error(file.path(), line, "\"" + printableToken(token, cut) + "\" is not a number");
    return *value;
}

// One of the four characters after the second angle; the line must not end
// before it.
char readPositional(InputFile& file, long line) {
    if (endsField(file.peek()))
        throw Error(file.path(), line, "the line ends before its direction and symbol letters");
    return capital(file.get());
}

} // namespace

HeaderLine readHeaderLine(InputFile& file, int maxHeader) {
    HeaderLine header;
    header.hemisphere = readUpTo(file, 5);
    header.headerMark = readUpTo(file, 3);
    header.header = readUpTo(file, maxHeader);
    skipRestOfLine(file);
    return header;
}

DataLineRead readDataLine(InputFile& file) {
    DataLineRead read;
    read.line.firstAngle = readNumber(file, "first angle", file.lineNumber());
    read.line.secondAngle = readNumber(file, "second angle", file.lineNumber());
    long line = file.lineNumber();
    readPositional(file, line);
    read.line.directionLetter = readPositional(file, line);
    read.separator = readPositional(file, line);
    read.line.symbolLetter = readPositional(file, line);
    skipRestOfLine(file);
    return read;
}

bool atEndOfData(InputFile& file) {
    for (;;) {
        int c = file.peek();
        if (c == -1 || c == endOfFileCharacter)
            return true;
        if (!isWhiteSpace(c))
            return false;
        file.get();
    }
}

std::string headerLineText(const HeaderLine& header) {
    return header.hemisphere + header.headerMark + header.header + "\r\n";
}

std::string dataLineText(const DataLine& line, int width, int decimals, char separator) {
    std::string text = formatReal(line.firstAngle, width, decimals);
    std::string second = formatReal(line.secondAngle, width, decimals);
    // A second angle that fills its columns would run into the first and
    // make the line unreadable; one blank keeps the two numbers apart.
    if (second.front() != ' ')
        text += ' ';
    text += second;
    text += separator;
    text += capital(static_cast<unsigned char>(line.directionLetter));
    text += separator;
    text += capital(static_cast<unsigned char>(line.symbolLetter));
    text += "\r\n";
    return text;
}

void writeHeaderLine(OutputFile& file, const HeaderLine& header) {
    file.write(headerLineText(header));
}

void writeDataLine(OutputFile& file, const DataLine& line, int width, int decimals,
                   char separator) {
    file.write(dataLineText(line, width, decimals, separator));
}

} // namespace stereonet
