/*
 * Feeds queued key strokes to setUpDataFile and compares what it leaves behind: the text and
 * bright letters on an in-memory screen, the fields of the EntryContext and the bytes of the data
 * file. A test that needs an old file writes it to a temporary folder before making the call. When
 * the keys run out at a question, ScriptExhausted leaves the screen standing there, so prompts can
 * be checked half way. Quitting and unreadable files also end in exceptions, which carry the exit
 * code.
 */
#include "apps/oriprep/file_setup.h"
#include "entry_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using orivex::oriprep::EntryContext;
using orivex::oriprep::setUpDataFile;
using orivex::platform::ProgramExit;
using orivex::platform::ScreenBuffer;
using orivex::platform::ScriptExhausted;
using orivex::platform::programEndOf;
using orivex::platform::setProgramName;

using namespace stereonet;

namespace {

// The order of the members matters: the context is built on the screen, and destruction runs
// backwards, so the context with its open data file goes before the folder.
struct SetUpSession {
    TemporaryFolder folder;
    ScreenBuffer screen;
    EntryContext context{screen};

    // The data file once the set-up has left it.
    std::string file(const std::string& name = "DEMO.ORX") {
        // Text written through the context may still be buffered, so an open file is flushed
        // before its bytes are read from disk.
        if (context.dataFile.isOpen())
            context.dataFile.flush();
        return readWholeFile(folder / name);
    }
};

TEST(SetUpDataFile, NewFileNameHemisphereAndHeader) {
    SetUpSession s;
    s.screen.typeKeys("demo\r"
                      "x"
                      "u");
    s.screen.typeLine("Quarry north wall");
    setUpDataFile(s.context);
    EXPECT_EQ(s.screen.text(8, 1, 65),
              "ORIPREP version 1.8 - A program to prepare input files for ORIVEX");
    // text takes column, row and width, counted from 1. The prompt fills columns 20 to 51 and the
    // name field the 12 from 52 on, so four blanks follow DEMO.ORX.
    EXPECT_EQ(s.screen.text(20, 6, 44), " Enter a name for the data file DEMO.ORX    ");
    EXPECT_EQ(s.screen.text(17, 8, 48), "Hemisphere on which the data are plotted = Upper");
    EXPECT_EQ(s.screen.text(18, 10, 47), "On the line below enter a Header for the file :");
    EXPECT_EQ(s.screen.text(5, 11, 17), "Quarry north wall");
    EXPECT_EQ(s.screen.text(4, 12, 74), " " + std::string(72, '-') + " ");
    // The first line holds the hemisphere word padded to five characters, a mark of three and then
    // the header.
    EXPECT_EQ(s.file(), "Upper * Quarry north wall\r\n");
    EXPECT_EQ(s.context.fileName, "DEMO.ORX");
    EXPECT_EQ(s.context.dataCount, 0);
    EXPECT_EQ(s.context.lowerBound, 0.0);
}

TEST(SetUpDataFile, HemisphereQuestionAndBothLowersTheBound) {
    SetUpSession s;
    s.screen.typeKeys("demo\r");
    EXPECT_THROW(setUpDataFile(s.context), ScriptExhausted);
    EXPECT_EQ(s.screen.text(9, 8, 66),
              "Hemisphere on which the data are plotted : Upper, Lower or Both - ");
    // The mask is indexed from 0, so index 51 is column 52: the prompt starts in column 9 and the
    // U of Upper is its 44th character. L follows 7 places on, B another 9.
    EXPECT_EQ(s.screen.brightMask(8).substr(51, 17), "B      B        B");
    EXPECT_EQ(s.screen.cursorColumn(), 75);
    // The new file exists, empty, as soon as its name is known.
    EXPECT_EQ(s.file(), "");

    SetUpSession both;
    both.screen.typeKeys("demo\rb");
    both.screen.typeLine("");
    setUpDataFile(both.context);
    EXPECT_EQ(both.file(), "Both  * \r\n");
    EXPECT_EQ(both.context.lowerBound, -90.0);
}

TEST(SetUpDataFile, HeaderLongerThan72KeepsItsFirst72) {
    SetUpSession s;
    s.screen.typeKeys("demo\rl");
    // The 72 characters and the 8 in front of them make a line of 80; the three letters of "cut"
    // are dropped.
    s.screen.typeLine(std::string(72, 'h') + "cut");
    setUpDataFile(s.context);
    EXPECT_EQ(s.file(), "Lower * " + std::string(72, 'h') + "\r\n");
}

TEST(SetUpDataFile, ExistingFileChoicesAreShown) {
    SetUpSession s;
    writeWholeFile(s.folder / "DEMO.ORX", crlf("Lower * old\n"));
    s.screen.typeKeys("demo\r");
    EXPECT_THROW(setUpDataFile(s.context), ScriptExhausted);
    EXPECT_EQ(s.screen.text(19, 8, 43), "This file already exists in this directory:");
    EXPECT_EQ(s.screen.text(21, 9, 38), "to Continue with this file type .... C");
    EXPECT_EQ(s.screen.text(21, 10, 38), "to Replace this file type .......... R");
    EXPECT_EQ(s.screen.text(21, 11, 38), "to Enter another file name type .... E");
    EXPECT_EQ(s.screen.text(21, 12, 38), "to List existing files type ........ L");
    EXPECT_EQ(s.screen.text(21, 13, 38), "to Quit the program type ........... Q");
    // The rows start in column 21, index 20 of the mask. Offset 3 is the capital behind "to ",
    // offset 37 the choice letter in column 58.
    for (int row = 9; row <= 13; ++row)
        EXPECT_EQ(s.screen.brightMask(row).substr(20, 40),
                  "   B                                 B  ")
            << row;
    EXPECT_EQ(s.screen.cursorColumn(), 60);
    EXPECT_EQ(s.screen.cursorRow(), 13);
}

TEST(SetUpDataFile, ContinueHeaderOnlyFileStartsAtNumberOne) {
    SetUpSession s;
    writeWholeFile(s.folder / "DEMO.ORX", crlf("Both  * old header\n"));
    s.screen.typeKeys("demo\rxc");
    setUpDataFile(s.context);
    // The old line is split by position, five characters, three and the rest, so the padding blank
    // after Both stays in the value.
    EXPECT_EQ(s.context.hemisphere, "Both ");
    EXPECT_EQ(s.context.headerMark, " * ");
    EXPECT_EQ(s.context.header, "old header");
    EXPECT_EQ(s.context.lowerBound, -90.0);
    EXPECT_EQ(s.context.dataCount, 0);
    for (int row = 8; row <= 13; ++row)
        EXPECT_EQ(s.screen.row(row), std::string(80, ' ')) << row;
    // Continuing must leave the file open for writing at its end; from the start, this text would
    // overwrite the header.
    s.context.dataFile.write("added\r\n");
    EXPECT_EQ(s.file(), crlf("Both  * old header\nadded\n"));
}

TEST(SetUpDataFile, ContinueCountsTheDataAndKeepsTheNameOnDisk) {
    SetUpSession s;
    // Disk and keyboard differ in case. The search ignores that and the path keeps the spelling
    // found, or a second DEMO.ORX would appear beside the old file.
    writeWholeFile(s.folder / "demo.orx", crlf("Lower * x\n" + numberedLines(35)));
    s.screen.typeKeys("DEMO\rc");
    setUpDataFile(s.context);
    EXPECT_EQ(s.context.dataCount, 35);
    EXPECT_EQ(s.context.dataFilePath, "demo.orx");
    EXPECT_EQ(s.context.lowerBound, 0.0);
    EXPECT_FALSE(std::filesystem::exists(s.folder / "DEMO.ORX"));
}

TEST(SetUpDataFile, ContinueTakesAHeaderOf72AndAnUncheckedHemisphere) {
    SetUpSession s;
    // Of these 87 characters the first five are Both*, the next three #+h, and 72 of the remaining
    // 79 h are kept. Both* does not equal "Both ", so the lower bound is 0 and not -90.
    writeWholeFile(s.folder / "DEMO.ORX", crlf("Both*#+" + std::string(80, 'h') + "\n"));
    s.screen.typeKeys("demo\rc");
    setUpDataFile(s.context);
    EXPECT_EQ(s.context.hemisphere, "Both*");
    EXPECT_EQ(s.context.headerMark, "#+h");
    EXPECT_EQ(s.context.header, std::string(72, 'h'));
    EXPECT_EQ(s.context.lowerBound, 0.0);
}

TEST(SetUpDataFile, ReplaceEmptiesTheFileAtOnce) {
    SetUpSession s;
    writeWholeFile(s.folder / "DEMO.ORX", crlf("Lower * old\n" + numberedLines(3)));
    s.screen.typeKeys("demo\rr");
    // The keys end at the hemisphere question, and the old data are already gone: emptying does
    // not wait for the new header.
    EXPECT_THROW(setUpDataFile(s.context), ScriptExhausted);
    EXPECT_EQ(s.file(), "");
    EXPECT_EQ(s.screen.text(9, 8, 10), "Hemisphere");
}

TEST(SetUpDataFile, QuitLeavesTheFileUntouched) {
    SetUpSession s;
    std::string old = crlf("Lower * old\n" + numberedLines(3));
    writeWholeFile(s.folder / "DEMO.ORX", old);
    s.screen.typeKeys("demo\rq");
    try {
        setUpDataFile(s.context);
        FAIL() << "Quit ends the program";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 0);
    }
    EXPECT_EQ(readWholeFile(s.folder / "DEMO.ORX"), old);
}

