/*
 * Checks the field reader, the keyed-text writer and the choice reader against a ScreenBuffer in
 * place of a real console. A test queues its keys first, calls the function, then compares the
 * answer, the screen text, the cursor or the bright cells. A read past the last queued key throws
 * ScriptExhausted, so a field that is still waiting ends the call instead of hanging the run, and
 * some tests expect that exception as proof of the wait.
 */
#include "platform/screen_buffer.h"
#include "ui/field_input.h"

#include <gtest/gtest.h>

using orivex::ui::FieldKind;
using orivex::ui::fieldFigure;
using orivex::ui::fieldFileName;
using orivex::ui::fieldHemisphere;
using orivex::ui::fieldLeftEmpty;
using orivex::ui::fieldOptionalInteger;
using orivex::ui::fieldOutputDevice;
using orivex::ui::fieldSignedReal;
using orivex::ui::fieldUnsignedInteger;
using orivex::ui::fieldUnsignedReal;
using orivex::ui::readChoiceKey;
using orivex::ui::readField;
using orivex::ui::showKeyedText;

using orivex::platform::ScreenBuffer;
using orivex::platform::ScriptExhausted;

using namespace stereonet;

namespace {

// One row of the table in the next test: readField gets kind and width, is fed keys, must return
// answer and must leave kind equal to kindAfter. The two kinds differ only where an optional field
// ends on Enter while empty. An answer may not be longer than width, since the test pads it to
// that length.
struct FieldCase {
    const char* name;
    FieldKind kind;
    int width;
    const char* keys;
    const char* answer;
    FieldKind kindAfter;
};

} // namespace

TEST(ReadField, AcceptsOnlyTheKeysOfItsKind) {
    // In "-\b5-\b\b-3\r" the first minus is taken back, 5 becomes the first key, the next minus is
    // refused because it is not first, one Backspace removes the 5 and the other finds nothing, so
    // -3 is left. Some literals are split after \x7f because a following a, b or c would be read
    // as another hex digit of the escape.
    const FieldCase cases[] = {
        {"file name, lower case", fieldFileName, 8, "abc\r", "ABC", fieldFileName},
        {"file name, wildcards kept", fieldFileName, 8, "a*?\r", "A*?", fieldFileName},
        {"file name, blank refused", fieldFileName, 8, "a b\r", "AB", fieldFileName},
        {"file name, full", fieldFileName, 8, "abcdefgh", "ABCDEFGH", fieldFileName},
        {"file name, Enter first", fieldFileName, 8, "\rx\r", "X", fieldFileName},
        {"hemisphere", fieldHemisphere, 1, "xq\rl", "L", fieldHemisphere},
        {"hemisphere, both", fieldHemisphere, 1, "B", "B", fieldHemisphere},
        {"device", fieldOutputDevice, 1, "a\rp", "P", fieldOutputDevice},
        {"figure", fieldFigure, 1, "xg", "G", fieldFigure},
        {"unsigned real", fieldUnsignedReal, 5, "-1a2.5\r", "12.5", fieldUnsignedReal},
        {"unsigned real, points", fieldUnsignedReal, 5, "1..2\r", "1..2", fieldUnsignedReal},
        {"unsigned real, Enter first", fieldUnsignedReal, 5, "\r7\r", "7", fieldUnsignedReal},
        {"signed real, minus first", fieldSignedReal, 5, "-30\r", "-30", fieldSignedReal},
        {"signed real, minus later", fieldSignedReal, 5, "3-0\r", "30", fieldSignedReal},
        {"signed real, points", fieldSignedReal, 6, "-1.2.\r", "-1.2.", fieldSignedReal},
        {"signed real, Enter first", fieldSignedReal, 5, "\r-5\r", "-5", fieldSignedReal},
        {"unsigned integer", fieldUnsignedInteger, 3, "5.0-\r", "50", fieldUnsignedInteger},
        {"unsigned integer, full", fieldUnsignedInteger, 3, "100", "100", fieldUnsignedInteger},
        {"unsigned integer, Enter first", fieldUnsignedInteger, 3, "\r2\r", "2",
         fieldUnsignedInteger},
        {"optional integer", fieldOptionalInteger, 2, "7\r", "7", fieldOptionalInteger},
        {"optional integer, full", fieldOptionalInteger, 2, "12", "12", fieldOptionalInteger},
        {"optional integer, Enter first", fieldOptionalInteger, 2, "x\r", "", fieldLeftEmpty},
        {"Backspace takes back the last key", fieldFileName, 8, "abx\bc\r", "ABC", fieldFileName},
        {"DEL takes back the last key", fieldFileName, 8,
         "abxy\x7f\x7f"
         "c\r",
         "ABC", fieldFileName},
        {"Backspace and DEL on an empty field ignored", fieldFileName, 8,
         "\b\x7f"
         "a\b\bb\r",
         "B", fieldFileName},
        {"taken back to empty, the next key is the first", fieldSignedReal, 5, "-\b5-\b\b-3\r",
         "-3", fieldSignedReal},
        {"taken back to empty, Enter leaves it empty", fieldOptionalInteger, 2, "7\b\r", "",
         fieldLeftEmpty},
        {"a field of one ignores Backspace", fieldHemisphere, 1, "\b\x7fu", "U", fieldHemisphere},
    };
    for (const auto& c : cases) {
        ScreenBuffer screen;
        screen.typeKeys(c.keys);
        FieldKind kind = c.kind;
        std::string answer;
        // A field that wants more keys than its case supplies throws here, and the ASSERT then
        // ends the whole test, so later cases do not run.
        ASSERT_NO_THROW(answer = readField(screen, 30, 5, c.width, kind)) << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(kind, c.kindAfter) << c.name;
        // Catches the opposite error: a field that returned before using up its keys, for instance
        // one that ended before it was full.
        EXPECT_TRUE(screen.scriptEmpty()) << c.name;
        // The underscores must be gone once the field is done: "12.5" in a field of 5 has to show
        // as the answer and one blank.
        std::string shown =
            std::string(c.answer) + std::string(c.width - std::string(c.answer).size(), ' ');
        EXPECT_EQ(screen.text(30, 5, c.width), shown) << c.name;
    }
}

