#include "apps/oriprep/entry_field.h"

#include "ui/field_input.h"

#include <algorithm>

using namespace stereonet;

namespace {

bool isDigit(int key) {
    return key >= '0' && key <= '9';
}

bool isLetter(int key) {
    return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
}

bool oneOf(int key, std::string_view keys) {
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
        return key == keyEnter || key == '.' || isDigit(key) || (first && oneOf(key, "QR"));
    case entrySecondAngle:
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
    for (;;) {
        console.moveTo(column, row);
        console.write(std::string(width, '_'));
        console.moveTo(column, row);
        std::string typed;
        int limit = width;
        for (;;) {
            int key = readOrdinaryKey(console);
            if (takesBackKey(key)) {
                takeBackLastKey(console, column, row, width, typed);
                // With the remove command taken back, the field is as wide
                // as drawn again.
                if (typed.empty())
                    limit = width;
                continue;
            }
            bool first = typed.empty();
            if (first && capitalFirst(kind) && key > 0 && key < 256)
                key = static_cast<unsigned char>(toUpperAscii(key));
            if (!entryKeyAccepted(kind, key, first))
                continue;
            if (key == keyEnter) {
                console.moveTo(1, console.cursorRow());
                break;
            }
            if (first && kind == entryFirstAngle && key == 'R' && commandWidth > width)
                limit = commandWidth;
            typed += static_cast<char>(key);
            console.write(std::string(1, static_cast<char>(key)));
            if (static_cast<int>(typed.size()) >= limit)
                break;
        }
        std::string answer = tidyAnswer(typed);
        if (answer.empty())
            continue;
        console.moveTo(column, row);
        console.write(std::string(std::max(limit, static_cast<int>(answer.size())), ' '));
        console.moveTo(column, row);
        console.write(answer);
        return answer;
    }
}

void showKeyLetter(Console& console, int column, int row, std::string_view text) {
    if (text.size() > 80)
        text = text.substr(0, 80);
    console.moveTo(column, row);
    console.setHighIntensity(true);
    console.write(text.substr(0, 1));
    console.setHighIntensity(false);
    console.write(text.substr(1));
}
