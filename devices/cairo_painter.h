#pragma once

#include "devices/painter.h"

#include <cairo.h>

#include <vector>

namespace orivex::devices {

// Paints with cairo on a context the caller made (a PDF or image surface,
// its transformation set to the figure's units). Text is cairo's own (PDF
// embeds the fonts); groups have no form on these surfaces and are left out.
class CairoPainter : public Painter {
  public:
    explicit CairoPainter(cairo_t* cr);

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

  private:
    void applyState();
    cairo_t* cr_;
    Colour colour_;
    double fillOpacity_ = 1.0;
    double lineWidth_ = 1.0;
    std::vector<double> dash_;
};

} // namespace orivex::devices
