/*
 * Types scripted keys into single entry fields on an in-memory screen and checks the answer, the
 * keys left unread and what the field shows. A table of cases covers which keys each kind of field
 * accepts; the tests after it look at drawing, the cursor, extended keys and the wider remove
 * command. A field ends at Enter or as soon as it is full. To look at a half-filled field, a test
 * lets the script run out, so that ScriptExhausted stops the entry and leaves the screen as it
 * was.
 */
#include "apps/oriprep/entry_field.h"
#include "platform/screen_buffer.h"

#include <gtest/gtest.h>

using orivex::oriprep::EntryFieldKind;
using orivex::oriprep::entryDirection;
using orivex::oriprep::entryEditorDirection;
using orivex::oriprep::entryEditorLineSymbol;
using orivex::oriprep::entryEditorPlaneSymbol;
using orivex::oriprep::entryFileName;
using orivex::oriprep::entryFirstAngle;
using orivex::oriprep::entrySecondAngle;
using orivex::oriprep::entrySymbol;
using orivex::oriprep::entryUnsignedNumber;
using orivex::oriprep::readEntryField;
using orivex::oriprep::showKeyLetter;
using orivex::platform::ScreenBuffer;
using orivex::platform::ScriptExhausted;

namespace {

struct FieldCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    EntryFieldKind kind;
    int width;
    std::string keys;
    std::string answer;
    // The keys the field must leave unread.
    std::string left = "";
};

class ReadEntryField : public testing::TestWithParam<FieldCase> {};

TEST_P(ReadEntryField, AcceptsItsKeysAndReturnsCapitals) {
    const FieldCase& c = GetParam();
    ScreenBuffer screen;
    screen.typeKeys(c.keys);
    EXPECT_EQ(readEntryField(screen, 30, 7, c.width, c.kind), c.answer);
    std::string left;
    // Reads out what the field did not take. Enter ends a field and is used up, whereas a field
    // that fills up ends itself: "abcdefghX" gives ABCDEFGH and leaves the X.
    while (!screen.scriptEmpty())
        left += static_cast<char>(screen.readKey());
    EXPECT_EQ(left, c.left);
    // The field shows the answer followed by blanks, no underscores.
    EXPECT_EQ(screen.text(30, 7, c.width), c.answer + std::string(c.width - c.answer.size(), ' '));
}

