/*
 * Drives the file editor with scripted keys and checks its pages, the rewritten data file and the
 * scratch file ORIPREPQ. The editor shows up to 20 data at a time; the user names a number, types
 * m or r for it, and goes on with 0. Changes reach TEST.ORX after the last page, so a script that
 * runs out, an interruption or a damaged line leaves the old file whole. Afterwards the data file
 * is open at its end again and dataCount agrees with it. The fixed scratch name also serves as a
 * lock between editors in one folder.
 */
#include "apps/oriprep/file_editor.h"
#include "entry_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using orivex::oriprep::EntryPage;
using orivex::oriprep::editFile;
using orivex::oriprep::editPage;
using orivex::platform::FileError;
using orivex::platform::OutputFile;
using orivex::platform::ProgramExit;
using orivex::platform::ScriptExhausted;
using orivex::platform::programEndOf;
using orivex::platform::programName;

using namespace stereonet;

namespace {

// An editor row: NUMBER and the first angle a numbered line carries.
std::string formatLikeEditor(int number, int firstAngle) {
    // The 17 characters match columns 15 to 31 of an editor row: the number in 4, 8 blanks, the
    // angle in 5. Wider values must not be passed, because the unsigned subtraction would wrap and
    // ask for an enormous string. As numberedLines gives line k the angle k.0, a number beside
    // another angle shows how far the data have moved.
    std::string n = std::to_string(number);
    std::string a = std::to_string(firstAngle) + ".0";
    return std::string(4 - n.size(), ' ') + n + std::string(8, ' ') +
           std::string(5 - a.size(), ' ') + a;
}

bool scratchLeft(const TemporaryFolder& folder) {
    // exists follows links, so a link whose target is missing counts as no file. The test with a
    // link in this place asks is_symlink instead.
    return std::filesystem::exists(folder / "ORIPREPQ");
}

std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

TEST(EditFile, HeadingAndRowsOfAPage) {
    OpenDataFile<> file("Lower", "  12.0  34.0 L *\n  90.0   5.5 E G\n");
    // Number 9 is not among the two data, so the editor asks again and the script runs out at the
    // prompt. That leaves the page on the screen to be read, and also shows that the scratch file
    // goes away when an exception ends the editor.
    file.screen.typeKeys("9\r");
    EXPECT_THROW(editFile(file.context, file.menu), ScriptExhausted);
    EXPECT_EQ(trimmed(file.screen.row(1)), std::string(29, ' ') + "*** EDIT THE FILE ***");
    EXPECT_EQ(trimmed(file.screen.row(2)),
              std::string(24, ' ') + "Strike or   Dip or  Direction  Special");
    EXPECT_EQ(trimmed(file.screen.row(3)),
              std::string(14, ' ') + "  Number   Azimuth    Plunge    of Dip    Symbol");
    EXPECT_EQ(trimmed(file.screen.row(4)),
              std::string(14, ' ') + "   1         12.0      34.0       L         *");
    EXPECT_EQ(trimmed(file.screen.row(5)),
              std::string(14, ' ') + "   2         90.0       5.5       E         G");
    // 9 is not on the page: the prompt stays and asks again.
    EXPECT_EQ(trimmed(file.screen.row(25)),
              std::string(13, ' ') + "Indicate the NUMBER to be edited (for none type 0)  ____");
    EXPECT_FALSE(scratchLeft(file.folder));
}

// No keys are typed, so any prompt would end the test with ScriptExhausted. The header is still
// rewritten and the file opened again, which the x written afterwards proves by landing behind the
// header.
TEST(EditFile, HeaderOnlyFileIsRewrittenWithoutAPrompt) {
    OpenDataFile<> file;
    std::string before = file.contents();
    editFile(file.context, file.menu);
    EXPECT_EQ(file.contents(), before);
    EXPECT_EQ(file.context.dataCount, 0);
    EXPECT_EQ(file.screen.row(25), std::string(80, ' '));
    EXPECT_FALSE(scratchLeft(file.folder));
    // The file is open at its end again.
    file.context.dataFile.write("x");
    EXPECT_EQ(file.contents(), before + "x");
}

TEST(EditFile, ExactlyTwentyDataEndWithAnEmptyHeading) {
    OpenDataFile<> file("Lower", numberedLines(20));
    // One 0 is enough. The editor finds that no datum follows when it begins the next page, so the
    // heading is already painted over empty rows, and it ends there without a second prompt.
    file.screen.typeKeys("0\r");
    editFile(file.context, file.menu);
    EXPECT_EQ(file.data(), crlf(numberedLines(20)));
    EXPECT_EQ(file.context.dataCount, 20);
    EXPECT_EQ(file.screen.text(30, 1, 21), "*** EDIT THE FILE ***");
    for (int row = 4; row <= 25; ++row)
        EXPECT_EQ(file.screen.row(row), std::string(80, ' ')) << row;
}

TEST(EditFile, RemovingDatumThreeOfTwentyFiveRenumbersAcrossPages) {
    OpenDataFile<> file("Lower", numberedLines(25));
    file.screen.typeKeys("3\rr");
    EXPECT_THROW(editFile(file.context, file.menu), ScriptExhausted);
    EXPECT_EQ(file.screen.text(15, 4, 17), formatLikeEditor(1, 1));
    EXPECT_EQ(file.screen.text(15, 6, 17), formatLikeEditor(3, 4));
    EXPECT_EQ(file.screen.text(15, 22, 17), formatLikeEditor(19, 20));
    EXPECT_EQ(file.screen.row(23), std::string(80, ' '));
    EXPECT_EQ(file.context.dataCount, 19);

    // Interrupted there, the data file is as it was.
    EXPECT_EQ(file.data(), crlf(numberedLines(25)));
    EXPECT_FALSE(scratchLeft(file.folder));
}

TEST(EditFile, SecondPageNumbersOnAfterARemoval) {
    OpenDataFile<> file("Lower", numberedLines(25));
    file.screen.typeKeys("3\rr0\r");
    EXPECT_THROW(editFile(file.context, file.menu), ScriptExhausted);
    for (int k = 20; k <= 24; ++k)
        EXPECT_EQ(file.screen.text(15, k - 16, 17), formatLikeEditor(k, k + 1)) << k;
    EXPECT_EQ(file.screen.row(9), std::string(80, ' '));

    OpenDataFile<> done("Lower", numberedLines(25));
    done.screen.typeKeys("3\rr0\r0\r");
    editFile(done.context, done.menu);
    EXPECT_EQ(done.data(), crlf(numberedLines(2) + numberedLines(22, 4)));
    EXPECT_EQ(done.context.dataCount, 24);
    EXPECT_FALSE(scratchLeft(done.folder));
}

TEST(EditFile, ModifyIntoAStrikePlaneRefusesALetterAlongTheStrike) {
    OpenDataFile<> file("Lower", "  10.0  20.0 L N\n  11.0  21.0 L N\n");
    // Wrong keys are passed over and the same question stays open. The x is neither m nor r; 400
    // is beyond 360 and gives way to 90; -5 and 95 lie outside 0 to 90 and give way to 30. Letters
    // e and w run along strike 90, so s is taken. The asterisk is a symbol for lines, so n
    // completes the plane as 90.0 30.0 S N.
    file.screen.typeKeys("1\rxm"
                         "400\r90\r"
                         "-5\r95\r30\r"
                         "e"
                         "w"
                         "s"
                         "*"
                         "n"
                         "0\r");
    editFile(file.context, file.menu);
    EXPECT_EQ(file.data(), crlf("  90.0  30.0 S N\n  11.0  21.0 L N\n"));
}

TEST(EditFile, SymbolsTurnOrdinaryAndSpecial) {
    OpenDataFile<> file("Both ", "  10.0  20.0 L *\n  11.0  21.0 P N\n  12.0  22.0 L N\n");
    file.screen.typeKeys("1\rm10\r20\rln"
                         "2\rm11\r-21\rp"
                         "dg"
                         "3\rm12\r22\rl"
                         "gx"
                         "0\r");
    editFile(file.context, file.menu);
    EXPECT_EQ(file.data(), crlf("  10.0  20.0 L N\n  11.0 -21.0 P G\n  12.0  22.0 L X\n"));
}

// A datum nobody modified is copied as it stands, every digit kept; only a
// modified one is written anew, with one decimal.
TEST(EditFile, TwoDecimalDataKeepTheirDigitsUntilModified) {
    // Rewriting with one decimal would show at once: 45.67 would become 45.7, and 359.96 would
    // become 360.0.
    OpenDataFile<> file("Lower", "  12.34  45.67 L N\n 359.96   0.04 P G\n");
    file.screen.typeKeys("0\r");
    editFile(file.context, file.menu);
    EXPECT_EQ(file.data(), crlf("  12.34  45.67 L N\n 359.96   0.04 P G\n"));

    OpenDataFile<> modified("Lower", "  12.34  45.67 L N\n 359.96   0.04 P G\n");
    // 12.25 fills its field of five, and its half goes to the even neighbour.
    modified.screen.typeKeys("2\rm"
                             "12.25"
                             "0.04\r"
                             "pg"
                             "0\r");
    editFile(modified.context, modified.menu);
    EXPECT_EQ(modified.data(), crlf("  12.34  45.67 L N\n  12.2   0.0 P G\n"));
}

TEST(EditFile, UntouchedLinesAreCopiedByteForByte) {
    struct Case {
        // The name is printed with a failure, since the cases share one loop.
        const char* name;
        std::string data;    // after the header line
        std::string written; // the data lines of the rewritten file
        int count;
    } cases[] = {
        {"lower case, other separators and the rest of the line",
         "1 2 l n\r\n\t+5.5e1 -1.5E+0\tp;g  station 4\r\n",
         "1 2 l n\r\n\t+5.5e1 -1.5E+0\tp;g  station 4\r\n", 2},
        {"one lone CR among CR LF", " 120.0  45.0 L N\r\n 130.0  40.0 L N\r 140.0  35.0 L N\r\n",
         " 120.0  45.0 L N\r\n 130.0  40.0 L N\r\n 140.0  35.0 L N\r\n", 3},
        {"lone CR and LF line ends, no end after the last line", " 1 2 L N\r 3 4 P G\n 5 6 E N",
         " 1 2 L N\r\n 3 4 P G\r\n 5 6 E N\r\n", 3},
        {"blank lines dropped, a character 26 ends the data", "\r\n  \r\n 1 2 L N\r\n\x1a",
         " 1 2 L N\r\n", 1},
    };
    for (const auto& c : cases) {
        OpenDataFile<> file;
        // The file is replaced directly and not through the constructor, because crlf is meant for
        // plain newlines and these cases need their odd line ends as they are. The count was taken
        // from empty data and is 0 here, so the expected counts must come from the editor's own
        // reading.
        writeWholeFile(file.folder / "TEST.ORX", "Lower * Test\r\n" + c.data);
        file.screen.typeKeys("0\r");
        editFile(file.context, file.menu);
        // The text of a line is kept down to its separators and trailing words, but each line ends
        // in CR LF afterwards, whichever end it had. Blank lines disappear and do not count as
        // data.
        EXPECT_EQ(file.data(), c.written) << c.name;
        EXPECT_EQ(file.context.dataCount, c.count) << c.name;
    }
}

TEST(EditFile, RemovingTheLastDatumOfAPage) {
    OpenDataFile<> file("Lower", numberedLines(3));
    // After the removal two data are left, so the second 3 is no longer a number of the page and
    // is ignored; 0 then leaves the page. Removing the last datum moves no rows, which is the edge
    // case of the shift.
    file.screen.typeKeys("3\rr3\r0\r");
    editFile(file.context, file.menu);
    EXPECT_EQ(file.data(), crlf(numberedLines(2)));
    EXPECT_EQ(file.context.dataCount, 2);
}

TEST(EditFile, AFailureWhileReadingLeavesTheDataFileWhole) {
    OpenDataFile<> file("Lower", numberedLines(22) + "  bad  10.0 L N\n");
    std::string before = file.contents();
    file.screen.typeKeys("1\rr0\r");
    try {
        editFile(file.context, file.menu);
        FAIL() << "the damaged line must stop the program";
    } catch (const std::exception& failure) {
        // programEndOf turns the exception into the exit code and message of the program, so the
        // test checks what a user would see: code 2 and the place of the damage.
        const ProgramExit end = programEndOf(failure);
        EXPECT_EQ(end.exitCode, 2);
        EXPECT_NE(end.message.find("TEST.ORX, line 24"), std::string::npos) << end.message;
    }
    EXPECT_EQ(file.contents(), before);
    EXPECT_FALSE(scratchLeft(file.folder));
}

TEST(EditFile, AnInterruptionLeavesTheDataFileAsItWas) {
    OpenDataFile<InterruptedScreen> file("Lower", numberedLines(25));
    std::string before = file.contents();
    // The first page is finished with datum 1 removed, and the interruption arrives on the second.
    // Unlike the entry screens, which save their finished rows, the editor drops the whole edit,
    // because a file with some pages changed would be neither the old one nor the new one.
    file.screen.typeKeys("1\rr0\r2\rm");
    EXPECT_THROW(editFile(file.context, file.menu), ProgramExit);
    EXPECT_EQ(file.contents(), before);
    EXPECT_FALSE(scratchLeft(file.folder));
}

TEST(EditFile, KeepsTheSeparatorOfEachLine) {
    // Tabs and blanks are mixed within one line, so a line put together again from its parsed
    // values with fixed blanks would differ here.
    OpenDataFile<> file("Lower", "  10.0  20.0\tL\tN\n  11.0  21.0 L N\n");
    file.screen.typeKeys("0\r");
    editFile(file.context, file.menu);
    EXPECT_EQ(file.data(), crlf("  10.0  20.0\tL\tN\n  11.0  21.0 L N\n"));
}

// The scratch file has a fixed name: a link placed there is refused before
// anything is written, so neither its target nor the data file changes.
TEST(EditFile, ALinkInThePlaceOfTheScratchFileIsRefused) {
    OpenDataFile<> file("Lower", numberedLines(2));
    std::string before = file.contents();
    writeWholeFile(file.folder / "OTHER.ORX", "someone's file");
    // The link target is relative and is resolved from the folder of the link, so it names the
    // OTHER.ORX just written.
    std::filesystem::create_symlink("OTHER.ORX", file.folder / "ORIPREPQ");
    file.screen.typeKeys("0\r");
    try {
        editFile(file.context, file.menu);
        FAIL() << "the link must stop the editor";
    } catch (const FileError& failure) {
        const ProgramExit end = programEndOf(failure);
        EXPECT_EQ(end.exitCode, 2);
        EXPECT_EQ(end.message, programName() + ": creating ORIPREPQ: it is a symbolic link\n");
    }
    EXPECT_EQ(file.contents(), before);
    EXPECT_EQ(readWholeFile(file.folder / "OTHER.ORX"), "someone's file");
    // The link must still be there: the editor did not create it, so its clean-up has to leave it
    // alone.
    EXPECT_TRUE(std::filesystem::is_symlink(file.folder / "ORIPREPQ"));
}

// A data file that is a link to another folder stays a link; the edited data
// go to the file it points to.
TEST(EditFile, ALinkedDataFileKeepsItsLinkAndItsTargetTakesTheEdit) {
    OpenDataFile<> file("Lower", numberedLines(3));
    // The file is closed before it is renamed and opened again through the link, so the editor
    // meets the same state as a user who keeps the data elsewhere. The old handle would still
    // belong to the moved file.
    file.context.dataFile.close();
    std::filesystem::create_directory(file.folder / "sub");
    std::filesystem::rename(file.folder / "TEST.ORX", file.folder / "sub/REAL.ORX");
    std::filesystem::create_symlink("sub/REAL.ORX", file.folder / "TEST.ORX");
    file.context.dataFile.openForAppending("TEST.ORX");
    file.screen.typeKeys("2\rr0\r");
    editFile(file.context, file.menu);
    EXPECT_TRUE(std::filesystem::is_symlink(file.folder / "TEST.ORX"));
    EXPECT_EQ(readWholeFile(file.folder / "sub/REAL.ORX"),
              crlf("Lower * Test\n" + numberedLines(1) + numberedLines(1, 3)));
    EXPECT_FALSE(scratchLeft(file.folder));
    // Exactly one entry may remain beside the target. A second would be a working copy left behind
    // by the rewrite, which scratchLeft would miss because it looks in the other folder.
    int besideTarget = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(file.folder / "sub"))
        ++besideTarget;
    EXPECT_EQ(besideTarget, 1);
}

