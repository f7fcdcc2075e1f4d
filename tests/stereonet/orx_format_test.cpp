/*
 * Pins down how orientation data files are written and read, down to single bytes and the wording
 * of faults. The writing tests compare output with golden files or literal text. Most reading
 * tests write a small DEMO.ORX, read its header line and then its data lines until the end, and
 * compare the outcome with a table of cases. Two strengths of reading appear: readDataLine takes
 * angles such as 12345.6, while readCheckedDataLine refuses those outside -360 to 360. The program
 * name is shared by the whole process, so the tests that compare full messages set it first.
 */
#include "platform/process.h"
#include "stereonet/core/errors.h"
#include "stereonet/formats/orx_format.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using orivex::platform::InputFile;
using orivex::platform::OutputFile;
using orivex::platform::programEndOf;
using orivex::platform::programName;
using orivex::platform::setProgramName;

using namespace stereonet;

namespace {

// One datum flattened for comparison, with the separator that stood between its two letters.
// Equality is exact, doubles included, which works because a decimal such as 12.3 read from a file
// and the same literal in a test give the same double.
struct ReadDatum {
    double firstAngle;
    double secondAngle;
    char directionLetter;
    char separator;
    char symbolLetter;

    bool operator==(const ReadDatum&) const = default;
};

// Lets a failed comparison print the datum in the same order as the braces in the case tables.
std::ostream& operator<<(std::ostream& out, const ReadDatum& d) {
    return out << '{' << d.firstAngle << ", " << d.secondAngle << ", '" << d.directionLetter
               << "', '" << d.separator << "', '" << d.symbolLetter << "'}";
}

struct WholeFile {
    HeaderLine header;
    std::vector<ReadDatum> data;
};

// Reads a whole file the way every program does: the header line, then data
// lines until atEndOfData.
WholeFile readWholeDataFile(const std::string& path, int maxHeader = 80) {
    // The header line has to be read first, or its words would be taken for numbers. The unchecked
    // reader is used here, so the golden file's 12345.6 comes through.
    InputFile file(path);
    WholeFile whole;
    whole.header = readHeaderLine(file, maxHeader);
    while (!atEndOfData(file)) {
        DataLineRead read = readDataLine(file);
        whole.data.push_back({read.line.firstAngle, read.line.secondAngle,
                              read.line.directionLetter, read.separator, read.line.symbolLetter});
    }
    return whole;
}

WholeFile readContent(const std::string& content, int maxHeader = 80) {
    // Each call overwrites the same file, so an InputFile still reading DEMO.ORX must be finished
    // with before this is called.
    writeWholeFile("DEMO.ORX", content);
    return readWholeDataFile("DEMO.ORX", maxHeader);
}

// What a failing read throws, and the line the program prints for it.
struct Failure {
    std::string message;
    std::string file;
    long line = 0;
};

Failure failureOf(const std::string& content) {
    writeWholeFile("DEMO.ORX", content);
    try {
        readWholeDataFile("DEMO.ORX");
    } catch (const Error& error) {
        // The message is put together as the program prints it, using the program name in force at
        // the time of the failure.
        return {programName() + ": " + error.what() + "\n", error.file(), error.line()};
    }
    // Content that reads without a fault is reported here, and the empty Failure then fails the
    // caller's comparisons as well, which add the name of the case.
    ADD_FAILURE() << "no failure for " << content;
    return {};
}

} // namespace

TEST(OrxFormatWriting, WritesTheSixColumnLinesByteForByte) {
    TemporaryFolder folder;
    {
        // Numbers go out in six columns with one decimal. The file is closed before it is
        // compared, so that everything written has reached it.
        OutputFile out;
        out.create("OUT.ORX");
        writeHeaderLine(out, {"Both ", " * ", "Poles and lines of both hemispheres"});
        writeDataLine(out, {0.0, 0.0, 'L', 'N'}, 6, 1, ' ');
        writeDataLine(out, {360.0, -90.0, 'P', 'G'}, 6, 1, ' ');
        // 12.35 is held as a binary number just below the half, so it rounds down.
        writeDataLine(out, {12.34, 12.35, 'n', '*'}, 6, 1, ' ');
        // An exact half goes to the even neighbour.
        writeDataLine(out, {12.25, -0.5, 'w', 'n'}, 6, 1, ' ');
        // Too wide for six columns: written in full.
        writeDataLine(out, {12345.6, 90.0, 'L', 'Z'}, 6, 1, ' ');
        out.close();
    }
    EXPECT_EQ(readWholeFile("OUT.ORX"), readWholeFile(testData("fmt_written_6_1.ORX")));
}

