#pragma once

#include "platform/console.h"
#include "platform/files.h"

#include <string>

namespace orivex::oriconv {

// What one ORICONV run works with.
struct ConversionState {
    std::string name;       // the first 8 characters typed, as typed
    std::string inputName;  // name followed by ".DTA"
    std::string outputName; // name followed by ".ORX"
    std::string hemisphere; // "Upper", "Lower" or "Both "
    std::string title;      // at most 75 characters of the legacy first line
    long count = 0;         // data converted
};

// Limits of the legacy first line: read this much, keep this much.
constexpr int legacyTitleRead = 80;
constexpr int legacyTitleKept = 75;

// The legacy first line: at most legacyTitleRead characters up to its line
// end, the rest of the line skipped, the first legacyTitleKept returned.
std::string readLegacyTitle(orivex::platform::InputFile& input);

// Converts the whole legacy file into the .ORX text written to output:
// the hemisphere word directly followed by the title, then every datum in
// the standard form. Returns the number of data. A bad datum ends the
// program through failWith, naming the file and the line.
long convertLegacyData(orivex::platform::InputFile& input, const std::string& hemisphere, std::string& title,
                       orivex::platform::ReplacementFile& output);

// The whole program: the screen, the name, the hemisphere, the conversion.
void runOriconv(orivex::platform::Console& console);

} // namespace orivex::oriconv
