/*
 * Drives the parameter form with scripted keys and compares rows, highlighting and cursor position
 * on the screen buffer. Starting values go into the form's p before run feeds it a title and the
 * keys. run gives true when the form returns through E and false when the script ends while the
 * form still waits, so a test can inspect a half-finished entry. Rows and columns count from 1,
 * and a test that needs several scripts builds a new FormOnScreen for each, because keys change
 * both the screen and p.
 */
#include "form_screen.h"

#include "platform/process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using orivex::app::DiagramParameters;
using orivex::app::OutputDevice;
using orivex::app::editDiagramParameters;
using orivex::platform::ProgramExit;
using orivex::platform::ScreenBuffer;
using orivex::platform::ScriptExhausted;

namespace {

// This label is 23 characters long, so its dots start at column 24, and 44 of them end at column
// 67, leaving 68 blank and the value at 69. The other labels reach the same column with their own
// counts, for example 13 + 55 and 10 + 58.
const std::string hemisphereRow = "<P>rojected Hemisphere ";
const std::string outputRow = "<O>utput to";
const std::string figureRow = "<F>igure";

// Compares text and highlighting separately, since a row can read correctly and still have the
// wrong letter bright. In the mask, blankLine means that nothing on the row is bright.
void expectRow(const ScreenBuffer& screen, int row, const std::string& text,
               const std::string& mask) {
    // EXPECT rather than ASSERT lets the mask and the caller's later rows be checked even after
    // the text differs.
    EXPECT_EQ(screen.row(row), text) << "row " << row << "\n" << screen.dump();
    EXPECT_EQ(screen.brightMask(row), mask) << "row " << row;
}

// Holds only while grid size, contour levels, averaging and matrix output still have their
// defaults. The bright column 15 is the key letter inside the brackets that open at column 14.
void expectContouredBlock(const ScreenBuffer& screen) {
    expectRow(screen, 9,
              line({{14, "<G>rid size (even number, 20 - 100)"}, {50, dots(13)}, {64, "50"}}),
              brightAt({15}));
    // The levels stand three columns apart, from 37 to 37 + 9 * 3 = 64, so the tenth begins in the
    // same column as the values of the other rows in this block.
    expectRow(screen, 10,
              line({{14, "<C>ontours (up to 10)"},
                    {37, "1"},
                    {40, "2"},
                    {43, "3"},
                    {46, "4"},
                    {49, "5"},
                    {52, "6"},
                    {55, "7"},
                    {58, "8"},
                    {61, "9"},
                    {64, "10"}}),
              brightAt({15}));
    expectRow(screen, 11,
              line({{14, "<A>verage the matrix using 8 elements? .........."}, {64, "Yes"}}),
              brightAt({15}));
    expectRow(screen, 12,
              line({{14, "<W>rite the contoured matrix to a file? ........."}, {64, "No "}}),
              brightAt({15}));
}

// Everything but the selection key's own cell.
std::string formWithoutSelectionKey(const ScreenBuffer& screen) {
    std::string all;
    for (int row = 1; row <= 25; ++row) {
        std::string text = screen.row(row);
        // The string counts from 0, so index 65 is screen column 66, where the form echoes the
        // pressed key. Blanking it keeps that echo from counting as a difference between two
        // screens.
        if (row == 24)
            text[65] = ' ';
        all += text + "\n";
    }
    return all;
}

} // namespace

