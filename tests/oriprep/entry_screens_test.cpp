/*
 * Feeds scripted keys to the data entry screens and compares the painted rows, the data file and
 * the datum count with what a user should get. An OpenDataFile gives a test its TEST.ORX, its
 * screen buffer and the EntryContext that ties them together. A screen collects finished data on
 * its page and writes them when the page is left by Q, when it overflows, or when an interruption
 * ends it. A script that runs out throws ScriptExhausted instead, with the page still unwritten,
 * so a test can look at a half-used screen. Tests that run a second script on the same file
 * therefore set dataCount back first.
 */
#include "apps/oriprep/entry_screens.h"
#include "entry_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <vector>

using orivex::oriprep::EntryContext;
using orivex::oriprep::MenuState;
using orivex::oriprep::directionFitsStrike;
using orivex::oriprep::enterLinearOrAzimuthData;
using orivex::oriprep::enterSpecialLinearOrAzimuthData;
using orivex::oriprep::enterSpecialStrikeData;
using orivex::oriprep::enterStrikeData;
using orivex::platform::ProgramExit;
using orivex::platform::ScreenBuffer;
using orivex::platform::ScriptExhausted;
using orivex::platform::endInterrupted;
using orivex::platform::ignoreFileSizeSignal;
using orivex::platform::installInterruptHandlers;
using orivex::platform::interruptRequested;

using namespace stereonet;

