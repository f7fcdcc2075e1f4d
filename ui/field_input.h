#pragma once

#include "platform/console.h"
#include "stereonet/core/numbers.h"

#include <string>
#include <string_view>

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

// Reads one fixed-width field at (column, row): underscores first, accepted
// keys echoed, Backspace or DEL taking back the last one, ends at Enter or
// when full; returns the answer in capitals and leaves it in the field
// followed by blanks.
std::string readField(Console& console, int column, int row, int width, FieldKind& kind);

// DEL, which many terminals send for Backspace.
constexpr int keyDelete = 127;
// Whether key takes back the last character typed into a field.
bool takesBackKey(int key);
// Takes the last character off typed, the text of the field at (column, row)
// drawn width underscores wide, and shows the field's underscore in its
// place again (a blank past the underscores). An empty typed is left alone.
void takeBackLastKey(Console& console, int column, int row, int width, std::string& typed);

// Writes "<", the first character of text in high intensity, ">", then the
// rest of text in low intensity.
void showKeyedText(Console& console, int column, int row, std::string_view text);

// Tidies a typed answer: leading blanks dropped, runs of blanks kept as one,
// letters in capitals.
std::string tidyAnswer(std::string_view typed);

// Reads keys until one of choices (capitals) arrives; a lower-case letter
// counts as its capital. Returns the capital.
char readChoiceKey(Console& console, std::string_view choices);

// The next key that is not an extended key: an extended key's two codes
// (0 and its scan code) are read and dropped, so a screen that takes only
// ordinary keys never mistakes a scan code for a letter.
int readOrdinaryKey(Console& console);
