/*
 * Checks how showTitleAndChooseDataFile turns typed keys into the name of a data file. A name that
 * is found ends the call and is stored in the context; otherwise the user may enter another, list
 * the files or quit. The tests use relative file names, so they rely on TemporaryFolder making its
 * folder the current one. When the keys run out, ScriptExhausted leaves the pending question on
 * the screen.
 */
#include "apps/orivex/main_cycle.h"
#include "platform/process.h"
#include "platform/screen_buffer.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

using orivex::app::PlotContext;
using orivex::app::showTitleAndChooseDataFile;
using orivex::platform::ProgramExit;
using orivex::platform::ScreenBuffer;
using orivex::platform::ScriptExhausted;

using namespace stereonet;

namespace {

const std::string blankRow(80, ' ');

// The text must not be longer than 80 characters: the unsigned difference would wrap round to a
// huge count and the string could not be built.
std::string padded(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
}

// The rows of the three choices as they stand while the question waits.
void expectTheThreeChoices(const ScreenBuffer& screen) {
    // The three texts all end in column 79: 61 + 18, 47 + 32 and 51 + 28 characters. That puts the
    // letter in column 78 and its brackets, which are not bright, in 77 and 79.
    EXPECT_EQ(screen.row(8), padded("This file does not exist in this directory. To enter another "
                                    "file name type <E>"));
    EXPECT_EQ(screen.row(9), padded(std::string(47, ' ') + "To list available files type <L>"));
    EXPECT_EQ(screen.row(10), padded(std::string(51, ' ') + "To quit the program type <Q>"));
    for (int row = 8; row <= 10; ++row) {
        EXPECT_TRUE(screen.bright(78, row)) << row;
        EXPECT_FALSE(screen.bright(77, row)) << row;
        EXPECT_FALSE(screen.bright(79, row)) << row;
    }
    EXPECT_EQ(screen.cursorColumn(), 77);
    EXPECT_EQ(screen.cursorRow(), 12);
}

} // namespace

TEST(DataFileQuestion, AnExistingFileIsTakenAtOnce) {
    TemporaryFolder folder;
    writeWholeFile("fold.orx", "Lower * x\r\n");
    ScreenBuffer screen;
    // On a fresh screen the rows checked below would be blank anyway; this text proves that they
    // are cleared.
    screen.writeAt(1, 9, "left over");
    PlotContext context(screen);
    screen.typeKeys("fold\r");
    showTitleAndChooseDataFile(context);
    EXPECT_TRUE(screen.scriptEmpty());
    EXPECT_EQ(context.parameters.dataFileName, "FOLD.ORX");
    EXPECT_EQ(screen.text(52, 6, 12), "FOLD.ORX    ");
    for (int row = 8; row <= 10; ++row)
        EXPECT_EQ(screen.row(row), blankRow) << row;
}

TEST(DataFileQuestion, AMissingFileOffersTheThreeChoices) {
    TemporaryFolder folder;
    ScreenBuffer screen;
    PlotContext context(screen);
    screen.typeKeys("nothere\r");
    EXPECT_THROW(showTitleAndChooseDataFile(context), ScriptExhausted);
    EXPECT_EQ(screen.text(52, 6, 12), "NOTHERE.ORX ");
    expectTheThreeChoices(screen);
}

TEST(DataFileQuestion, EnterAnotherNameBlanksTheFieldAndAsksAgain) {
    TemporaryFolder folder;
    writeWholeFile("LINES.ORX", "Lower * x\r\n");
    ScreenBuffer screen;
    PlotContext context(screen);
    // Keys other than E, L and Q are ignored; e counts as E.
    screen.typeKeys("abcdefgh\rxz9e");
    EXPECT_THROW(showTitleAndChooseDataFile(context), ScriptExhausted);
    // The name typed had eight letters and filled its field, so the underscores must have replaced
    // them all.
    EXPECT_EQ(screen.text(51, 6, 13), " ________.ORX");
    for (int row = 8; row <= 10; ++row)
        EXPECT_EQ(screen.row(row), blankRow) << row;

    ScreenBuffer again;
    PlotContext second(again);
    again.typeKeys("abcdefgh\relines\r");
    showTitleAndChooseDataFile(second);
    EXPECT_EQ(second.parameters.dataFileName, "LINES.ORX");
    EXPECT_EQ(again.text(52, 6, 12), "LINES.ORX   ");
}