namespace {

using Screen = std::function<void(EntryContext&, MenuState&)>;

// Maps a menu choice to its screen function. Choices 1 and 3 share one function and differ in the
// letter 'L' or 'P' passed to it, and so do 4 and 6 on the special side; 2 and 5 take the strike
// screens. Any character outside 1 to 5 gives the screen of choice 6.
Screen screenOfChoice(char choice) {
    switch (choice) {
    case '1':
        return [](EntryContext& c, MenuState& m) { enterLinearOrAzimuthData(c, m, 'L'); };
    case '2':
        return [](EntryContext& c, MenuState& m) { enterStrikeData(c, m); };
    case '3':
        return [](EntryContext& c, MenuState& m) { enterLinearOrAzimuthData(c, m, 'P'); };
    case '4':
        return [](EntryContext& c, MenuState& m) { enterSpecialLinearOrAzimuthData(c, m, 'L'); };
    case '5':
        return [](EntryContext& c, MenuState& m) { enterSpecialStrikeData(c, m); };
    default:
        return [](EntryContext& c, MenuState& m) { enterSpecialLinearOrAzimuthData(c, m, 'P'); };
    }
}

using Pieces = std::vector<std::pair<int, std::string>>;

// A screen row holding the pieces at their columns, trailing blanks removed.
std::string rowOf(const Pieces& pieces) {
    std::string row;
    for (const auto& [column, text] : pieces) {
        // Columns count from 1, string positions from 0. The row must reach column - 1 first,
        // because replace throws when its start lies past the end. For {26, "   1"} and then {36,
        // " 12.0"} the row grows to 25 blanks, to 29 characters with the number, to 35 with
        // blanks, and ends at 40.
        if (static_cast<int>(row.size()) < column - 1)
            row.resize(column - 1, ' ');
        row.replace(column - 1, text.size(), text);
    }
    return row;
}

std::string trimmed(std::string row) {
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row is
    // erased and an empty string comes back.
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

struct ScreenCase {
    char choice;
    Pieces title;    // row 1
    Pieces headings; // row 4
    // Return ends a number that does not fill its field; a direction or symbol letter is a single
    // key without Return. The keys must complete exactly one datum, because the test adds "q" and
    // Return for the next row.
    std::string datumKeys;
    Pieces datumRow; // row 5 once the datum is typed
    // The expected data line without its line end, which the test adds before crlf turns it into
    // CR LF.
    std::string written;
};

class EntryScreens : public testing::TestWithParam<ScreenCase> {};

// Each choice runs twice. The first run stops when the keys are used up and shows the screen with
// one datum; the second quits with q and shows what reaches the file.
TEST_P(EntryScreens, TitleHeadingsColumnsAndLettersWritten) {
    const ScreenCase& c = GetParam();
    {
        OpenDataFile<> file;
        file.screen.typeKeys(c.datumKeys);
        EXPECT_THROW(screenOfChoice(c.choice)(file.context, file.menu), ScriptExhausted);
        EXPECT_EQ(trimmed(file.screen.row(1)), rowOf(c.title));
        EXPECT_EQ(trimmed(file.screen.row(2)),
                  "To remove data after they are entered type R followed by their NUMBER");
        // The one bright cell is column 44, the R the user is told to type: 43 plain cells before
        // it and 36 after make the 80 of a row. In row 3 the Q stands at column 33 in the same
        // way.
        EXPECT_EQ(file.screen.brightMask(2), std::string(43, ' ') + "B" + std::string(36, ' '));
        EXPECT_EQ(trimmed(file.screen.row(3)), "To return to the main menu type Q");
        EXPECT_EQ(file.screen.brightMask(3), std::string(32, ' ') + "B" + std::string(47, ' '));
        EXPECT_EQ(trimmed(file.screen.row(4)), rowOf(c.headings));
        EXPECT_EQ(trimmed(file.screen.row(5)), rowOf(c.datumRow));
        // The next entry row is open below the datum, nothing written yet.
        EXPECT_EQ(file.context.dataCount, 2);
        EXPECT_EQ(file.data(), "");
    }
    OpenDataFile<> file;
    file.screen.typeKeys(c.datumKeys + "q\r");
    screenOfChoice(c.choice)(file.context, file.menu);
    EXPECT_EQ(file.data(), crlf(c.written + "\n"));
    EXPECT_EQ(file.context.dataCount, 1);
}

// The last two letters of a written line tell the choices apart. The first is L, P or the dip
// direction; the second is N on the ordinary screens, G for special planes and the typed symbol
// for special lines. Letters are typed in lower case and expected in upper case. Choice 5 takes
// direction e on a strike of 90, which the ordinary strike screen refuses.
INSTANTIATE_TEST_SUITE_P(
    SixChoices, EntryScreens,
    testing::Values(ScreenCase{'1',
                               {{30, "*** LINEAR DATA ***"}},
                               {{26, "NUMBER"}, {35, "AZIMUTH"}, {47, "PLUNGE"}},
                               "12\r34\r",
                               {{26, "   1"}, {36, " 12.0"}, {47, " 34.0"}},
                               "  12.0  34.0 L N"},
                    ScreenCase{'2',
                               {{30, "*** PLANAR DATA ***"}},
                               {{21, "NUMBER"}, {31, "STRIKE"}, {43, "DIP"}, {50, "DIRECTION"}},
                               "12\r34\re",
                               {{21, "   1"}, {32, " 12.0"}, {42, " 34.0"}, {54, "E"}},
                               "  12.0  34.0 E N"},
                    ScreenCase{'3',
                               {{30, "*** PLANAR DATA ***"}},
                               {{26, "NUMBER"}, {35, "AZIMUTH"}, {48, "DIP"}},
                               "12.5\r4\r",
                               {{26, "   1"}, {36, " 12.5"}, {47, "  4.0"}},
                               "  12.5   4.0 P N"},
                    ScreenCase{'4',
                               {{27, "*** SPECIAL LINEAR DATA ***"}},
                               {{21, "NUMBER"}, {30, "AZIMUTH"}, {42, "PLUNGE"}, {52, "SYMBOL"}},
                               "12\r34\rx",
                               {{21, "   1"}, {31, " 12.0"}, {42, " 34.0"}, {54, "X"}},
                               "  12.0  34.0 L X"},
                    ScreenCase{'5',
                               {{27, "*** SPECIAL PLANAR DATA ***"}},
                               {{21, "NUMBER"}, {31, "STRIKE"}, {43, "DIP"}, {50, "DIRECTION"}},
                               "90\r34\re",
                               {{21, "   1"}, {32, " 90.0"}, {42, " 34.0"}, {54, "E"}},
                               "  90.0  34.0 E G"},
                    ScreenCase{'6',
                               {{27, "*** SPECIAL PLANAR DATA ***"}},
                               {{21, "NUMBER"}, {30, "AZIMUTH"}, {43, "DIP"}},
                               "12\r34\r",
                               {{21, "   1"}, {31, " 12.0"}, {42, " 34.0"}},
                               "  12.0  34.0 P G"}),
    [](const testing::TestParamInfo<ScreenCase>& info) {
        // The character is appended to the string, giving names such as Choice1. GoogleTest
        // accepts just letters, digits and underscores here, and the names must differ within the
        // suite.
        return std::string("Choice") + info.param.choice;
    });

// Runs the lines screen with keys and "q" at the end; returns the data written.
std::string linearDataWritten(const std::string& keys, const std::string& hemisphere = "Lower") {
    // The hemisphere must be passed as "Both " with its trailing blank, since OpenDataFile
    // compares it in that form to set the lower bound to -90; other strings give a bound of 0. The
    // keys must end on a complete datum, so that q lands in the first field of a new row.
    OpenDataFile<> file(hemisphere);
    file.screen.typeKeys(keys + "q\r");
    enterLinearOrAzimuthData(file.context, file.menu, 'L');
    return file.data();
}

TEST(EntryRanges, FirstAngleZeroAndFullCircleAcceptedBeyondRefused) {
    // 360.5 fills the field of five and needs no Return. It is beyond 360, so the same field asks
    // again and the 7 becomes the first angle of that datum. The limits themselves, 0, 360 and 90,
    // are taken.
    EXPECT_EQ(linearDataWritten("0\r0\r360\r90\r360.5"
                                "7\r8\r"),
              crlf("   0.0   0.0 L N\n 360.0  90.0 L N\n   7.0   8.0 L N\n"));
}

TEST(EntryRanges, NegativeSecondAngleOnlyWithBoth) {
    // With the lower bound at 0 the -90 is refused and the field asks again, so 10 becomes the
    // second angle. With "Both " the same keys store -90, and 90.5 and -90.5 are refused before
    // -89 is taken. The Return after the full field -90.5 must not count as an empty number, or
    // the line would end in 0.0.
    EXPECT_EQ(linearDataWritten("5\r-90\r10\r"), crlf("   5.0  10.0 L N\n"));
    EXPECT_EQ(linearDataWritten("5\r-90\r", "Both "), crlf("   5.0 -90.0 L N\n"));
    EXPECT_EQ(linearDataWritten("5\r90.5\r-90.5\r-89\r", "Both "), crlf("   5.0 -89.0 L N\n"));
}

// "-0" is the number 0, not a negative one: no minus sign on the screen or
// in the file, whatever the hemisphere.
TEST(EntryRanges, MinusZeroIsZero) {
    for (const char* hemisphere : {"Lower", "Both "}) {
        OpenDataFile<> file(hemisphere);
        // A floating -0.0 compares equal to 0.0, so a range check lets it pass, while formatting
        // it would print the minus sign. Both spellings are typed because they take different
        // numbers of characters to the same value.
        file.screen.typeKeys("5\r-0\r"
                             "6\r-0.0\r");
        EXPECT_THROW(enterLinearOrAzimuthData(file.context, file.menu, 'L'), ScriptExhausted);
        EXPECT_EQ(file.screen.text(47, 5, 5), "  0.0") << hemisphere;
        EXPECT_EQ(file.screen.text(47, 6, 5), "  0.0") << hemisphere;
        EXPECT_EQ(linearDataWritten("5\r-0\r6\r-0.0\r", hemisphere),
                  crlf("   5.0   0.0 L N\n   6.0   0.0 L N\n"))
            << hemisphere;
    }
}

TEST(EntryRanges, TextThatIsNoNumberCountsAsZero) {
    // "1..5" and "." are not refused: each stands as 0.0, which is within range for its field, so
    // together they make one datum.
    EXPECT_EQ(linearDataWritten("1..5\r.\r"), crlf("   0.0   0.0 L N\n"));
}

// Opening a page takes the next number for its first row, here 4 after three stored data. Quitting
// at once must return that number, or the next screen would begin at 5 and the count would
// disagree with the file.
TEST(EntryQuit, FreshPageWritesNothingAndGivesTheNumberBack) {
    OpenDataFile<> file("Lower", numberedLines(3));
    file.screen.typeKeys("Q\r");
    enterStrikeData(file.context, file.menu);
    EXPECT_EQ(file.context.dataCount, 3);
    EXPECT_EQ(file.data(), crlf(numberedLines(3)));
    file.screen.typeKeys("1");
    EXPECT_THROW(enterLinearOrAzimuthData(file.context, file.menu, 'L'), ScriptExhausted);
    EXPECT_EQ(file.screen.text(26, 5, 4), "   4");
}

// A page has room for 20 data in rows 5 to 24, and row 25 then takes the entry of number 21.
// Finishing that datum, not merely reaching its row, writes the first 20 lines and moves number 21
// up to row 5 of a new page.
TEST(EntryPaging, TwentyDataStayOnThePageTheTwentyFirstMovesItOn) {
    OpenDataFile<> file;
    std::string keys;
    for (int k = 1; k <= 20; ++k)
        keys += std::to_string(k) + "\r10\r";
    file.screen.typeKeys(keys);
    EXPECT_THROW(enterLinearOrAzimuthData(file.context, file.menu, 'L'), ScriptExhausted);
    EXPECT_EQ(file.data(), "");
    EXPECT_EQ(file.screen.text(26, 24, 15), "  20       20.0");
    EXPECT_EQ(file.screen.text(26, 25, 4), "  21");

    file.screen.typeKeys(keys + "21\r11\r");
    // The first run ended with the count at 21 but wrote nothing. Setting it back to 0 lets the
    // repeated keys number from 1 again, on a file that still has just its header.
    file.context.dataCount = 0;
    EXPECT_THROW(enterLinearOrAzimuthData(file.context, file.menu, 'L'), ScriptExhausted);
    EXPECT_EQ(file.data(), crlf(numberedLines(20)));
    EXPECT_EQ(file.screen.text(26, 5, 26), "  21       21.0       11.0");
    EXPECT_EQ(file.screen.text(26, 6, 15), "  22      _____");
    // The old page filled rows down to 25, so anything not cleared at the page change would show
    // here.
    for (int row = 7; row <= 25; ++row)
        EXPECT_EQ(file.screen.row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(file.menu.firstNumberOnPage, 21);
}

TEST(EntryStrike, LetterAlongTheStrikeRefusedOnlyOnTheCheckedScreen) {
    OpenDataFile<> file;
    // Strike 90 runs east and west, so e is refused and s taken for the same datum, then W is
    // refused and n taken. At 89.9 the letter e is accepted, which shows that the check looks for
    // the exact direction and not a near one. For strike 180 both n and s are refused before e
    // fits.
    file.screen.typeKeys("90\r30\re"
                         "s"
                         "90.0\r30\rW"
                         "n"
                         "89.9\r30\re"
                         "180\r5\rnse"
                         "q\r");
    enterStrikeData(file.context, file.menu);
    EXPECT_EQ(file.data(),
              crlf("  90.0  30.0 S N\n  90.0  30.0 N N\n  89.9  30.0 E N\n 180.0   5.0 E N\n"));

    OpenDataFile<> special;
    // The special strike screen has no such check: the e that was refused above is written for the
    // same strike of 90.
    special.screen.typeKeys("90\r30\re"
                            "q\r");
    enterSpecialStrikeData(special.context, special.menu);
    EXPECT_EQ(special.data(), crlf("  90.0  30.0 E G\n"));
}

// Strikes of 0, 180 and 360 run north and south, 90 and 270 east and west, and a dip direction
// along that line does not fit. A tenth of a degree is enough to make the letter acceptable, as
// 270.1 with W shows.
TEST(DirectionFitsStrike, LettersAlongTheStrike) {
    EXPECT_FALSE(directionFitsStrike(0.0, 'N'));
    EXPECT_FALSE(directionFitsStrike(360.0, 'S'));
    EXPECT_FALSE(directionFitsStrike(180.0, 'N'));
    EXPECT_FALSE(directionFitsStrike(270.0, 'E'));
    EXPECT_FALSE(directionFitsStrike(90.0, 'W'));
    EXPECT_TRUE(directionFitsStrike(90.0, 'N'));
    EXPECT_TRUE(directionFitsStrike(0.0, 'E'));
    EXPECT_TRUE(directionFitsStrike(270.1, 'W'));
}

TEST(EntryRemove, TheOnlyDatumLeavesAnEmptyPageWithItsNumber) {
    OpenDataFile<> file("Lower", numberedLines(7));
    // The removal command is typed into the first angle field of the open row: r, then the NUMBER.
    // Seven lines are in the file, so the new datum is number 8 and the open row was 9; after r8
    // the open row takes number 8 and row 6 is blank again.
    file.screen.typeKeys("12\r34\r"
                         "r8\r");
    EXPECT_THROW(enterLinearOrAzimuthData(file.context, file.menu, 'L'), ScriptExhausted);
    EXPECT_EQ(file.screen.text(26, 5, 15), "   8      _____");
    EXPECT_EQ(file.screen.row(6), std::string(80, ' '));
    EXPECT_EQ(file.context.dataCount, 8);

    // Nothing was written in the first run, so the count returns to the seven lines of the file
    // before the same keys are played again, this time with q at the end.
    file.context.dataCount = 7;
    file.screen.typeKeys("12\r34\r"
                         "r8\r"
                         "q\r");
    enterLinearOrAzimuthData(file.context, file.menu, 'L');
    EXPECT_EQ(file.context.dataCount, 7);
    EXPECT_EQ(file.data(), crlf(numberedLines(7)));
}

// Removing number 2 turns the third datum into number 2 and the open row from 4 into 3. Row 8 held
// that open row before, so it has to be blank afterwards.
TEST(EntryRemove, MiddleDatumMovesTheLaterRowsUp) {
    OpenDataFile<> file;
    file.screen.typeKeys("10\r1\r"
                         "20\r2\r"
                         "30\r3\r"
                         "R2\r");
    EXPECT_THROW(enterLinearOrAzimuthData(file.context, file.menu, 'L'), ScriptExhausted);
    EXPECT_EQ(file.screen.text(26, 5, 26), "   1       10.0        1.0");
    EXPECT_EQ(file.screen.text(26, 6, 26), "   2       30.0        3.0");
    EXPECT_EQ(file.screen.text(26, 7, 15), "   3      _____");
    EXPECT_EQ(file.screen.row(8), std::string(80, ' '));

    file.context.dataCount = 0;
    // A datum entered after the removal has to land behind the moved rows. The 40 becomes number
    // 3, and the file gets 10, 30 and 40 with no gap and no trace of 20.
    file.screen.typeKeys("10\r1\r"
                         "20\r2\r"
                         "30\r3\r"
                         "R2\r"
                         "40\r4\r"
                         "q\r");
    enterLinearOrAzimuthData(file.context, file.menu, 'L');
    EXPECT_EQ(file.data(), crlf("  10.0   1.0 L N\n  30.0   3.0 L N\n  40.0   4.0 L N\n"));
    EXPECT_EQ(file.context.dataCount, 3);
}

// The symbol is stored apart from the two numbers in the line, so a removal that moved just the
// angles would pair 2.0 with the asterisk of the removed datum. The 34 columns compared run from
// the number at 21 to the symbol at 54.
TEST(EntryRemove, SymbolsMoveUpWithTheirAngles) {
    OpenDataFile<> file;
    file.screen.typeKeys("1\r1\r*"
                         "2\r2\rd"
                         "3\r3\rx"
                         "r1\r");
    EXPECT_THROW(enterSpecialLinearOrAzimuthData(file.context, file.menu, 'L'), ScriptExhausted);
    EXPECT_EQ(file.screen.text(21, 5, 34), "   1        2.0        2.0       D");
    EXPECT_EQ(file.screen.text(21, 6, 34), "   2        3.0        3.0       X");
    file.context.dataCount = 0;
    file.screen.typeKeys("1\r1\r*"
                         "2\r2\rd"
                         "3\r3\rx"
                         "r1\r"
                         "q\r");
    enterSpecialLinearOrAzimuthData(file.context, file.menu, 'L');
    EXPECT_EQ(file.data(), crlf("   2.0   2.0 L D\n   3.0   3.0 L X\n"));
}

TEST(EntryRemove, NumberOffThePageIsIgnored) {
    // 20 data on page 1; page 2 holds datum 21 and the entry row 22.
    std::string keys;
    for (int k = 1; k <= 21; ++k)
        keys += std::to_string(k) + "\r10\r";
    // The commands name, in turn, a datum of the page already written, the open row itself, no
    // number, zero, a number past the end, and 20.4, which rounds to 20 and so belongs to the
    // first page. After each one the count stays 22 and the entry row is open again.
    for (const char* command : {"r3\r", "r22\r", "r\r", "r0\r", "r99\r", "r20.4\r"}) {
        OpenDataFile<> file;
        file.screen.typeKeys(keys + command);
        EXPECT_THROW(enterLinearOrAzimuthData(file.context, file.menu, 'L'), ScriptExhausted)
            << command;
        EXPECT_EQ(file.context.dataCount, 22) << command;
        EXPECT_EQ(file.screen.text(26, 5, 15), "  21       21.0") << command;
        EXPECT_EQ(file.screen.text(26, 6, 15), "  22      _____") << command;
        EXPECT_EQ(file.data(), crlf(numberedLines(20))) << command;
    }
    // 20.6 rounds to 21, the datum on this page.
    OpenDataFile<> file;
    // With datum 21 removed the second page is empty, so q adds no line and gives the open number
    // back: the count ends at the 20 lines written at the page change.
    file.screen.typeKeys(keys + "r20.6\r"
                                "q\r");
    enterLinearOrAzimuthData(file.context, file.menu, 'L');
    EXPECT_EQ(file.data(), crlf(numberedLines(20)));
    EXPECT_EQ(file.context.dataCount, 20);
}

TEST(EntryRemove, WideNumbersOfALargeFile) {
    OpenDataFile<> file("Lower", numberedLines(2));
    // The count is set by hand, so the file needs no 40000 lines: the screen numbers from
    // dataCount and not from the file. The new data become 40001 and 40002, and removing the first
    // puts the angles of the second under 40001.
    file.context.dataCount = 40000; // as counted from a large continued file
    file.screen.typeKeys("1\r1\r"
                         "2\r2\r"
                         "r40001\r");
    EXPECT_THROW(enterLinearOrAzimuthData(file.context, file.menu, 'L'), ScriptExhausted);
    EXPECT_EQ(file.screen.text(26, 5, 26), "40001       2.0        2.0");
    EXPECT_EQ(file.screen.text(26, 6, 5), "40002");
    EXPECT_EQ(file.context.dataCount, 40002);
}

TEST(EntryRemove, AnIgnoredWideCommandLeavesNothingBehindTheField) {
    OpenDataFile<> file("Lower", numberedLines(2));
    file.context.dataCount = 40000;
    // No datum 12345 is on this page, so the command is ignored. Its six characters reach one
    // column past the five underscores of columns 36 to 40, so the comparison runs on over the
    // blanks behind the field.
    file.screen.typeKeys("1\r1\r"
                         "r12345\r");
    EXPECT_THROW(enterLinearOrAzimuthData(file.context, file.menu, 'L'), ScriptExhausted);
    EXPECT_EQ(file.screen.text(26, 6, 26), "40002     _____           ");
    EXPECT_EQ(file.context.dataCount, 40002);
}

TEST(EntryRemove, FourDigitNumberStillEndsTheFieldByItself) {
    OpenDataFile<> file;
    file.context.dataCount = 9998;
    // The finished datum has number 9999 and the open row 10000. The highest number that can be
    // removed still has four digits, so r9999 fills the five columns and acts without Return. If
    // the field waited for a sixth character, the script would end with the datum still on the
    // page.
    file.screen.typeKeys("1\r1\r"
                         "r9999");
    EXPECT_THROW(enterLinearOrAzimuthData(file.context, file.menu, 'L'), ScriptExhausted);
    EXPECT_EQ(file.screen.text(26, 5, 15), "9999      _____");
    EXPECT_EQ(file.context.dataCount, 9999);
}

TEST(EntryInterrupt, FinishedRowsOfThePageAreWritten) {
    // The keys stop after the first angle of the third datum. The two finished rows must be in the
    // file by the time the exception leaves the screen function, while the half-typed row is
    // dropped. Exit code 130 is the usual 128 plus the number of SIGINT, 2.
    OpenDataFile<InterruptedScreen> file;
    file.screen.typeKeys("1\r1\r"
                         "2\r2\r"
                         "3\r");
    try {
        enterLinearOrAzimuthData(file.context, file.menu, 'L');
        FAIL() << "the interruption must end the screen";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 130);
    }
    EXPECT_EQ(file.data(), crlf("   1.0   1.0 L N\n   2.0   2.0 L N\n"));
}

TEST(EntryInterrupt, OnANewPageOnlyItsOwnRowsAreWritten) {
    OpenDataFile<InterruptedScreen> file;
    std::string keys;
    // Finishing datum 21 has already written the first 20 lines. The interruption has to add 21
    // and 22 alone; writing by datum number from 1 would put the first page in the file twice.
    for (int k = 1; k <= 22; ++k)
        keys += std::to_string(k) + "\r10\r";
    file.screen.typeKeys(keys);
    EXPECT_THROW(enterLinearOrAzimuthData(file.context, file.menu, 'L'), ProgramExit);
    EXPECT_EQ(file.data(), crlf(numberedLines(22)));
}

} // namespace

namespace {

// A screen on which Ctrl-C arrives while the program paints, outside a key
// wait, once the key script is used up; the next key wait notices it as the
// terminal console does.
class SignalWhilePaintingScreen : public ScreenBuffer {
  public:
    int readKey() override {
        if (scriptEmpty()) {
            // raise returns after the handler has run, so the request can be tested on the next
            // line. The handlers must be installed before this point, because the default action
            // of SIGINT ends the process at once.
            std::raise(SIGINT);
            if (interruptRequested())
                endInterrupted();
        }
        return ScreenBuffer::readKey();
    }
};

// Runs in a child process, because it installs signal handlers, raises a real SIGINT and ends by
// exit. The "threadsafe" style starts the test program anew for the child instead of going on from
// a bare fork.
TEST(EntryInterruptDeathTest, AnInterruptOutsideAKeyWaitStillWritesTheFinishedRows) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto run = [] {
        OpenDataFile<SignalWhilePaintingScreen> file;
        installInterruptHandlers();
        file.screen.typeKeys("1\r1\r"
                             "2\r2\r");
        try {
            enterLinearOrAzimuthData(file.context, file.menu, 'L');
        } catch (const ProgramExit& end) {
            const bool written = file.data() == crlf("   1.0   1.0 L N\n   2.0   2.0 L N\n");
            // The child can report by its exit code alone: 0 when both the code 130 and the file
            // are right, 3 when either is wrong, 4 when the screen returned without an
            // interruption.
            return end.exitCode == 130 && written ? 0 : 3;
        }
        return 4;
    };
    // run returns before std::exit is called, so the data file and the temporary folder are
    // destroyed normally; exit itself would not unwind them.
    EXPECT_EXIT(std::exit(run()), testing::ExitedWithCode(0), "");
}

} // namespace

