/*
 * Records painting calls as data and plays them back on another painter, and measures text through
 * cairo. A recording keeps three lists: the operations, their numbers and their texts. Each call
 * appends to them, and replay walks them in step with one cursor for numbers and one for texts.
 * Nothing in the lists marks where an operation's values end, so recording and replay must agree
 * on how many each one takes. Text advances are answered at once and leave no trace in the lists.
 */
#include "devices/painter.h"

#include "devices/cairo_module.h"

#include <cassert>

namespace orivex::devices {

// Both pointers are null until the first advance. A set measure implies a set cairo, which the
// destructor relies on.
struct TextMeasure::Context {
    const CairoFunctions* cairo = nullptr;
    void* measure = nullptr;
};

// Opened at the first advance asked for: a recording that measures no text
// needs no cairo.
TextMeasure::TextMeasure() : context_(std::make_unique<Context>()) {}

// Defined here because Context is complete only in this file, and unique_ptr needs the complete
// type to delete it.
TextMeasure::~TextMeasure() {
    if (context_->measure)
        context_->cairo->closeMeasure(context_->measure);
}

double TextMeasure::advance(const std::string& text, double size, bool bold) {
    // The measure is opened once and then reused for every later text. If opening throws, it stays
    // null and the next call tries again.
    if (!context_->measure) {
        context_->cairo = &cairoFunctions();
        context_->measure = context_->cairo->openMeasure();
    }
    return context_->cairo->advance(context_->measure, text, size, bold);
}

// The notes give the values of each operation in the order they are stored; flags are stored as 1
// or 0. A new operation needs its recording method and a case in replay that moves the cursors by
// the same amount.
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

// The one operation of varying length, so its count goes first: dashes {2, 1} are stored as 2, 2,
// 1, and a solid line as a single 0.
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

// Not recorded, so a layout can ask for widths while it paints, and a recording that was only
// measured on still counts as empty.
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

// Changes nothing in the recording and starts both cursors afresh, so the same recording can be
// replayed any number of times.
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
            // For the stored 2, 2, 1 this takes the two values after the count, and the cursor
            // then moves on by 3.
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
            // The id is taken in a statement of its own: C++ does not fix the order in which
            // arguments are evaluated, so two increments in one call could swap id and label.
            const std::string& id = *text++;
            painter.beginGroup(id, *text++);
            break;
        }
        case Operation::EndGroup:
            painter.endGroup();
            break;
        }
    }
    // Catches an operation whose recorded and replayed counts differ; such a mismatch would shift
    // the values of everything after it. Builds with NDEBUG do not check it.
    assert(n == numbers_.data() + numbers_.size());
}

} // namespace orivex::devices
