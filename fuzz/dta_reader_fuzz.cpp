// ORICONV's .DTA reader: a file it converts gives an .ORX that reads back
// to the same data, to the one decimal written; a file it refuses is told at
// a line of the file and leaves the old .ORX as it was, with no temporary
// file beside it.
#include "apps/oriconv/converter.h"
#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "platform/process.h"
#include "stereonet/core/errors.h"
#include "stereonet/formats/orx_format.h"

#include <cmath>
#include <string>
#include <vector>

using orivex::oriconv::convertLegacyData;
using orivex::oriconv::legacyTitleKept;
using orivex::oriconv::readLegacyTitle;
using orivex::platform::InputFile;
using orivex::platform::ReplacementFile;
using orivex::platform::setProgramName;

using namespace stereonet;

namespace {

// Put in place as IN.ORX before every input, so that a refusal can be checked by comparing the
// whole file with this text.
const std::string oldOrx = "Lower * the file converted before\r\n  10.0  20.0 L N\r\n";

// The data of the .DTA as the converter reads them.
std::vector<DataLine> legacyData(const std::string& path) {
    // A second pass over the same file, independent of the converter's own loop. The title has to
    // be read first, since the data start after it.
    InputFile file(path);
    readLegacyTitle(file);
    std::vector<DataLine> data;
    while (!atEndOfData(file))
        data.push_back(readCheckedDataLine(file).line);
    return data;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enterOwnFolder();
    setProgramName("ORICONV");
    return 0;
}

// Converts the input over an existing .ORX, then checks either the refusal or the result. After a
// success both files are read again and compared datum by datum.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    fuzz::writeFile("IN.DTA", input);
    fuzz::writeFile("IN.ORX", oldOrx);
    std::string title;
    long count = 0;
    // Both files are local to this block, so they are closed before a handler or the checks below
    // look at the folder. The commit comes last: an error thrown during conversion skips it.
    try {
        InputFile file("IN.DTA");
        ReplacementFile output("IN.ORX");
        count = convertLegacyData(file, "Lower", title, output);
        output.commit();
    } catch (const Error& error) {
        fuzz::check(error.file() == "IN.DTA", "a refusal names the file");
        fuzz::check(error.line() >= 1 && error.line() <= fuzz::lineCount(input),
                    "a refusal names a line of the file");
        fuzz::check(fuzz::readFile("IN.ORX") == oldOrx, "a refusal leaves the old .ORX as it was");
        // The two files expected are IN.DTA and IN.ORX; a temporary file left behind would be a
        // third.
        fuzz::checkNoStrayFiles(2);
        return 0;
    }
    fuzz::checkNoStrayFiles(2);

    // Called outside any try block: the converter has accepted this file, so an error on reading
    // it again ends the run as a failure.
    const std::vector<DataLine> legacy = legacyData("IN.DTA");
    fuzz::check(static_cast<long>(legacy.size()) == count, "the count is that of the data read");
    fuzz::check(title.size() <= static_cast<std::size_t>(legacyTitleKept),
                "the title is kept short");
    const std::string written = fuzz::readFile("IN.ORX");
    // 5 is the length of "Lower" and 2 that of the line end; the title follows the hemisphere
    // directly. A title of 10 characters makes 17 to compare.
    fuzz::check(written.compare(0, 5 + title.size() + 2, "Lower" + title + "\r\n") == 0,
                "the .ORX opens with the hemisphere and the title");

    std::vector<DataLine> converted;
    try {
        InputFile file("IN.ORX");
        // The header line must be taken off before the data lines can be read.
        readHeaderLine(file, 80);
        DataLineRead read;
        while (readNextDataLine(file, read))
            converted.push_back(read.line);
    } catch (const Error&) {
        fuzz::check(false, "the .ORX written is refused when read");
    }
    // Equal sizes also let the loop below use one index for both lists.
    fuzz::check(converted.size() == legacy.size(), "every datum converted reads back");
    for (std::size_t i = 0; i < legacy.size(); ++i) {
        fuzz::check(converted[i].directionLetter == legacy[i].directionLetter &&
                        converted[i].symbolLetter == legacy[i].symbolLetter,
                    "the letters of a datum convert unchanged");
        // Rounding to one decimal moves an angle by at most 0.05: 12.34 becomes 12.3, which is
        // 0.04 away. The extra 1e-9 allows for binary fractions when the difference is right at
        // the limit.
        fuzz::check(std::fabs(converted[i].firstAngle - legacy[i].firstAngle) <= 0.05 + 1e-9 &&
                        std::fabs(converted[i].secondAngle - legacy[i].secondAngle) <= 0.05 + 1e-9,
                    "the angles convert to one decimal");
    }
    return 0;
}
