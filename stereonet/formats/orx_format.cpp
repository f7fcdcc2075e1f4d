#include "stereonet/formats/orx_format.h"

#include "stereonet/core/errors.h"
#include "stereonet/core/numbers.h"

#include <optional>
#include <string_view>
#include <vector>

using orivex::platform::InputFile;
using orivex::platform::OutputFile;
using orivex::platform::endOfFileCharacter;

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

[[noreturn]] void lineTooLong(const InputFile& file) {
    throw Error(file.path(), file.lineNumber(), lineTooLongReason());
}

// The file read for one line, keeping the bytes taken from it when asked:
// the text of a data line is what the editor copies when nobody changed the
// datum. The characters since the last line end are counted, so that a line
// longer than longestLine stops the reading.
struct LineSource {
    InputFile& file;
    bool keepingText;
    std::string text;
    std::size_t lineLength = 0;

    int peek() { return file.peek(); }
    int get() {
        int c = file.get();
        if (c == -1)
            return c;
        if (isLineEnd(c))
            lineLength = 0;
        else if (++lineLength > longestLine)
            lineTooLong(file);
        if (keepingText)
            text += static_cast<char>(c);
        return c;
    }
};

std::string readUpTo(LineSource& source, int count) {
    std::string text;
    while (static_cast<int>(text.size()) < count && !endsField(source.peek()))
        text += static_cast<char>(source.get());
    return text;
}

// The rest of the line and its line end (LF, CR LF or a lone CR), which is
// not kept with the text. A character 26 is left in place: it ends the data
// and atEndOfData has to see it.
void skipRestOfLine(LineSource& source) {
    for (;;) {
        int c = source.peek();
        if (c == -1 || c == endOfFileCharacter)
            return;
        if (isLineEnd(c)) {
            source.file.get();
            if (c == '\r' && source.peek() == '\n')
                source.file.get();
            return;
        }
        source.get();
    }
}

// A datum whose numbers stand on lines of their own keeps its inner line
// ends, each written as the writers write them.
std::string withLineEndsAsWritten(const std::string& text) {
    std::string written;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isLineEnd(text[i])) {
            written += text[i];
            continue;
        }
        written += "\r\n";
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return written;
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
// the line when they do. With limited, an angle outside -360 to 360 is an
// input error as well.
double readNumber(LineSource& source, const char* name, long lineOfDatum, bool limited) {
    InputFile& file = source.file;
    while (isWhiteSpace(source.peek()))
        source.get();
    int c = source.peek();
    if (c == -1 || c == endOfFileCharacter)
        throw Error(file.path(), lineOfDatum, std::string("the data end before the ") + name);
    long line = file.lineNumber();
    // A token longer than any number is still read to its end, but only its
    // start is kept for the message.
    constexpr std::size_t longestKept = 40;
    std::string token;
    bool cut = false;
    while (!endsField(source.peek()) && source.peek() != ' ' && source.peek() != '\t') {
        char next = static_cast<char>(source.get());
        if (token.size() < longestKept)
            token += next;
        else
            cut = true;
    }
    std::optional<double> value = cut ? std::nullopt : parseNumberToken(token);
    if (!value)
        throw Error(file.path(), line, "\"" + printableToken(token, cut) + "\" is not a number");
    if (limited && !(*value >= -largestDataAngle && *value <= largestDataAngle))
        throw Error(file.path(), line,
                    "\"" + printableToken(token, cut) + "\" is not an angle from -360 to 360");
    return *value;
}

// One of the four characters after the second angle; the line must not end
// before it.
char readPositional(LineSource& source, long line) {
    if (endsField(source.peek()))
        throw Error(source.file.path(), line,
                    "the line ends before its direction and symbol letters");
    return capital(source.get());
}

