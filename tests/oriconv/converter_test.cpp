/*
 * Drives whole conversions from a legacy .DTA to an .ORX on an in-memory console and checks the
 * screen, the exit code, the message and the files left behind. A test writes its input into a
 * TemporaryFolder, and runWith queues the typed name and keys, runs the program and turns an end
 * by exception into a RunResult. Names are typed without a folder, so the tests count on the
 * temporary folder being the current one. Successful runs are compared byte for byte with the
 * expected .ORX, while failing runs must end with code 2 and leave the folder's files as they
 * were.
 */
#include "apps/oriconv/converter.h"
#include "platform/process.h"
#include "platform/screen_buffer.h"
#include "stereonet/formats/orx_format.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using orivex::oriconv::runOriconv;
using orivex::platform::InputFile;
using orivex::platform::ProgramExit;
using orivex::platform::ScreenBuffer;
using orivex::platform::programEndOf;
using orivex::platform::setProgramName;

using namespace stereonet;

namespace {

// What a run left to its caller. A normal return of runOriconv keeps the defaults, so code 0 with
// an empty message stands for a run that ended without an exception.
struct RunResult {
    int exitCode = 0;
    std::string message;
};

// One ORICONV run on the in-memory console in the current folder: the typed
// line, then the keys (hemisphere keys and the closing key).
RunResult runWith(ScreenBuffer& screen, const std::string& typedName, const std::string& keys) {
    // The messages compared below start with this name, so it is set before the run can fail.
    setProgramName("ORICONV");
    // The script is used up in the order it is queued: the name prompt comes before the hemisphere
    // prompt, so the line has to go in before the keys.
    screen.typeLine(typedName);
    screen.typeKeys(keys);
    RunResult result;
    try {
        // The program may end by throwing. A ProgramExit already carries its code and message, so
        // its handler stands first; other exceptions take both from programEndOf.
        runOriconv(screen);
    } catch (const ProgramExit& end) {
        result.exitCode = end.exitCode;
        result.message = end.message;
    } catch (const std::exception& failure) {
        const ProgramExit end = programEndOf(failure);
        result.exitCode = end.exitCode;
        result.message = end.message;
    }
    return result;
}

// Names without their folder, in a set because directory_iterator gives no fixed order. The walk
// does not go into subfolders: a folder appears under its own name, and the case of names is kept,
// so demo.orx and DEMO.ORX differ.
std::set<std::string> filesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// resize cuts as well as pads: DEMO.DTA gets four blanks, and a text longer than the width would
// lose its end. The default 12 fits a name of 8 characters, the point and a 3-letter extension.
std::string padRight(std::string text, std::size_t width = 12) {
    text.resize(width, ' ');
    return text;
}

} // namespace

