#pragma once

#include "platform/files.h"

#include <string>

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
};

// A data line together with the separator read before its symbolLetter.
struct DataLineRead {
    DataLine line;
    char separator = ' ';
};

// Reading. Input errors (a token that is not a number, a line cut short)
// throw stereonet::Error naming the file and the line.
HeaderLine readHeaderLine(InputFile& file, int maxHeader);
DataLineRead readDataLine(InputFile& file);
// True at the physical end, at a character 26, or when only white space is
// left before either.
bool atEndOfData(InputFile& file);

// Writing, each line ended by CR LF.
void writeHeaderLine(OutputFile& file, const HeaderLine& header);
void writeDataLine(OutputFile& file, const DataLine& line, int width, int decimals, char separator);
// The same lines as text, CR LF included, for writers that collect them.
std::string headerLineText(const HeaderLine& header);
std::string dataLineText(const DataLine& line, int width, int decimals, char separator);

} // namespace stereonet
