#include "devices/figure_drawing.h"

#include "devices/cairo_painter.h"
#include "devices/svg_painter.h"
#include "platform/cp437.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>

namespace orivex::devices {

using orivex::platform::unicodeFromCp437;

namespace {

constexpr double millimetresPerInch = 25.4;
constexpr double pointsPerInch = 72.0;

// Whether the text is well-formed UTF-8: no overlong form, no surrogate,
// nothing past U+10FFFF (what cairo and XML readers accept).
bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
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

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void paintSections(Painter& painter, const std::vector<FigureSection>& sections) {
    for (const FigureSection& section : sections) {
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
    const bool utf8 = isUtf8(text);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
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
    FigureBox box = drawn;
    box.x0 -= margin;
    box.y0 -= margin;
    box.x1 += margin;
    box.y1 += margin;
    const double fit = options.width / (box.x1 - box.x0);
    const double width = options.width;
    const double height = (box.y1 - box.y0) * fit;
    // Whole pixels, without a column more for the rounding of the product.
    auto pixels = [](double length) { return static_cast<int>(std::ceil(length - 1e-6)); };

    std::string bytes;
    if (options.format == FigureFormat::Svg) {
        SvgPainter painter({box.x0, box.y0, fit}, width, height, figureShownText(title));
        paintSections(painter, sections);
        bytes = painter.finish();
    } else {
        cairo_surface_t* surface = nullptr;
        double perMillimetre = 1.0;
        if (options.format == FigureFormat::Pdf) {
            perMillimetre = pointsPerInch / millimetresPerInch;
            surface = cairo_pdf_surface_create_for_stream(
                appendBytes, &bytes, width * perMillimetre, height * perMillimetre);
            cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                           figureShownText(title).c_str());
            cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "ORIVEX");
        } else {
            perMillimetre = options.dpi / millimetresPerInch;
            surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(width * perMillimetre),
                                                 pixels(height * perMillimetre));
        }
        cairo_t* out = cairo_create(surface);
        if (options.format == FigureFormat::Png && !options.transparent) {
            cairo_set_source_rgb(out, 1, 1, 1);
            cairo_paint(out);
        }
        cairo_scale(out, perMillimetre * fit, perMillimetre * fit);
        cairo_translate(out, -box.x0, -box.y0);
        cairo_status_t status = CAIRO_STATUS_SUCCESS;
        if (options.format == FigureFormat::Pdf) {
            CairoPainter painter(out);
            paintSections(painter, sections);
        }
        // For PNG each section is painted in the figure's own units on a
        // recording surface, which is then painted scaled onto the image:
        // glyphs land on the pixels where cairo has always put them in these
        // figures.
        for (const FigureSection& section : sections) {
            if (options.format != FigureFormat::Png)
                break;
            if (!section.recording || section.recording->empty())
                continue;
            // Bounded far beyond any figure (which is drawn at positive
            // coordinates, from its top left corner): cairo 1.16 reads the
            // extents of an unbounded recording surface uninitialised when a
            // clipped recording is played back, and garbled coordinates
            // follow.
            const cairo_rectangle_t extents{0.0, 0.0, 100000.0, 100000.0};
            cairo_surface_t* recording =
                cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
            cairo_t* cr = cairo_create(recording);
            {
                CairoPainter painter(cr);
                section.recording->replay(painter);
            }
            if (status == CAIRO_STATUS_SUCCESS)
                status = cairo_status(cr);
            cairo_destroy(cr);
            cairo_set_source_surface(out, recording, 0, 0);
            cairo_paint(out);
            cairo_surface_destroy(recording);
        }
        if (status == CAIRO_STATUS_SUCCESS)
            status = cairo_status(out);
        cairo_destroy(out);
        if (options.format == FigureFormat::Png && status == CAIRO_STATUS_SUCCESS)
            status = cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
        cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS)
            status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS)
            throw FigureFailure(outputName +
                                ": writing the figure: " + cairo_status_to_string(status));
    }
    sink.open();
    sink.write(bytes);
    sink.close();
    return {box.x0, box.y0, fit};
}

} // namespace orivex::devices
