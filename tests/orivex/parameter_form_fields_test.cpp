/*
 * Drives the parameter form with scripted keys and checks the values it keeps, the rows it draws
 * and the place where it waits. A FormOnScreen starts from the defaults, and run() is true when
 * the form was left by Execute, false when the keys ran out first. A key string is thus a path
 * through the form: where it ends in e and an entry was refused, that e goes to the waiting field
 * and the run returns false. The file tests create a TemporaryFolder before the form, because
 * names are looked up in the current directory.
 */
#include "form_screen.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using orivex::app::DiagramParameters;
using orivex::app::OutputDevice;

namespace {

struct RangeCase {
    std::string typed;
    bool accepted;
};

// The typed text, with Enter unless it fills the field.
std::string entered(const std::string& typed, int width) {
    // A full field ends by itself, so an Enter after it would go to whatever comes next. With
    // width 3, "19" is sent with Enter and "102" without.
    return static_cast<int>(typed.size()) < width ? typed + "\r" : typed;
}

// The device is held both as a value and as the text shown, so the two are set together. Without
// this the form starts with the screen as its device.
void usePlotter(DiagramParameters& p) {
    p.outputDevice = OutputDevice::Plotter;
    p.outputDeviceText = "Plotter";
}

} // namespace

// An out-of-range number is not reported: the field is drawn again and waits.
TEST(ParameterFormRanges, GridSize) {
    // 20 and 100 are the accepted ends. 21 lies between them and is still refused, while 64 is
    // taken, so being in range is not enough.
    const std::vector<RangeCase> cases = {{"19", false}, {"21", false}, {"102", false},
                                          {"0", false},  {"18", false}, {"20", true},
                                          {"100", true}, {"64", true}};
    for (const auto& c : cases) {
        FormOnScreen form;
        bool executed = form.run("g" + entered(c.typed, 3) + "e");
        EXPECT_EQ(executed, c.accepted) << c.typed;
        // The typed text is kept even when it is refused: after "19" gridSizeText holds 19
        // although the field on the screen is empty again.
        EXPECT_EQ(form.p.gridSizeText, c.typed);
        if (c.accepted) {
            EXPECT_EQ(form.p.gridSize, std::stoi(c.typed));
            // The field is three columns wide, so 20 is read back as "20 ".
            EXPECT_EQ(form.screen.text(64, 9, 3), (c.typed + "  ").substr(0, 3));
        } else {
            // The e typed after the refused number has left no trace: the field is all underscores
            // and the cursor is in its first column.
            EXPECT_EQ(form.screen.text(64, 9, 3), "___") << c.typed;
            EXPECT_EQ(form.screen.cursorColumn(), 64);
        }
    }
}

TEST(ParameterFormRanges, Diameter) {
    // The range is 20 to 200 with both ends allowed. "." and "1..2" are refused, but "50." counts
    // as a number. "200.1" and "125.5" fill the five characters and are sent without Enter.
    const std::vector<RangeCase> cases = {
        {"19.9", false}, {"200.1", false}, {".", false},   {"1..2", false}, {"0", false},
        {"20", true},    {"200", true},    {"20.0", true}, {"125.5", true}, {"50.", true}};
    for (const auto& c : cases) {
        FormOnScreen form;
        usePlotter(form.p);
        bool executed = form.run("d" + entered(c.typed, 5) + "e");
        EXPECT_EQ(executed, c.accepted) << c.typed;
        EXPECT_EQ(form.p.diameterText, c.typed);
        if (c.accepted)
            EXPECT_EQ(form.screen.text(61, 6, static_cast<int>(c.typed.size())), c.typed);
        else
            EXPECT_EQ(form.screen.text(61, 6, 5), "_____") << c.typed;
    }
}

