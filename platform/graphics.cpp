/*
 * Draws lines, pixels and text into an in-memory raster through a software renderer and, when the
 * display is a window, shows that raster scaled up on the desktop. Drawing calls change the raster
 * alone; present sends it to the window, and open and waitForKey call present themselves. A
 * successful open must come first, since line, putPixel and writeText do nothing on a screen that
 * is not open. Closing takes down the window but keeps the raster, so pixel can still read the
 * last picture.
 */
#include "platform/graphics.h"

#include "platform/process.h"
#include "platform/sdl_library.h"

#include <SDL2_gfxPrimitives_font.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <poll.h>
#include <unistd.h>

namespace orivex::platform {

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// The 16 colours of the old colour graphics modes, by colour number.
constexpr std::array<Rgb, SdlGraphicsScreen::colours> palette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// Width and height of a character in pixels, and also the bytes a glyph takes in the font table:
// one byte for each row.
constexpr int glyphSize = 8;

// The SDL2_gfx calls take 16-bit coordinates. A plain cast would wrap, so that 40000 became
// -25536; here it becomes 32767.
Sint16 clampToShort(int value) {
    return static_cast<Sint16>(std::clamp<int>(value, std::numeric_limits<Sint16>::min(),
                                               std::numeric_limits<Sint16>::max()));
}

// SDL falls back to a driver that shows nothing when no display is
// reachable; such a driver counts only when the user asked for it.
bool invisibleDriver(const SdlLibrary& library, const char* driver) {
    return driver && (library.strcasecmp(driver, "offscreen") == 0 ||
                      library.strcasecmp(driver, "dummy") == 0);
}

// The hint also covers the SDL_VIDEODRIVER environment variable. With neither set it is null and
// the answer is false.
bool driverAskedFor(const SdlLibrary& library, const char* driver) {
    const char* asked = library.GetHint(SDL_HINT_VIDEODRIVER);
    return asked && driver && library.strcasecmp(asked, driver) == 0;
}

// Keys that do not end waitForKey by themselves: pressing Shift and then a letter ends the wait at
// the letter.
bool modifierKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
    case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

// One key press at the console; an extended key arrives as 0 and a second
// code, both read.
void readConsoleKey(Console& console) {
    if (console.readKey() == 0)
        console.readKey();
}

// False on a timeout, and also when a signal breaks off the poll (it then returns -1), so the
// caller has to look at the interrupt flag itself. The POLLIN test leaves out wake-ups that report
// nothing but an error or a hang-up.
bool consoleKeyWaiting(int timeoutMilliseconds) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, timeoutMilliseconds) > 0 && (input.revents & POLLIN);
}

} // namespace

// Owns the SDL objects. The library is the first member and so is destroyed last, after the
// destructor has released the others through it.
struct SdlGraphicsScreen::Sdl {
    // Loaded when graphics mode is first entered; until then nothing below
    // exists and nothing of SDL is called.
    SdlLibrary library;

    // The raster and the software renderer that draws into it: made once
    // and kept, so the picture stays readable after graphics mode is left.
    SDL_Surface* raster = nullptr;
    SDL_Renderer* painter = nullptr;

    // True while a successful InitSubSystem still has to be matched by QuitSubSystem.
    bool videoStarted = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* windowRenderer = nullptr;
    SDL_Texture* windowTexture = nullptr;

    // Goes from the dependent object to its owner: destroying a renderer frees its textures too,
    // so the texture has to go first. Null checks let it clean up a half-finished open, and the
    // resets make a second call do nothing.
    void closeWindow() {
        if (windowTexture)
            library.DestroyTexture(windowTexture);
        if (windowRenderer)
            library.DestroyRenderer(windowRenderer);
        if (window)
            library.DestroyWindow(window);
        windowTexture = nullptr;
        windowRenderer = nullptr;
        window = nullptr;
        if (videoStarted)
            library.QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted = false;
    }

    // The painter draws into the raster's pixels, so it goes before them. If SDL was never loaded,
    // every pointer is null and no library call is made.
    ~Sdl() {
        closeWindow();
        if (painter)
            library.DestroyRenderer(painter);
        if (raster)
            library.FreeSurface(raster);
    }
};

SdlGraphicsScreen::SdlGraphicsScreen(GraphicsDisplay display)
    : display_(display), sdl_(std::make_unique<Sdl>()) {}

// Defined here because unique_ptr needs the complete Sdl type to delete it.
SdlGraphicsScreen::~SdlGraphicsScreen() = default;