TEST(ParameterFormTitle, AsksOnItsLineAndKeepsFiftyCharacters) {
    FormOnScreen form;
    form.screen.writeAt(1, 1, "title screen");
    try {
        // With no keys at all, the first wait for input throws ScriptExhausted. Calling the form
        // directly, without run supplying a title, leaves the title question on the screen for the
        // checks below.
        form.screen.typeKeys("");
        editDiagramParameters(form.context);
        ADD_FAILURE() << "the form returned";
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(form.screen.row(1), line({{1, "title screen"}}));
    EXPECT_EQ(form.screen.row(8),
              line({{16, "On the line below enter the title for the diagram:"}}));
    EXPECT_EQ(form.screen.row(9), blankLine);
    // The 50 dashes run from column 16 to 65 under the entry line and show how long a title may
    // be. The cursor waits above the first dash.
    EXPECT_EQ(form.screen.row(10), line({{16, std::string(50, '-')}}));
    EXPECT_EQ(form.screen.cursorColumn(), 16);
    EXPECT_EQ(form.screen.cursorRow(), 9);

    FormOnScreen longer;
    // This title has 53 characters, so it is cut after "station 12 to" and the last three, " 19",
    // are lost both in p.title and on row 1.
    const std::string typed = "Folded schists of the northern limb, station 12 to 19";
    EXPECT_TRUE(longer.run("e", typed));
    EXPECT_EQ(longer.p.title, typed.substr(0, 50));
    EXPECT_EQ(longer.screen.row(1), line({{16, typed.substr(0, 50)}}));

    FormOnScreen empty;
    // An empty title is accepted: the form goes on to the selection keys instead of asking again.
    EXPECT_TRUE(empty.run("e", ""));
    EXPECT_EQ(empty.p.title, "");
    EXPECT_EQ(empty.screen.row(1), blankLine);
}

// An empty key script stops the form at its first wait for a selection, so what is seen is the
// opening display before any key has changed it.
TEST(ParameterFormFirstDisplay, TheDefaultsRowByRow) {
    FormOnScreen form;
    EXPECT_FALSE(form.run("", "Fold hinge"));
    const ScreenBuffer& screen = form.screen;
    expectRow(screen, 1, line({{16, "Fold hinge"}}), blankLine);
    expectRow(screen, 3, line({{1, hemisphereRow}, {24, dots(44)}, {69, "Upper"}}), brightAt({2}));
    expectRow(screen, 5, line({{1, outputRow}, {13, dots(55)}, {69, "Screen"}}), brightAt({2}));
    expectRow(screen, 8, line({{1, figureRow}, {10, dots(58)}, {69, "Contoured"}}), brightAt({2}));
    expectContouredBlock(screen);
    expectRow(screen, 14, line({{1, "<R>otate the data? "}, {20, dots(48)}, {69, "No "}}),
              brightAt({2}));
    expectRow(
        screen, 18,
        line({{1, "<K>eep these parameters as future defaults? "}, {45, dots(23)}, {69, "No "}}),
        brightAt({2}));
    expectRow(screen, 20, line({{1, "<E>xecute the program or "}, {26, "<Q>uit."}}),
              brightAt({2, 27}));
    // The prompt fills columns 48 to 64, column 65 stays blank, and the cursor waits at 66, where
    // the pressed key will be shown.
    expectRow(screen, 24, line({{48, "ENTER SELECTION :"}}), blankLine);
    // These 13 rows and the 12 checked above make up all 25, so stray text on any row is caught.
    for (int row : {2, 4, 6, 7, 13, 15, 16, 17, 19, 21, 22, 23, 25})
        EXPECT_EQ(screen.row(row), blankLine) << row;
    EXPECT_EQ(screen.cursorColumn(), 66);
    EXPECT_EQ(screen.cursorRow(), 24);
}

// Starts with the values that change which optional rows appear: the plotter brings the diameter
// on row 6, rotation brings rows 15 and 16, and a figure other than "Contoured" leaves rows 9 to
// 12 empty.
TEST(ParameterFormFirstDisplay, PlotterRotationAndOtherFigures) {
    FormOnScreen form;
    form.p.outputDevice = OutputDevice::Plotter;
    form.p.outputDeviceText = "Plotter";
    form.p.diameterText = "150.0";
    form.p.figure = "Great Circle";
    form.p.rotate = "Yes";
    form.p.rotationAzimuthText = "30";
    form.p.rotationPlungeText = "-10";
    form.p.rotationAngleText = "45.5";
    // Set to "Yes" so that the reset can be seen: the form opens with "No " both on row 16 and in
    // p, whatever was stored before.
    form.p.saveRotated = "Yes";
    EXPECT_FALSE(form.run(""));
    const ScreenBuffer& screen = form.screen;
    expectRow(screen, 5, line({{1, outputRow}, {13, dots(55)}, {69, "Plotter"}}), brightAt({2}));
    expectRow(screen, 6, line({{14, "<D>iameter in millimeters (20.0 - 200.0)"}, {61, "150.0"}}),
              brightAt({15}));
    expectRow(screen, 8, line({{1, figureRow}, {10, dots(58)}, {69, "Great Circle"}}),
              brightAt({2}));
    for (int row = 9; row <= 12; ++row)
        EXPECT_EQ(screen.row(row), blankLine) << row;
    expectRow(screen, 14, line({{1, "<R>otate the data? "}, {20, dots(48)}, {69, "Yes"}}),
              brightAt({2}));
    // Nothing is bright here because the three values have no keys of their own; they are entered
    // one after another through R.
    expectRow(screen, 15,
              line({{14, "Azimuth ="},
                    {24, "30"},
                    {32, "Plunge ="},
                    {41, "-10"},
                    {49, "Rotation ="},
                    {60, "45.5"}}),
              blankLine);
    expectRow(screen, 16,
              line({{14, "<S>ave the rotated data? ........................"}, {64, "No "}}),
              brightAt({15}));
    EXPECT_EQ(form.p.saveRotated, "No ");
}

TEST(ParameterFormFirstDisplay, TheMatrixFileIsOffWhateverTheFigure) {
    // With "Scatter" the matrix row is not drawn, so the second pass shows that the reset does not
    // depend on the row being visible.
    for (const std::string figure : {"Contoured", "Scatter"}) {
        FormOnScreen form;
        form.p.figure = figure;
        form.p.writeMatrix = "Yes";
        form.p.matrixFileName = "OLD.MTX";
        form.p.rotatedFileName = "OLD.ORX";
        // E is the only key pressed, so the cleared names and the "No " cannot come from the W or
        // S actions.
        EXPECT_TRUE(form.run("e"));
        EXPECT_EQ(form.p.writeMatrix, "No ") << figure;
        EXPECT_EQ(form.p.matrixFileName, "") << figure;
        EXPECT_EQ(form.p.rotatedFileName, "") << figure;
    }
}

TEST(ParameterFormKeys, ExecuteReturnsAndQuitEndsInOrder) {
    for (const std::string key : {"e", "E"}) {
        FormOnScreen form;
        EXPECT_TRUE(form.run(key)) << key;
    }
    for (const std::string key : {"q", "Q"}) {
        FormOnScreen form;
        // Quit leaves the form by throwing ProgramExit, so the line after run is reached only if
        // the key failed to end the program.
        try {
            form.run(key);
            ADD_FAILURE() << "the form returned";
        } catch (const ProgramExit& end) {
            EXPECT_EQ(end.exitCode, 0);
            EXPECT_EQ(end.message, "");
        }
    }
}

// Each key with its condition false does nothing at all: the screen stays
// as it was, apart from the key shown at the selection line.
TEST(ParameterFormKeys, AKeyWhoseConditionFailsDoesNothing) {
    struct Case {
        std::string keys;
        std::function<void(DiagramParameters&)> setUp;
    };
    // Changes nothing and relies on the defaults: output to the screen rules out D, and no
    // rotation rules out S. The same setup serves the keys that have no action.
    auto screen = [](DiagramParameters&) {};
    auto printer = [](DiagramParameters& p) {
        p.outputDevice = OutputDevice::Printer;
        p.outputDeviceText = "Printer";
    };
    auto scatter = [](DiagramParameters& p) { p.figure = "Scatter"; };
    auto greatCircle = [](DiagramParameters& p) { p.figure = "Great Circle"; };
    // D is tried with both devices that are not the plotter, and the four contour keys with both
    // figures that are not contoured. The last entry is built from braces because a string made
    // from a literal would end at its leading zero character.
    const std::vector<Case> cases = {
        {"d", screen},      {"d", printer},
        {"g", scatter},     {"c", scatter},
        {"a", scatter},     {"w", scatter},
        {"g", greatCircle}, {"c", greatCircle},
        {"a", greatCircle}, {"w", greatCircle},
        {"s", screen},      {"z", screen},
        {"1", screen},      {"\r", screen},
        {" ", screen},      {std::string{'\0', 'H'}, screen},
    };
    for (const auto& c : cases) {
        // The reference has the same starting values but receives no key, so any difference
        // between the two screens comes from the key under test.
        FormOnScreen before;
        c.setUp(before.p);
        before.run("");
        FormOnScreen after;
        c.setUp(after.p);
        EXPECT_FALSE(after.run(c.keys));
        EXPECT_EQ(formWithoutSelectionKey(after.screen), formWithoutSelectionKey(before.screen))
            << "key " << c.keys;
        // The screen alone would not reveal a value changed behind a hidden row, so the stored
        // values are checked as well.
        EXPECT_EQ(after.p.diameterText, "100.0");
        EXPECT_EQ(after.p.average, "Yes");
        EXPECT_EQ(after.p.writeMatrix, "No ");
        EXPECT_EQ(after.p.saveRotated, "No ");
        EXPECT_EQ(after.screen.cursorColumn(), 66) << "key " << c.keys;
        EXPECT_EQ(after.screen.cursorRow(), 24) << "key " << c.keys;
    }
}

// Each key with its condition true starts its action; the script ends while
// the action waits, and the selection key stands in capitals at (66, 24).
TEST(ParameterFormKeys, AKeyWhoseConditionHoldsStartsItsAction) {
    struct Case {
        std::string key;
        std::function<void(DiagramParameters&)> setUp;
        // column and row give the first cell to read, and the length of shown sets how many cells
        // are compared. Trailing blanks in shown therefore matter: they prove that the old value
        // was wiped.
        int column;
        int row;
        std::string shown;
    };
    auto none = [](DiagramParameters&) {};
    auto plotter = [](DiagramParameters& p) {
        p.outputDevice = OutputDevice::Plotter;
        p.outputDeviceText = "Plotter";
    };
    auto rotated = [](DiagramParameters& p) { p.rotate = "Yes"; };
    // A and K are absent because they switch at once and never wait for input. For P, five cells
    // from column 69 cover the old "Upper". For C, the 46 cells from column 35 reach column 80, so
    // the old levels must be gone and only a two-character field is left at column 37.
    const std::vector<Case> cases = {
        {"p", none, 69, 3, "_    "},
        {"o", none, 69, 5, "_      "},
        {"d", plotter, 61, 6, "_____"},
        {"f", none, 69, 8, "_           "},
        {"g", none, 64, 9, "___"},
        {"c", none, 35, 10, "  __" + std::string(42, ' ')},
        {"w", none, 14, 12, "Enter a file name to receive data matrix  ________.MTX"},
        {"r", none, 14, 15, "Azimuth = _____"},
        {"s", rotated, 14, 16, "Enter a file name to receive rotated data  ________.ORX"},
    };
    for (const auto& c : cases) {
        FormOnScreen form;
        c.setUp(form.p);
        EXPECT_FALSE(form.run(c.key));
        EXPECT_EQ(form.screen.text(c.column, c.row, static_cast<int>(c.shown.size())), c.shown)
            << "key " << c.key << "\n"
            << form.screen.dump();
        // Works for lowercase letters only, which all keys in the table are: 'p' - 'a' + 'A' gives
        // 'P'.
        std::string capital(1, static_cast<char>(c.key[0] - 'a' + 'A'));
        EXPECT_EQ(form.screen.text(66, 24, 3), capital + "  ") << "key " << c.key;
    }
}

TEST(ParameterFormKeys, AverageAndKeepSwitchBetweenYesAndNo) {
    FormOnScreen form;
    EXPECT_FALSE(form.run("a"));
    EXPECT_EQ(form.p.average, "No ");
    // "No " carries a trailing blank so that it covers all three letters of "Yes"; the fourth cell
    // checks that nothing follows it.
    EXPECT_EQ(form.screen.text(64, 11, 4), "No  ");
    FormOnScreen twice;
    // Upper and lower case act alike. Two presses bring averaging back to "Yes", three take
    // keeping from "No " through "Yes" and "No " to "Yes", and E then returns.
    EXPECT_TRUE(twice.run("aAkKke"));
    EXPECT_EQ(twice.p.average, "Yes");
    EXPECT_EQ(twice.p.keepAsDefaults, "Yes");
    EXPECT_EQ(twice.screen.text(64, 11, 3), "Yes");
    EXPECT_EQ(twice.screen.text(69, 18, 3), "Yes");
}

TEST(ParameterFormChoices, HemisphereShowsItsChoicesAndDrawsTheRowAgain) {
    FormOnScreen form;
    EXPECT_FALSE(form.run("p"));
    // While the form waits, the choices replace part of the dots. The list is 28 characters from
    // column 25, so 15 dots from column 53 still end at column 67 and the answer field stays at
    // 69.
    expectRow(form.screen, 3,
              line({{1, "<P>rojected Hemisphere ("},
                    {25, "<L>ower, <U>pper or <B>oth) "},
                    {53, dots(15)},
                    {69, "_"}}),
              brightAt({2, 26, 35, 46}));
    // "Both " is padded to five characters, the width of the other two words, so it overwrites
    // either of them completely.
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"l", "Lower"}, {"U", "Upper"}, {"b", "Both "}};
    for (const auto& [key, word] : answers) {
        FormOnScreen chosen;
        // Keys the field does not take are ignored.
        EXPECT_FALSE(chosen.run("px" + key));
        EXPECT_EQ(chosen.p.plotHemisphere, word);
        expectRow(chosen.screen, 3, line({{1, hemisphereRow}, {24, dots(44)}, {69, word}}),
                  brightAt({2}));
    }
}