// The three rotation fields one after the other; where a value is refused
// its field waits again and the later fields are not reached.
TEST(ParameterFormRanges, RotationAxisAndAngle) {
    // The three numbers are those expected once all fields are accepted; a case that waits is left
    // before they are compared.
    struct Case {
        std::vector<std::string> typed;
        int waitingColumn; // 0: all three accepted
        double azimuth, plunge, angle;
    };
    // The azimuth must stay below 360, so 359.9 passes and 360 does not. The plunge runs from -90
    // to 90 and the angle from -360 to 360, ends included. "." and "1..2" count as 0 and pass,
    // since 0 lies in each of these ranges, whereas the diameter refuses them. Columns 24, 41 and
    // 60 are where the azimuth, plunge and angle fields begin.
    const std::vector<Case> cases = {
        {{"360"}, 24, 0, 0, 0},
        {{"400"}, 24, 0, 0, 0},
        {{"359.9", "-90", "-360"}, 0, 359.9, -90, -360},
        {{"0", "90", "360"}, 0, 0, 90, 360},
        {{".", ".", "."}, 0, 0, 0, 0},
        {{"1..2", "1..2", "-1..2"}, 0, 0, 0, 0},
        {{"45", "-91"}, 41, 45, 0, 0},
        {{"45", "90.5"}, 41, 45, 0, 0},
        {{"45", "10", "360.5"}, 60, 45, 10, 0},
        {{"45", "10", "-400"}, 60, 45, 10, 0},
    };
    const int widths[] = {5, 5, 6};
    for (const auto& c : cases) {
        FormOnScreen form;
        // One r opens the three fields in turn, so the entries follow each other with no key
        // between them. "359.9" fills its five characters and gets no Enter; "-360" leaves two of
        // six free and gets one.
        std::string keys = "r";
        for (std::size_t i = 0; i < c.typed.size(); ++i)
            keys += entered(c.typed[i], widths[i]);
        bool executed = form.run(keys + "e");
        std::string label = c.typed.back();
        EXPECT_EQ(executed, c.waitingColumn == 0) << label;
        if (c.waitingColumn != 0) {
            EXPECT_EQ(form.screen.cursorColumn(), c.waitingColumn) << label;
            EXPECT_EQ(form.screen.cursorRow(), 15) << label;
            EXPECT_EQ(form.screen.text(c.waitingColumn, 15, 1), "_") << label;
            continue;
        }
        EXPECT_EQ(form.p.rotationAzimuthText, c.typed[0]);
        EXPECT_EQ(form.p.rotationPlungeText, c.typed[1]);
        EXPECT_EQ(form.p.rotationAngleText, c.typed[2]);
        EXPECT_DOUBLE_EQ(form.p.rotationAzimuth, c.azimuth) << label;
        EXPECT_DOUBLE_EQ(form.p.rotationPlunge, c.plunge) << label;
        EXPECT_DOUBLE_EQ(form.p.rotationAngle, c.angle) << label;
    }
}

TEST(ParameterFormRanges, ContourLevels) {
    struct Case {
        std::string keys;
        bool executed;
        std::vector<std::string> levels; // the list kept
        int waitingColumn;               // where a refused entry waits
    };
    // A field is two characters wide and the next begins three columns further on: 37, 40, 43. So
    // "c12" already waits at column 40 without an Enter. In the second case 2 and 4 are taken, the
    // next 4 and the 3 are refused as not above 4, then 5 is taken and an empty Enter ends the
    // list. 0 may open a list of several levels but not stand alone. The tenth level ends the list
    // by itself, so e follows 10 directly.
    const std::vector<Case> cases = {
        // Not above the level before: the third field is read again.
        {"c2\r4\r3\r", false, {"2", "4"}, 43},
        {"c2\r4\r4\r3\r5\r\re", true, {"2", "4", "5"}, 0},
        // A single level must be positive: the entry starts again.
        {"c0\r\r", false, {}, 37},
        {"c0\r\r7\r\re", true, {"7"}, 0},
        {"c0\r5\r\re", true, {"0", "5"}, 0},
        // Enter on the first field draws it again; on a later one it ends the list.
        {"c\r", false, {}, 37},
        {"c\r\r3\r\re", true, {"3"}, 0},
        {"c1\r2\r\re", true, {"1", "2"}, 0},
        {"c12", false, {"12"}, 40},
        {"c1\r2\r3\r4\r5\r6\r7\r8\r9\r10e",
         true,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         0},
    };
    for (const auto& c : cases) {
        FormOnScreen form;
        EXPECT_EQ(form.run(c.keys), c.executed) << c.keys;
        if (!c.executed) {
            EXPECT_EQ(form.screen.text(c.waitingColumn, 10, 2), "__") << c.keys;
            EXPECT_EQ(form.screen.cursorColumn(), c.waitingColumn) << c.keys;
            continue;
        }
        // Fatal, because the comparison of the single levels makes sense only when the counts
        // agree.
        ASSERT_EQ(form.p.contourCount, static_cast<int>(c.levels.size())) << c.keys;
        std::string row = line({{14, "<C>ontours (up to 10)"}});
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            EXPECT_EQ(form.p.contourLevelText[i], c.levels[i]) << c.keys;
            EXPECT_DOUBLE_EQ(form.p.contourLevel[i], std::stod(c.levels[i])) << c.keys;
            // Positions in the string count from 0: the first level goes to 36, which is column
            // 37, the second to 39, column 40.
            row.replace(3 * (i + 1) + 33, c.levels[i].size(), c.levels[i]);
        }
        // Comparing the whole row also catches underscores left over from the field that ended the
        // list or from a refused entry.
        EXPECT_EQ(form.screen.row(10), row) << c.keys;
    }
}

