/*
 * Plays runs of runOriprep with keys queued in advance. Complete runs are judged by their data
 * file, which must equal a stored one byte for byte; runs whose keys stop early are judged by the
 * screen at the question reached. The stored result of the new-file run is also the start of the
 * editing run and the input of the reading test, so a change to it affects all three.
 */
#include "apps/oriprep/main_menu.h"
#include "entry_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using orivex::oriprep::EntryContext;
using orivex::oriprep::runOriprep;
using orivex::platform::InputFile;
using orivex::platform::ScreenBuffer;
using orivex::platform::ScriptExhausted;

using namespace stereonet;

namespace {

// A whole run of ORIPREP from its banner to the answer N.
struct Session {
    TemporaryFolder folder;
    ScreenBuffer screen;
    EntryContext context{screen};

    // For runs that finish. Too few keys let ScriptExhausted escape and fail the test, and keys
    // left over fail the check, so the script must fit the dialogue exactly.
    void run() {
        runOriprep(context);
        EXPECT_TRUE(screen.scriptEmpty());
    }
};

TEST(OriprepSession, BannerMenuAndClosingQuestion) {
    Session s;
    s.screen.typeKeys("a\rl");
    s.screen.typeLine("h");
    s.screen.typeKeys("x");
    EXPECT_THROW(runOriprep(s.context), ScriptExhausted);
    EXPECT_EQ(s.screen.waitedMilliseconds(), 1000);
    EXPECT_EQ(s.screen.text(1, 4, 42), "Input can be either linear or planar data.");
    EXPECT_EQ(s.screen.text(1, 6, 78),
              "Planar data are entered either as strike, dip and approximate direction of dip");
    EXPECT_EQ(s.screen.text(1, 7, 50), "                            OR as azimuth and dip.");
    EXPECT_EQ(s.screen.text(1, 10, 75),
              "data and can be plotted either as poles, using special symbols, or as great");
    EXPECT_EQ(s.screen.text(20, 12, 40), "Linear data .......................... 1");
    EXPECT_EQ(s.screen.text(20, 18, 40), "Edit the file ........................ E");
    EXPECT_EQ(s.screen.text(20, 19, 40), "Terminate data entry ................. T");
    // The menu lines start in column 20 and are 40 wide, which puts the choice letter in column
    // 59.
    for (int row = 12; row <= 19; ++row)
        EXPECT_TRUE(s.screen.bright(59, row)) << row;
    EXPECT_FALSE(s.screen.bright(20, 12));
    EXPECT_EQ(s.screen.text(20, 21, 38), "Enter your selection .................");
    EXPECT_EQ(s.screen.cursorColumn(), 59);
    EXPECT_EQ(s.screen.cursorRow(), 21);

    s.screen.typeKeys("t");
    EXPECT_THROW(runOriprep(s.context), ScriptExhausted);
}

TEST(OriprepSession, AnotherFileQuestion) {
    Session s;
    s.screen.typeKeys("a\rl");
    s.screen.typeLine("h");
    s.screen.typeKeys("t");
    EXPECT_THROW(runOriprep(s.context), ScriptExhausted);
    EXPECT_EQ(s.screen.text(19, 12, 43), "Do you want to prepare another file? (Y/N) ");
    // The question takes 43 columns from 19 on, so 19 + 43 = 62 is the first free one.
    EXPECT_EQ(s.screen.cursorColumn(), 62);
    EXPECT_EQ(s.screen.cursorRow(), 12);
    s.screen.typeKeys("xy");
    EXPECT_THROW(runOriprep(s.context), ScriptExhausted);
    EXPECT_EQ(s.screen.text(8, 1, 7), "ORIPREP");
}

// Every kind of datum, typed over the six entry screens of one new file.
constexpr const char* newFileKeys = "prep1\r"
                                    "l";
// A digit opens an entry screen, q with Enter returns to the menu, t ends the entry and n declines
// another file. The first screen gets two data and the other five one each, which makes the seven
// letter pairs read back further down.
constexpr const char* newFileEntries = "1"
                                       "123\r45\r"
                                       "0\r90\r"
                                       "q\r"
                                       "2"
                                       "90\r30\re"
                                       "s"
                                       "q\r"
                                       "3"
                                       "360\r12.25\r"
                                       "q\r"
                                       "4"
                                       "200\r10\rd"
                                       "q\r"
                                       "5"
                                       "90\r80\re"
                                       "q\r"
                                       "6"
                                       "45.05\r5\r"
                                       "q\r"
                                       "t"
                                       "n";

TEST(OriprepSession, NewFileGolden) {
    Session s;
    s.screen.typeKeys(newFileKeys);
    s.screen.typeLine("Golden session: every kind of datum");
    s.screen.typeKeys(newFileEntries);
    s.run();
    EXPECT_EQ(readWholeFile(s.folder / "PREP1.ORX"),
              readWholeFile(testData("prep_session_new.ORX")));
}

TEST(OriprepSession, ContinuedAndEditedFileGolden) {
    Session s;
    std::filesystem::copy_file(testData("prep_session_new.ORX"), s.folder / "PREP1.ORX");
    // c continues the file and e starts the editing. After it, entry screen 1 adds one more datum,
    // so appending must still work on a file that has just been edited.
    s.screen.typeKeys("prep1\rc"
                      "e"
                      "1\rr"
                      "3\rm"
                      "300\r20\rng"
                      "2\rr"
                      "5\rm"
                      "10\r20\rl"
                      "+"
                      "0\r"
                      "1"
                      "5\r5\r"
                      "q\r"
                      "t"
                      "n");
    s.run();
    EXPECT_EQ(readWholeFile(s.folder / "PREP1.ORX"),
              readWholeFile(testData("prep_session_edited.ORX")));
    EXPECT_FALSE(std::filesystem::exists(s.folder / "ORIPREPQ"));
}

TEST(OriprepSession, WhatIsWrittenReadsBackAsThePlotterReadsIt) {
    InputFile file(testData("prep_session_new.ORX").string());
    // The header must be read first, as the data reader goes on from where the file stands. The
    // limit of 80 covers 8 characters of hemisphere and mark and a header of 72.
    HeaderLine header = readHeaderLine(file, 80);
    EXPECT_EQ(header.hemisphere, "Lower");
    EXPECT_EQ(header.header, "Golden session: every kind of datum");
    std::string letters;
    while (!atEndOfData(file)) {
        DataLineRead read = readDataLine(file);
        EXPECT_EQ(read.separator, ' ');
        // Starting from a string makes the plus signs join text; adding two char values would give
        // a number.
        letters += std::string(1, read.line.directionLetter) + read.line.symbolLetter + " ";
    }
    EXPECT_EQ(letters, "LN LN SN PN LD EG PG ");
}

TEST(OriprepSession, AFileOfFortyThousandDataNumbersOn) {
    Session s;
    std::string lines = "Lower * big\r\n";
    // 40000 is above 32767, the largest signed 16-bit number, so a count kept in such a type would
    // fail here.
    for (int k = 0; k < 40000; ++k)
        lines += "  10.0  20.0 L N\r\n";
    writeWholeFile(s.folder / "BIG.ORX", lines);
    s.screen.typeKeys("big\rc"
                      "1"
                      "1\r2\r");
    EXPECT_THROW(runOriprep(s.context), ScriptExhausted);
    EXPECT_EQ(s.screen.text(26, 5, 5), "40001");
    EXPECT_EQ(s.screen.text(26, 6, 5), "40002");
    // The count includes the datum being asked for: 40000 from the file, one typed as 1 and 2, and
    // number 40002, whose values are still awaited.
    EXPECT_EQ(s.context.dataCount, 40002);
}

} // namespace
