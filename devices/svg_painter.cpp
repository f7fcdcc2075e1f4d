/*
 * Builds an SVG document as one growing string from path, text, clip and group calls. Path calls
 * collect commands in a separate string, and stroke or fill turns them into an element using the
 * colour and line settings of that moment. A fill is held back at first, so that a stroke of the
 * same path can join it in one element; calls that add to the path or write other elements put it
 * out first. The finish call ends the document and hands the string over.
 */
#include "devices/svg_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace orivex::devices {

// Gives the shortest text of the rounded value: at three decimals 12.5 stays "12.5" and 3 becomes
// "3". A value that is not finite turns into 0, as the number grammar of SVG has no form for it.
std::string svgNumber(double value, int decimals) {
    if (!std::isfinite(value))
        value = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result = text;
    // Without a point the zeros belong to the number; 100 at no decimals must not shrink to 1.
    if (result.find('.') != std::string::npos) {
        while (result.back() == '0')
            result.pop_back();
        if (result.back() == '.')
            result.pop_back();
    }
    // A tiny negative such as -0.0001 at three decimals is trimmed to "-0", and the sign is
    // dropped here.
    if (result == "-0")
        result = "0";
    return result;
}

std::string svgColour(const Colour& colour) {
    auto percent = [](double part) { return svgNumber(std::clamp(part, 0.0, 1.0) * 100, 6); };
    return "rgb(" + percent(colour.red) + "%," + percent(colour.green) + "%," +
           percent(colour.blue) + "%)";
}

namespace {

constexpr const char* replacementCharacter = "\xEF\xBF\xBD";

} // namespace

std::string xmlEscaped(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t code = 0;
        const std::size_t length = utf8Sequence(text, i, code);
        // A length of 0 marks bytes that are not valid UTF-8. One replacement is written for a
        // single byte, and reading resumes at the next, so the loop always moves on.
        if (length == 0) {
            result += replacementCharacter;
            ++i;
            continue;
        }
        switch (code) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        // Quotes matter because group ids and labels are placed inside attributes.
        case '"':
            result += "&quot;";
            break;
        default:
            // XML 1.0 allows no control characters but tab, line feed and carriage return, not
            // even as references, so they are replaced and not escaped.
            if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') ||
                isNoncharacter(code))
                result += replacementCharacter;
            else
                result.append(text.substr(i, length));
        }
        i += length;
    }
    return result;
}

SvgPainter::SvgPainter(FigurePlacement placement, double width, double height,
                       const std::string& title)
    : placement_(placement) {
    const std::string w = svgNumber(width, 6);
    const std::string h = svgNumber(height, 6);
    // The view box repeats the size in millimetres, which makes one user unit one millimetre for
    // all placed coordinates.
    body_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
            "version=\"1.1\" width=\"" +
            w + "mm\" height=\"" + h + "mm\" viewBox=\"0 0 " + w + ' ' + h + "\">\n";
    if (!title.empty())
        body_ += "<title>" + xmlEscaped(title) + "</title>\n";
}

// The colour is read when something is painted. A waiting fill already holds its own colour as
// text, so changing it between fill and stroke affects the stroke alone.
void SvgPainter::setColour(const Colour& colour) {
    colour_ = colour;
}

void SvgPainter::setLineWidth(double width) {
    lineWidth_ = width;
}

// Lengths are kept as given and scaled to the placement only when stroked; an empty list means a
// solid line.
void SvgPainter::setDash(const std::vector<double>& lengths) {
    dash_ = lengths;
}

void SvgPainter::point(char command, double x, double y) {
    if (!path_.empty())
        path_ += ' ';
    path_ += command;
    path_ += ' ';
    path_ += svgNumber(placedX(x));
    path_ += ' ';
    path_ += svgNumber(placedY(y));
}

// Writes the waiting fill with the path as it stands, so it has to run before the path is extended
// or cleared. It does nothing when no fill waits.
void SvgPainter::flushFill() {
    if (pendingFill_.empty())
        return;
    body_ += "<path d=\"" + path_ + "\" style=\"" + pendingFill_ + ";stroke:none\"/>\n";
    pendingFill_.clear();
}

void SvgPainter::moveTo(double x, double y) {
    flushFill();
    point('M', x, y);
    hasCurrentPoint_ = true;
    currentX_ = startX_ = x;
    currentY_ = startY_ = y;
}

void SvgPainter::lineTo(double x, double y) {
    flushFill();
    // With no current point a line has nowhere to start, so its end becomes the start of a new
    // subpath.
    if (!hasCurrentPoint_) {
        moveTo(x, y);
        return;
    }
    point('L', x, y);
    currentX_ = x;
    currentY_ = y;
}

void SvgPainter::arc(double cx, double cy, double radius, double from, double to) {
    // Cubic Bezier pieces of at most a quarter turn each, with control
    // points at 4/3 tan(theta / 4) of the radius along the tangents (the
    // usual approximation, within 0.03 % of the radius).
    const double sweep = to - from;
    // The small subtraction keeps rounding from adding a piece: a full turn divides into 4, and
    // 4.0000000001 would otherwise become 5. An empty sweep still counts as one piece, which
    // avoids a division by zero.
    const int pieces =
        std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / pieces;
    // For a quarter turn this is about 0.5523. A negative sweep makes it negative, which turns the
    // control points round for the other direction.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const double startX = cx + radius * std::cos(from);
    const double startY = cy + radius * std::sin(from);
    // Joins the arc to the current point or starts a path there. It also writes any waiting fill,
    // which the loop relies on as it appends to the path directly.
    lineTo(startX, startY);
    for (int i = 0; i < pieces; ++i) {
        const double a = from + step * i;
        const double b = a + step;
        const double ax = cx + radius * std::cos(a);
        const double ay = cy + radius * std::sin(a);
        const double bx = cx + radius * std::cos(b);
        const double by = cy + radius * std::sin(b);
        path_ += " C " + svgNumber(placedX(ax - k * radius * std::sin(a))) + ' ' +
                 svgNumber(placedY(ay + k * radius * std::cos(a))) + ' ' +
                 svgNumber(placedX(bx + k * radius * std::sin(b))) + ' ' +
                 svgNumber(placedY(by - k * radius * std::cos(b))) + ' ' + svgNumber(placedX(bx)) +
                 ' ' + svgNumber(placedY(by));
        currentX_ = bx;
        currentY_ = by;
    }
}