// Two or more levels draw rows 11 and 12 again, which forgets a matrix file
// chosen before; a single level leaves them as they were.
TEST(ParameterFormRanges, NewLevelsAndTheMatrixFile) {
    TemporaryFolder folder;
    FormOnScreen two;
    // The keys choose GRID.MTX, then enter the levels 1 and 2; the empty Enter ends the list.
    EXPECT_TRUE(two.run("wgrid\rc1\r2\r\re"));
    EXPECT_EQ(two.p.writeMatrix, "No ");
    EXPECT_EQ(two.screen.row(12),
              line({{14, "<W>rite the contoured matrix to a file? ........."}, {64, "No "}}));
    FormOnScreen one;
    EXPECT_TRUE(one.run("wgrid\rc5\r\re"));
    EXPECT_EQ(one.p.writeMatrix, "Yes");
    EXPECT_EQ(one.p.matrixFileName, "GRID.MTX");
}

TEST(ParameterFormMatrixFile, ANewNameIsTakenAtOnce) {
    TemporaryFolder folder;
    FormOnScreen form;
    // The name is typed in lower case and without an ending; the form makes it GRID.MTX.
    EXPECT_TRUE(form.run("wgrid\re"));
    EXPECT_EQ(form.p.writeMatrix, "Yes");
    EXPECT_EQ(form.p.matrixFileName, "GRID.MTX");
    EXPECT_EQ(form.screen.row(12),
              line({{14, "The contoured matrix will be written to file GRID.MTX"}}));
    EXPECT_EQ(form.screen.row(13), blankLine);
}

TEST(ParameterFormMatrixFile, AnExistingNameOffersEnterReplaceOrList) {
    TemporaryFolder folder;
    // The file on disk is in lower case while the form looks for GRID.MTX, so the clash must be
    // found whatever the case.
    writeWholeFile("grid.mtx", "old matrix");
    FormOnScreen asked;
    EXPECT_FALSE(asked.run("wgrid\r"));
    // The answer stays "No " until the question about the existing file is settled.
    EXPECT_EQ(asked.p.writeMatrix, "No ");
    EXPECT_EQ(asked.screen.row(12),
              line({{14, "File GRID.MTX already exists in this directory :"}}));
    EXPECT_EQ(asked.screen.row(13),
              line({{14, "<E>nter another, "}, {31, "<R>eplace this or "}, {49, "<L>ist files"}}));
    // The letters between the angle brackets are bright, one column after the start of each text:
    // 14, 31 and 49 give 15, 32 and 50.
    EXPECT_EQ(asked.screen.brightMask(13), brightAt({15, 32, 50}));
    EXPECT_EQ(asked.screen.cursorColumn(), 62);
    EXPECT_EQ(asked.screen.cursorRow(), 13);

    FormOnScreen replaced;
    // x is no answer to the question and is passed over, r replaces the file and the last e
    // executes.
    EXPECT_TRUE(replaced.run("wgrid\rxr"
                             "e"));
    EXPECT_EQ(replaced.p.writeMatrix, "Yes");
    EXPECT_EQ(replaced.p.matrixFileName, "GRID.MTX");
    // After a replacement the row begins with "Contoured matrix"; for a new name it begins with
    // "The contoured matrix".
    EXPECT_EQ(replaced.screen.row(12),
              line({{14, "Contoured matrix will be written to file GRID.MTX"}}));
    EXPECT_EQ(replaced.screen.row(13), blankLine);

    FormOnScreen another;
    // At this question e means another name, not Execute, so the form is left waiting in an empty
    // name field.
    EXPECT_FALSE(another.run("wgrid\re"));
    EXPECT_EQ(another.screen.row(12),
              line({{14, "Enter a file name to receive data matrix  ________.MTX"}}));
    EXPECT_EQ(another.screen.row(13), blankLine);
    FormOnScreen anotherName;
    EXPECT_TRUE(anotherName.run("wgrid\renew\re"));
    EXPECT_EQ(anotherName.p.matrixFileName, "NEW.MTX");
    EXPECT_EQ(anotherName.screen.row(12),
              line({{14, "The contoured matrix will be written to file NEW.MTX"}}));
    // Choosing to replace a file only records its name; the form itself leaves the content alone.
    EXPECT_EQ(readWholeFile("grid.mtx"), "old matrix");
}