TEST(ReadField, DrawsUnderscoresAndWaitsAgainAfterAnEmptyAnswer) {
    // The optional integer is left out because Enter as its first key ends the field instead of
    // drawing it again.
    for (FieldKind kind :
         {fieldFileName, fieldUnsignedReal, fieldSignedReal, fieldUnsignedInteger}) {
        ScreenBuffer screen;
        // The row of # covers columns 40 to 69 and the field columns 52 to 59, so a character
        // written outside the field would replace a # and show.
        screen.writeAt(40, 6, std::string(30, '#'));
        screen.typeKeys("\r");
        FieldKind given = kind;
        EXPECT_THROW(readField(screen, 52, 6, 8, given), ScriptExhausted);
        EXPECT_EQ(screen.text(51, 6, 10), "#________#") << int(kind);
        // Enter moves the cursor to column 1 before the empty answer is noticed, so column 52
        // proves that the field was drawn a second time.
        EXPECT_EQ(screen.cursorColumn(), 52) << int(kind);
        EXPECT_EQ(screen.cursorRow(), 6) << int(kind);
        EXPECT_EQ(given, kind);
    }
}

// The field shows its underscore again where a key was taken back, with the
// cursor on it; nothing around the field changes.
TEST(ReadField, BackspaceRestoresTheUnderscore) {
    ScreenBuffer screen;
    screen.writeAt(40, 6, std::string(30, '#'));
    screen.typeKeys("abc\b");
    FieldKind kind = fieldFileName;
    EXPECT_THROW(readField(screen, 52, 6, 8, kind), ScriptExhausted);
    // Twelve # fill columns 40 to 51, the field takes 52 to 59 and ten # follow. The letters are
    // still in lower case, since capitals are made only when the field ends.
    EXPECT_EQ(screen.text(40, 6, 30), std::string(12, '#') + "ab______" + std::string(10, '#'));
    EXPECT_EQ(screen.cursorColumn(), 54);
    EXPECT_EQ(screen.cursorRow(), 6);
}

TEST(ReadField, IgnoresExtendedKeys) {
    ScreenBuffer screen;
    screen.typeKey(0);
    screen.typeKey('H'); // the up arrow's scan code
    screen.typeKeys("a\r");
    FieldKind kind = fieldFileName;
    // If the scan code were taken as a key of its own, H would pass as a file name character and
    // the answer would be "HA".
    EXPECT_EQ(readField(screen, 1, 1, 8, kind), "A");
}

TEST(ShowKeyedText, BracketsAndBrightensTheKeyLetter) {
    ScreenBuffer screen;
    showKeyedText(screen, 77, 8, "E");
    EXPECT_EQ(screen.text(76, 8, 5), " <E> ");
    // The mask counts from 0 and the screen from 1, so index 75 is column 76; the brackets stand
    // in columns 77 and 79, and only the E in column 78 is bright.
    EXPECT_EQ(screen.brightMask(8).substr(75, 5), "  B  ");
    showKeyedText(screen, 26, 20, "Quit.");
    EXPECT_EQ(screen.text(26, 20, 7), "<Q>uit.");
    EXPECT_EQ(screen.brightMask(20).substr(25, 7), " B     ");
    // Seven characters are written from column 26, brackets included, which leaves the cursor in
    // column 33.
    EXPECT_EQ(screen.cursorColumn(), 33);
}

TEST(ReadChoiceKey, TakesLowerCaseAndIgnoresTheRest) {
    ScreenBuffer screen;
    screen.typeKeys("xq1 n");
    // The digit and the blank are skipped like the letters that are not offered, and n matches
    // only after it is made a capital.
    EXPECT_EQ(readChoiceKey(screen, "YN"), 'N');
    EXPECT_TRUE(screen.scriptEmpty());
}