// A modified datum keeps a tab read before its symbol letter, but any other
// separator would join the second angle, so blanks stand in for it.
TEST(EditFile, AModifiedLineIsWrittenSoThatItReadsBack) {
    OpenDataFile<> file("Lower", "  10.0  20.0\tL\tN\n 120.0  50.0 L,N\n 130.0  40.0 L;N\n");
    // Datum 1 keeps its two tabs, and the comma of datum 2 becomes a blank. Datum 3 is not
    // modified and keeps its semicolon, so the rule applies to modified lines and leaves the
    // others alone.
    file.screen.typeKeys("1\rm11\r21\rln"
                         "2\rm121\r51\rln"
                         "0\r");
    editFile(file.context, file.menu);
    EXPECT_EQ(file.data(), crlf("  11.0  21.0\tL\tN\n 121.0  51.0 L N\n 130.0  40.0 L;N\n"));
    // And the rewritten file can be continued and edited again.
    file.screen.typeKeys("0\r");
    // Editing once more without a change makes the editor read its own output. A separator that
    // ran into the second angle would fail here or change the count.
    editFile(file.context, file.menu);
    EXPECT_EQ(file.context.dataCount, 3);
}

TEST(EditPage, WideNumbersOfALargeFile) {
    OpenDataFile<> file;
    // editPage is called alone, so the page is set up by hand: numbers 12341 to 12345 are on it,
    // and 12343 is one of them. All five digits must be accepted by the prompt and shown in the
    // question that follows.
    file.context.dataCount = 12345;
    file.menu.firstNumberOnPage = 12341;
    EntryPage page;
    file.screen.typeKeys("12343\r");
    EXPECT_THROW(editPage(file.context, file.menu, page), ScriptExhausted);
    EXPECT_EQ(trimmed(file.screen.row(25)),
              std::string(10, ' ') +
                  "The NUMBER selected = 12343  to Modify type M to Remove type R");
    // Columns 55 and 72 are the M and the R of the question, the two letters the user can type.
    // The cursor waits at 74, one blank behind the R.
    EXPECT_TRUE(file.screen.bright(55, 25));
    EXPECT_TRUE(file.screen.bright(72, 25));
    EXPECT_EQ(file.screen.cursorColumn(), 74);
}

} // namespace