TEST(ParameterFormMatrixFile, TheListingAndTheRowsDrawnAgain) {
    TemporaryFolder folder;
    writeWholeFile("grid.mtx", "old matrix");
    writeWholeFile("FOLD.ORX", "Lower * x\r\n");
    FormOnScreen listing;
    EXPECT_FALSE(listing.run("wgrid\rl"));
    // The listing begins on the second row of the question and shows the name as it is on disk,
    // not in the upper case used by the form.
    EXPECT_EQ(listing.screen.text(27, 13, 26), " Directory of *.MTX files ");
    EXPECT_EQ(listing.screen.text(5, 14, 8), "grid.mtx");
    EXPECT_EQ(listing.screen.text(22, 18, 37), " Press ENTER to continue the program ");

    // With the rotation on and its file chosen, rows 14 to 20 come back whole.
    FormOnScreen after;
    // The keys set a rotation of 10, 20 and 30, save it to ROT.ORX, run into the existing matrix
    // file, open the listing and close it with Enter. The form then asks for a matrix name, just
    // as it does after <E>nter another.
    EXPECT_FALSE(after.run("r10\r20\r30\rsrot\rwgrid\rl\r"));
    EXPECT_EQ(after.screen.row(12),
              line({{14, "Enter a file name to receive data matrix  ________.MTX"}}));
    EXPECT_EQ(after.screen.row(13), blankLine);
    EXPECT_EQ(after.screen.row(14),
              line({{1, "<R>otate the data? "}, {20, dots(48)}, {69, "Yes"}}));
    EXPECT_EQ(after.screen.row(15), line({{14, "Azimuth ="},
                                          {24, "10"},
                                          {32, "Plunge ="},
                                          {41, "20"},
                                          {49, "Rotation ="},
                                          {60, "30"}}));
    EXPECT_EQ(after.screen.row(16), line({{14, "Rotated data will be written to file ROT.ORX"}}));
    EXPECT_EQ(after.screen.row(17), blankLine);
    EXPECT_EQ(
        after.screen.row(18),
        line({{1, "<K>eep these parameters as future defaults? "}, {45, dots(23)}, {69, "No "}}));
    EXPECT_EQ(after.screen.row(19), blankLine);
    EXPECT_EQ(after.screen.row(20), line({{1, "<E>xecute the program or "}, {26, "<Q>uit."}}));
    // W is still shown as the selection because its name field is waiting.
    EXPECT_EQ(after.screen.row(24), line({{48, "ENTER SELECTION :"}, {66, "W"}}));

    // The same path without a file for the rotated data: row 16 must come back as the question
    // with its answer, not as a file name.
    FormOnScreen label;
    EXPECT_FALSE(label.run("r10\r20\r30\rwgrid\rl\r"));
    EXPECT_EQ(label.screen.row(16),
              line({{14, "<S>ave the rotated data? ........................"}, {64, "No "}}));
}

