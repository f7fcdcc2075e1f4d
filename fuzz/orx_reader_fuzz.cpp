// The .ORX reader: a datum it takes is written back, in ORIPREP's columns
// and as the line it read, and read again to the same datum; an input it
// refuses is told at a line of the file.
#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "stereonet/core/errors.h"
#include "stereonet/formats/orx_format.h"

#include <cmath>
#include <string>
#include <vector>

using namespace stereonet;

namespace {

std::vector<DataLineRead> readAll(const std::string& path, HeaderLine& header) {
    InputFile file(path);
    header = readHeaderLine(file, 72);
    std::vector<DataLineRead> data;
    DataLineRead read;
    while (readNextDataLine(file, read))
        data.push_back(read);
    return data;
}

bool sameLetters(const DataLine& a, const DataLine& b) {
    return a.directionLetter == b.directionLetter && a.symbolLetter == b.symbolLetter;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enterOwnFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    fuzz::writeFile("IN.ORX", input);
    HeaderLine header;
    std::vector<DataLineRead> data;
    try {
        data = readAll("IN.ORX", header);
    } catch (const Error& error) {
        fuzz::check(error.file() == "IN.ORX", "a refusal names the file");
        fuzz::check(error.line() >= 1 && error.line() <= fuzz::lineCount(input),
                    "a refusal names a line of the file");
        fuzz::check(!error.reason().empty(), "a refusal says what is wrong");
        return 0;
    }

    // Written back as ORIPREP writes (6 columns, one decimal) and as read.
    std::string columns = headerLineText(header);
    std::string asRead = columns;
    for (const DataLineRead& datum : data) {
        fuzz::check(std::fabs(datum.line.firstAngle) <= largestDataAngle &&
                        std::fabs(datum.line.secondAngle) <= largestDataAngle,
                    "an angle taken lies within the limits");
        columns += dataLineText(datum.line, 6, 1, datum.separator);
        asRead += datum.text + "\r\n";
    }
    fuzz::writeFile("COLUMNS.ORX", columns);
    fuzz::writeFile("ASREAD.ORX", asRead);
    HeaderLine columnsHeader;
    HeaderLine asReadHeader;
    std::vector<DataLineRead> columnsData;
    std::vector<DataLineRead> asReadData;
    try {
        columnsData = readAll("COLUMNS.ORX", columnsHeader);
        asReadData = readAll("ASREAD.ORX", asReadHeader);
    } catch (const Error& error) {
        fuzz::check(false, "data written back are refused when read again");
    }
    fuzz::check(columnsData.size() == data.size() && asReadData.size() == data.size(),
                "every datum written back is read again");
    fuzz::check(headerLineText(columnsHeader) == headerLineText(header),
                "the header line reads back the same");
    for (std::size_t i = 0; i < data.size(); ++i) {
        const DataLine& taken = data[i].line;
        const DataLine& fromColumns = columnsData[i].line;
        const DataLine& fromText = asReadData[i].line;
        fuzz::check(sameLetters(taken, fromColumns) && sameLetters(taken, fromText),
                    "the letters of a datum read back the same");
        // One decimal: within half a tenth, and the same line once rounded.
        fuzz::check(std::fabs(fromColumns.firstAngle - taken.firstAngle) <= 0.05 + 1e-9 &&
                        std::fabs(fromColumns.secondAngle - taken.secondAngle) <= 0.05 + 1e-9,
                    "the angles written in columns read back to one decimal");
        fuzz::check(dataLineText(fromColumns, 6, 1, columnsData[i].separator) ==
                        dataLineText(taken, 6, 1, data[i].separator),
                    "a datum in columns writes back unchanged");
        fuzz::check(fromText.firstAngle == taken.firstAngle &&
                        fromText.secondAngle == taken.secondAngle &&
                        asReadData[i].separator == data[i].separator,
                    "a datum copied as read reads back exactly");
    }
    return 0;
}
