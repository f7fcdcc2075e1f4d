#include "platform/cp437.h"
#include "platform/screen_buffer.h"
#include "support/test_files.h"
#include "ui/directory_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using orivex::ui::drawDirectoryFrame;
using orivex::ui::existingFileName;
using orivex::ui::fileExists;
using orivex::ui::listDirectory;

using orivex::platform::ScreenBuffer;
using orivex::platform::ScriptExhausted;
using orivex::platform::cp437BottomLeft;
using orivex::platform::cp437BottomRight;
using orivex::platform::cp437Horizontal;
using orivex::platform::cp437TopLeft;
using orivex::platform::cp437TopRight;
using orivex::platform::cp437Vertical;
using orivex::platform::keyEscape;

namespace {

std::string horizontal(int count) {
    return std::string(count, cp437Horizontal);
}

std::string topEdge(const std::string& extension) {
    return " " + std::string(1, cp437TopLeft) + horizontal(24) + " Directory of *" + extension +
           " files " + horizontal(26) + cp437TopRight + " ";
}

std::string bottomEdge(const std::string& prompt) {
    std::string edge =
        " " + std::string(1, cp437BottomLeft) + horizontal(76) + cp437BottomRight + " ";
    return edge.replace(21, prompt.size(), prompt);
}

std::string insideRow(const std::string& names = "") {
    std::string row =
        " " + std::string(1, cp437Vertical) + std::string(76, ' ') + cp437Vertical + " ";
    return row.replace(4, names.size(), names);
}

const std::string blankRow(80, ' ');
const std::string programPrompt = " Press ENTER to continue the program ";
const std::string listingPrompt = " Press ENTER to continue the listing ";

// Runs the listing until the key script runs out, so the screen shows what
// the listing shows while it waits.
void listUntilTheKeysRunOut(ScreenBuffer& screen, int row, const std::string& extension) {
    EXPECT_THROW(listDirectory(screen, row, extension), ScriptExhausted);
}

void makeFiles(int count) {
    for (int i = 1; i <= count; ++i) {
        std::string name = "F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ORX";
        writeWholeFile(name, "Lower * x\r\n");
    }
}

// Names at their columns 5, 20, 35, 50 and 65 as one text from column 5.
std::string namesRow(std::initializer_list<std::string> names) {
    std::string row;
    for (const auto& name : names)
        row += name + std::string(15 - name.size(), ' ');
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

} // namespace

TEST(FileExists, MatchesOrdinaryFilesLiterallyWhateverTheirCase) {
    TemporaryFolder folder;
    writeWholeFile("demo.orx", "Lower * x\r\n");
    writeWholeFile("AB.ORX", "Lower * x\r\n");
    writeWholeFile(".HIDDEN.ORX", "Lower * x\r\n");
    writeWholeFile("Q?.ORX", "Lower * x\r\n");
    std::filesystem::create_directory("SUB.ORX");
    std::filesystem::create_directory("inner");
    writeWholeFile("inner/IN.ORX", "Lower * x\r\n");
    struct Case {
        const char* name;
        std::optional<std::string> found;
    } cases[] = {
        {"DEMO.ORX", "demo.orx"},
        {"demo.orx", "demo.orx"},
        {"AB.ORX", "AB.ORX"},
        {"ab.orx", "AB.ORX"},
        {"MISSING.ORX", std::nullopt},
        {"SUB.ORX", std::nullopt}, // a directory
        {".HIDDEN.ORX", std::nullopt},
        {"*.ORX", std::nullopt}, // a typed "*" is no wildcard
        {"A*.ORX", std::nullopt},
        {"A?.ORX", std::nullopt},
        {"Q?.ORX", "Q?.ORX"}, // a literal "?" in a name on disk
        {"inner/IN.ORX", std::nullopt},
        {"../x.ORX", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(existingFileName(c.name), c.found) << c.name;
        EXPECT_EQ(fileExists(c.name), c.found.has_value()) << c.name;
    }
    // A NUL inside a name must not cut it down to the name of another file.
    EXPECT_FALSE(fileExists(std::string("AB.ORX\0x", 8)));
}

TEST(FileExists, PrefersTheFileOfExactlyThatName) {
    TemporaryFolder folder;
    writeWholeFile("demo.orx", "a");
    writeWholeFile("DEMO.ORX", "b");
    EXPECT_EQ(existingFileName("DEMO.ORX"), "DEMO.ORX");
    EXPECT_EQ(existingFileName("Demo.Orx"), "DEMO.ORX"); // the first in byte order
}

TEST(DirectoryFrame, DrawsTheDoubleLineFrameOverItsSixRows) {
    ScreenBuffer screen;
    for (int row = 8; row <= 13; ++row)
        screen.writeAt(1, row, std::string(80, 'x'));
    drawDirectoryFrame(screen, 8, ".ORXYZ");
    EXPECT_EQ(screen.row(8), topEdge(".ORX"));
    for (int row = 9; row <= 12; ++row)
        EXPECT_EQ(screen.row(row), insideRow()) << row;
    EXPECT_EQ(screen.row(13),
              " " + std::string(1, cp437BottomLeft) + horizontal(76) + cp437BottomRight + " ");
}

TEST(DirectoryListing, NoFileShowsTheEmptyFrameAndTheProgramPrompt) {
    TemporaryFolder folder;
    writeWholeFile("OTHER.MTX", "x");
    ScreenBuffer screen;
    listUntilTheKeysRunOut(screen, 8, ".ORX");
    EXPECT_EQ(screen.row(8), topEdge(".ORX"));
    for (int row = 9; row <= 12; ++row)
        EXPECT_EQ(screen.row(row), insideRow()) << row;
    EXPECT_EQ(screen.row(13), bottomEdge(programPrompt));
}

TEST(DirectoryListing, ListsSortedWithoutRegardToCaseAndOrdinaryFilesOnly) {
    TemporaryFolder folder;
    for (const char* name : {"b.orx", "c.ORX", "A.ORX", "a2.orx", "X.MTX", ".H.ORX", "Z.ORX.BAK",
                             "averyverylongname.orx"})
        writeWholeFile(name, "x");
    std::filesystem::create_directory("D.ORX");
    ScreenBuffer screen;
    listUntilTheKeysRunOut(screen, 8, ".ORX");
    EXPECT_EQ(screen.row(9),
              insideRow(namesRow({"A.ORX", "a2.orx", "averyverylon", "b.orx", "c.ORX"})));
    EXPECT_EQ(screen.row(10), insideRow());
}

TEST(DirectoryListing, ExactlyTwentyFilesFillOnePageThenAnEmptyOne) {
    TemporaryFolder folder;
    makeFiles(20);
    {
        ScreenBuffer screen;
        listUntilTheKeysRunOut(screen, 8, ".ORX");
        EXPECT_EQ(screen.row(9),
                  insideRow(namesRow({"F01.ORX", "F02.ORX", "F03.ORX", "F04.ORX", "F05.ORX"})));
        EXPECT_EQ(screen.row(12),
                  insideRow(namesRow({"F16.ORX", "F17.ORX", "F18.ORX", "F19.ORX", "F20.ORX"})));
        EXPECT_EQ(screen.row(13), bottomEdge(listingPrompt));
    }
    ScreenBuffer screen;
    screen.typeKeys("\r");
    listUntilTheKeysRunOut(screen, 8, ".ORX");
    for (int row = 9; row <= 12; ++row)
        EXPECT_EQ(screen.row(row), insideRow()) << row;
    EXPECT_EQ(screen.row(13), bottomEdge(programPrompt));
}

TEST(DirectoryListing, TheTwentyFirstFileOpensTheSecondPage) {
    TemporaryFolder folder;
    makeFiles(21);
    ScreenBuffer screen;
    screen.typeKeys("\r");
    listUntilTheKeysRunOut(screen, 8, ".ORX");
    EXPECT_EQ(screen.row(8), topEdge(".ORX"));
    EXPECT_EQ(screen.row(9), insideRow("F21.ORX"));
    for (int row = 10; row <= 12; ++row)
        EXPECT_EQ(screen.row(row), insideRow()) << row;
    EXPECT_EQ(screen.row(13), bottomEdge(programPrompt));
}

TEST(DirectoryListing, OnlyEnterGoesOnAndTheRowsAreClearedAfterwards) {
    TemporaryFolder folder;
    makeFiles(3);
    ScreenBuffer screen;
    for (int row = 1; row <= 25; ++row)
        screen.writeAt(1, row, "row " + std::to_string(row));
    // Letters, Escape, an extended key (its scan code 28 included) before Enter.
    screen.typeKeys("xq ");
    screen.typeKey(keyEscape);
    screen.typeKey(0);
    screen.typeKey(28);
    {
        ScreenBuffer waiting;
        waiting.typeKeys("xq ");
        listUntilTheKeysRunOut(waiting, 8, ".ORX");
        EXPECT_EQ(waiting.row(13), bottomEdge(programPrompt));
    }
    screen.typeKeys("\r");
    listDirectory(screen, 8, ".ORX");
    EXPECT_TRUE(screen.scriptEmpty());
    for (int row = 8; row <= 14; ++row)
        EXPECT_EQ(screen.row(row), blankRow) << row;
    EXPECT_EQ(screen.text(1, 7, 6), "row 7 ");
    EXPECT_EQ(screen.text(1, 15, 6), "row 15");
}

TEST(DirectoryListing, FromRowSeventeenRowTwentyFourIsLeftAlone) {
    TemporaryFolder folder;
    makeFiles(21);
    ScreenBuffer screen;
    const std::string selectionLine = "the selection line of the form";
    screen.writeAt(10, 24, selectionLine);
    screen.writeAt(1, 23, "row 23");
    screen.typeKeys("\r\r");
    listDirectory(screen, 17, ".ORX");
    EXPECT_TRUE(screen.scriptEmpty());
    for (int row = 17; row <= 23; ++row)
        EXPECT_EQ(screen.row(row), blankRow) << row;
    EXPECT_EQ(screen.text(10, 24, static_cast<int>(selectionLine.size())), selectionLine);
}
