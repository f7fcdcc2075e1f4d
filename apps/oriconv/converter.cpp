#include "apps/oriconv/converter.h"

#include "platform/process.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/numbers.h"
#include "stereonet/formats/orx_format.h"
#include "ui/field_input.h"

#include <cerrno>
#include <cstring>
#include <optional>

using orivex::ui::readChoiceKey;
using orivex::ui::readOrdinaryKey;
using orivex::ui::showKeyedText;

using orivex::platform::Console;
using orivex::platform::InputFile;
using orivex::platform::ReplacementFile;
using orivex::platform::endOfFileCharacter;
using orivex::platform::failWith;
using orivex::platform::findFileIgnoringCase;
using orivex::platform::screenColumns;

namespace orivex::oriconv {

using namespace stereonet;

namespace {

constexpr int nameLength = 8;

bool endsTheTitle(int c) {
    return c == -1 || c == '\r' || c == '\n' || c == endOfFileCharacter;
}

void showIntroduction(Console& console) {
    console.clearScreen();
    console.writeAt(10, 2, "This program converts data files prepared for use with");
    console.writeAt(10, 3, "ORIVEX versions 1.1 to 1.4, which have the extension .DTA,");
    console.writeAt(10, 4, "for use with ORIVEX versions 1.5 and later, which have the");
    console.writeAt(10, 5, "extension .ORX");
}

void askForName(Console& console, ConversionState& state) {
    console.writeAt(10, 8, "Enter filename to be converted (with no extension) > ");
    // The line may run to the end of the row; only its first characters count.
    std::string typed = console.readLine(screenColumns - console.cursorColumn() + 1);
    state.name = typed.substr(0, nameLength);
    state.inputName = state.name + ".DTA";
    state.outputName = state.name + ".ORX";
    console.writeAt(25, 10, "Input file is  : ");
    console.write(state.inputName);
    console.writeAt(25, 11, "Output file is : ");
    console.write(state.outputName);
}

void askForHemisphere(Console& console, ConversionState& state) {
    console.writeAt(10, 14, "Indicate the Hemisphere on which the data were measured :");
    showKeyedText(console, 20, 16, "Upper, ");
    showKeyedText(console, 29, 16, "Lower or ");
    showKeyedText(console, 40, 16, "Both > ");
    switch (readChoiceKey(console, "BLU")) {
    case 'L':
        state.hemisphere = "Lower";
        break;
    case 'U':
        state.hemisphere = "Upper";
        break;
    default:
        state.hemisphere = "Both ";
        break;
    }
    console.write(state.hemisphere);
}

// The name typed may differ in case from the file on disk. An .ORX file of
// the same name in any case is the one replaced; a new one gets the name in
// capitals, as the other programs form their names.
std::string outputPathFor(const std::string& outputName) {
    if (std::optional<std::string> existing = findFileIgnoringCase(outputName))
        return *existing;
    return upperCaseText(outputName);
}

} // namespace

std::string readLegacyTitle(InputFile& input) {
    std::string title;
    while (static_cast<int>(title.size()) < legacyTitleRead && !endsTheTitle(input.peek()))
        title += static_cast<char>(input.get());
    // The rest of the line up to its line end: LF, CR LF or a lone CR; a
    // line without an end in sight stops as the .ORX reader stops it.
    std::size_t length = title.size();
    while (input.peek() != -1 && input.peek() != endOfFileCharacter) {
        if (++length > stereonet::longestLine)
            throw stereonet::Error(input.path(), input.lineNumber(),
                                   stereonet::lineTooLongReason());
        int c = input.get();
        if (c == '\r' && input.peek() == '\n')
            input.get();
        if (c == '\r' || c == '\n')
            break;
    }
    if (title.size() > legacyTitleKept)
        title.resize(legacyTitleKept);
    return title;
}

long convertLegacyData(InputFile& input, const std::string& hemisphere, std::string& title,
                       ReplacementFile& output) {
    title = readLegacyTitle(input);
    output.writeLine(hemisphere + title);
    long count = 0;
    while (!atEndOfData(input)) {
        ++count;
        DataLine datum = readCheckedDataLine(input).line;
        output.write(dataLineText(datum, 6, 1, ' '));
    }
    return count;
}

void runOriconv(Console& console) {
    ConversionState state;
    showIntroduction(console);
    askForName(console, state);
    askForHemisphere(console, state);

    std::optional<std::string> inputPath = findFileIgnoringCase(state.inputName);
    if (!inputPath)
        failWith("opening " + state.inputName, std::strerror(ENOENT));
    InputFile input(*inputPath);
    {
        // The old .ORX stays as it is until the whole input has converted.
        ReplacementFile output(outputPathFor(state.outputName));
        state.count = convertLegacyData(input, state.hemisphere, state.title, output);
        output.commit();
    }
    input.close();

    console.writeAt(10, 20, "Total number of data = ");
    console.write(formatInteger(state.count, 3));
    console.writeAt(25, 22, "PRESS ANY KEY TO CONTINUE");
    readOrdinaryKey(console);
}

} // namespace orivex::oriconv