TEST(OrxFormatWriting, WritesTheRotatedLinesWithTheSeparatorRead) {
    TemporaryFolder folder;
    {
        OutputFile out;
        out.create("OUT.ORX");
        writeHeaderLine(out, {"Lower", " * ", "Rotated about 045/30"});
        // Seven columns, two decimals and a tab: the tab is kept as the separator, and 12.344
        // becomes 12.34.
        writeDataLine(out, {0.0, 0.0, 'L', 'N'}, 7, 2, '\t');
        writeDataLine(out, {360.0, -90.0, 'P', 'G'}, 7, 2, '\t');
        writeDataLine(out, {12.344, 12.35, 'N', '*'}, 7, 2, '\t');
        out.close();
    }
    EXPECT_EQ(readWholeFile("OUT.ORX"), readWholeFile(testData("fmt_written_7_2.ORX")));
}

TEST(OrxFormatWriting, LineTextsMatchTheWrittenLines) {
    // The three header fields are joined as they stand, with no blanks added, and CR LF ends the
    // line.
    EXPECT_EQ(headerLineText({"Upper", "ABC", "x"}), "UpperABCx\r\n");
    EXPECT_EQ(dataLineText({45.0, 30.0, 'E', 'N'}, 6, 1, ' '), "  45.0  30.0 E N\r\n");
}

TEST(OrxFormatWriting, ASecondAngleFillingItsColumnsStaysApartAndReadsBack) {
    TemporaryFolder folder;
    // -400.0 fills all six columns by itself, so without an extra blank it would run into 720.0
    // and read as one token. The same holds for 12345.0, seven characters wide, and for -1000.00,
    // eight characters in seven columns.
    EXPECT_EQ(dataLineText({720.0, -400.0, 'L', 'N'}, 6, 1, ' '), " 720.0 -400.0 L N\r\n");
    EXPECT_EQ(dataLineText({-100.0, 12345.0, 'P', 'G'}, 6, 1, ' '), "-100.0 12345.0 P G\r\n");
    EXPECT_EQ(dataLineText({1.0, -1000.0, 'L', 'N'}, 7, 2, ' '), "   1.00 -1000.00 L N\r\n");
    writeWholeFile("WIDE.ORX",
                   "Lower * x\r\n" + dataLineText({720.0, -400.0, 'L', 'N'}, 6, 1, ' '));
    InputFile in("WIDE.ORX");
    readHeaderLine(in, 80);
    // The checked reader would refuse both of these angles, as they lie outside -360 to 360.
    DataLineRead read = readDataLine(in);
    EXPECT_EQ(read.line.firstAngle, 720.0);
    EXPECT_EQ(read.line.secondAngle, -400.0);
    EXPECT_EQ(read.line.directionLetter, 'L');
    EXPECT_EQ(read.line.symbolLetter, 'N');
}

TEST(OrxFormatRoundTrip, GoldenFilesReadBackAsWritten) {
    WholeFile six = readWholeDataFile(testData("fmt_written_6_1.ORX").string());
    EXPECT_EQ(six.header.hemisphere, "Both ");
    EXPECT_EQ(six.header.headerMark, " * ");
    EXPECT_EQ(six.header.header, "Poles and lines of both hemispheres");
    // These are the rounded values and not the ones handed to the writer: 12.34 and 12.35 both
    // come back as 12.3, and 12.25 as 12.2. All letters read back as capitals.
    std::vector<ReadDatum> expected = {{0.0, 0.0, 'L', ' ', 'N'},
                                       {360.0, -90.0, 'P', ' ', 'G'},
                                       {12.3, 12.3, 'N', ' ', '*'},
                                       {12.2, -0.5, 'W', ' ', 'N'},
                                       {12345.6, 90.0, 'L', ' ', 'Z'}};
    EXPECT_EQ(six.data, expected);

    WholeFile seven = readWholeDataFile(testData("fmt_written_7_2.ORX").string());
    expected = {
        {0.0, 0.0, 'L', '\t', 'N'}, {360.0, -90.0, 'P', '\t', 'G'}, {12.34, 12.35, 'N', '\t', '*'}};
    EXPECT_EQ(seven.data, expected);
}