TEST(ParameterFormChoices, OutputDeviceShowsTheDevicesAndTheDiameterRowFollows) {
    FormOnScreen form;
    // These differ from the defaults, so the hint on row 6 must be built from p. The plotter port
    // is left alone and shows the default COM2.
    form.p.printerPort = "LPT2";
    form.p.verticalPitch = 60;
    form.p.plotterModel = "LASER3";
    EXPECT_FALSE(form.run("o"));
    // P already selects the plotter, so the printer is chosen by the R inside its name, which is
    // why column 36 is bright in the middle of a word.
    expectRow(form.screen, 5,
              line({{1, "<O>utput ("},
                    {11, "<S>creen, <P>lotter or p<R>inter) ......................."},
                    {69, "_"}}),
              brightAt({2, 12, 22, 36}));
    expectRow(form.screen, 6,
              line({{6, "Plotter = LASER3 on COM2   Printer = 60 by 60 dpi on LPT2"}}), blankLine);

    struct Case {
        std::string key;
        OutputDevice device;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{{"p", OutputDevice::Plotter, "Plotter"},
                                           {"R", OutputDevice::Printer, "Printer"},
                                           {"s", OutputDevice::Screen, "Screen"}}) {
        FormOnScreen chosen;
        EXPECT_FALSE(chosen.run("o" + c.key));
        EXPECT_EQ(chosen.p.outputDevice, c.device);
        EXPECT_EQ(chosen.p.outputDeviceText, c.text);
        // The row keeps "<O>utput" and its dots; the word "to" is gone.
        expectRow(chosen.screen, 5, line({{1, "<O>utput "}, {10, dots(58)}, {69, c.text}}),
                  brightAt({2}));
        // Row 6 held the port hint during the choice. Afterwards it must either become the
        // diameter row, for the plotter, or be blank, so no part of the hint may remain.
        if (c.device == OutputDevice::Plotter)
            expectRow(chosen.screen, 6,
                      line({{14, "<D>iameter in millimeters (20.0 - 200.0)"}, {61, "100.0"}}),
                      brightAt({15}));
        else
            EXPECT_EQ(chosen.screen.row(6), blankLine);
    }
}

