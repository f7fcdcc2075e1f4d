// The table reader: any bytes give data or one refusal told at a line of
// the file; every datum taken is a direction of the .ORX's kinds within the
// angles' limits, and written back as the export writes it, it reads again
// to the same datum.
#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "stereonet/core/errors.h"
#include "stereonet/formats/orx_format.h"
#include "stereonet/formats/tables.h"

#include <cmath>
#include <string>
#include <vector>

using namespace stereonet;

namespace {

struct Table {
    std::optional<HeaderLine> header;
    std::vector<DataLine> data;
};

Table readAll(const std::string& path) {
    InputFile file(path);
    TableReader reader(file, TableOptions{});
    Table table;
    table.header = reader.headerLine();
    DataLine datum;
    long line = 0;
    while (reader.next(datum, line))
        table.data.push_back(datum);
    return table;
}

bool isKindLetter(char letter) {
    return letter == 'L' || letter == 'P' || letter == 'N' || letter == 'E' || letter == 'S' ||
           letter == 'W';
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enterOwnFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    fuzz::writeFile("IN.CSV", input);
    Table table;
    try {
        table = readAll("IN.CSV");
    } catch (const Error& error) {
        fuzz::check(error.file() == "IN.CSV", "a refusal names the file");
        fuzz::check(error.line() >= 1 && error.line() <= fuzz::lineCount(input),
                    "a refusal names a line of the file");
        fuzz::check(!error.reason().empty(), "a refusal says what is wrong");
        return 0;
    }
    std::string exported =
        tableCommentText(table.header.value_or(HeaderLine{"Lower", " * ", "fuzz"})) +
        tableHeaderText();
    for (const DataLine& datum : table.data) {
        fuzz::check(isKindLetter(datum.directionLetter), "a datum taken has a kind of the .ORX");
        fuzz::check(std::isfinite(datum.firstAngle) && std::isfinite(datum.secondAngle) &&
                        std::fabs(datum.firstAngle) <= largestDataAngle &&
                        std::fabs(datum.secondAngle) <= largestDataAngle,
                    "an angle taken lies within the limits");
        exported += tableRowText(datum);
    }
    fuzz::writeFile("OUT.CSV", exported);
    Table again;
    try {
        again = readAll("OUT.CSV");
    } catch (const Error& error) {
        fuzz::check(false, "a table written back is refused when read again");
    }
    fuzz::check(again.data.size() == table.data.size(), "every datum written back is read again");
    for (std::size_t i = 0; i < table.data.size(); ++i) {
        const DataLine& a = table.data[i];
        const DataLine& b = again.data[i];
        fuzz::check(a.directionLetter == b.directionLetter && a.symbolLetter == b.symbolLetter,
                    "the letters of a datum read back the same");
        fuzz::check(std::fabs(a.firstAngle - b.firstAngle) <= 1e-9 &&
                        std::fabs(a.secondAngle - b.secondAngle) <= 1e-9,
                    "the angles of a datum read back the same");
    }
    return 0;
}