// While another ORIPREP of the folder edits (it holds the locked scratch
// file), a second editor changes nothing: its data file stays as it is and
// open at its end, and the scratch file stays the other's.
TEST(EditFile, ASecondEditorInTheFolderChangesNothing) {
    OpenDataFile<> file("Lower", numberedLines(3));
    const std::string before = file.contents();
    OutputFile other;
    // A second OutputFile holds the scratch file in the part of the other program. Its text is
    // flushed, so that a later read from the disk can show whether the editor has touched it.
    ASSERT_TRUE(other.createLockedScratch("ORIPREPQ"));
    other.write("the other editor's pages");
    other.flush();
    file.screen.typeKeys("0\r");
    EXPECT_FALSE(editFile(file.context, file.menu));
    EXPECT_EQ(file.context.dataCount, 3);
    EXPECT_EQ(file.contents(), before);
    EXPECT_EQ(readWholeFile(file.folder / "ORIPREPQ"), "the other editor's pages");
    const std::string added = crlf(numberedLines(1, 4));
    // Writing one more line shows that the data file is still open at its end after the refusal,
    // so entry can go on as if the editor had not been called.
    file.context.dataFile.write(added);
    EXPECT_EQ(file.contents(), before + added);
    // Closing the file gives up the lock, and the same call now succeeds. Nothing is changed on
    // the page, so the contents come back as they were, with the added fourth line.
    other.close();
    // Once the other is done, the editor runs.
    file.screen.typeKeys("0\r");
    EXPECT_TRUE(editFile(file.context, file.menu));
    EXPECT_EQ(file.contents(), before + added);
}

// The header goes back as every reader reads it, up to 80 characters: an
// edit never shortens a header that write_orx, oriconv or ORIVEX wrote.
TEST(EditFile, KeepsAHeaderOfEightyCharacters) {
    OpenDataFile<> file("Lower", numberedLines(2));
    file.context.dataFile.close();
    const std::string header(80, 'h');
    // The header is 86 characters long, 80 times h and "beyond", so the cut at 80 is tested
    // together with the length kept. The context still holds the header "Test" from the
    // constructor, so the expected result also shows that the editor takes the header from the
    // file.
    writeWholeFile(file.folder / "TEST.ORX",
                   crlf("Lower * " + header + "beyond\n" + numberedLines(2)));
    file.context.dataFile.openForAppending("TEST.ORX");
    file.screen.typeKeys("0\r");
    editFile(file.context, file.menu);
    EXPECT_EQ(file.contents(), crlf("Lower * " + header + "\n" + numberedLines(2)));
}