// Pressing W again switches the file off: the row gets its label back and
// nothing is written.
TEST(ParameterFormMatrixFile, WTwiceSwitchesTheFileOff) {
    TemporaryFolder folder;
    FormOnScreen form;
    EXPECT_TRUE(form.run("wgrid\rwe"));
    EXPECT_EQ(form.p.writeMatrix, "No ");
    // The name is cleared together with the answer, so no stale GRID.MTX remains behind a "No ".
    EXPECT_EQ(form.p.matrixFileName, "");
    EXPECT_EQ(form.screen.row(12),
              line({{14, "<W>rite the contoured matrix to a file? ........."}, {64, "No "}}));
    EXPECT_FALSE(std::filesystem::exists("GRID.MTX"));
    FormOnScreen thrice;
    // The third w asks for a name again; it does not bring GRID.MTX back.
    EXPECT_TRUE(thrice.run("wgrid\rwwnew\re"));
    EXPECT_EQ(thrice.p.writeMatrix, "Yes");
    EXPECT_EQ(thrice.p.matrixFileName, "NEW.MTX");
}

TEST(ParameterFormRotatedFile, ANewOrAReplacedName) {
    TemporaryFolder folder;
    writeWholeFile("old.orx", "Lower * x\r\n");
    FormOnScreen asked;
    // Each script in this test begins by switching the rotation on with three zeros, and s
    // follows.
    EXPECT_FALSE(asked.run("r0\r0\r0\rs"));
    // Unlike writeMatrix, this flag is Yes as soon as s is pressed, while the name is still being
    // asked for. A Yes alone therefore does not mean that rotatedFileName is filled.
    EXPECT_EQ(asked.p.saveRotated, "Yes");
    EXPECT_EQ(asked.screen.row(16),
              line({{14, "Enter a file name to receive rotated data  ________.ORX"}}));

    FormOnScreen fresh;
    EXPECT_TRUE(fresh.run("r0\r0\r0\rsrot\re"));
    EXPECT_EQ(fresh.p.saveRotated, "Yes");
    EXPECT_EQ(fresh.p.rotatedFileName, "ROT.ORX");
    EXPECT_EQ(fresh.screen.row(16), line({{14, "Rotated data will be written to file ROT.ORX"}}));

    FormOnScreen existing;
    EXPECT_FALSE(existing.run("r0\r0\r0\rsold\r"));
    EXPECT_EQ(existing.p.saveRotated, "Yes");
    EXPECT_EQ(existing.screen.row(16),
              line({{14, "File OLD.ORX already exists in this directory :"}}));
    EXPECT_EQ(existing.screen.row(17),
              line({{14, "<E>nter another, "}, {31, "<R>eplace this or "}, {49, "<L>ist files"}}));
    EXPECT_EQ(existing.screen.cursorColumn(), 62);
    EXPECT_EQ(existing.screen.cursorRow(), 17);

    FormOnScreen replaced;
    // The answer to the question is taken in upper case too.
    EXPECT_TRUE(replaced.run("r0\r0\r0\rsold\rRe"));
    EXPECT_EQ(replaced.p.rotatedFileName, "OLD.ORX");
    EXPECT_EQ(replaced.screen.row(16),
              line({{14, "Rotated data will be written to file OLD.ORX"}}));
    EXPECT_EQ(replaced.screen.row(17), blankLine);

    FormOnScreen another;
    // The e right after the clash asks for another name; the one at the end executes.
    EXPECT_TRUE(another.run("r0\r0\r0\rsold\renew\re"));
    EXPECT_EQ(another.p.rotatedFileName, "NEW.ORX");
    EXPECT_EQ(another.screen.row(17), blankLine);

    FormOnScreen off;
    EXPECT_TRUE(off.run("r0\r0\r0\rsrot\rse"));
    EXPECT_EQ(off.p.saveRotated, "No ");
    EXPECT_EQ(off.p.rotatedFileName, "");
    EXPECT_EQ(off.screen.row(16),
              line({{14, "<S>ave the rotated data? ........................"}, {64, "No "}}));
}

