/*
 * Draws on a screen that has no display behind it and reads the pixels back one at a time, so
 * lines, text and clearing are checked by exact coordinates. The fixture opens a fresh screen
 * before each of its tests, and litPixels reduces a region to a count and a bounding box. The last
 * test picks a video driver through the environment instead, to see when opening fails and when it
 * succeeds.
 */
#include "platform/graphics.h"
#include "platform/screen_buffer.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using orivex::platform::GraphicsDisplay;
using orivex::platform::ScreenBuffer;
using orivex::platform::SdlGraphicsScreen;
using orivex::platform::TextJustification;

namespace {

struct Box {
    // The box starts inside out, so the first lit pixel sets all four sides through min and max.
    // With nothing lit, lit stays 0 and the sides keep these values.
    int left = 10000, top = 10000, right = -1, bottom = -1;
    int lit = 0;
};

// The lit pixels of a part of the raster, and the box around them.
Box litPixels(const SdlGraphicsScreen& screen, int left, int top, int right, int bottom) {
    Box box;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (screen.pixel(x, y) != 0) {
                // Fits only regions drawn in colour 15; a pixel of colour 4 would fail here. A
                // position off the raster reads -1, which is not 0, so the region must stay on it.
                EXPECT_EQ(screen.pixel(x, y), 15) << x << "," << y;
                ++box.lit;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

struct GraphicsScreenTest : ::testing::Test {
    SdlGraphicsScreen screen{GraphicsDisplay::none};
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(screen.open(error)) << error;
    }
};

TEST_F(GraphicsScreenTest, IsA640By480RasterOf16ColoursWithSquarePixels) {
    EXPECT_EQ(screen.maxX(), 639);
    EXPECT_EQ(screen.maxY(), 479);
    EXPECT_EQ(screen.maxColour(), 15);
    auto [xAspect, yAspect] = screen.aspectRatio();
    EXPECT_EQ(xAspect, yAspect);
    EXPECT_EQ(litPixels(screen, 0, 0, 639, 479).lit, 0);
    EXPECT_EQ(screen.pixel(640, 0), -1);
    EXPECT_EQ(screen.pixel(0, -1), -1);
}

TEST_F(GraphicsScreenTest, LinesAndPixelsLandOnTheirPixels) {
    screen.line(10, 20, 30, 20);
    Box horizontal = litPixels(screen, 0, 0, 639, 479);
    // Both ends are drawn: 30 - 10 + 1 = 21.
    EXPECT_EQ(horizontal.lit, 21);
    EXPECT_EQ(horizontal.left, 10);
    EXPECT_EQ(horizontal.right, 30);
    EXPECT_EQ(horizontal.top, 20);
    EXPECT_EQ(horizontal.bottom, 20);

    screen.line(100, 100, 110, 110);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(screen.pixel(100 + i, 100 + i), 15) << i;
    // The count over a wider region shows that nothing is lit beside the diagonal.
    EXPECT_EQ(litPixels(screen, 90, 90, 120, 120).lit, 11);

    screen.putPixel(300, 200, 4);
    screen.putPixel(301, 200, 15);
    EXPECT_EQ(screen.pixel(300, 200), 4);
    EXPECT_EQ(screen.pixel(301, 200), 15);
    EXPECT_EQ(screen.pixel(302, 200), 0);

    // A line leaving the raster draws its part on it.
    screen.line(630, 400, 700, 400);
    EXPECT_EQ(screen.pixel(639, 400), 15);
}

TEST_F(GraphicsScreenTest, TextStandsBelowOrAboveThePositionAndAdvancesIt) {
    screen.moveTo(0, 0);
    screen.setTextJustification(TextJustification::leftTop);
    screen.writeText("HH");
    // Two letters of 8 pixels each move the position to 16; the row stays.
    EXPECT_EQ(screen.currentPosition(), std::make_pair(16, 0));
    Box first = litPixels(screen, 0, 0, 7, 20);
    Box second = litPixels(screen, 8, 0, 15, 20);
    EXPECT_GT(first.lit, 0);
    EXPECT_GE(first.top, 0);
    EXPECT_LE(first.bottom, 7);
    // The same letter, one cell to the right.
    EXPECT_EQ(second.lit, first.lit);
    EXPECT_EQ(second.left, first.left + 8);
    EXPECT_EQ(litPixels(screen, 16, 0, 639, 479).lit, 0);

    screen.moveTo(0, 479);
    screen.setTextJustification(TextJustification::leftBottom);
    screen.writeText("H");
    Box bottom = litPixels(screen, 0, 400, 639, 479);
    EXPECT_EQ(bottom.lit, first.lit);
    // The letter's cell is 8 rows high and ends on row 479, so it begins at 479 - 7 = 472.
    EXPECT_GE(bottom.top, 472);
    EXPECT_EQ(bottom.top - 472, first.top);
    EXPECT_EQ(screen.currentPosition(), std::make_pair(8, 479));
}

TEST_F(GraphicsScreenTest, OpeningAgainClearsTheRaster) {
    screen.line(0, 0, 639, 479);
    screen.close();
    // Closing keeps the picture readable; it is the next open that clears it.
    EXPECT_EQ(screen.pixel(0, 0), 15);
    std::string error;
    ASSERT_TRUE(screen.open(error));
    EXPECT_EQ(screen.pixel(0, 0), 0);
}

TEST_F(GraphicsScreenTest, WithoutAWindowTheKeyComesFromTheConsole) {
    ScreenBuffer console;
    console.typeKeys("a");
    console.typeKey(0);
    console.typeKey(59);
    // The first wait takes only the "a". The second takes both 0 and 59, so a zero and the code
    // after it count as one key.
    screen.waitForKey(console);
    EXPECT_FALSE(console.scriptEmpty());
    screen.waitForKey(console);
    EXPECT_TRUE(console.scriptEmpty());
}

// Each test runs in a process of its own, so the environment may be changed.
TEST(GraphicsWindow, AnInvisibleVideoDriverCountsAsNoDisplayUnlessAskedFor) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    SdlGraphicsScreen screen;
    std::string error;
    EXPECT_FALSE(screen.open(error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(screen.isOpen());

    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Emptied so that a failure below shows its own message, not the one from the refused open.
    error.clear();
    ASSERT_TRUE(screen.open(error)) << error;
    screen.line(0, 0, 5, 0);
    EXPECT_EQ(screen.pixel(5, 0), 15);
    screen.close();
    // Opens again for the next diagram.
    ASSERT_TRUE(screen.open(error)) << error;
    screen.close();
}

} // namespace