TEST(OrxFormatRoundTrip, RewritingAFileKeepsEveryByte) {
    TemporaryFolder folder;
    for (const char* name : {"fmt_written_6_1.ORX", "fmt_written_7_2.ORX"}) {
        // The name tells the layout: 7_2 stands for seven columns and two decimals, otherwise six
        // and one. With the wrong pair the copy would differ in its blanks and digits.
        bool rotated = std::string(name).find("7_2") != std::string::npos;
        InputFile in(testData(name).string());
        OutputFile out;
        out.create("COPY.ORX");
        writeHeaderLine(out, readHeaderLine(in, 80));
        while (!atEndOfData(in)) {
            // Line, letters and separator go straight from reader to writer. A printed decimal
            // reads back to the double nearest to it, which prints as the same digits again, so no
            // byte changes.
            DataLineRead read = readDataLine(in);
            writeDataLine(out, read.line, rotated ? 7 : 6, rotated ? 2 : 1, read.separator);
        }
        out.close();
        EXPECT_EQ(readWholeFile("COPY.ORX"), readWholeFile(testData(name))) << name;
    }
}

TEST(OrxFormatHeader, ReadsTheThreeFieldsUpToTheLineEnd) {
    TemporaryFolder folder;
    const std::string header72(72, 'h');
    const std::string header90(90, 'k');
    // The line is split by position: up to five characters of hemisphere word, three of mark, then
    // at most maxHeader of header text. "Both " therefore keeps its blank, and a 90-character
    // title is cut to 80 or 72. The last case has 8 + 65528 = 65536 characters, the longest line
    // taken.
    struct Case {
        const char* name;
        std::string content;
        int maxHeader;
        std::string hemisphere, headerMark, header;
    } cases[] = {
        {"both with its blank", "Both  * Fold hinge\r\n", 80, "Both ", " * ", "Fold hinge"},
        {"80-character line read whole", "Lower * " + header72 + "\r\n", 80, "Lower", " * ",
         header72},
        {"long line cut at 80", "Upper * " + header90 + "\r\n", 80, "Upper", " * ",
         header90.substr(0, 80)},
        {"long line cut at 72", "Upper * " + header90 + "\r\n", 72, "Upper", " * ",
         header90.substr(0, 72)},
        {"short word stops at the line end", "Both\r\n", 80, "Both", "", ""},
        {"word only, LF", "Lower\n", 80, "Lower", "", ""},
        {"no line end", "Lower * x", 80, "Lower", " * ", "x"},
        {"mark kept as read", "UpperABCtitle\r\n", 80, "Upper", "ABC", "title"},
        {"empty file", "", 80, "", "", ""},
        {"the longest line read", "Lower * " + std::string(65536 - 8, 'k') + "\r\n", 80, "Lower",
         " * ", std::string(80, 'k')},
    };
    for (const auto& c : cases) {
        WholeFile read = readContent(c.content, c.maxHeader);
        EXPECT_EQ(read.header.hemisphere, c.hemisphere) << c.name;
        EXPECT_EQ(read.header.headerMark, c.headerMark) << c.name;
        EXPECT_EQ(read.header.header, c.header) << c.name;
        // Shows that the cut-off tail of a long header line is skipped: left in place, its letters
        // would be read as a first angle and refused.
        EXPECT_TRUE(read.data.empty()) << c.name;
    }
}