TEST(OriconvScreen, TextsAtTheirPlacesAndTheChosenWordAfterThePrompt) {
    TemporaryFolder folder;
    writeWholeFile(folder / "DEMO.DTA", crlf("Title\n10 20 L N\n"));
    ScreenBuffer screen;
    // The u answers the hemisphere prompt and the blank is the key that PRESS ANY KEY waits for.
    RunResult result = runWith(screen, "DEMO", "u ");
    ASSERT_EQ(result.exitCode, 0) << result.message;
    // An empty script shows that the run took both keys; a key left over would mean that a prompt
    // was skipped.
    EXPECT_TRUE(screen.scriptEmpty());

    // The arguments are column, row and length, with columns counted from 1. Trailing blanks are
    // part of the expected text, so the lengths include them.
    EXPECT_EQ(screen.text(10, 2, 55), "This program converts data files prepared for use with ");
    EXPECT_EQ(screen.text(10, 3, 59),
              "ORIVEX versions 1.1 to 1.4, which have the extension .DTA, ");
    EXPECT_EQ(screen.text(10, 4, 59),
              "for use with ORIVEX versions 1.5 and later, which have the ");
    EXPECT_EQ(screen.text(10, 5, 15), "extension .ORX ");
    EXPECT_EQ(screen.text(10, 8, 58), "Enter filename to be converted (with no extension) > DEMO ");
    EXPECT_EQ(screen.text(25, 10, 30), "Input file is  : DEMO.DTA     ");
    EXPECT_EQ(screen.text(25, 11, 30), "Output file is : DEMO.ORX     ");
    EXPECT_EQ(screen.text(10, 14, 58),
              "Indicate the Hemisphere on which the data were measured : ");
    // substr counts from 0, so index 19 is column 20, where the first bracket stands. The chosen
    // word begins at index 29 of this piece, which is column 49.
    EXPECT_EQ(screen.row(16).substr(19, 35), "<U>pper, <L>ower or <B>oth > Upper ");
    // The key letters alone are bright, at columns 21, 30 and 41.
    EXPECT_EQ(screen.brightMask(16).substr(19, 35), " B        B          B             ");
    // The count is right-aligned: the label fills columns 10 to 31, and a count of 1 puts its
    // digit in column 35, with a blank after it.
    EXPECT_EQ(screen.text(10, 20, 27), "Total number of data =   1 ");
    EXPECT_EQ(screen.text(25, 22, 26), "PRESS ANY KEY TO CONTINUE ");
    // The hemisphere word takes the first five characters of the header line and the title follows
    // with no blank between, hence UpperTitle.
    EXPECT_EQ(readWholeFile(folder / "DEMO.ORX"), crlf("UpperTitle\n  10.0  20.0 L N\n"));
}

