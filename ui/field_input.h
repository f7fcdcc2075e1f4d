#pragma once

#include "platform/console.h"
#include "stereonet/core/numbers.h"

#include <functional>
#include <string>
#include <string_view>

namespace orivex::ui {

// The keys a field accepts. Kind 10 turns into 11 when Enter is the very
// first key (an optional field left empty).
using FieldKind = unsigned char;
constexpr FieldKind fieldFileName = 2;
constexpr FieldKind fieldHemisphere = 3;
constexpr FieldKind fieldOutputDevice = 4;
constexpr FieldKind fieldFigure = 5;
constexpr FieldKind fieldUnsignedReal = 7;
constexpr FieldKind fieldSignedReal = 8;
constexpr FieldKind fieldUnsignedInteger = 9;
constexpr FieldKind fieldOptionalInteger = 10;
constexpr FieldKind fieldLeftEmpty = 11;

// What a field takes: the keys it accepts, as the first key after it is
// drawn or as a later one, and the ways the two programs' fields differ.
struct FieldRule {
    std::function<bool(int key, bool first)> accepts;
    // The first key is taken as its capital before it is tested.
    bool capitalFirst = false;
    // Enter as the very first key leaves the field empty and ends it (an
    // optional field); otherwise an empty answer draws the field anew.
    bool mayBeLeftEmpty = false;
    // Typed as the first key, this letter lets the field run on to
    // commandWidth characters (a command with a number after it).
    char commandLetter = 0;
    int commandWidth = 0;
};

// Reads one fixed-width field at (column, row): underscores first, accepted
// keys echoed, Backspace or DEL taking back the last one, ends at Enter or
// when full. Returns the answer in capitals, tidied (tidyAnswer), and leaves
// it in the field followed by blanks; an empty answer only where the rule
// allows one, with the field blanked.
std::string readField(orivex::platform::Console& console, int column, int row, int width, const FieldRule& rule);

// ORIVEX's fields by their kind: kind becomes fieldLeftEmpty when an
// optional field is left empty.
std::string readField(orivex::platform::Console& console, int column, int row, int width, FieldKind& kind);

// DEL, which many terminals send for Backspace.
constexpr int keyDelete = 127;
// Whether key takes back the last character typed into a field.
bool takesBackKey(int key);
// Takes the last character off typed, the text of the field at (column, row)
// drawn width underscores wide, and shows the field's underscore in its
// place again (a blank past the underscores). An empty typed is left alone.
void takeBackLastKey(orivex::platform::Console& console, int column, int row, int width, std::string& typed);

// How the key of a choice is marked: "<" and ">" about it, or its high
// intensity alone.
enum class KeyMark { Brackets, Bright };

// Writes text at (column, row) with its first character, the key that
// selects it, in high intensity (in "<" ">" with KeyMark::Brackets) and the
// rest in low intensity.
void showKeyedText(orivex::platform::Console& console, int column, int row, std::string_view text,
                   KeyMark mark = KeyMark::Brackets);

// Tidies a typed answer: leading blanks dropped, runs of blanks kept as one,
// letters in capitals.
std::string tidyAnswer(std::string_view typed);

// Reads keys until one of choices (capitals) arrives; a lower-case letter
// counts as its capital. Returns the capital.
char readChoiceKey(orivex::platform::Console& console, std::string_view choices);

// The next key that is not an extended key: an extended key's two codes
// (0 and its scan code) are read and dropped, so a screen that takes only
// ordinary keys never mistakes a scan code for a letter.
int readOrdinaryKey(orivex::platform::Console& console);

} // namespace orivex::ui