TEST(ParameterFormChoices, FigureShowsItsChoicesAndTheContouredBlockFollows) {
    FormOnScreen form;
    EXPECT_FALSE(form.run("f"));
    expectRow(form.screen, 8,
              line({{1, "<F>igure ("},
                    {11, "<C>ontoured, <S>catter or <G>reat Circle) "},
                    {53, dots(15)},
                    {69, "_"}}),
              brightAt({2, 12, 25, 38}));
    // The contoured block disappears as soon as the choice opens, before an answer is given,
    // although the stored figure is still "Contoured".
    for (int row = 9; row <= 12; ++row)
        EXPECT_EQ(form.screen.row(row), blankLine) << row;

    FormOnScreen circles;
    EXPECT_FALSE(circles.run("fg"));
    EXPECT_EQ(circles.p.figure, "Great Circle");
    expectRow(circles.screen, 8, line({{1, figureRow}, {10, dots(58)}, {69, "Great Circle"}}),
              brightAt({2}));
    for (int row = 9; row <= 12; ++row)
        EXPECT_EQ(circles.screen.row(row), blankLine) << row;

    // From "Great Circle" to "Scatter": the longer word is blanked out.
    FormOnScreen scatter;
    // "Great Circle" has 12 characters and "Scatter" 7, so five old cells would remain if only the
    // new word were written.
    EXPECT_FALSE(scatter.run("fgfs"));
    expectRow(scatter.screen, 8, line({{1, figureRow}, {10, dots(58)}, {69, "Scatter"}}),
              brightAt({2}));

    // Leaving "Contoured" and coming back must draw all four rows again with their values intact.
    FormOnScreen back;
    EXPECT_FALSE(back.run("fsfc"));
    EXPECT_EQ(back.p.figure, "Contoured");
    expectContouredBlock(back.screen);
}