TEST(OriconvConversion, EdgeCases) {
    struct Case {
        const char* what;
        const char* typedName;
        const char* keys;
        // Differs from typedName where the lookup ignores case: Demo is typed and demo.dta is on
        // disk.
        const char* diskName; // the legacy file as it is on disk
        std::string input;
        // Built from the typed name, not from the name on disk: Demo shows as Demo.DTA, although
        // the file written is DEMO.ORX.
        const char* shownInput;
        const char* outputName; // the file written
        std::string output;
        // The count as the screen shows it, right-aligned in three characters.
        const char* total;
    };
    // 40 + 35 + 5 makes exactly 80 characters. The header line keeps 80 in all and the hemisphere
    // word takes five, so 75 of the title remain and CUT!! is lost.
    const std::string title80 = std::string(40, 'a') + std::string(35, 'b') + "CUT!!";
    // Ten more characters than 80. They must not be taken for a datum, so the expected output has
    // the same 75 title characters and a count of 1.
    const std::string title90 = title80 + "0123456789";
    const std::string kept75 = std::string(40, 'a') + std::string(35, 'b');
    // Angles are written with one decimal in six columns: 12.34 and -5 give "  12.3  -5.0", and
    // -0.04 rounds to 0.0 without its sign. A second angle of -360.0 fills all six columns, so a
    // blank is put before it and that line is one character longer. Blank lines between data are
    // neither copied nor counted. With the keys "xq1\r ub" the hemisphere prompt passes over five
    // keys, takes the u, and the b closes the run.
    const Case cases[] = {
        {"a name of more than 8 characters is cut", "ABCDEFGHIJK", "l ", "ABCDEFGH.DTA",
         crlf("T\n1 2 L N\n"), "ABCDEFGH.DTA", "ABCDEFGH.ORX", crlf("LowerT\n   1.0   2.0 L N\n"),
         "  1"},
        {"a title of 80 characters loses its last 5", "T80", "b ", "T80.DTA",
         crlf(title80 + "\n1 2 L N\n"), "T80.DTA", "T80.ORX",
         crlf("Both " + kept75 + "\n   1.0   2.0 L N\n"), "  1"},
        {"a title beyond 80 characters: the rest of its line is skipped", "T90", "L ", "T90.DTA",
         crlf(title90 + "\n1 2 L N\n"), "T90.DTA", "T90.ORX",
         crlf("Lower" + kept75 + "\n   1.0   2.0 L N\n"), "  1"},
        {"a title of 2 characters leaves the header empty", "SHORT", "L ", "SHORT.DTA",
         crlf("ab\n1 2 L N\n"), "SHORT.DTA", "SHORT.ORX", crlf("Lowerab\n   1.0   2.0 L N\n"),
         "  1"},
        {"an empty title", "EMPTY", "L ", "EMPTY.DTA", crlf("\n1 2 L N\n"), "EMPTY.DTA",
         "EMPTY.ORX", crlf("Lower\n   1.0   2.0 L N\n"), "  1"},
        {"one decimal, right-aligned in 6 columns", "NUM", "L ", "NUM.DTA",
         crlf("T\n12.34 -5 N G\n360 -90 L *\n"), "NUM.DTA", "NUM.ORX",
         crlf("LowerT\n  12.3  -5.0 N G\n 360.0 -90.0 L *\n"), "  2"},
        {"zero without a sign", "ZERO", "L ", "ZERO.DTA", crlf("T\n-0 -0.04 L N\n"), "ZERO.DTA",
         "ZERO.ORX", crlf("LowerT\n   0.0   0.0 L N\n"), "  1"},
        {"ranges and letters pass unchecked", "ODD", "L ", "ODD.DTA", crlf("T\n-300 -95 Q Q\n"),
         "ODD.DTA", "ODD.ORX", crlf("LowerT\n-300.0 -95.0 Q Q\n"), "  1"},
        {"the angles at their limits", "EDGE", "L ", "EDGE.DTA",
         crlf("T\n360 -360 L N\n-360 360 P G\n"), "EDGE.DTA", "EDGE.ORX",
         crlf("LowerT\n 360.0 -360.0 L N\n-360.0 360.0 P G\n"), "  2"},
        {"lone CR line ends", "MAC", "L ", "MAC.DTA", "Title\r1 2 L N\r3 4 P G\r", "MAC.DTA",
         "MAC.ORX", crlf("LowerTitle\n   1.0   2.0 L N\n   3.0   4.0 P G\n"), "  2"},
        {"a title ended by a lone CR, then CR LF", "MIX", "L ", "MIX.DTA",
         "Title\r1 2 L N\r\n3 4 P G\r\n", "MIX.DTA", "MIX.ORX",
         crlf("LowerTitle\n   1.0   2.0 L N\n   3.0   4.0 P G\n"), "  2"},
        {"only the title line: no data", "ONLY", "U ", "ONLY.DTA", crlf("Just a title\n"),
         "ONLY.DTA", "ONLY.ORX", crlf("UpperJust a title\n"), "  0"},
        {"only the title, without a line end", "BARE", "U ", "BARE.DTA", "Bare title", "BARE.DTA",
         "BARE.ORX", crlf("UpperBare title\n"), "  0"},
        {"keys other than B, L, U are ignored, lower case accepted", "KEYS", "xq1\r ub", "KEYS.DTA",
         crlf("T\n1 2 L N\n"), "KEYS.DTA", "KEYS.ORX", crlf("UpperT\n   1.0   2.0 L N\n"), "  1"},
        {"the legacy file found whatever its case on disk", "Demo", "L ", "demo.dta",
         crlf("T\n1 2 L N\n"), "Demo.DTA", "DEMO.ORX", crlf("LowerT\n   1.0   2.0 L N\n"), "  1"},
        {"LF line ends, blank lines, a last line without its line end", "LF", "L ", "LF.DTA",
         "T\n\n1 2 L N\n\n\n3 4 P G", "LF.DTA", "LF.ORX",
         crlf("LowerT\n   1.0   2.0 L N\n   3.0   4.0 P G\n"), "  2"},
        {"a character 26 ends the data", "EOF", "L ", "EOF.DTA", crlf("T\n1 2 L N\n") + "\x1a",
         "EOF.DTA", "EOF.ORX", crlf("LowerT\n   1.0   2.0 L N\n"), "  1"},
        {"a character 26 right after the title", "EOF2", "L ", "EOF2.DTA", "T\x1a", "EOF2.DTA",
         "EOF2.ORX", crlf("LowerT\n"), "  0"},
    };
    // A fresh folder and screen for each case, so that files or keys left by one cannot satisfy
    // the checks of the next.
    for (const auto& c : cases) {
        TemporaryFolder folder;
        writeWholeFile(folder / c.diskName, c.input);
        ScreenBuffer screen;
        RunResult result = runWith(screen, c.typedName, c.keys);
        // Stops the test at the first failing case, since the later checks need the output file;
        // c.what tells which case it was.
        ASSERT_EQ(result.exitCode, 0) << c.what << ": " << result.message;
        EXPECT_TRUE(screen.scriptEmpty()) << c.what;
        // Column 42 follows the 17 characters of the label that starts at column 25. Comparing 12
        // columns also shows that nothing stands behind a shorter name.
        EXPECT_EQ(screen.text(42, 10, 12), padRight(c.shownInput)) << c.what;
        EXPECT_EQ(screen.text(33, 20, 4), std::string(c.total) + " ") << c.what;
        EXPECT_EQ(readWholeFile(folder / c.outputName), c.output) << c.what;
        // Comparing the whole set shows that the legacy file is still there and that no working
        // file stays beside the output.
        EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{c.diskName, c.outputName}))
            << c.what;
    }
}

