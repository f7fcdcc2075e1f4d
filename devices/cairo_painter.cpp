/*
 * Turns painter calls into cairo calls on a context that the caller owns. Colour, line width and
 * dash are kept in fields as well as on the context, so that they can be set again once a clip
 * ends. Path calls build up one current path, which stroke() or fill() uses up unless keepPath
 * leaves it for a second use. A clip circle or a text drops the path under construction, so both
 * belong between paths.
 */
#include "devices/cairo_painter.h"

#include <numbers>

namespace orivex::devices {

CairoPainter::CairoPainter(cairo_t* cr) : cr_(cr) {
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    // Glyphs at their true shapes and advances: a figure is scaled freely,
    // so nothing is fitted to a pixel grid.
    cairo_font_options_t* fonts = cairo_font_options_create();
    cairo_font_options_set_hint_style(fonts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fonts, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, fonts);
    cairo_font_options_destroy(fonts);
    // A new context has cairo's own values, such as a line width of 2; this brings it in line with
    // the fields, where the width is 1.
    applyState();
}

void CairoPainter::applyState() {
    cairo_set_source_rgb(cr_, colour_.red, colour_.green, colour_.blue);
    cairo_set_line_width(cr_, lineWidth_);
    cairo_set_dash(cr_, dash_.empty() ? nullptr : dash_.data(), static_cast<int>(dash_.size()), 0);
}

void CairoPainter::setColour(const Colour& colour) {
    colour_ = colour;
    cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
}

void CairoPainter::setLineWidth(double width) {
    lineWidth_ = width;
    cairo_set_line_width(cr_, width);
}

void CairoPainter::setDash(const std::vector<double>& lengths) {
    dash_ = lengths;
    // cairo takes a count of 0 as a solid line, so an empty list turns dashes off.
    cairo_set_dash(cr_, dash_.empty() ? nullptr : dash_.data(), static_cast<int>(dash_.size()), 0);
}

void CairoPainter::moveTo(double x, double y) {
    cairo_move_to(cr_, x, y);
}

void CairoPainter::lineTo(double x, double y) {
    cairo_line_to(cr_, x, y);
}

void CairoPainter::arc(double cx, double cy, double radius, double from, double to) {
    // Where there is a current point, cairo first draws a straight line from it to the start of
    // the arc.
    cairo_arc(cr_, cx, cy, radius, from, to);
}

void CairoPainter::closePath() {
    cairo_close_path(cr_);
}

void CairoPainter::stroke(bool keepPath) {
    if (keepPath)
        cairo_stroke_preserve(cr_);
    else
        cairo_stroke(cr_);
}

void CairoPainter::fill(FillRule rule, bool keepPath) {
    cairo_set_fill_rule(cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                       : CAIRO_FILL_RULE_WINDING);
    // The opacity holds for fills alone: the opaque colour is put back afterwards, so a stroke of
    // a kept path is not see-through.
    if (fillOpacity_ < 1.0)
        cairo_set_source_rgba(cr_, colour_.red, colour_.green, colour_.blue, fillOpacity_);
    if (keepPath)
        cairo_fill_preserve(cr_);
    else
        cairo_fill(cr_);
    if (fillOpacity_ < 1.0)
        cairo_set_source_rgb(cr_, colour_.red, colour_.green, colour_.blue);
}

void CairoPainter::beginClipCircle(double cx, double cy, double radius) {
    // Each save here needs its restore in endClip(), which is the way back to the wider clip.
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_arc(cr_, cx, cy, radius, 0, 2 * std::numbers::pi);
    cairo_clip(cr_);
}

void CairoPainter::endClip() {
    cairo_restore(cr_);
    // The restore also brings back the colour, width and dash from before the clip, while the
    // fields hold the latest ones set; without this the two would differ.
    applyState();
}

void CairoPainter::text(double x, double y, const std::string& text, double size, bool bold,
                        double angle, double outline) {
    cairo_save(cr_);
    // cairo_save() does not cover the path, so an unfinished one would otherwise be stroked along
    // with the outlined glyphs.
    cairo_new_path(cr_);
    cairo_select_font_face(cr_, figureFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    cairo_translate(cr_, x, y);
    if (angle != 0.0)
        cairo_rotate(cr_, angle * std::numbers::pi / 180.0);
    cairo_move_to(cr_, 0, 0);
    const std::string shown = wellFormedUtf8(text);
    if (outline > 0) {
        cairo_text_path(cr_, shown.c_str());
        cairo_set_line_width(cr_, outline);
        cairo_set_dash(cr_, nullptr, 0, 0);
        cairo_stroke(cr_);
    } else {
        cairo_show_text(cr_, shown.c_str());
    }
    cairo_new_path(cr_);
    cairo_restore(cr_);
}

double CairoPainter::textAdvance(const std::string& text, double size, bool bold) {
    cairo_select_font_face(cr_, figureFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, wellFormedUtf8(text).c_str(), &extents);
    return extents.x_advance;
}

void CairoPainter::beginGroup(const std::string&, const std::string&) {}

void CairoPainter::endGroup() {}

} // namespace orivex::devices