TEST(ParameterFormKeys, RotationTwiceClearsItsRowsAndNeverSavesTheRotatedData) {
    FormOnScreen on;
    // R asks for azimuth, plunge and rotation in that order, each ended by a carriage return, and
    // then offers the save row with "No ".
    EXPECT_FALSE(on.run("r10\r20\r30\r"));
    EXPECT_EQ(on.p.rotate, "Yes");
    EXPECT_EQ(on.p.saveRotated, "No ");
    EXPECT_EQ(on.screen.text(69, 14, 3), "Yes");
    expectRow(on.screen, 15,
              line({{14, "Azimuth ="},
                    {24, "10"},
                    {32, "Plunge ="},
                    {41, "20"},
                    {49, "Rotation ="},
                    {60, "30"}}),
              blankLine);
    expectRow(on.screen, 16,
              line({{14, "<S>ave the rotated data? ........................"}, {64, "No "}}),
              brightAt({15}));

    // The second script also gives a file name through S before switching rotation off, so the
    // final R has to undo a chosen save as well as clear the rows.
    for (const std::string keys : {"r10\r20\r30\rr", "r10\r20\r30\rsrot\rr"}) {
        // Declared before the form, so it is destroyed after it and still exists while the form
        // runs.
        TemporaryFolder folder;
        FormOnScreen off;
        EXPECT_FALSE(off.run(keys));
        EXPECT_EQ(off.p.rotate, "No ") << keys;
        EXPECT_EQ(off.p.saveRotated, "No ") << keys;
        EXPECT_EQ(off.screen.text(69, 14, 3), "No ");
        EXPECT_EQ(off.screen.row(15), blankLine) << keys;
        EXPECT_EQ(off.screen.row(16), blankLine) << keys;
        EXPECT_EQ(off.screen.row(17), blankLine) << keys;
    }
}