TEST(OrxFormatReading, ReadsEveryLineFormAsATable) {
    TemporaryFolder folder;
    // Numbers may be spread over lines and blanks, but once a blank or tab has ended the second
    // angle the next three characters are direction letter, separator and symbol letter. With two
    // blanks after 20.0 the second blank becomes the direction letter, L the separator and the
    // next blank the symbol letter; N is left as the rest of the line. Where a string goes on
    // after \x1a, the next character must not be a hexadecimal digit, or it would become part of
    // the escape.
    struct Case {
        const char* name;
        std::string content;
        std::vector<ReadDatum> data;
    } cases[] = {
        {"written form",
         "Lower * t\r\n  45.0  30.0 E N\r\n 120.5   5.0 L *\r\n",
         {{45.0, 30.0, 'E', ' ', 'N'}, {120.5, 5.0, 'L', ' ', '*'}}},
        {"free format with tabs and exponents",
         "Lower * t\r\n10 20 L N\r\n\t+5.5e1 \t -1.5E+0 P G\r\n.5 5. S D\r\n",
         {{10.0, 20.0, 'L', ' ', 'N'}, {55.0, -1.5, 'P', ' ', 'G'}, {0.5, 5.0, 'S', ' ', 'D'}}},
        {"numbers on lines of their own",
         "Lower * t\r\n 10.0\r\n 20.0 L N\r\n",
         {{10.0, 20.0, 'L', ' ', 'N'}}},
        {"blank lines between data",
         "Lower * t\r\n 10.0 20.0 L N\r\n\r\n   \r\n\t\r\n 30.0 40.0 W N\r\n",
         {{10.0, 20.0, 'L', ' ', 'N'}, {30.0, 40.0, 'W', ' ', 'N'}}},
        {"two blanks before the letter shift the letters",
         "Lower * t\r\n  10.0  20.0  L N\r\n",
         {{10.0, 20.0, ' ', 'L', ' '}}},
        {"another separator",
         "Lower * t\r\n 10.0 20.0\tL\tN\r\n 1.0 2.0\tP;G\r\n",
         {{10.0, 20.0, 'L', '\t', 'N'}, {1.0, 2.0, 'P', ';', 'G'}}},
        {"rest of the line ignored",
         "Lower * t\r\n 10.0 20.0 L N station 4\r\n 1 2 P G\r\n",
         {{10.0, 20.0, 'L', ' ', 'N'}, {1.0, 2.0, 'P', ' ', 'G'}}},
        {"N as direction and as symbol",
         "Lower * t\r\n 90.0 45.0 N N\r\n",
         {{90.0, 45.0, 'N', ' ', 'N'}}},
        {"lower-case letters taken as capitals",
         "Lower * t\r\n 10.0 20.0 l n\r\n 1 2 e g\r\n",
         {{10.0, 20.0, 'L', ' ', 'N'}, {1.0, 2.0, 'E', ' ', 'G'}}},
        {"character 26 after the last line",
         "Lower * t\r\n 10.0 20.0 L N\r\n\x1a 99.0 99.0 L N\r\n",
         {{10.0, 20.0, 'L', ' ', 'N'}}},
        {"character 26 right after the letter",
         "Lower * t\r\n 10.0 20.0 L N\x1agarbage",
         {{10.0, 20.0, 'L', ' ', 'N'}}},
        {"character 26 after blank lines",
         "Lower * t\r\n 10.0 20.0 L N\r\n\r\n  \x1a",
         {{10.0, 20.0, 'L', ' ', 'N'}}},
        {"character 26 right after the header", "Lower * t\x1a 10.0 20.0 L N\r\n", {}},
        {"LF line ends",
         "Lower * t\n 10.0 20.0 L N\n 30.0 40.0 P G\n",
         {{10.0, 20.0, 'L', ' ', 'N'}, {30.0, 40.0, 'P', ' ', 'G'}}},
        {"lone CR line ends",
         "Lower * t\r 10.0 20.0 L N\r 30.0 40.0 P G\r",
         {{10.0, 20.0, 'L', ' ', 'N'}, {30.0, 40.0, 'P', ' ', 'G'}}},
        {"one lone CR among CR LF",
         "Lower * x\r\n 120.0  45.0 L N\r\n 130.0  40.0 L N\r 140.0  35.0 L N\r\n",
         {{120.0, 45.0, 'L', ' ', 'N'},
          {130.0, 40.0, 'L', ' ', 'N'},
          {140.0, 35.0, 'L', ' ', 'N'}}},
        {"lone CR after the rest of a line",
         "Lower * t\r 10.0 20.0 L N station 4\r 30.0 40.0 P G rest\r",
         {{10.0, 20.0, 'L', ' ', 'N'}, {30.0, 40.0, 'P', ' ', 'G'}}},
        {"no line end after the last line",
         "Lower * t\r\n 10.0 20.0 L N\r\n 30.0 40.0 P G",
         {{10.0, 20.0, 'L', ' ', 'N'}, {30.0, 40.0, 'P', ' ', 'G'}}},
        {"trailing blank lines and white space",
         "Lower * t\r\n 10.0 20.0 L N\r\n\r\n  \r\n\t\r\n \n",
         {{10.0, 20.0, 'L', ' ', 'N'}}},
        {"header only", "Lower * just a header\r\n", {}},
        {"header only, no line end", "Lower * just a header", {}},
    };
    for (const auto& c : cases) {
        WholeFile read;
        // An ASSERT, because after a throw there would be no data to compare; it ends the whole
        // test at that case. The variable is declared outside so that it outlives the macro's own
        // block.
        ASSERT_NO_THROW(read = readContent(c.content)) << c.name;
        EXPECT_EQ(read.data, c.data) << c.name;
    }
}

