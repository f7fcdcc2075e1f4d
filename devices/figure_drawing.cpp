/*
 * Turns recorded drawings into one finished figure file. Text is first put into a form the writers
 * accept and its extent is added to a box, and that box later fixes the crop and the scale. The
 * recorded sections are then replayed, either on the SVG painter or through callbacks that cairo's
 * job calls. Both ways fill the same byte string, which goes to the sink in one write once it is
 * complete.
 */
#include "devices/figure_drawing.h"

#include "devices/cairo_module.h"
#include "devices/svg_painter.h"
#include "platform/cp437.h"

#include <cmath>

namespace orivex::devices {

using orivex::platform::unicodeFromCp437;

namespace {

// Whether the text is well-formed UTF-8: no overlong form, no surrogate,
// nothing past U+10FFFF (what cairo and XML readers accept).
bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // Only the second byte has a narrower range than 80 to BF. After E0 it must be at least
        // A0: E0 9F BF would encode U+07FF, which fits in two bytes, so it is refused as overlong.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (byte < 0x80)
            length = 1;
        else if (byte >= 0xC2 && byte <= 0xDF)
            length = 2;
        else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            low = byte == 0xE0 ? 0xA0 : 0x80;
            high = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            low = byte == 0xF0 ? 0x90 : 0x80;
            high = byte == 0xF4 ? 0x8F : 0xBF;
        } else
            return false;
        // A sequence cut off by the end of the text is refused here, before the loop below reads
        // its bytes.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

// Writes at most three bytes, so c must lie below U+10000, as the characters of code page 437 do.
// U+00E9 gives C3 (C0 | 3) and then A9 (80 | 29).
void appendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void paintSections(Painter& painter, const std::vector<FigureSection>& sections) {
    for (const FigureSection& section : sections) {
        // A skipped section leaves no empty group behind.
        if (!section.recording || section.recording->empty())
            continue;
        if (!section.id.empty())
            painter.beginGroup(section.id, section.label);
        // Each section starts from the same state, whatever the one before
        // left.
        painter.setColour({0.0, 0.0, 0.0});
        painter.setLineWidth(1.0);
        painter.setDash({});
        section.recording->replay(painter);
        if (!section.id.empty())
            painter.endGroup();
    }
}

} // namespace

std::string figureShownText(std::string_view text) {
    std::string result;
    // The text is judged as a whole: a single malformed byte makes every byte from 128 up be read
    // as code page 437, even those that form valid sequences.
    const bool utf8 = isUtf8(text);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Testing single bytes is sound in UTF-8 too, because the bytes of a longer sequence are
        // all 128 or more.
        if (byte < 32 || byte == 127)
            result += ' ';
        else if (byte < 128 || utf8)
            result += c;
        else
            appendUtf8(result, unicodeFromCp437(byte));
    }
    return result;
}

double figureText(Painter& painter, FigureBox& box, double x, double y, const std::string& text,
                  double size, bool bold) {
    const double advance = painter.textAdvance(text, size, bold);
    painter.text(x, y, text, size, bold);
    // The height is a fixed share of the size, not measured from the glyphs: size 4 at y = 10
    // covers 6.8 to 11.
    box.add(x, y - size * 0.8);
    box.add(x + advance, y + size * 0.25);
    return advance;
}

FigureCrop writeFigure(const std::vector<FigureSection>& sections, const FigureBox& drawn,
                       double unit, const FigureOptions& options, const std::string& title,
                       const std::string& outputName, ByteSink& sink) {
    // Cropped to what is drawn, with a small margin, and scaled to the
    // width asked for.
    const double margin = 2.0 * unit;
    // The box must hold at least one point, since its width divides below; the margin keeps that
    // width above zero even for a single point, given a positive unit.
    FigureBox box = drawn;
    box.x0 -= margin;
    box.y0 -= margin;
    box.x1 += margin;
    box.y1 += margin;
    // One factor serves both directions, so the height follows from the width: a box of 100 by 64
    // with its margin, written 50 wide, gets fit 0.5 and height 32.
    const double fit = options.width / (box.x1 - box.x0);
    const double width = options.width;
    const double height = (box.y1 - box.y0) * fit;

    std::string bytes;
    if (options.format == FigureFormat::Svg) {
        SvgPainter painter({box.x0, box.y0, fit}, width, height, figureShownText(title));
        paintSections(painter, sections);
        bytes = painter.finish();
    } else {
        // The sections with something drawn, each on an image of its own
        // for PNG.
        std::vector<const PaintRecording*> painted;
        for (const FigureSection& section : sections)
            if (section.recording && !section.recording->empty())
                painted.push_back(section.recording);
        CairoFigureJob job;
        job.pdf = options.format == FigureFormat::Pdf;
        job.width = width;
        job.height = height;
        job.x0 = box.x0;
        job.y0 = box.y0;
        job.fit = fit;
        job.dpi = options.dpi;
        job.transparent = options.transparent;
        job.title = figureShownText(title);
        // The callbacks refer to locals of this function, so the job must not be used after the
        // write call below.
        job.paintAll = [&](Painter& painter) { paintSections(painter, sections); };
        job.sections = painted.size();
        // Here k counts the painted sections, not the given ones: if the second of three is empty,
        // k = 1 is the third.
        job.paintSection = [&](std::size_t k, Painter& painter) { painted[k]->replay(painter); };
        std::string errorText;
        if (!cairoFunctions().write(job, bytes, errorText))
            throw FigureFailure(outputName + ": writing the figure: " + errorText);
    }
    // The sink is opened only now, so a cairo failure leaves it untouched.
    sink.open();
    sink.write(bytes);
    sink.close();
    return {box.x0, box.y0, fit};
}

} // namespace orivex::devices