// A refused key is skipped without ending the field. In a first angle, letters count at the start
// alone, so "1qr-2\r" gives 12. Backspace and DEL both take a character back, and an emptied field
// follows the rules for a first key again: "r1\b\bq\r" goes through R, R1, R and nothing to Q.
// Fields of one letter end at the first accepted key, without Enter. In the last case the e is a
// literal of its own, because "\x7fe" would be read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    NineKinds, ReadEntryField,
    testing::Values(
        FieldCase{"NameLowerCaseTakenAsCapitals", entryFileName, 8, "demo\r", "DEMO"},
        FieldCase{"NameFirstKeyMustBeLetterOrDigit", entryFileName, 8, "\r-*1a\r", "1A"},
        FieldCase{"NameRefusesWildcardsAndBlanks", entryFileName, 8, "a* ?/b\r", "AB"},
        FieldCase{"NameOfEightCharactersEndsItself", entryFileName, 8, "abcdefghX", "ABCDEFGH",
                  "X"},
        FieldCase{"DirectionLetterOnly", entryDirection, 1, "\rxlp1w", "W"},
        FieldCase{"EditorDirectionTakesLAndP", entryEditorDirection, 1, "gl", "L"},
        FieldCase{"EditorDirectionTakesStrikeLetters", entryEditorDirection, 1, "s", "S"},
        FieldCase{"SymbolRefusesNAndG", entrySymbol, 1, "nNgG\r+", "+"},
        FieldCase{"SymbolLowerCase", entrySymbol, 1, "z", "Z"},
        FieldCase{"LineSymbolTakesN", entryEditorLineSymbol, 1, "gn", "N"},
        FieldCase{"LineSymbolTakesStar", entryEditorLineSymbol, 1, "*", "*"},
        FieldCase{"PlaneSymbolOnlyGOrN", entryEditorPlaneSymbol, 1, "*dg", "G"},
        FieldCase{"UnsignedNumberRefusesEnterFirstAndMinus", entryUnsignedNumber, 5, "\r-12.5\r",
                  "12.5"},
        FieldCase{"UnsignedNumberPointsTwice", entryUnsignedNumber, 5, "1..2\r", "1..2"},
        FieldCase{"UnsignedNumberFullEndsItself", entryUnsignedNumber, 4, "12345", "1234", "5"},
        FieldCase{"FirstAngleQuitInLowerCase", entryFirstAngle, 5, "q\r", "Q"},
        FieldCase{"FirstAngleRemoveCommand", entryFirstAngle, 5, "r12\r", "R12"},
        FieldCase{"FirstAngleLettersOnlyFirst", entryFirstAngle, 5, "1qr-2\r", "12"},
        FieldCase{"FirstAngleNoMinus", entryFirstAngle, 5, "-5\r", "5"},
        FieldCase{"FirstAngleEnterFirstRedraws", entryFirstAngle, 5, "\r\r360\r", "360"},
        FieldCase{"FirstAngleFullEndsItself", entryFirstAngle, 5, "123.45", "123.4", "5"},
        FieldCase{"SecondAngleMinusOnlyFirst", entrySecondAngle, 5, "-4-5\r", "-45"},
        FieldCase{"SecondAngleNoLetters", entrySecondAngle, 5, "qR9\r", "9"},
        FieldCase{"SecondAngleEnterFirstRedraws", entrySecondAngle, 5, "\r90\r", "90"},
        FieldCase{"NameBackspaceTakesBackALetter", entryFileName, 8, "demx\bo\r", "DEMO"},
        FieldCase{"NameDelTakesBackALetter", entryFileName, 8, "demx\x7fo\r", "DEMO"},
        FieldCase{"NameEmptiedTakesOnlyAFirstKey", entryFileName, 8, "\x7f\ba\b\rb\r", "B"},
        FieldCase{"FirstAngleCommandTakenBackThenQuit", entryFirstAngle, 5, "r1\b\bq\r", "Q"},
        FieldCase{"SecondAngleMinusAgainWhenEmptied", entrySecondAngle, 5, "-\b5\b-5\r", "-5"},
        FieldCase{"LetterFieldIgnoresBackspace", entryDirection, 1,
                  "\b\x7f"
                  "e",
                  "E"}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(ReadEntryFieldScreen, DrawsUnderscoresAndEchoesEachKey) {
    ScreenBuffer screen;
    screen.typeKeys("4");
    // No Enter follows the 4, so the field asks for another key and the script is empty. The
    // exception leaves the field half filled, which the next checks rely on.
    EXPECT_THROW(readEntryField(screen, 36, 5, 5, entryFirstAngle), ScriptExhausted);
    EXPECT_EQ(screen.text(36, 5, 5), "4____");
    // One past the single character typed at column 36.
    EXPECT_EQ(screen.cursorColumn(), 37);
}

TEST(ReadEntryFieldScreen, ExtendedKeysAreDropped) {
    ScreenBuffer screen;
    // A key of 0 announces an extended key whose code comes next. Both have to be dropped
    // together, or the H would enter the name and the answer would be HA.
    screen.typeKey(0);
    screen.typeKey('H'); // the scan code of an arrow key
    screen.typeKeys("a\r");
    EXPECT_EQ(readEntryField(screen, 52, 6, 8, entryFileName), "A");
}

TEST(ReadEntryFieldScreen, RemoveCommandMayRunWiderThanTheField) {
    ScreenBuffer screen;
    screen.typeKeys("r12345X");
    // The last argument is the width for the remove command. R12345 reaches 6 characters and ends
    // itself without Enter, so the X stays for the next reader.
    EXPECT_EQ(readEntryField(screen, 32, 9, 5, entryFirstAngle, 6), "R12345");
    EXPECT_EQ(screen.readKey(), 'X');
    // An angle still ends at the field's own width.
    screen.typeKeys("123456");
    // Starting with a digit, the same call stops at 5, and the 6 stays in the script.
    EXPECT_EQ(readEntryField(screen, 32, 9, 5, entryFirstAngle, 6), "12345");
}

TEST(ReadEntryFieldScreen, BackspaceRestoresTheUnderscore) {
    ScreenBuffer screen;
    screen.typeKeys("123\b\b");
    EXPECT_THROW(readEntryField(screen, 36, 5, 5, entryFirstAngle), ScriptExhausted);
    // Read from one column before the field to one after it, to show that taking keys back does
    // not draw outside columns 36 to 40.
    EXPECT_EQ(screen.text(35, 5, 7), " 1____ ");
    EXPECT_EQ(screen.cursorColumn(), 37);
}

// Taking the remove command back narrows the field to its own width again;
// a key taken back past the underscores leaves a blank.
TEST(ReadEntryFieldScreen, TakingBackTheRemoveCommandNarrowsTheField) {
    ScreenBuffer screen;
    // Six characters are allowed here because of the R; the backspace then takes back the 5, which
    // stood in column 37, past the five underscores.
    screen.typeKeys("r12345\b");
    EXPECT_THROW(readEntryField(screen, 32, 9, 5, entryFirstAngle, 7), ScriptExhausted);
    EXPECT_EQ(screen.text(32, 9, 7), "R1234  ");
    EXPECT_EQ(screen.cursorColumn(), 37);
    // Taking back both the 1 and the R empties the field, so the digits that follow are an angle
    // again and end at five.
    screen.typeKeys("r1\b\b123456");
    EXPECT_EQ(readEntryField(screen, 32, 9, 5, entryFirstAngle, 7), "12345");
    EXPECT_EQ(screen.readKey(), '6');
}

TEST(ShowKeyLetter, FirstCharacterBrightWithoutBrackets) {
    ScreenBuffer screen;
    showKeyLetter(screen, 24, 9, "Continue with this file type ....");
    EXPECT_EQ(screen.text(24, 9, 33), "Continue with this file type ....");
    EXPECT_TRUE(screen.bright(24, 9));
    EXPECT_FALSE(screen.bright(25, 9));
    // The attribute stays low afterwards.
    screen.write("x");
    // The text's 33 characters fill columns 24 to 56, so the x lands in column 57.
    EXPECT_FALSE(screen.bright(57, 9));
}

} // namespace