TEST(OrxFormatReading, BadDataEndTheProgramNamingFileAndLine) {
    TemporaryFolder folder;
    // Set here because the expected messages begin with it and another test changes the name.
    setProgramName("ORIVEX");
    std::string twelveLines = "Lower * t\r\n";
    for (int line = 2; line < 12; ++line)
        twelveLines += "  10.0  20.0 L N\r\n";
    // Tokens are quoted with control characters shown as a question mark and cut after 40
    // characters. The run of 5000 sevens stays below the limit of 65536 characters to a line, so
    // it is refused as a number; the runs of 70000 pass the limit and are refused as lines. Line
    // numbers count every kind of line end: in the lone CR case the empty line is 3 and the bad
    // one 4.
    struct Case {
        const char* name;
        std::string content;
        std::string message;
    } cases[] = {
        {"not a number", twelveLines + "  4O.0  20.0 L N\r\n",
         "ORIVEX: reading DEMO.ORX, line 12: \"4O.0\" is not a number\n"},
        {"letter against the number", "Lower * t\r\n 10.0 20.0L N\r\n",
         "ORIVEX: reading DEMO.ORX, line 2: \"20.0L\" is not a number\n"},
        {"token after blank lines", "Lower * t\r\n\r\n\r\n x 20.0 L N\r\n",
         "ORIVEX: reading DEMO.ORX, line 4: \"x\" is not a number\n"},
        {"letters missing", "Lower * t\r\n 10.0 20.0 L N\r\n 10.0 20.0\r\n 1 2 L N\r\n",
         "ORIVEX: reading DEMO.ORX, line 3: the line ends before its direction and symbol "
         "letters\n"},
        {"symbol letter missing", "Lower * t\r\n 10.0 20.0 L\r\n",
         "ORIVEX: reading DEMO.ORX, line 2: the line ends before its direction and symbol "
         "letters\n"},
        {"cut short at the physical end", "Lower * t\r\n 10.0 20.0 L ",
         "ORIVEX: reading DEMO.ORX, line 2: the line ends before its direction and symbol "
         "letters\n"},
        {"second angle missing", "Lower * t\r\n 10.0\r\n",
         "ORIVEX: reading DEMO.ORX, line 2: the data end before the second angle\n"},
        {"control characters not echoed", "Lower * t\r\n 1\x1b[2J 2 L N\r\n",
         "ORIVEX: reading DEMO.ORX, line 2: \"1?[2J\" is not a number\n"},
        {"lines ended by a lone CR counted", "Lower * t\r 1 2 L N\r\r 4O 2 L N\r",
         "ORIVEX: reading DEMO.ORX, line 4: \"4O\" is not a number\n"},
        {"runaway token cut short", "Lower * t\r\n" + std::string(5000, '7') + "x 2 L N\r\n",
         "ORIVEX: reading DEMO.ORX, line 2: \"" + std::string(40, '7') + "...\" is not a number\n"},
        // A stream without line ends (/dev/zero, a binary file) stops at
        // the longest line, in the header, a number, the rest of a line or
        // blanks before a datum.
        {"header line without an end", "Lower * " + std::string(70000, '\0'),
         "ORIVEX: reading DEMO.ORX, line 1: a line longer than 65536 characters\n"},
        {"endless number", "Lower * t\r\n" + std::string(70000, '7'),
         "ORIVEX: reading DEMO.ORX, line 2: a line longer than 65536 characters\n"},
        {"endless rest of a datum's line", "Lower * t\r\n1 2 L N" + std::string(70000, 'x'),
         "ORIVEX: reading DEMO.ORX, line 2: a line longer than 65536 characters\n"},
        {"endless blanks", "Lower * t\r\n1 2 L N\r\n" + std::string(70000, ' '),
         "ORIVEX: reading DEMO.ORX, line 3: a line longer than 65536 characters\n"},
    };
    for (const auto& c : cases) {
        Failure end = failureOf(c.content);
        EXPECT_EQ(end.file, "DEMO.ORX") << c.name;
        EXPECT_EQ(end.message, c.message) << c.name;
    }
}

