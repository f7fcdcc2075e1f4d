/*
 * Turns an entry field kind into the key filter and options given to the shared readField. The
 * filter judges single keys, not the finished text, so the entry screens and the editor check the
 * ranges of angles themselves and ask again. No state is kept from one field to the next.
 */
#include "apps/oriprep/entry_field.h"

#include "ui/field_input.h"

using orivex::ui::FieldRule;
using orivex::ui::KeyMark;
using orivex::ui::readField;
using orivex::ui::showKeyedText;

using orivex::platform::Console;
using orivex::platform::keyEnter;

namespace orivex::oriprep {

using namespace stereonet;

namespace {

bool isDigit(int key) {
    return key >= '0' && key <= '9';
}

bool isLetter(int key) {
    return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
}

bool oneOf(int key, std::string_view keys) {
    // The range test must come before the cast: a key code of 337 could otherwise narrow to 81 and
    // pass as 'Q'.
    return key > 0 && key < 256 && keys.find(static_cast<char>(key)) != std::string_view::npos;
}

// Kinds 8 and 9 test, and keep, the capital of their first key.
bool capitalFirst(EntryFieldKind kind) {
    return kind == entryFirstAngle || kind == entrySecondAngle;
}

} // namespace

bool entryKeyAccepted(EntryFieldKind kind, int key, bool first) {
    switch (kind) {
    case entryFileName:
        return isDigit(key) || isLetter(key) || (!first && key == keyEnter);
    case entryDirection:
        return oneOf(key, "ENSWensw");
    case entryEditorDirection:
        return oneOf(key, "ELNPSWelnpsw");
    case entrySymbol:
        return oneOf(key, "*+DSTXYZdstxyz");
    case entryEditorLineSymbol:
        return oneOf(key, "*+DNSTXYZdnstxyz");
    case entryEditorPlaneSymbol:
        return oneOf(key, "GNgn");
    case entryUnsignedNumber:
        return key == '.' || isDigit(key) || (!first && key == keyEnter);
    case entryFirstAngle:
        // Capitals are enough here, since capitalFirst has the first key tested as its capital.
        return key == keyEnter || key == '.' || isDigit(key) || (first && oneOf(key, "QR"));
    case entrySecondAngle:
        // The minus is accepted whatever the hemisphere; with a lowerBound of 0, "-5" can be typed
        // but the caller's range check then refuses it.
        return key == keyEnter || key == '.' || isDigit(key) || (first && key == '-');
    default:
        return false;
    }
}

std::string readEntryField(Console& console, int column, int row, int width, EntryFieldKind kind) {
    return readEntryField(console, column, row, width, kind, width);
}

std::string readEntryField(Console& console, int column, int row, int width, EntryFieldKind kind,
                           int commandWidth) {
    FieldRule rule;
    rule.accepts = [kind](int key, bool first) { return entryKeyAccepted(kind, key, first); };
    rule.capitalFirst = capitalFirst(kind);
    // When the row being typed has NUMBER 12346, the entry screen passes 1 + 5 = 6 as
    // commandWidth, so "R12345" fits although an angle has only 5 characters.
    if (kind == entryFirstAngle) {
        rule.commandLetter = 'R';
        rule.commandWidth = commandWidth;
    }
    return readField(console, column, row, width, rule);
}

void showKeyLetter(Console& console, int column, int row, std::string_view text) {
    showKeyedText(console, column, row, text, KeyMark::Bright);
}

} // namespace orivex::oriprep