TEST(ParameterFormRotatedFile, TheListingAndTheRowsDrawnAgain) {
    TemporaryFolder folder;
    writeWholeFile("old.orx", "Lower * x\r\n");
    FormOnScreen listing;
    EXPECT_FALSE(listing.run("r0\r0\r0\rsold\rl"));
    EXPECT_EQ(listing.screen.text(27, 17, 26), " Directory of *.ORX files ");
    EXPECT_EQ(listing.screen.text(5, 18, 7), "old.orx");
    // substr counts from 0, so 47 is column 48. The selection prompt stays on row 24 while the
    // listing is open.
    EXPECT_EQ(listing.screen.row(24).substr(47, 17), "ENTER SELECTION :");

    FormOnScreen after;
    EXPECT_FALSE(after.run("r0\r0\r0\rsold\rl\r"));
    EXPECT_EQ(after.screen.row(16),
              line({{14, "Enter a file name to receive rotated data  ________.ORX"}}));
    // Rows that have no text of their own must be blank once the listing is closed; rows 16, 18
    // and 20 get their texts back.
    for (int row : {17, 19, 21, 22, 23})
        EXPECT_EQ(after.screen.row(row), blankLine) << row;
    EXPECT_EQ(
        after.screen.row(18),
        line({{1, "<K>eep these parameters as future defaults? "}, {45, dots(23)}, {69, "No "}}));
    EXPECT_EQ(after.screen.row(20), line({{1, "<E>xecute the program or "}, {26, "<Q>uit."}}));
}

// The rotated data would overwrite the data file before it is read: its
// name is refused, whatever the case of the name on disk or a link to it.
TEST(ParameterFormRotatedFile, TheDataFileIsNeverTheRotatedFile) {
    TemporaryFolder folder;
    writeWholeFile("fold.orx", "Lower * x\r\n  10.0  20.0 L N\r\n");
    // LINK.ORX is another name for the same file, so comparing names alone would let it through.
    std::filesystem::create_symlink("fold.orx", "LINK.ORX");
    for (const std::string typed : {"fold", "FOLD", "link"}) {
        FormOnScreen form;
        EXPECT_FALSE(form.run("r0\r0\r0\rs" + typed + "\r"));
        EXPECT_EQ(form.p.rotatedFileName, "") << typed;
        EXPECT_EQ(form.screen.row(16),
                  line({{14, "Enter a file name to receive rotated data  ________.ORX"}}))
            << typed;
        EXPECT_EQ(form.screen.row(17),
                  line({{14, "That is the data file being plotted; enter another name."}}));

        FormOnScreen then;
        // After the refusal the name field is open again, so rot is typed without a new s. Taking
        // it also clears the reason from row 17.
        EXPECT_TRUE(then.run("r0\r0\r0\rs" + typed + "\rrot\re"));
        EXPECT_EQ(then.p.rotatedFileName, "ROT.ORX");
        EXPECT_EQ(then.screen.row(16),
                  line({{14, "Rotated data will be written to file ROT.ORX"}}));
        EXPECT_EQ(then.screen.row(17), blankLine);
    }
    EXPECT_EQ(readWholeFile("fold.orx"), "Lower * x\r\n  10.0  20.0 L N\r\n");
}

// Once the figure is not "Contoured" the matrix row is gone and W does
// nothing, so a matrix file chosen before could no longer be seen or
// switched off: the figure choice forgets it, and no file is made.
TEST(ParameterFormMatrixFile, AnotherFigureForgetsTheMatrixFile) {
    TemporaryFolder folder;
    // After f, the keys s and g pick another figure. In the third script w is pressed while the
    // matrix row is gone: had it opened the name field, the keys after it would have been typed
    // there and the form never executed. Returning to the contoured figure with fc must not bring
    // GRID.MTX back.
    for (const std::string keys : {"wgrid\rfse", "wgrid\rfge", "wgrid\rfgwfce"}) {
        FormOnScreen form;
        EXPECT_TRUE(form.run(keys)) << keys;
        EXPECT_EQ(form.p.writeMatrix, "No ") << keys;
        EXPECT_EQ(form.p.matrixFileName, "") << keys;
    }
}