TEST(OriconvConversion, GoldenFileReadsBackWithTheSameData) {
    TemporaryFolder folder;
    // The output is written beside the input, so the run gets a copy and the test data folder is
    // left alone.
    std::filesystem::copy_file(testData("conv_legacy.DTA"), folder / "GLEN.DTA");
    ScreenBuffer screen;
    RunResult result = runWith(screen, "GLEN", "L ");
    ASSERT_EQ(result.exitCode, 0) << result.message;
    EXPECT_EQ(screen.text(10, 20, 26), "Total number of data =   6");
    EXPECT_EQ(readWholeFile(folder / "GLEN.ORX"), readWholeFile(testData("conv_legacy.ORX")));

    // Angles as the .ORX holds them, with one decimal, in the order of the file.
    const DataLine expected[] = {
        {120.0, 35.0, 'L', 'N'}, {12.3, 5.1, 'P', 'G'},   {7.5, -5.0, 'N', 'N'},
        {0.0, 0.0, 'E', '*'},    {360.0, 90.0, 'W', 'N'}, {15.0, 0.5, 'S', '+'},
    };
    // Reads the output with the stereonet reader, so a layout that matched the golden file but
    // that the reader split otherwise would fail here.
    InputFile back((folder / "GLEN.ORX").string());
    HeaderLine header = readHeaderLine(back, 80);
    EXPECT_EQ(header.hemisphere, "Lower");
    // The reader splits by position: five characters of hemisphere, three of mark, then the
    // header. The converter puts the title straight after the hemisphere word, so the title's
    // first three letters come back as the mark. That is also why a title of two characters leaves
    // the header empty.
    EXPECT_EQ(header.headerMark, "Qua");
    EXPECT_EQ(header.header, "rtz veins and bedding, Glen Lyon 1987 - station 14");
    for (const DataLine& want : expected) {
        // Asked before each read, so that a file with too few lines stops the test here and not
        // inside readDataLine.
        ASSERT_FALSE(atEndOfData(back));
        DataLineRead got = readDataLine(back);
        EXPECT_DOUBLE_EQ(got.line.firstAngle, want.firstAngle);
        EXPECT_DOUBLE_EQ(got.line.secondAngle, want.secondAngle);
        EXPECT_EQ(got.line.directionLetter, want.directionLetter);
        EXPECT_EQ(got.line.symbolLetter, want.symbolLetter);
        EXPECT_EQ(got.separator, ' ');
    }
    // Together with the loop this fixes the number of data at six: none lacking, none left over.
    EXPECT_TRUE(atEndOfData(back));
}

