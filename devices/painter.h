#pragma once

#include "stereonet/figure/style.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orivex::devices {

// The drawing interface of the figure devices: a path of lines and arcs
// stroked or filled in one colour, circular clips, text and named groups.
// Lengths and positions are in the figure's units (millimetres), y grows
// downwards, angles of arcs in radians clockwise from the x axis (as y
// grows downwards), angles of text in degrees clockwise.
//
// Two painters write files: CairoPainter (PDF, PNG) and SvgPainter (the
// SVG writer of the project); PaintRecording keeps what is painted so that
// a figure laid out once can be cropped and then written by either.

enum class FillRule { Winding, EvenOdd };

using stereonet::Colour;

// The figures' one typeface; SVG names a generic fallback after it.
inline constexpr const char* figureFontFamily = "DejaVu Sans";
inline constexpr const char* figureSvgFontFamily = "DejaVu Sans, sans-serif";

class Painter {
  public:
    virtual ~Painter() = default;

    virtual void setColour(const Colour& colour) = 0;
    virtual void setLineWidth(double width) = 0;
    // Dash and gap lengths in turn; empty for a solid line.
    virtual void setDash(const std::vector<double>& lengths) = 0;

    // A new subpath from (x, y).
    virtual void moveTo(double x, double y) = 0;
    // A line to (x, y); the first point of a subpath where there is none.
    virtual void lineTo(double x, double y) = 0;
    // An arc of the circle from angle `from` to angle `to` (to > from),
    // joined by a line to the current point where there is one.
    virtual void arc(double cx, double cy, double radius, double from, double to) = 0;
    virtual void closePath() = 0;
    // The path drawn with the line width and dash; keepPath leaves it for
    // another stroke or fill, otherwise it is cleared.
    virtual void stroke(bool keepPath = false) = 0;
    virtual void fill(FillRule rule = FillRule::Winding, bool keepPath = false) = 0;
    // How opaque the fills that follow are, 0 to 1 (strokes and text stay
    // opaque): translucent zones over the data. 1 until set.
    virtual void setFillOpacity(double opacity) { static_cast<void>(opacity); }

    // What is painted until endClip shows inside the circle only. Colour,
    // width and dash set inside hold after endClip too.
    virtual void beginClipCircle(double cx, double cy, double radius) = 0;
    virtual void endClip() = 0;

    // Text in DejaVu Sans with the left end of its baseline at (x, y), turned
    // by angle about that point; outline > 0 strokes the glyphs' outlines
    // that wide (a halo under the text) instead of filling them.
    virtual void text(double x, double y, const std::string& text, double size, bool bold,
                      double angle = 0.0, double outline = 0.0) = 0;
    // How far the text advances along its baseline.
    virtual double textAdvance(const std::string& text, double size, bool bold) = 0;

    // A named group (a layer of a drawing program): id unique in the figure,
    // label its name for people.
    virtual void beginGroup(const std::string& id, const std::string& label) = 0;
    virtual void endGroup() = 0;
};

// The length of the well-formed UTF-8 sequence at text[i] and its code
// point, or 0 for a byte that starts none (overlong forms, surrogates and
// code points past U+10FFFF are not well-formed).
std::size_t utf8Sequence(std::string_view text, std::size_t i, char32_t& code);
// U+FDD0 to U+FDEF and the last two code points of every plane: cairo
// refuses them, XML does not allow U+FFFE and U+FFFF.
bool isNoncharacter(char32_t code);

// The text with every byte that starts no well-formed UTF-8 sequence, and
// every noncharacter, replaced by U+FFFD: cairo refuses any other text,
// and its context then stays refused.
std::string wellFormedUtf8(std::string_view text);

// The advances of DejaVu Sans as cairo's font machinery gives them, on a
// small image surface of its own (unhinted, so that they scale freely).
class TextMeasure {
  public:
    TextMeasure();
    ~TextMeasure();
    TextMeasure(const TextMeasure&) = delete;
    TextMeasure& operator=(const TextMeasure&) = delete;
    double advance(const std::string& text, double size, bool bold);

  private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// Everything painted on it, kept in a compact list and painted again, in
// order, on another painter.
class PaintRecording : public Painter {
  public:
    PaintRecording();
    ~PaintRecording() override;

    void setColour(const Colour& colour) override;
    void setLineWidth(double width) override;
    void setDash(const std::vector<double>& lengths) override;
    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void arc(double cx, double cy, double radius, double from, double to) override;
    void closePath() override;
    void stroke(bool keepPath = false) override;
    void fill(FillRule rule = FillRule::Winding, bool keepPath = false) override;
    void setFillOpacity(double opacity) override;
    void beginClipCircle(double cx, double cy, double radius) override;
    void endClip() override;
    void text(double x, double y, const std::string& text, double size, bool bold,
              double angle = 0.0, double outline = 0.0) override;
    double textAdvance(const std::string& text, double size, bool bold) override;
    void beginGroup(const std::string& id, const std::string& label) override;
    void endGroup() override;

    bool empty() const { return operations_.empty(); }
    void replay(Painter& painter) const;

  private:
    enum class Operation : std::uint8_t;
    void add(Operation operation, std::initializer_list<double> numbers);
    std::vector<Operation> operations_;
    std::vector<double> numbers_;
    std::vector<std::string> texts_;
    TextMeasure measure_;
};

// Where a recorded figure lands in the file: the recording's point (x0, y0)
// at the file's top left corner, every length times fit.
struct FigurePlacement {
    double x0 = 0.0;
    double y0 = 0.0;
    double fit = 1.0;
};

} // namespace orivex::devices