TEST(SetUpDataFile, AnotherNameAndListingRepeatTheNamePrompt) {
    SetUpSession s;
    writeWholeFile(s.folder / "DEMO.ORX", crlf("Lower * old\n"));
    s.screen.typeKeys("demo\re");
    EXPECT_THROW(setUpDataFile(s.context), ScriptExhausted);
    EXPECT_EQ(s.screen.text(52, 6, 12), "________.ORX");
    EXPECT_EQ(s.screen.text(8, 1, 7), "ORIPREP");
    EXPECT_EQ(s.screen.row(9), std::string(80, ' '));

    SetUpSession listed;
    writeWholeFile(listed.folder / "DEMO.ORX", crlf("Lower * old\n"));
    listed.screen.typeKeys("demo\rl");
    EXPECT_THROW(setUpDataFile(listed.context), ScriptExhausted);
    EXPECT_NE(listed.screen.row(10).find("Directory of *.ORX files"), std::string::npos);
    EXPECT_EQ(listed.screen.text(5, 11, 8), "DEMO.ORX");
    // The exception has unwound the first call, so these keys meet a new one on the same context.
    // NEW.ORX must become the data file while DEMO.ORX keeps its contents.
    listed.screen.typeKeys("\r"
                           "new\rl");
    listed.screen.typeLine("h");
    setUpDataFile(listed.context);
    EXPECT_EQ(listed.screen.text(8, 1, 7), "ORIPREP");
    EXPECT_EQ(listed.context.fileName, "NEW.ORX");
    EXPECT_EQ(listed.file("NEW.ORX"), "Lower * h\r\n");
    EXPECT_EQ(listed.file("DEMO.ORX"), crlf("Lower * old\n"));
}