void SvgPainter::closePath() {
    flushFill();
    if (!hasCurrentPoint_)
        return;
    path_ += " Z";
    // After closing, drawing goes on from the start of the subpath.
    currentX_ = startX_;
    currentY_ = startY_;
}

void SvgPainter::stroke(bool keepPath) {
    if (!path_.empty()) {
        // A fill of the same path just before is the same element, filled
        // under its stroke as SVG paints them.
        const std::string fill = pendingFill_.empty() ? "fill:none" : pendingFill_;
        // Cleared because the element below contains the fill; left in place it would be painted a
        // second time, over the stroke.
        pendingFill_.clear();
        body_ += "<path d=\"" + path_ + "\" style=\"" + fill + ";stroke:" + svgColour(colour_) +
                 ";stroke-width:" + svgNumber(placedLength(lineWidth_)) +
                 ";stroke-linecap:round;stroke-linejoin:round";
        if (!dash_.empty()) {
            body_ += ";stroke-dasharray:";
            for (std::size_t i = 0; i < dash_.size(); ++i)
                body_ += (i ? "," : "") + svgNumber(placedLength(dash_[i]));
        }
        body_ += "\"/>\n";
    }
    if (!keepPath) {
        path_.clear();
        hasCurrentPoint_ = false;
    }
}

void SvgPainter::fill(FillRule rule, bool keepPath) {
    // When a kept path is filled twice, the first fill becomes an element of its own before the
    // second replaces it.
    flushFill();
    if (!path_.empty()) {
        // Colour and opacity are fixed as text here, so later settings cannot alter a fill that
        // still waits.
        pendingFill_ = "fill:" + svgColour(colour_) +
                       (fillOpacity_ < 1.0 ? ";fill-opacity:" + svgNumber(fillOpacity_, 3) : "") +
                       ";fill-rule:" + (rule == FillRule::EvenOdd ? "evenodd" : "nonzero");
        // Kept for a stroke that may follow.
        if (!keepPath)
            flushFill();
    }
    if (!keepPath) {
        path_.clear();
        hasCurrentPoint_ = false;
    }
}

void SvgPainter::beginClipCircle(double cx, double cy, double radius) {
    flushFill();
    // Named apart from the groups, whose ids are letters, digits and
    // hyphens.
    const std::string id = "clip_" + std::to_string(++clips_);
    // The group opened here stays open until endClip, so the two calls have to be paired and
    // nested properly with other groups.
    body_ += "<clipPath id=\"" + id + "\"><circle cx=\"" + svgNumber(placedX(cx)) + "\" cy=\"" +
             svgNumber(placedY(cy)) + "\" r=\"" + svgNumber(placedLength(radius)) +
             "\"/></clipPath>\n<g clip-path=\"url(#" + id + ")\">\n";
}

void SvgPainter::endClip() {
    flushFill();
    body_ += "</g>\n";
}

void SvgPainter::text(double x, double y, const std::string& text, double size, bool bold,
                      double angle, double outline) {
    // Puts a waiting fill out first, so that the text lies on top of it.
    flushFill();
    const std::string px = svgNumber(placedX(x));
    const std::string py = svgNumber(placedY(y));
    body_ += "<text x=\"" + px + "\" y=\"" + py + "\"";
    // Turns the text about its own anchor, in degrees, so the anchor stays where it was placed.
    if (angle != 0.0)
        body_ += " transform=\"rotate(" + svgNumber(angle, 3) + ' ' + px + ' ' + py + ")\"";
    body_ += std::string(" font-family=\"") + figureSvgFontFamily + "\" font-size=\"" +
             svgNumber(placedLength(size)) + "\" font-weight=\"" + (bold ? "bold" : "normal") +
             "\" xml:space=\"preserve\" style=\"";
    // A positive outline draws only the contours of the letters, at that width, and leaves them
    // unfilled.
    if (outline > 0)
        body_ += "fill:none;stroke:" + svgColour(colour_) +
                 ";stroke-width:" + svgNumber(placedLength(outline)) + ";stroke-linejoin:round";
    else
        body_ += "fill:" + svgColour(colour_) + ";stroke:none";
    body_ += "\">" + xmlEscaped(text) + "</text>\n";
}

double SvgPainter::textAdvance(const std::string& text, double size, bool bold) {
    return measure_.advance(text, size, bold);
}

void SvgPainter::beginGroup(const std::string& id, const std::string& label) {
    // A fill still waiting belongs before the group; written later it would end up inside it. The
    // same step in endGroup keeps the last fill of a group within it.
    flushFill();
    body_ += "<g id=\"" + xmlEscaped(id) + "\" inkscape:groupmode=\"layer\" inkscape:label=\"" +
             xmlEscaped(label) + "\">\n";
}

void SvgPainter::endGroup() {
    flushFill();
    body_ += "</g>\n";
}

std::string SvgPainter::finish() {
    flushFill();
    body_ += "</svg>\n";
    // Moves the text out of the painter, so this is the last call and can be made only once.
    return std::move(body_);
}

} // namespace orivex::devices
