#pragma once

#include "devices/painter.h"

#include <string>
#include <vector>

namespace orivex::devices {

// The project's SVG 1.1 writer. Positions come in the recording's units and
// are written placed (FigurePlacement) in millimetres, so that one unit of
// the document is a millimetre; every element carries its colour and line
// in an inline style; text stays text (<text> in DejaVu Sans, falling back
// to any sans-serif), so that drawing programs can edit it; groups are <g>
// with an id and an Inkscape label (a layer there).
class SvgPainter : public Painter {
  public:
    // A document of width by height millimetres with its title (none when
    // empty).
    SvgPainter(FigurePlacement placement, double width, double height, const std::string& title);

    void setColour(const Colour& colour) override;
    void setLineWidth(double width) override;
    void setDash(const std::vector<double>& lengths) override;
    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void arc(double cx, double cy, double radius, double from, double to) override;
    void closePath() override;
    void stroke(bool keepPath = false) override;
    void fill(FillRule rule = FillRule::Winding, bool keepPath = false) override;
    void setFillOpacity(double opacity) override { fillOpacity_ = opacity; }
    void beginClipCircle(double cx, double cy, double radius) override;
    void endClip() override;
    void text(double x, double y, const std::string& text, double size, bool bold,
              double angle = 0.0, double outline = 0.0) override;
    double textAdvance(const std::string& text, double size, bool bold) override;
    void beginGroup(const std::string& id, const std::string& label) override;
    void endGroup() override;

    // The whole document; nothing more can be painted.
    std::string finish();

  private:
    double placedX(double x) const { return (x - placement_.x0) * placement_.fit; }
    double placedY(double y) const { return (y - placement_.y0) * placement_.fit; }
    double placedLength(double length) const { return length * placement_.fit; }
    void point(char command, double x, double y);
    // Writes a fill kept for a stroke of the same path as an element alone.
    void flushFill();

    FigurePlacement placement_;
    std::string body_;
    std::string path_;
    // The style of a fill of path_ not yet written.
    std::string pendingFill_;
    double fillOpacity_ = 1.0;
    bool hasCurrentPoint_ = false;
    double currentX_ = 0.0;
    double currentY_ = 0.0;
    double startX_ = 0.0;
    double startY_ = 0.0;
    Colour colour_;
    double lineWidth_ = 1.0;
    std::vector<double> dash_;
    int clips_ = 0;
    TextMeasure measure_;
};

// A number as SVG writes it: at most `decimals` decimals, no trailing zeros.
std::string svgNumber(double value, int decimals = 4);
// A colour as an SVG 1.1 (CSS 2) colour: rgb(r%,g%,b%).
std::string svgColour(const Colour& colour);
// Text for XML character data or attribute values: & < > " escaped, code
// points XML does not allow replaced by U+FFFD. The text is UTF-8.
std::string xmlEscaped(std::string_view text);

} // namespace orivex::devices
