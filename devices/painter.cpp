#include "devices/painter.h"

#include <cairo.h>

#include <cassert>

namespace orivex::devices {

// The length of the well-formed UTF-8 sequence at text[i] and its code
// point, or 0 for a byte that starts none (overlong forms, surrogates and
// code points past U+10FFFF are not well-formed).
std::size_t utf8Sequence(std::string_view text, std::size_t i, char32_t& code) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (byte < 0x80) {
        code = byte;
        return 1;
    }
    if (byte >= 0xC2 && byte <= 0xDF) {
        length = 2;
        code = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        length = 3;
        code = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        length = 4;
        code = byte & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    const char32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool isNoncharacter(char32_t code) {
    return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
}

std::string wellFormedUtf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t code = 0;
        const std::size_t length = utf8Sequence(text, i, code);
        if (length == 0) {
            result += "\xEF\xBF\xBD";
            ++i;
        } else if (isNoncharacter(code)) {
            result += "\xEF\xBF\xBD";
            i += length;
        } else {
            result.append(text.substr(i, length));
            i += length;
        }
    }
    return result;
}

struct TextMeasure::Context {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};

TextMeasure::TextMeasure() : context_(std::make_unique<Context>()) {
    // An image surface does not keep what it is given (a recording or
    // vector surface would); one pixel is enough to ask for extents.
    context_->surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    context_->cr = cairo_create(context_->surface);
    // True advances, not fitted to a pixel grid: a figure is scaled freely.
    cairo_font_options_t* fonts = cairo_font_options_create();
    cairo_font_options_set_hint_style(fonts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fonts, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(context_->cr, fonts);
    cairo_font_options_destroy(fonts);
}

TextMeasure::~TextMeasure() {
    cairo_destroy(context_->cr);
    cairo_surface_destroy(context_->surface);
}

double TextMeasure::advance(const std::string& text, double size, bool bold) {
    cairo_t* cr = context_->cr;
    cairo_select_font_face(cr, figureFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, wellFormedUtf8(text).c_str(), &extents);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS ? extents.x_advance : 0.0;
}

enum class PaintRecording::Operation : std::uint8_t {
    Colour,     // red, green, blue
    LineWidth,  // width
    Dash,       // count, then the lengths
    MoveTo,     // x, y
    LineTo,     // x, y
    Arc,        // cx, cy, radius, from, to
    ClosePath,  //
    Stroke,     // keep
    Fill,       // rule, keep
    ClipCircle, // cx, cy, radius
    EndClip,    //
    Text,       // x, y, size, bold, angle, outline; a text
    BeginGroup, // two texts
    EndGroup,   //
    FillOpacity, // opacity
};

PaintRecording::PaintRecording() = default;
PaintRecording::~PaintRecording() = default;

void PaintRecording::add(Operation operation, std::initializer_list<double> numbers) {
    operations_.push_back(operation);
    numbers_.insert(numbers_.end(), numbers);
}

void PaintRecording::setColour(const Colour& colour) {
    add(Operation::Colour, {colour.red, colour.green, colour.blue});
}

void PaintRecording::setLineWidth(double width) {
    add(Operation::LineWidth, {width});
}

void PaintRecording::setDash(const std::vector<double>& lengths) {
    add(Operation::Dash, {static_cast<double>(lengths.size())});
    numbers_.insert(numbers_.end(), lengths.begin(), lengths.end());
}

void PaintRecording::moveTo(double x, double y) {
    add(Operation::MoveTo, {x, y});
}

void PaintRecording::lineTo(double x, double y) {
    add(Operation::LineTo, {x, y});
}

void PaintRecording::arc(double cx, double cy, double radius, double from, double to) {
    add(Operation::Arc, {cx, cy, radius, from, to});
}

void PaintRecording::closePath() {
    add(Operation::ClosePath, {});
}

void PaintRecording::stroke(bool keepPath) {
    add(Operation::Stroke, {keepPath ? 1.0 : 0.0});
}

void PaintRecording::fill(FillRule rule, bool keepPath) {
    add(Operation::Fill, {rule == FillRule::EvenOdd ? 1.0 : 0.0, keepPath ? 1.0 : 0.0});
}

void PaintRecording::setFillOpacity(double opacity) {
    add(Operation::FillOpacity, {opacity});
}

void PaintRecording::beginClipCircle(double cx, double cy, double radius) {
    add(Operation::ClipCircle, {cx, cy, radius});
}

void PaintRecording::endClip() {
    add(Operation::EndClip, {});
}

void PaintRecording::text(double x, double y, const std::string& text, double size, bool bold,
                          double angle, double outline) {
    add(Operation::Text, {x, y, size, bold ? 1.0 : 0.0, angle, outline});
    texts_.push_back(text);
}

double PaintRecording::textAdvance(const std::string& text, double size, bool bold) {
    return measure_.advance(text, size, bold);
}

void PaintRecording::beginGroup(const std::string& id, const std::string& label) {
    add(Operation::BeginGroup, {});
    texts_.push_back(id);
    texts_.push_back(label);
}

void PaintRecording::endGroup() {
    add(Operation::EndGroup, {});
}

void PaintRecording::replay(Painter& painter) const {
    const double* n = numbers_.data();
    auto text = texts_.begin();
    for (const Operation operation : operations_) {
        switch (operation) {
        case Operation::Colour:
            painter.setColour({n[0], n[1], n[2]});
            n += 3;
            break;
        case Operation::FillOpacity:
            painter.setFillOpacity(n[0]);
            n += 1;
            break;
        case Operation::LineWidth:
            painter.setLineWidth(n[0]);
            n += 1;
            break;
        case Operation::Dash: {
            const auto count = static_cast<std::size_t>(n[0]);
            painter.setDash(std::vector<double>(n + 1, n + 1 + count));
            n += 1 + count;
            break;
        }
        case Operation::MoveTo:
            painter.moveTo(n[0], n[1]);
            n += 2;
            break;
        case Operation::LineTo:
            painter.lineTo(n[0], n[1]);
            n += 2;
            break;
        case Operation::Arc:
            painter.arc(n[0], n[1], n[2], n[3], n[4]);
            n += 5;
            break;
        case Operation::ClosePath:
            painter.closePath();
            break;
        case Operation::Stroke:
            painter.stroke(n[0] != 0);
            n += 1;
            break;
        case Operation::Fill:
            painter.fill(n[0] != 0 ? FillRule::EvenOdd : FillRule::Winding, n[1] != 0);
            n += 2;
            break;
        case Operation::ClipCircle:
            painter.beginClipCircle(n[0], n[1], n[2]);
            n += 3;
            break;
        case Operation::EndClip:
            painter.endClip();
            break;
        case Operation::Text:
            painter.text(n[0], n[1], *text++, n[2], n[3] != 0, n[4], n[5]);
            n += 6;
            break;
        case Operation::BeginGroup: {
            const std::string& id = *text++;
            painter.beginGroup(id, *text++);
            break;
        }
        case Operation::EndGroup:
            painter.endGroup();
            break;
        }
    }
    assert(n == numbers_.data() + numbers_.size());
}

} // namespace orivex::devices