TEST(OrxFormatReading, FailureLinesCarryTheReadingProgramsName) {
    TemporaryFolder folder;
    setProgramName("ORIPREP");
    // A comma neither ends a number nor serves as a decimal point, so the whole of 1,5 is quoted
    // as one token.
    Failure end = failureOf("Lower * t\r\n 1,5 20.0 L N\r\n");
    // The name is put back before the check, so later tests find the usual one even if this one
    // fails.
    setProgramName("ORIVEX");
    EXPECT_EQ(end.message, "ORIPREP: reading DEMO.ORX, line 2: \"1,5\" is not a number\n");
}

// The programs' reading refuses an angle no writer could give back in its
// columns; the limits themselves are angles.
TEST(OrxFormatCheckedReading, AnglesOutsideMinus360To360EndTheProgramNamingFileAndLine) {
    TemporaryFolder folder;
    setProgramName("ORIVEX");
    // A message of nullptr marks a line that must be taken. Those lines need 360 or -360 as their
    // first angle, since the check after the read looks for that.
    struct Case {
        const char* line;
        const char* message; // nullptr: taken
    } cases[] = {
        {" 360.0 -360.0 L N", nullptr},
        {"-360 360 P G", nullptr},
        {"3.5e42 10.0 L N", "\"3.5e42\" is not an angle from -360 to 360"},
        {"10.0 1e45 L N", "\"1e45\" is not an angle from -360 to 360"},
        {"360.05 10.0 L N", "\"360.05\" is not an angle from -360 to 360"},
        {"10.0 -360.01 L N", "\"-360.01\" is not an angle from -360 to 360"},
        {"12345.6 90.0 L Z", "\"12345.6\" is not an angle from -360 to 360"},
    };
    for (const auto& c : cases) {
        writeWholeFile("DEMO.ORX", "Lower * t\r\n 1 2 L N\r\n" + std::string(c.line) + "\r\n");
        InputFile in("DEMO.ORX");
        readHeaderLine(in, 80);
        readCheckedDataLine(in);
        try {
            DataLineRead read = readCheckedDataLine(in);
            // Reaching this point means the line was taken, so a case that expects a message fails
            // here.
            EXPECT_EQ(c.message, nullptr) << c.line;
            EXPECT_TRUE(atEndOfData(in)) << c.line;
            EXPECT_EQ(std::abs(read.line.firstAngle), 360.0) << c.line;
        } catch (const Error& error) {
            // An ASSERT, since the message is joined into a string below and a null pointer must
            // not get that far.
            ASSERT_NE(c.message, nullptr) << c.line << ": " << error.what();
            EXPECT_EQ(error.line(), 3) << c.line;
            EXPECT_EQ(programEndOf(error).message,
                      std::string("ORIVEX: reading DEMO.ORX, line 3: ") + c.message + "\n");
        }
    }
}