// The name field takes "/", but the files of a diagram are kept in the
// current directory: a name that would lead elsewhere is asked again.
TEST(ParameterFormOutputFiles, ANameWithAPathIsAskedAgain) {
    TemporaryFolder folder;
    // SUB exists, so "sub/m" could lead to a real place; the name is refused for its slash, not
    // for a missing folder.
    std::filesystem::create_directory("SUB");
    struct Case {
        std::string keys;
        int row;
        std::string prompt;
    };
    const std::vector<Case> cases = {
        {"w../up\r", 12, "Enter a file name to receive data matrix  ________.MTX"},
        {"wsub/m\r", 12, "Enter a file name to receive data matrix  ________.MTX"},
        {"r0\r0\r0\rs../up\r", 16, "Enter a file name to receive rotated data  ________.ORX"},
        {"r0\r0\r0\rssub/r\r", 16, "Enter a file name to receive rotated data  ________.ORX"},
    };
    for (const auto& c : cases) {
        FormOnScreen form;
        EXPECT_FALSE(form.run(c.keys)) << c.keys;
        EXPECT_EQ(form.screen.row(c.row), line({{14, c.prompt}})) << c.keys;
        EXPECT_EQ(form.screen.row(c.row + 1),
                  line({{14, "Enter a name without \"/\": the file is kept in this directory."}}))
            << c.keys;
        EXPECT_EQ(form.p.writeMatrix, "No ") << c.keys;

        FormOnScreen then;
        // The script continues with "ok" and no second w or s, which shows that the same name
        // field is waiting after the refusal.
        EXPECT_TRUE(then.run(c.keys + "ok\re")) << c.keys;
        EXPECT_EQ(then.screen.row(c.row + 1), blankLine) << c.keys;
        if (c.row == 12) {
            EXPECT_EQ(then.p.writeMatrix, "Yes");
            EXPECT_EQ(then.p.matrixFileName, "OK.MTX");
        } else {
            EXPECT_EQ(then.p.saveRotated, "Yes");
            EXPECT_EQ(then.p.rotatedFileName, "OK.ORX");
        }
    }
}

// A folder or a named pipe where the matrix or the rotated data are to go
// could not be replaced by them: the name is asked again when it is typed.
TEST(ParameterFormOutputFiles, AFolderOrPipeOfTheNameIsAskedAgain) {
    TemporaryFolder folder;
    std::filesystem::create_directory("DIR.MTX");
    std::filesystem::create_directory("DIR.ORX");
    // A link is judged by what it leads to: this one is refused as a folder.
    std::filesystem::create_directory_symlink("DIR.MTX", "LINK.MTX");
    // Asserted, because without the pipe the last case would type an unused name and have nothing
    // to refuse.
    ASSERT_EQ(::mkfifo("PIPE.ORX", 0600), 0);
    struct Case {
        std::string keys;
        int row;
        std::string prompt;
        std::string refusal;
    };
    const std::string matrixPrompt = "Enter a file name to receive data matrix  ________.MTX";
    const std::string rotatedPrompt = "Enter a file name to receive rotated data  ________.ORX";
    const std::vector<Case> cases = {
        {"wdir\r", 12, matrixPrompt, "DIR.MTX is a folder; enter another name."},
        {"wlink\r", 12, matrixPrompt, "LINK.MTX is a folder; enter another name."},
        {"r0\r0\r0\rsdir\r", 16, rotatedPrompt, "DIR.ORX is a folder; enter another name."},
        {"r0\r0\r0\rspipe\r", 16, rotatedPrompt,
         "PIPE.ORX is no ordinary file; enter another name."},
    };
    for (const auto& c : cases) {
        FormOnScreen form;
        EXPECT_FALSE(form.run(c.keys)) << c.keys;
        EXPECT_EQ(form.screen.row(c.row), line({{14, c.prompt}})) << c.keys;
        // The reason is shown on the row below the prompt and names the file with its ending, as
        // the form completed it.
        EXPECT_EQ(form.screen.row(c.row + 1), line({{14, c.refusal}})) << c.keys;

        FormOnScreen then;
        EXPECT_TRUE(then.run(c.keys + "ok\re")) << c.keys;
        EXPECT_EQ(then.screen.row(c.row + 1), blankLine) << c.keys;
    }
}
