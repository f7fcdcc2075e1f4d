/*
 * Reads short answers typed into fixed-width screen fields, and single-key choices, from a
 * Console. The rule-driven readField does the work: it draws the field, passes each key through
 * the rule, echoes what is accepted and finally rewrites the field with the tidied answer. The
 * overload taking a FieldKind only builds such a rule from keyAccepted and reports an empty answer
 * through kind. The readers get their keys from readOrdinaryKey, so scan codes never reach the
 * tests for letters.
 */
#include "ui/field_input.h"

#include <algorithm>

namespace orivex::ui {

using orivex::platform::Console;
using orivex::platform::keyBackspace;
using orivex::platform::keyEnter;

using namespace stereonet;

namespace {

bool isDigit(int key) {
    return key >= '0' && key <= '9';
}

bool oneOf(int key, std::string_view letters) {
    // The range test comes before the cast because narrowing could turn a larger code into a
    // letter: 353 would become 97, which is 'a'.
    return key > 0 && key < 256 && letters.find(static_cast<char>(key)) != std::string_view::npos;
}

// Kinds that offer a choice of letters refuse Enter, so those fields end only by being filled. A
// minus passes only as the first key of a signed real, but points are not counted, so "1..2" is
// accepted and the caller has to check the number.
bool keyAccepted(FieldKind kind, int key, bool first) {
    switch (kind) {
    case fieldFileName:
        return key == keyEnter || (key >= '!' && key <= 'z');
    case fieldHemisphere:
        return oneOf(key, "BLUblu");
    case fieldOutputDevice:
        return oneOf(key, "PRSprs");
    case fieldFigure:
        return oneOf(key, "CGScgs");
    case fieldUnsignedReal:
        return key == keyEnter || key == '.' || isDigit(key);
    case fieldSignedReal:
        return key == keyEnter || key == '.' || isDigit(key) || (first && key == '-');
    case fieldUnsignedInteger:
    case fieldOptionalInteger:
        return key == keyEnter || isDigit(key);
    // fieldLeftEmpty ends up here and accepts no key, so a caller must set kind back before
    // reading the same field again.
    default:
        return false;
    }
}

} // namespace

int readOrdinaryKey(Console& console) {
    for (;;) {
        int key = console.readKey();
        if (key != 0)
            return key;
        console.readKey(); // the scan code of an extended key
    }
}

// A single trailing blank survives: "  ab  c " becomes "AB C ". Input of blanks alone gives an
// empty string.
std::string tidyAnswer(std::string_view typed) {
    std::string answer;
    std::size_t i = 0;
    while (i < typed.size() && typed[i] == ' ')
        ++i;
    for (; i < typed.size(); ++i) {
        if (typed[i] == ' ' && !answer.empty() && answer.back() == ' ')
            continue;
        answer += toUpperAscii(static_cast<unsigned char>(typed[i]));
    }
    return answer;
}

// The outer loop runs once for each drawing of the field, the inner one once for each key.
// rule.accepts must be set, since calling an empty std::function throws.
std::string readField(Console& console, int column, int row, int width, const FieldRule& rule) {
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
                // With the command taken back, the field is as wide as drawn
                // again.
                if (typed.empty())
                    limit = width;
                continue;
            }
            // Worked out anew for each key, so after everything is taken back the next key counts
            // as the first again.
            bool first = typed.empty();
            // The capital has to be made before both the accepts test and the comparison with
            // commandLetter, which see only the changed key.
            if (first && rule.capitalFirst && key > 0 && key < 256)
                key = static_cast<unsigned char>(toUpperAscii(key));
            if (!rule.accepts(key, first))
                continue;
            // This is reached only if accepts lets Enter through, so a rule with mayBeLeftEmpty
            // must accept Enter as well.
            if (first && key == keyEnter && rule.mayBeLeftEmpty) {
                console.moveTo(column, row);
                console.write(std::string(width, ' '));
                return {};
            }
            if (key == keyEnter) {
                console.moveTo(1, console.cursorRow());
                break;
            }
            // With a width of 4 and a commandWidth of 7, the command letter lets three more
            // characters run past the underscores.
            if (first && rule.commandLetter != 0 && key == rule.commandLetter &&
                rule.commandWidth > width)
                limit = rule.commandWidth;
            typed += static_cast<char>(key);
            console.write(std::string(1, static_cast<char>(key)));
            if (static_cast<int>(typed.size()) >= limit)
                break;
        }
        std::string answer = tidyAnswer(typed);
        // Where a rule accepts blanks, typing only blanks also leads here and draws the field
        // again, even if it may be left empty.
        if (answer.empty())
            continue;
        console.moveTo(column, row);
        // Blanks go over the full limit first, because tidying can make the answer shorter than
        // the echoed text and underscores may remain.
        console.write(std::string(std::max(limit, static_cast<int>(answer.size())), ' '));
        console.moveTo(column, row);
        console.write(answer);
        return answer;
    }
}

std::string readField(Console& console, int column, int row, int width, FieldKind& kind) {
    FieldRule rule;
    // The lambda holds its own copy of kind, so the test does not depend on the caller's variable.
    rule.accepts = [kind](int key, bool first) { return keyAccepted(kind, key, first); };
    rule.mayBeLeftEmpty = kind == fieldOptionalInteger;
    std::string answer = readField(console, column, row, width, rule);
    if (answer.empty())
        kind = fieldLeftEmpty;
    return answer;
}

bool takesBackKey(int key) {
    return key == keyBackspace || key == keyDelete;
}

void takeBackLastKey(Console& console, int column, int row, int width, std::string& typed) {
    if (typed.empty())
        return;
    typed.pop_back();
    int position = static_cast<int>(typed.size());
    console.moveTo(column + position, row);
    // In a field 4 wide, taking back the sixth character gives position 5, which had no
    // underscore, so a blank is written. Writing advances the cursor, hence the second moveTo.
    console.write(position < width ? "_" : " ");
    console.moveTo(column + position, row);
}

// text must hold at least one character, as substr(1) on an empty view throws. High intensity is
// switched off afterwards, whatever it was before.
void showKeyedText(Console& console, int column, int row, std::string_view text, KeyMark mark) {
    if (text.size() > 80)
        text = text.substr(0, 80);
    console.moveTo(column, row);
    const bool brackets = mark == KeyMark::Brackets;
    if (brackets)
        console.write("<");
    console.setHighIntensity(true);
    console.write(text.substr(0, 1));
    console.setHighIntensity(false);
    if (brackets)
        console.write(">");
    console.write(text.substr(1));
}

char readChoiceKey(Console& console, std::string_view choices) {
    for (;;) {
        int key = readOrdinaryKey(console);
        // Codes outside 1 to 255 are dropped before toUpperAscii and the search, which work on
        // single characters.
        if (key <= 0 || key > 255)
            continue;
        char upper = toUpperAscii(key);
        if (choices.find(upper) != std::string_view::npos)
            return upper;
    }
}

} // namespace orivex::ui
