// The .ORX reader: a datum it takes is written back, in ORIPREP's columns
// and as the line it read, and read again to the same datum; an input it
// refuses is told at a line of the file. A diagram's loading of the same
// bytes takes the same data or refuses them at the same line.
#include "fuzz/fuzz_support.h"
#include "fuzz/loading_check.h"
#include "platform/files.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/diagram/directions.h"
#include "stereonet/diagram/load_data.h"
#include "stereonet/formats/orx_format.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using orivex::platform::InputFile;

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

// A diagram's loading, which parses in batches on several threads, against
// reading one line after another: the same ordinary data in the same order,
// the same count of special data, or the same fault at the same line.
void checkLoading(const std::string& path) {
    fuzz::ReadData expected;
    std::optional<Error> fault;
    bool consistent = true;
    try {
        InputFile file(path);
        const HeaderLine header = readHeaderLine(file, 80);
        if (!hemisphereOfWord(header.hemisphere)) {
            consistent = false;
        } else {
            while (!atEndOfData(file)) {
                const long line = file.lineNumber();
                const DataLine datum = readCheckedDataLine(file).line;
                if (!isDirectionLetter(datum.directionLetter))
                    throw Error(path, line, "a letter");
                expected.add(datum, *hemisphereOfWord(header.hemisphere));
            }
        }
    } catch (const Error& error) {
        fault = error;
    }
    DiagramSettings settings;
    const ScopedExecution execution(3);
    Diagram diagram = prepareDiagram(settings);
    MemoryRecords records;
    try {
        InputFile file(path);
        loadOrientationData(file, diagram, records);
        fuzz::check(consistent && !fault, "the loader takes what the reader takes");
    } catch (const InconsistentDataFile&) {
        fuzz::check(!consistent, "the loader refuses the header the reader finds wrong");
        return;
    } catch (const Error& error) {
        fuzz::check(fault.has_value(), "the loader refuses only what the reader refuses");
        if (!fault)
            return;
        fuzz::check(error.line() == fault->line(), "the loader's fault is at the reader's line");
        fuzz::check(fault->reason() == "a letter" || error.reason() == fault->reason(),
                    "the loader's fault is the reader's");
        return;
    }
    fuzz::checkSameLoad(diagram, records, expected);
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
    checkLoading("IN.ORX");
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