// A continued file must end where the readers stop, or what is added
// behind it would be lost to them.
TEST(SetUpDataFile, ContinueMendsAFileEndThatWouldHideNewData) {
    SetUpSession s;
    writeWholeFile(s.folder / "DEMO.ORX", crlf("Lower * x\n   1.0   2.0 L N\n") + "\x1a");
    s.screen.typeKeys("demo\rc");
    setUpDataFile(s.context);
    EXPECT_EQ(s.context.dataCount, 1);
    EXPECT_EQ(s.file(), crlf("Lower * x\n   1.0   2.0 L N\n"));

    SetUpSession unended;
    // The last line has no line end here. Without the CR LF added on continuing, the next datum
    // would run on behind L N.
    writeWholeFile(unended.folder / "DEMO.ORX", "Lower * x\r\n   1.0   2.0 L N");
    unended.screen.typeKeys("demo\rc");
    setUpDataFile(unended.context);
    EXPECT_EQ(unended.context.dataCount, 1);
    EXPECT_EQ(unended.file(), crlf("Lower * x\n   1.0   2.0 L N\n"));
}

// Only a character 26 that ends the file, with nothing but blanks, line ends
// and more characters 26 behind it, is cut; a lone CR ends a line.
TEST(SetUpDataFile, ContinueFindsEveryDatumAndCutsOnlyTheEndOfTheFile) {
    // count is the number of data found, mended the whole file expected afterwards. In the last
    // case the cut leaves a line without an end, so CR LF is added although the other lines end in
    // a lone CR.
    struct Case {
        const char* name;
        std::string content;
        int count;
        std::string mended;
    } cases[] = {
        {"character 26 with white space after it", "Lower * x\r\n 1 2 L N\r\n\x1a\x1a\r\n \t\n", 1,
         "Lower * x\r\n 1 2 L N\r\n"},
        {"lone CR line ends", "Lower * x\r 1 2 L N\r 3 4 L N\r", 2,
         "Lower * x\r 1 2 L N\r 3 4 L N\r"},
        {"character 26 right after the letters", "Lower * x\r 1 2 L N\x1a", 1,
         "Lower * x\r 1 2 L N\r\n"},
    };
    for (const auto& c : cases) {
        SetUpSession s;
        writeWholeFile(s.folder / "DEMO.ORX", c.content);
        s.screen.typeKeys("demo\rc");
        setUpDataFile(s.context);
        EXPECT_EQ(s.context.dataCount, c.count) << c.name;
        EXPECT_EQ(s.file(), c.mended) << c.name;
    }
}