TEST(DataFileQuestion, ListShowsTheDataFilesAndDrawsTheFieldAnew) {
    TemporaryFolder folder;
    // b.orx is written first but listed second, and C.MTX not at all. The listing accepts the
    // extension in either case and shows names as spelled on disk.
    writeWholeFile("b.orx", "Lower * x\r\n");
    writeWholeFile("A.ORX", "Lower * x\r\n");
    writeWholeFile("C.MTX", "x");
    ScreenBuffer screen;
    PlotContext context(screen);
    screen.typeKeys("x\rl");
    EXPECT_THROW(showTitleAndChooseDataFile(context), ScriptExhausted);
    EXPECT_EQ(screen.text(27, 8, 26), " Directory of *.ORX files ");
    EXPECT_EQ(screen.text(5, 9, 20), "A.ORX          b.orx");
    EXPECT_EQ(screen.text(22, 13, 37), " Press ENTER to continue the program ");

    ScreenBuffer after;
    PlotContext second(after);
    // The last Enter leaves the listing, and the call then waits for a new name: the field is
    // empty again and the rows of the listing are wiped.
    after.typeKeys("x\rl\r");
    EXPECT_THROW(showTitleAndChooseDataFile(second), ScriptExhausted);
    EXPECT_EQ(after.text(52, 6, 12), "________.ORX");
    for (int row = 8; row <= 14; ++row)
        EXPECT_EQ(after.row(row), blankRow) << row;
    EXPECT_EQ(after.text(20, 6, 31), "Enter the name of the data file");
}

TEST(DataFileQuestion, QuitEndsTheProgramInOrder) {
    TemporaryFolder folder;
    ScreenBuffer screen;
    PlotContext context(screen);
    screen.typeKeys("x\rq");
    try {
        showTitleAndChooseDataFile(context);
        ADD_FAILURE() << "the question returned";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 0);
        EXPECT_EQ(end.message, "");
    }
}

TEST(DataFileQuestion, ATypedWildcardIsNoFileName) {
    TemporaryFolder folder;
    // DEMO.ORX would match *.ORX as a pattern, so getting the three choices shows that the star is
    // not expanded.
    writeWholeFile("DEMO.ORX", "Lower * x\r\n");
    ScreenBuffer screen;
    PlotContext context(screen);
    screen.typeKeys("*\r");
    EXPECT_THROW(showTitleAndChooseDataFile(context), ScriptExhausted);
    EXPECT_EQ(screen.text(52, 6, 12), "*.ORX       ");
    expectTheThreeChoices(screen);
}

// A name that is no ordinary file (a folder, a link to one, a named pipe
// that would block the reading) is refused when it is typed, before the
// form, as a missing file is.
TEST(DataFileQuestion, AFolderOrPipeGivenAsTheDataFileIsRefusedAtOnce) {
    TemporaryFolder folder;
    std::filesystem::create_directory("SUB.ORX");
    std::filesystem::create_directory_symlink("SUB.ORX", "LINK.ORX");
    // The test stops if the pipe cannot be made: its name would then be refused merely as missing,
    // and the check would prove nothing.
    ASSERT_EQ(::mkfifo("PIPE.ORX", 0600), 0);
    for (const std::string name : {"sub", "link", "pipe"}) {
        // A fresh screen for each name, so the choices seen cannot be left over from the name
        // before.
        ScreenBuffer screen;
        PlotContext context(screen);
        screen.typeKeys(name + "\r");
        EXPECT_THROW(showTitleAndChooseDataFile(context), ScriptExhausted) << name;
        expectTheThreeChoices(screen);
    }
}
