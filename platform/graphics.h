#pragma once

#include "platform/console.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace orivex::platform {

// Where text stands relative to the current position: its left edge there,
// and its top or its bottom row on the position's row.
enum class TextJustification { leftTop, leftBottom };

// The graphics screen: a pixel raster with (0, 0) at the top left and y
// growing downwards. Text is the 8 x 8 font; writing it advances the
// current position by 8 pixels a character.
class GraphicsScreen {
  public:
    virtual ~GraphicsScreen() = default;

    // Enters graphics mode on a cleared (black) raster. On failure gives
    // false and a short reason in errorText.
    virtual bool open(std::string& errorText) = 0;
    virtual int maxX() const = 0;
    virtual int maxY() const = 0;
    // (Xasp, Yasp): a pixel is Xasp wide for every Yasp of height.
    virtual std::pair<int, int> aspectRatio() const = 0;
    virtual int maxColour() const = 0;

    // A line in the drawing colour (the highest colour), both ends included.
    virtual void line(int x1, int y1, int x2, int y2) = 0;
    virtual void putPixel(int x, int y, int colour) = 0;
    virtual void moveTo(int x, int y) = 0;
    virtual void setTextJustification(TextJustification justification) = 0;
    virtual void writeText(std::string_view text) = 0;

    // Shows the picture and waits for one key: in the window, closing the
    // window, or at the console (an extended key's two codes are one key).
    virtual void waitForKey(Console& console) = 0;
    // Leaves graphics mode.
    virtual void close() = 0;
};

// Whether the raster is shown.
enum class GraphicsDisplay {
    // In an SDL window; opening fails without a display.
    window,
    // Nowhere: the raster alone, read back by tests; keys come from the
    // console.
    none
};

// The graphics screen of this system: 640 x 480 pixels of 16 colours, drawn
// with SDL2_gfx on SDL's software renderer into an in-memory raster, and
// shown in a window scaled up by whole pixels.
class SdlGraphicsScreen : public GraphicsScreen {
  public:
    explicit SdlGraphicsScreen(GraphicsDisplay display = GraphicsDisplay::window);
    ~SdlGraphicsScreen() override;
    SdlGraphicsScreen(const SdlGraphicsScreen&) = delete;
    SdlGraphicsScreen& operator=(const SdlGraphicsScreen&) = delete;

    bool open(std::string& errorText) override;
    int maxX() const override { return width - 1; }
    int maxY() const override { return height - 1; }
    std::pair<int, int> aspectRatio() const override { return {10000, 10000}; }
    int maxColour() const override { return colours - 1; }
    void line(int x1, int y1, int x2, int y2) override;
    void putPixel(int x, int y, int colour) override;
    void moveTo(int x, int y) override;
    void setTextJustification(TextJustification justification) override;
    void writeText(std::string_view text) override;
    void waitForKey(Console& console) override;
    void close() override;

    bool isOpen() const { return open_; }
    // The colour number (0 ... 15) of a pixel of the raster, -1 off the raster.
    int pixel(int x, int y) const;
    std::pair<int, int> currentPosition() const { return {positionX_, positionY_}; }

    static constexpr int width = 640;
    static constexpr int height = 480;
    static constexpr int colours = 16;

  private:
    struct Sdl;
    void present();

    GraphicsDisplay display_;
    std::unique_ptr<Sdl> sdl_;
    bool open_ = false;
    int positionX_ = 0;
    int positionY_ = 0;
    TextJustification justification_ = TextJustification::leftTop;
};

} // namespace orivex::platform
