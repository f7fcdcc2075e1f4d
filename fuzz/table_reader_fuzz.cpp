// The table reader: any bytes give data or one refusal told at a line of
// the file; every datum taken is a direction of the .ORX's kinds within the
// angles' limits, and written back as the export writes it, it reads again
// to the same datum. A diagram's loading of the same bytes takes the same
// data or refuses them at the same line.
#include "fuzz/fuzz_support.h"
#include "fuzz/loading_check.h"
#include "platform/files.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/diagram/directions.h"
#include "stereonet/diagram/load_data.h"
#include "stereonet/formats/orx_format.h"
#include "stereonet/formats/tables.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using orivex::platform::InputFile;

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

// A diagram's loading, whose plain rows are parsed in batches on several
// threads, against the reader's rows one after another: the same ordinary
// data in order and count of special data, or the same fault at the same
// line.
void checkLoading(const std::string& path) {
    std::optional<Table> table;
    std::optional<Error> fault;
    try {
        table = readAll(path);
    } catch (const Error& error) {
        fault = error;
    }
    DiagramSettings settings;
    const ScopedExecution execution(3);
    Diagram diagram = prepareDiagram(settings);
    MemoryRecords records;
    try {
        InputFile file(path);
        loadTableData(file, TableOptions{}, diagram, records);
    } catch (const Error& error) {
        fuzz::check(fault.has_value(), "the loader refuses only what the reader refuses");
        if (fault)
            fuzz::check(error.line() == fault->line() && error.reason() == fault->reason(),
                        "the loader's fault is the reader's, at its line");
        return;
    }
    fuzz::check(table.has_value(), "the loader takes what the reader takes");
    if (!table)
        return;
    const Hemisphere hemisphere =
        hemisphereOfWord(table->header ? table->header->hemisphere : "Lower")
            .value_or(Hemisphere::Lower);
    fuzz::ReadData expected;
    for (const DataLine& datum : table->data)
        expected.add(datum, hemisphere);
    fuzz::checkSameLoad(diagram, records, expected);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enterOwnFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    fuzz::writeFile("IN.CSV", input);
    checkLoading("IN.CSV");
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