TEST(OriconvFailures, AMissingLegacyFileStopsAfterTheHemisphereAndCreatesNothing) {
    struct Case {
        const char* what;
        const char* typedName;
        const char* message;
    };
    // The message repeats the name as typed with .DTA added. The last two cases name things that
    // do exist on disk, yet they are reported as not found too.
    const Case cases[] = {
        {"no such file", "NOFILE", "ORICONV: opening NOFILE.DTA: No such file or directory\n"},
        {"an empty name gives .DTA", "", "ORICONV: opening .DTA: No such file or directory\n"},
        {"a path is no name of the current folder", "../DEMO",
         "ORICONV: opening ../DEMO.DTA: No such file or directory\n"},
        {"a folder is no file", "FOLDER",
         "ORICONV: opening FOLDER.DTA: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        // Run in folder/inner, beside a folder FOLDER.DTA, below a DEMO.DTA.
        TemporaryFolder folder;
        // create_directories makes FOLDER.DTA itself a folder, so a lookup that went by the name
        // alone would find it.
        std::filesystem::create_directories(folder / "inner" / "FOLDER.DTA");
        // From inside inner, ../DEMO.DTA is a real file, so that case fails because of the path in
        // the name and not because nothing is there.
        std::filesystem::current_path(folder / "inner");
        writeWholeFile(folder / "DEMO.DTA", crlf("T\n1 2 L N\n"));
        ScreenBuffer screen;
        // The hemisphere is chosen first; no key is asked for after it.
        RunResult result = runWith(screen, c.typedName, "xB");
        // Leaves inner before folder goes out of scope at the end of this pass.
        std::filesystem::current_path(folder.path());
        EXPECT_EQ(result.exitCode, 2) << c.what;
        EXPECT_EQ(result.message, c.message) << c.what;
        EXPECT_TRUE(screen.scriptEmpty()) << c.what;
        // The x was passed over and the B taken: its word stands after the prompt at column 49.
        EXPECT_EQ(screen.text(49, 16, 5), "Both ") << c.what;
        // The total would start here; blanks show that the run ended before it was written.
        EXPECT_EQ(screen.text(10, 20, 5), "     ") << c.what;
        EXPECT_EQ(filesIn(folder / "inner"), (std::set<std::string>{"FOLDER.DTA"})) << c.what;
        // The parent is checked as well, since an output for ../DEMO would land there and not in
        // inner.
        EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"DEMO.DTA", "inner"})) << c.what;
    }
}

TEST(OriconvFailures, AnUnreadableLegacyFileStopsAndCreatesNothing) {
    // Permission bits do not hold root back, so as root the file would open and the conversion
    // would succeed.
    if (::geteuid() == 0)
        GTEST_SKIP() << "every file is readable to root";
    TemporaryFolder folder;
    writeWholeFile(folder / "LOCKED.DTA", crlf("T\n1 2 L N\n"));
    ::chmod((folder / "LOCKED.DTA").c_str(), 0);
    ScreenBuffer screen;
    // One key is enough, because the run ends before the closing prompt.
    RunResult result = runWith(screen, "LOCKED", "L");
    EXPECT_EQ(result.exitCode, 2);
    // Unlike a name that is not found, this file is found and its opening fails, so the system's
    // reason is a different one.
    EXPECT_EQ(result.message, "ORICONV: opening LOCKED.DTA: Permission denied\n");
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"LOCKED.DTA"}));
}