// A character 26 with text behind it would hide that text and lose it when
// the end is mended: the file is reported and left as it is.
TEST(SetUpDataFile, ContinueReportsACharacter26FollowedByText) {
    setProgramName("ORIPREP");
    struct Case {
        std::string content;
        int line;
    } cases[] = {
        {"Lower * x\r\n 1 2 L N\r\n\x1a 3 4 L N\r\n", 3},
        {"Lower * x\r\n 1 2 L N\x1a\r\n 3 4 L N\r\n", 2},
        {"Lower * x\r 1 2 L N\r\x1a\r 3 4 L N", 3},
        {"\x1a\r\nLower * after the end\r\n", 1},
    };
    for (const auto& c : cases) {
        SetUpSession s;
        writeWholeFile(s.folder / "DEMO.ORX", c.content);
        s.screen.typeKeys("demo\rc");
        try {
            setUpDataFile(s.context);
            // ADD_FAILURE lets the loop go on to the file comparison and the other cases, where
            // FAIL would return from the test.
            ADD_FAILURE() << "continued: " << c.content;
        } catch (const ProgramExit& end) {
            EXPECT_EQ(end.exitCode, 2);
            EXPECT_EQ(end.message, "ORIPREP: reading DEMO.ORX, line " + std::to_string(c.line) +
                                       ": text follows the end-of-file character (26)\n");
        }
        EXPECT_EQ(readWholeFile(s.folder / "DEMO.ORX"), c.content);
    }
}

TEST(SetUpDataFile, ContinuingAnEmptyFileAsksForItsHeader) {
    // A file that ends before its first character holds no header either.
    for (const char* empty : {"", "\x1a", "\x1a\x1a\r\n \t\n"}) {
        SetUpSession s;
        writeWholeFile(s.folder / "DEMO.ORX", empty);
        // No header was found, so after c the questions of a new file follow, and l answers the
        // one for the hemisphere.
        s.screen.typeKeys("demo\rcl");
        s.screen.typeLine("new header");
        setUpDataFile(s.context);
        EXPECT_EQ(s.file(), "Lower * new header\r\n");
    }
}

// The end of a continued file is mended only once the whole file has been
// read, so a file that stops the program is left byte for byte.
TEST(SetUpDataFile, ContinueLeavesAFileItCannotReadUnmended) {
    // Both files have a letter O in 4O.0. The first also lacks its last line end, so a mend made
    // before the numbers were read would already have changed it.
    for (const char* damaged : {"Lower * x\r\n   1.0   2.0 L N\r\n  4O.0   2.0 L N",
                                "Lower * x\r\n  4O.0   2.0 L N\r\n\x1a old tail"}) {
        SetUpSession s;
        writeWholeFile(s.folder / "DEMO.ORX", damaged);
        s.screen.typeKeys("demo\rc");
        try {
            setUpDataFile(s.context);
            FAIL() << "a damaged file must stop the program";
        } catch (const std::exception& failure) {
            // The failure need not be a ProgramExit itself; programEndOf turns it into the exit
            // code and message to check.
            const ProgramExit end = programEndOf(failure);
            EXPECT_EQ(end.exitCode, 2);
        }
        EXPECT_EQ(readWholeFile(s.folder / "DEMO.ORX"), damaged);
    }
}

TEST(SetUpDataFile, ContinueStopsOnADamagedFileAndLeavesIt) {
    SetUpSession s;
    std::string damaged = crlf("Lower * x\n   1.0   2.0 L N\n   4O.0   2.0 L N\n");
    writeWholeFile(s.folder / "DEMO.ORX", damaged);
    s.screen.typeKeys("demo\rc");
    try {
        setUpDataFile(s.context);
        FAIL() << "a damaged file must stop the program";
    } catch (const std::exception& failure) {
        const ProgramExit end = programEndOf(failure);
        EXPECT_EQ(end.exitCode, 2);
        EXPECT_NE(end.message.find("DEMO.ORX, line 3"), std::string::npos) << end.message;
    }
    EXPECT_EQ(readWholeFile(s.folder / "DEMO.ORX"), damaged);
}

} // namespace