TEST(OrxFormatCheckedReading, NextDataLineKeepsEachLineAsItStands) {
    TemporaryFolder folder;
    // The text of a datum begins after any blank lines and stops before its line end or a
    // character 26. When the two angles stand on different lines, the break between them is kept
    // but turned into CR LF, as the case with the LF shows.
    struct Case {
        const char* name;
        std::string data;
        std::vector<std::string> texts;
    } cases[] = {
        {"written form and digits beyond the one decimal",
         "  12.34  45.67 L N\r\n 359.96   0.04 P G\r\n",
         {"  12.34  45.67 L N", " 359.96   0.04 P G"}},
        {"blank lines before a datum are not part of it",
         "\r\n   \r\n\t\r\n   1 2 L N\r\n\r\n",
         {"   1 2 L N"}},
        {"the rest of the line, lower case and other separators kept",
         " 10 20\tl;n  station 4\r\n",
         {" 10 20\tl;n  station 4"}},
        {"lone CR and LF line ends",
         " 1 2 L N\r 3 4 P G\n 5 6 E N",
         {" 1 2 L N", " 3 4 P G", " 5 6 E N"}},
        {"numbers on lines of their own", " 10.0\n 20.0 L N\r\n", {" 10.0\r\n 20.0 L N"}},
        {"a character 26 right after the letters", " 1 2 L N\x1a 3 4 L N\r\n", {" 1 2 L N"}},
    };
    for (const auto& c : cases) {
        writeWholeFile("DEMO.ORX", "Lower * t\r\n" + c.data);
        InputFile in("DEMO.ORX");
        readHeaderLine(in, 80);
        std::vector<std::string> texts;
        DataLineRead read;
        // Returns false at the end of the data, so no separate atEndOfData call is needed.
        while (readNextDataLine(in, read))
            texts.push_back(read.text);
        EXPECT_EQ(texts, c.texts) << c.name;
        // Each text, as the writers end it, reads back to its datum.
        in.open("DEMO.ORX");
        // Opening the file again starts from its first line, so the header must be read once more
        // before the data.
        readHeaderLine(in, 80);
        std::string copy = "Lower * t\r\n";
        std::vector<ReadDatum> data;
        while (readNextDataLine(in, read)) {
            copy += read.text + "\r\n";
            data.push_back({read.line.firstAngle, read.line.secondAngle, read.line.directionLetter,
                            read.separator, read.line.symbolLetter});
        }
        // Called only when the loop above has read to the end, because readContent overwrites the
        // very file that loop reads.
        EXPECT_EQ(readContent(copy).data, data) << c.name;
    }
}

// Only a blank or a tab ends the second angle, so any other separator read
// is written as a blank; the line then reads back to the same datum.
TEST(OrxFormatWriting, ASeparatorThatWouldJoinTheNumberIsWrittenAsABlank) {
    TemporaryFolder folder;
    // The separator also stands between the second angle and the direction letter, so a comma
    // would give 50.0,L and spoil the number. It is shown as a code on failure, since two of these
    // characters do not print.
    for (char separator : {',', ';', 'x', '\0', '\x1a'}) {
        std::string line = dataLineText({120.0, 50.0, 'L', 'N'}, 6, 1, separator);
        EXPECT_EQ(line, " 120.0  50.0 L N\r\n") << int(separator);
    }
    WholeFile read = readContent("Lower * t\r\n 120.0  50.0 L,N\r\n");
    // An ASSERT, because the lines below index the first datum.
    ASSERT_EQ(read.data.size(), 1u);
    EXPECT_EQ(read.data[0].separator, ',');
    std::string written = dataLineText({120.0, 50.0, 'L', 'N'}, 7, 2, read.data[0].separator);
    std::vector<ReadDatum> again = readContent("Lower * t\r\n" + written).data;
    // The comma does not survive the round trip: reading keeps it, writing replaces it, and the
    // second read finds a blank. Angles and letters stay the same.
    EXPECT_EQ(again, (std::vector<ReadDatum>{{120.0, 50.0, 'L', ' ', 'N'}}));
}