// Returns false with the reason in errorText, leaving the screen not open. Calling it on an open
// screen closes that one first.
bool SdlGraphicsScreen::open(std::string& errorText) {
    if (open_)
        close();
    Sdl& sdl = *sdl_;
    if (!sdl.library.load(errorText))
        return false;
    if (!sdl.raster) {
        // The window texture uses this same pixel format, and pixel takes its red, green and blue
        // by shifts that rely on it; the three must change together.
        sdl.raster =
            sdl.library.CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (sdl.raster)
            sdl.painter = sdl.library.CreateSoftwareRenderer(sdl.raster);
        if (!sdl.raster || !sdl.painter) {
            errorText = sdl.library.GetError();
            return false;
        }
    }
    if (display_ == GraphicsDisplay::window) {
        // The program's own handlers end it on Ctrl-C; SDL must not take
        // the signals over.
        sdl.library.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (sdl.library.InitSubSystem(SDL_INIT_VIDEO) != 0) {
            errorText = sdl.library.GetError();
            return false;
        }
        // Set before the checks below, so that closeWindow on their failure paths also stops the
        // video subsystem.
        sdl.videoStarted = true;
        const char* driver = sdl.library.GetCurrentVideoDriver();
        if (invisibleDriver(sdl.library, driver) && !driverAskedFor(sdl.library, driver)) {
            sdl.closeWindow();
            errorText = "no display";
            return false;
        }
        // The largest whole multiple of the raster that fits the usable desktop with 48 pixels of
        // height left over, and at least 1. If the width fits 3.5 times and the remaining height
        // twice, integer division gives 3 and 2, and scale is 2.
        int scale = 1;
        SDL_Rect bounds;
        if (sdl.library.GetDisplayUsableBounds(0, &bounds) == 0)
            scale = std::max(1, std::min(bounds.w / width, (bounds.h - 48) / height));
        // SDL reads this hint when a texture is created, so it has to be set before CreateTexture.
        sdl.library.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        sdl.window = sdl.library.CreateWindow("ORIVEX", SDL_WINDOWPOS_CENTERED,
                                              SDL_WINDOWPOS_CENTERED, width * scale, height * scale,
                                              SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        if (sdl.window)
            sdl.windowRenderer = sdl.library.CreateRenderer(sdl.window, -1, 0);
        if (sdl.windowRenderer)
            sdl.windowTexture =
                sdl.library.CreateTexture(sdl.windowRenderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, width, height);
        // Each step above runs only if the one before it succeeded, so a missing texture stands
        // for a failure of any of them.
        if (!sdl.windowTexture) {
            // Copied before closeWindow, whose SDL calls could replace the message.
            errorText = sdl.library.GetError();
            sdl.closeWindow();
            return false;
        }
        sdl.library.RenderSetLogicalSize(sdl.windowRenderer, width, height);
        sdl.library.RenderSetIntegerScale(sdl.windowRenderer, SDL_TRUE);
    }
    // The raster may still hold the picture of an earlier session, so it is cleared to black.
    sdl.library.SetRenderDrawBlendMode(sdl.painter, SDL_BLENDMODE_NONE);
    sdl.library.SetRenderDrawColor(sdl.painter, 0, 0, 0, 255);
    sdl.library.RenderClear(sdl.painter);
    positionX_ = 0;
    positionY_ = 0;
    justification_ = TextJustification::leftTop;
    open_ = true;
    present();
    return true;
}

void SdlGraphicsScreen::line(int x1, int y1, int x2, int y2) {
    if (!open_)
        return;
    const Rgb& colour = palette[maxColour()];
    sdl_->library.lineRGBA(sdl_->painter, clampToShort(x1), clampToShort(y1), clampToShort(x2),
                           clampToShort(y2), colour.r, colour.g, colour.b, 255);
}

void SdlGraphicsScreen::putPixel(int x, int y, int colour) {
    if (!open_)
        return;
    // The unsigned remainder keeps any number inside the palette: 17 gives colour 1 and -1 gives
    // colour 15.
    const Rgb& rgb = palette[static_cast<unsigned>(colour) % colours];
    sdl_->library.pixelRGBA(sdl_->painter, clampToShort(x), clampToShort(y), rgb.r, rgb.g, rgb.b,
                            255);
}

void SdlGraphicsScreen::moveTo(int x, int y) {
    positionX_ = x;
    positionY_ = y;
}

void SdlGraphicsScreen::setTextJustification(TextJustification justification) {
    justification_ = justification;
}

// Draws only the set bits of each glyph, leaving the background as it was, and moves the position
// right by 8 per character, so a following call continues the text. There is no wrapping, and
// control characters are drawn as glyphs. Unless the justification is leftTop, the position is the
// glyph's bottom row: at y 100 the rows are 93 to 100.
void SdlGraphicsScreen::writeText(std::string_view text) {
    if (!open_)
        return;
    const Rgb& colour = palette[maxColour()];
    int top =
        justification_ == TextJustification::leftTop ? positionY_ : positionY_ - (glyphSize - 1);
    for (char character : text) {
        // The cast to unsigned char keeps bytes above 127 from giving a negative index. Within a
        // row's byte the highest bit is the leftmost pixel: 0x81 lights columns 0 and 7.
        const unsigned char* glyph =
            &gfxPrimitivesFontdata[static_cast<unsigned char>(character) * glyphSize];
        for (int row = 0; row < glyphSize; ++row)
            for (int column = 0; column < glyphSize; ++column)
                if (glyph[row] & (0x80 >> column))
                    sdl_->library.pixelRGBA(sdl_->painter, clampToShort(positionX_ + column),
                                            clampToShort(top + row), colour.r, colour.g, colour.b,
                                            255);
        positionX_ += glyphSize;
    }
}

void SdlGraphicsScreen::present() {
    Sdl& sdl = *sdl_;
    // SDL may hold drawing commands back in a batch; without the flush the raster could lack the
    // latest ones.
    sdl.library.RenderFlush(sdl.painter);
    if (!sdl.windowTexture)
        return;
    sdl.library.UpdateTexture(sdl.windowTexture, nullptr, sdl.raster->pixels, sdl.raster->pitch);
    sdl.library.SetRenderDrawColor(sdl.windowRenderer, 0, 0, 0, 255);
    // Blackens the borders left when the window is not an exact multiple of the raster.
    sdl.library.RenderClear(sdl.windowRenderer);
    sdl.library.RenderCopy(sdl.windowRenderer, sdl.windowTexture, nullptr, nullptr);
    sdl.library.RenderPresent(sdl.windowRenderer);
}

// With a window, a key counts whether it is pressed there or in the terminal, so the loop
// alternates between draining SDL's events and a console poll of at most 20 ms. Without one it
// simply blocks on the console.
void SdlGraphicsScreen::waitForKey(Console& console) {
    if (!sdl_->window) {
        readConsoleKey(console);
        return;
    }
    present();
    // Brings the terminal up to date: it serves the key wait as well.
    console.waitMilliseconds(0);
    for (;;) {
        SDL_Event event;
        while (sdl_->library.PollEvent(&event)) {
            if (event.type == SDL_QUIT)
                return;
            if (event.type == SDL_KEYDOWN && !modifierKey(event.key.keysym.sym))
                return;
            if (event.type == SDL_WINDOWEVENT) {
                if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                    return;
                // The window's contents may be lost or need rescaling here, so the raster is shown
                // again.
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    present();
            }
        }
        // A signal during the wait only raises the flag; the program then
        // unwinds through its usual end.
        setWaitingForKey(true);
        bool keyWaiting = !interruptRequested() && consoleKeyWaiting(20);
        setWaitingForKey(false);
        if (interruptRequested())
            endInterrupted();
        if (keyWaiting) {
            readConsoleKey(console);
            return;
        }
    }
}

// Raster and painter stay for pixel and the next open.
void SdlGraphicsScreen::close() {
    if (!open_)
        return;
    sdl_->library.RenderFlush(sdl_->painter);
    sdl_->closeWindow();
    open_ = false;
}

// Gives the palette number of a pixel, or -1 outside the raster, before a raster exists, or for a
// colour not in the palette.
int SdlGraphicsScreen::pixel(int x, int y) const {
    const Sdl& sdl = *sdl_;
    if (!sdl.raster || x < 0 || y < 0 || x >= width || y >= height)
        return -1;
    sdl.library.RenderFlush(sdl.painter);
    // The pitch counts bytes, so the row is found on a byte pointer before x counts 32-bit pixels.
    const auto* row = static_cast<const std::uint8_t*>(sdl.raster->pixels) + y * sdl.raster->pitch;
    std::uint32_t value = reinterpret_cast<const std::uint32_t*>(row)[x];
    // The casts drop the higher bits, alpha included: 0xFFAA5500 gives AA, 55, 00, which is colour
    // 6.
    Rgb rgb{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value)};
    for (int colour = 0; colour < colours; ++colour)
        if (palette[colour].r == rgb.r && palette[colour].g == rgb.g && palette[colour].b == rgb.b)
            return colour;
    return -1;
}

} // namespace orivex::platform