// A bad datum ends the run naming the file and the line, and the .ORX that
// was there stays as it was, with no half-written file beside it.
TEST(OriconvFailures, ABadDatumLeavesTheOldOrxWholeAndNoTemporaryFile) {
    const std::string legacy = crlf("Title\n1 2 L N\n3 4 L N\n5 4O L N\n7 8 L N\n");
    const std::string oldOrx = crlf("Upper * old data\n  10.0  20.0 L N\n");
    struct Case {
        const char* what;
        const char* existing; // the .ORX already there, or nullptr
    };
    const Case cases[] = {
        {"an old file of the same name", "BAD.ORX"},
        {"an old file whose name differs in case", "bad.orx"},
        {"no old file", nullptr},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        writeWholeFile(folder / "BAD.DTA", legacy);
        // The names expected after the run, collected while the case is set up, so that the same
        // check serves with and without an old .ORX.
        std::set<std::string> before{"BAD.DTA"};
        if (c.existing) {
            writeWholeFile(folder / c.existing, oldOrx);
            before.insert(c.existing);
        }
        ScreenBuffer screen;
        RunResult result = runWith(screen, "BAD", "L");
        EXPECT_EQ(result.exitCode, 2) << c.what;
        // rfind with position 0 can match at the very start alone, which makes this a test of the
        // prefix. The wording after it is left open except that it must quote 4O.
        EXPECT_EQ(result.message.rfind("ORICONV: reading BAD.DTA, line 4: ", 0), 0u)
            << c.what << ": " << result.message;
        EXPECT_NE(result.message.find("4O"), std::string::npos) << c.what;
        EXPECT_EQ(filesIn(folder.path()), before) << c.what;
        if (c.existing) {
            EXPECT_EQ(readWholeFile(folder / c.existing), oldOrx) << c.what;
        }
    }
}

// An angle that the .ORX could not hold in its columns ends the run naming
// the file and the line; the old .ORX stays as it was.
TEST(OriconvFailures, AnAngleOutsideMinus360To360IsRefused) {
    const std::string oldOrx = crlf("Upper * old data\n  10.0  20.0 L N\n");
    struct Case {
        const char* datum;
        // Quoted as it was typed, so 1e45 stays 1e45 and is not written out.
        const char* angle; // as the message shows it
    } cases[] = {
        {"3.5e42 10 L N", "3.5e42"},
        {"10 1e45 L N", "1e45"},
        {"360.1 10 L N", "360.1"},
        {"10 -400 P G", "-400"},
    };
    // The limits themselves are allowed, as the case of the angles at their limits shows; 360.1 is
    // just past them. The fault may be in either angle of the datum.
    for (const auto& c : cases) {
        TemporaryFolder folder;
        writeWholeFile(folder / "BIG.DTA", crlf("Title\n1 2 L N\n" + std::string(c.datum) + "\n"));
        writeWholeFile(folder / "BIG.ORX", oldOrx);
        ScreenBuffer screen;
        RunResult result = runWith(screen, "BIG", "L");
        EXPECT_EQ(result.exitCode, 2) << c.datum;
        EXPECT_EQ(result.message, std::string("ORICONV: reading BIG.DTA, line 3: \"") + c.angle +
                                      "\" is not an angle from -360 to 360\n");
        EXPECT_EQ(readWholeFile(folder / "BIG.ORX"), oldOrx) << c.datum;
        EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"BIG.DTA", "BIG.ORX"})) << c.datum;
    }
}

TEST(OriconvConversion, ReplacesAnOldOrxWhateverItsCase) {
    TemporaryFolder folder;
    writeWholeFile(folder / "demo.orx", crlf("Upper * old data\n  10.0  20.0 L N\n"));
    writeWholeFile(folder / "DEMO.DTA", crlf("New title\n1 2 L N\n"));
    ScreenBuffer screen;
    RunResult result = runWith(screen, "DEMO", "L ");
    ASSERT_EQ(result.exitCode, 0) << result.message;
    // The output takes over the name already on disk, so the folder does not end up with both
    // demo.orx and DEMO.ORX.
    EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"DEMO.DTA", "demo.orx"}));
    EXPECT_EQ(readWholeFile(folder / "demo.orx"), crlf("LowerNew title\n   1.0   2.0 L N\n"));
}