DataLineRead readDataLineFrom(LineSource& source, bool limited) {
    InputFile& file = source.file;
    DataLineRead read;
    read.line.firstAngle = readNumber(source, "first angle", file.lineNumber(), limited);
    read.line.secondAngle = readNumber(source, "second angle", file.lineNumber(), limited);
    long line = file.lineNumber();
    readPositional(source, line);
    read.line.directionLetter = readPositional(source, line);
    read.separator = readPositional(source, line);
    read.line.symbolLetter = readPositional(source, line);
    skipRestOfLine(source);
    read.text = withLineEndsAsWritten(source.text);
    return read;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool endsFieldByte(char c) {
    return c == endOfFileCharacter || isLineEnd(static_cast<unsigned char>(c));
}

// A number token of the well-formed line at text[at]: its value when it is
// a number of at most 40 characters within the angle limits, ended by a
// blank or a tab; at moves past the token.
std::optional<double> wellFormedNumber(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && !isBlank(text[at]) && !endsFieldByte(text[at]))
        ++at;
    if (at >= text.size() || !isBlank(text[at]) || at - start > 40)
        return std::nullopt;
    const std::optional<double> value = parseNumberToken(text.substr(start, at - start));
    if (!value || !(*value >= -largestDataAngle && *value <= largestDataAngle))
        return std::nullopt;
    return value;
}

} // namespace

std::string lineTooLongReason() {
    return "a line longer than " + std::to_string(longestLine) + " characters";
}

std::size_t wellFormedDataLine(std::string_view text, DataLineRead& read) {
    std::size_t at = 0;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    const std::optional<double> first = wellFormedNumber(text, at);
    if (!first)
        return 0;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    const std::optional<double> second = wellFormedNumber(text, at);
    // The blank or tab that ends the second angle is the first of the four
    // characters after it.
    if (!second || at + 4 > text.size())
        return 0;
    for (std::size_t k = at + 1; k < at + 4; ++k)
        if (endsFieldByte(text[k]))
            return 0;
    read.line.firstAngle = *first;
    read.line.secondAngle = *second;
    read.line.directionLetter = capital(static_cast<unsigned char>(text[at + 1]));
    read.separator = capital(static_cast<unsigned char>(text[at + 2]));
    read.line.symbolLetter = capital(static_cast<unsigned char>(text[at + 3]));
    read.text.clear();
    at += 4;
    while (at < text.size() && !endsFieldByte(text[at]))
        ++at;
    // The line end taken as skipRestOfLine takes it; a character 26, or a
    // line end at the text's edge, is left to the full reader.
    if (at >= text.size() || text[at] == endOfFileCharacter)
        return 0;
    if (text[at] == '\r') {
        if (at + 1 >= text.size())
            return 0;
        if (text[at + 1] == '\n')
            ++at;
    }
    return at + 1;
}

bool readWellFormedDataLine(InputFile& file, DataLineRead& read) {
    const std::size_t taken = wellFormedDataLine(file.buffered(), read);
    if (taken == 0)
        return false;
    file.skipBuffered(taken);
    return true;
}

HeaderLine readHeaderLine(InputFile& file, int maxHeader) {
    LineSource source{file, false, {}};
    HeaderLine header;
    header.hemisphere = readUpTo(source, 5);
    header.headerMark = readUpTo(source, 3);
    header.header = readUpTo(source, maxHeader);
    skipRestOfLine(source);
    return header;
}

DataLineRead readDataLine(InputFile& file) {
    LineSource source{file, false, {}};
    return readDataLineFrom(source, false);
}

DataLineRead readCheckedDataLine(InputFile& file) {
    LineSource source{file, false, {}};
    return readDataLineFrom(source, true);
}

bool readNextDataLine(InputFile& file, DataLineRead& read) {
    LineSource source{file, true, {}};
    // The white space before the data is skipped as atEndOfData skips it,
    // but the blanks that open the datum's own line belong to its text.
    for (;;) {
        int c = source.peek();
        if (c == -1 || c == endOfFileCharacter)
            return false;
        if (!isWhiteSpace(c))
            break;
        if (isLineEnd(source.get()))
            source.text.clear();
    }
    read = readDataLineFrom(source, true);
    return true;
}

bool atEndOfData(InputFile& file) {
    std::size_t blanks = 0;
    for (;;) {
        int c = file.peek();
        if (c == -1 || c == endOfFileCharacter)
            return true;
        if (!isWhiteSpace(c))
            return false;
        blanks = isLineEnd(c) ? 0 : blanks + 1;
        if (blanks > longestLine)
            lineTooLong(file);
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
    // Only a blank or a tab ends the second angle for the reader.
    if (separator != ' ' && separator != '\t')
        separator = ' ';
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
