#pragma once

#include "platform/console.h"

#include <string>
#include <string_view>

namespace orivex::oriprep {

// The keys an ORIPREP field accepts, with a set for the first key after the
// field is drawn and one for every later key.
using EntryFieldKind = unsigned char;
constexpr EntryFieldKind entryFileName = 1;
constexpr EntryFieldKind entryDirection = 2;
constexpr EntryFieldKind entryEditorDirection = 3;
constexpr EntryFieldKind entrySymbol = 4;
constexpr EntryFieldKind entryEditorLineSymbol = 5;
constexpr EntryFieldKind entryEditorPlaneSymbol = 6;
constexpr EntryFieldKind entryUnsignedNumber = 7;
constexpr EntryFieldKind entryFirstAngle = 8;
constexpr EntryFieldKind entrySecondAngle = 9;

// Whether key is accepted in a field of kind, as the first key or a later one.
bool entryKeyAccepted(EntryFieldKind kind, int key, bool first);

// Reads one field of width characters at (column, row): underscores first,
// accepted keys echoed, Backspace or DEL taking back the last one, ends at
// Enter or when full. Enter as the first key
// draws the field anew. Returns the answer in capitals, never empty, and
// leaves it in the field followed by blanks.
std::string readEntryField(orivex::platform::Console& console, int column, int row, int width, EntryFieldKind kind);

// The first-angle field of the entry screens, which also takes the remove
// command "R" followed by a NUMBER: once "R" is typed, the field runs up to
// commandWidth characters (when that is wider than width), so NUMBERs of more
// than four digits can be named.
std::string readEntryField(orivex::platform::Console& console, int column, int row, int width, EntryFieldKind kind,
                           int commandWidth);

// Writes text at (column, row) with its first character, the key that
// selects it, in high intensity and the rest in low intensity.
void showKeyLetter(orivex::platform::Console& console, int column, int row, std::string_view text);

} // namespace orivex::oriprep
