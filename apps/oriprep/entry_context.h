#pragma once

#include "platform/console.h"
#include "platform/files.h"
#include "platform/version.h"
#include "stereonet/formats/orx_format.h"

#include <array>
#include <cstdint>
#include <string>

namespace orivex::oriprep {

// Everything one run of ORIPREP keeps from file to file: the console, the
// open data file and what is known about it. Passed by reference to every
// screen.
struct EntryContext {
    explicit EntryContext(orivex::platform::Console& console) : console(console) {}

    orivex::platform::Console& console;
    std::string versionText = orivex::platform::orivexVersionText;
    // The name as typed, in capitals, with ".ORX".
    std::string fileName;
    // The name of the file on disk: fileName, or the existing file whose
    // name differs from it only in case.
    std::string dataFilePath;
    std::string hemisphere;
    std::string headerMark;
    std::string header;
    // The smallest second angle accepted: -90 for "Both ", else 0.
    double lowerBound = 0.0;
    // The number of data lines in the file; on an entry screen the NUMBER of
    // the row being typed. 32-bit, so a file of any size numbers on.
    std::int32_t dataCount = 0;
    // Open for writing at its end from the set-up to the end of the menu.
    orivex::platform::OutputFile dataFile;
};

// What the entry screens and the editor share while one main menu runs.
struct MenuState {
    // Written between the numbers and the letters of a data line.
    char separator = ' ';
    // The NUMBER shown on the first data row of the current page.
    std::int32_t firstNumberOnPage = 1;
};

// The data of the current page, one datum per screen row (index = row).
// The entry screens use rows 5 to 25, the editor rows 4 to 23.
struct EntryPage {
    std::array<stereonet::DataLine, orivex::platform::screenRows + 1> row{};
    // The separator each row was read with (the editor writes it back).
    std::array<char, orivex::platform::screenRows + 1> separator{};
    // The line each row was read from, empty once the datum is modified: an
    // untouched datum is copied as it stands, keeping every digit.
    std::array<std::string, orivex::platform::screenRows + 1> lineAsRead{};
};

} // namespace orivex::oriprep
