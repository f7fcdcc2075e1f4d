/*
 * Checks the startup banner, the title screen and the closing question through the text, cursor
 * and brightness a ScreenBuffer records. Keys are queued before the call; a screen that needs more
 * of them throws ScriptExhausted and leaves its rows as drawn, so a prompt can be examined while
 * it waits. Columns and rows count from 1. Where a screen must clear what stood before, the buffer
 * is filled first, as a blank one would pass without any clearing.
 */
#include "apps/orivex/main_cycle.h"
#include "platform/screen_buffer.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

using orivex::app::PlotContext;
using orivex::app::askForAnotherDiagram;
using orivex::app::showStartupBanner;
using orivex::app::showTitleAndChooseDataFile;
using orivex::platform::ScreenBuffer;
using orivex::platform::ScriptExhausted;

using namespace stereonet;

namespace {

const std::string blankRow(80, ' ');

// On a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the whole text is
// erased.
std::string trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void fillWithLeftovers(ScreenBuffer& screen) {
    for (int row = 1; row <= 25; ++row)
        screen.writeAt(1, row, std::string(80, '#'));
}

bool anyBright(const ScreenBuffer& screen) {
    for (int row = 1; row <= 25; ++row)
        if (screen.brightMask(row).find('B') != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(StartupBanner, OneLineFromColumn22OfRow12ForOneSecond) {
    ScreenBuffer screen;
    fillWithLeftovers(screen);
    PlotContext context(screen);
    showStartupBanner(context);
    EXPECT_EQ(screen.waitedMilliseconds(), 1000);
    EXPECT_EQ(screen.text(1, 12, 21), std::string(21, ' '));
    EXPECT_NE(screen.text(22, 12, 1), " ");
    EXPECT_NE(screen.row(12).find("ORIVEX"), std::string::npos);
    for (int row = 1; row <= 25; ++row) {
        if (row != 12) {
            EXPECT_EQ(screen.row(row), blankRow) << row;
        }
    }
}

TEST(TitleScreen, RowsAtTheirPlacesWhileTheNameIsAwaited) {
    TemporaryFolder folder;
    ScreenBuffer screen;
    PlotContext context(screen);
    EXPECT_THROW(showTitleAndChooseDataFile(context), ScriptExhausted);

    EXPECT_EQ(trimmed(screen.row(1)),
              std::string(8, ' ') +
                  "ORIVEX version 1.8 - A program to prepare orientation diagrams.");
    EXPECT_EQ(screen.row(2), blankRow);
    // The first credit line from column 8.
    EXPECT_EQ(screen.text(1, 3, 7), std::string(7, ' '));
    EXPECT_NE(screen.text(8, 3, 1), " ");
    // The second between two rules of 23 asterisks.
    std::string credit = trimmed(screen.row(4));
    // The two rules take 46 characters, so at least one more must stand between them. ASSERT stops
    // the test here because the indexes below could run out of range on a shorter row.
    ASSERT_GT(credit.size(), 46u);
    EXPECT_EQ(credit.substr(0, 23), std::string(23, '*'));
    EXPECT_NE(credit[23], '*');
    EXPECT_EQ(credit.substr(credit.size() - 23), std::string(23, '*'));
    EXPECT_NE(credit[credit.size() - 24], '*');
    EXPECT_EQ(screen.row(5), blankRow);
    EXPECT_EQ(trimmed(screen.row(6)),
              std::string(19, ' ') + "Enter the name of the data file ________.ORX");
    for (int row = 7; row <= 25; ++row)
        EXPECT_EQ(screen.row(row), blankRow) << row;
    EXPECT_FALSE(anyBright(screen));
    // 19 blanks and 32 characters of prompt precede the underscores, so the first one stands in
    // column 52.
    EXPECT_EQ(screen.cursorColumn(), 52);
    EXPECT_EQ(screen.cursorRow(), 6);
}

TEST(TitleScreen, TheNameIsShownInCapitalsWithItsExtension) {
    TemporaryFolder folder;
    writeWholeFile("Lineat.orx", "Lower * x\r\n");
    ScreenBuffer screen;
    PlotContext context(screen);
    screen.typeKeys("lineat\r");
    showTitleAndChooseDataFile(context);
    EXPECT_EQ(context.parameters.dataFileName, "LINEAT.ORX");
    // The prompt's .ORX stood in columns 60 to 63 and the name now ends in column 61, so the
    // trailing blanks show that the rest was erased.
    EXPECT_EQ(screen.text(52, 6, 13), "LINEAT.ORX   ");
}

TEST(ClosingQuestion, AsksOnAClearedScreenAndTakesOnlyYOrN) {
    struct Case {
        const char* keys;
        bool another;
    } cases[] = {{"y", true},  {"Y", true},        {"n", false},
                 {"N", false}, {"xq1 \r-y", true}, {"aZ\rn", false}};
    for (const auto& c : cases) {
        ScreenBuffer screen;
        fillWithLeftovers(screen);
        PlotContext context(screen);
        screen.typeKeys(c.keys);
        EXPECT_EQ(askForAnotherDiagram(context), c.another) << c.keys;
        // In "xq1 \r-y" the six keys before y, space and Enter among them, must be consumed
        // without answering.
        EXPECT_TRUE(screen.scriptEmpty()) << c.keys;
        // The question fills columns 19 to 60; the cursor column expected below, 63, lies two
        // blanks past its end.
        EXPECT_EQ(trimmed(screen.row(12)),
                  std::string(18, ' ') + "Do you wish to plot another diagram (Y/N)?")
            << c.keys;
        for (int row = 1; row <= 25; ++row) {
            if (row != 12) {
                EXPECT_EQ(screen.row(row), blankRow) << c.keys << " row " << row;
            }
        }
        // The key is read without echo, the cursor where the question put it.
        EXPECT_EQ(screen.cursorColumn(), 63) << c.keys;
        EXPECT_EQ(screen.cursorRow(), 12) << c.keys;
    }
}