namespace {

// A screen on which the user makes room on the disk (the file-size limit
// is lifted) when asked to, before pressing the key.
class RoomMadeWhenAsked : public ScreenBuffer {
  public:
    int readKey() override {
        if (row(3).starts_with("Make room")) {
            // The two rows are copied now because the screen paints its usual text over them once
            // the page is written.
            rowsWhenAsked = {row(2), row(3)};
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // Raising the soft limit as far as the hard limit needs no privilege, so the next
            // attempt to write can succeed.
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        return ScreenBuffer::readKey();
    }
    std::vector<std::string> rowsWhenAsked;
};

} // namespace

// A page that does not fit on the disk is not written in part: the file
// keeps its whole lines, the page stays on the screen, rows 2 and 3 say what
// failed, and a key once there is room writes the whole page.
TEST(EntryFullDisk, APageThatDoesNotFitWaitsWholeOnTheScreen) {
    // By default SIGXFSZ kills a process that writes past its file-size limit. With the signal
    // ignored the write fails with the error "File too large", which the screen can report.
    ignoreFileSizeSignal();
    OpenDataFile<RoomMadeWhenAsked> file("Lower", numberedLines(3));
    const std::string before = file.contents();
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    // A data line takes 16 characters and CR LF, 18 bytes. The limit leaves room for the first
    // line and two bytes of the second, so a plain write would stop in the middle of a line.
    limit.rlim_cur = before.size() + 20; // one line and a part
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Q starts the writing that fails; the blank at the end is the key that answers the request to
    // make room.
    file.screen.typeKeys("4\r10\r5\r10\rQ\r ");
    enterLinearOrAzimuthData(file.context, file.menu, 'L');
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_EQ(file.screen.rowsWhenAsked.size(), 2u);
    EXPECT_EQ(trimmed(file.screen.rowsWhenAsked[0]),
              "TEST.ORX could not be written: File too large");
    EXPECT_EQ(trimmed(file.screen.rowsWhenAsked[1]),
              "Make room, then press a key to write this page again (Ctrl-C loses it).");
    EXPECT_EQ(file.contents(), before + crlf(numberedLines(2, 4)));
    EXPECT_EQ(file.context.dataCount, 5);
    EXPECT_EQ(trimmed(file.screen.row(2)),
              "To remove data after they are entered type R followed by their NUMBER");
}
