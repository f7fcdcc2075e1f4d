#pragma once

#include "platform/files.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace stereonet {

// The first line of an orientation data file.
struct HeaderLine {
    std::string hemisphere; // "Upper", "Lower" or "Both " as read (up to 5 characters)
    std::string headerMark; // 3 characters, uninterpreted
    std::string header;
};

// One measurement line.
struct DataLine {
    double firstAngle = 0.0;
    double secondAngle = 0.0;
    char directionLetter = 'L';
    char symbolLetter = 'N';
    // A table's weight cell (TableOptions::weightColumn); 1 otherwise. No
    // .ORX line holds one.
    double weight = 1.0;
};

// A data line together with the separator read before its symbolLetter.
struct DataLineRead {
    DataLine line;
    char separator = ' ';
    // Filled by readNextDataLine: the line as it stands in the file, without
    // its line end, from the start of the line of the first angle to the end
    // of the line of the symbol letter (inner line ends, if any, as CR LF).
    std::string text;
};

// The largest angle, either sign, that the programs take from a data line:
// every datum they take can be written back in its columns and read again.
constexpr double largestDataAngle = 360.0;

// The longest line the readers take, as the table reader: no header or
// datum comes near it, and a stream without line ends (a device, a binary
// file) stops there as an input error instead of being read for ever.
constexpr std::size_t longestLine = 65536;
// The reason of that error: "a line longer than 65536 characters".
std::string lineTooLongReason();

// Reading. LF, CR LF and a lone CR each end a line. Input errors (a token
// that is not a number, a line cut short, a line longer than longestLine)
// throw stereonet::Error naming the file and the line.
HeaderLine readHeaderLine(orivex::platform::InputFile& file, int maxHeader);
// The format alone: any number of at most 40 characters is taken.
DataLineRead readDataLine(orivex::platform::InputFile& file);
// As the programs read their data: readDataLine, and an angle outside
// -largestDataAngle to largestDataAngle is an input error too.
DataLineRead readCheckedDataLine(orivex::platform::InputFile& file);
// readCheckedDataLine for a line that stands whole in the file's buffer
// and holds nothing unusual (two numbers on the line, the four characters,
// the line end): true with the line read as readCheckedDataLine reads it;
// false with nothing taken otherwise, for readCheckedDataLine to read the
// line and report what is wrong with it. read.text is left empty.
bool readWellFormedDataLine(orivex::platform::InputFile& file, DataLineRead& read);
// The same for a line at the start of text, read in place: the bytes the
// line takes with its line end, or 0 when the line is one to leave to
// readCheckedDataLine (also when its line end is not within text).
std::size_t wellFormedDataLine(std::string_view text, DataLineRead& read);
// atEndOfData and readCheckedDataLine in one, keeping the line's text as
// well: false at the end of the data, else true with the line in read.
bool readNextDataLine(orivex::platform::InputFile& file, DataLineRead& read);
// True at the physical end, at a character 26, or when only white space is
// left before either.
bool atEndOfData(orivex::platform::InputFile& file);

// Writing, each line ended by CR LF. A separator other than a blank or a tab
// would run into the number before it, so a blank stands in its place.
void writeHeaderLine(orivex::platform::OutputFile& file, const HeaderLine& header);
void writeDataLine(orivex::platform::OutputFile& file, const DataLine& line, int width, int decimals, char separator);
// The same lines as text, CR LF included, for writers that collect them.
std::string headerLineText(const HeaderLine& header);
std::string dataLineText(const DataLine& line, int width, int decimals, char separator);

} // namespace stereonet
