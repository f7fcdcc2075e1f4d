#include "devices/cairo_module.h"

#include "devices/cairo_painter.h"
#include "platform/version.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>

namespace orivex::devices {

using orivex::platform::orivexVersionText;

namespace {

constexpr double millimetresPerInch = 25.4;
constexpr double pointsPerInch = 72.0;

struct Measure {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};

void* openMeasure() {
    auto* measure = new Measure;
    // An image surface does not keep what it is given (a recording or
    // vector surface would); one pixel is enough to ask for extents.
    measure->surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    measure->cr = cairo_create(measure->surface);
    // True advances, not fitted to a pixel grid: a figure is scaled freely.
    cairo_font_options_t* fonts = cairo_font_options_create();
    cairo_font_options_set_hint_style(fonts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fonts, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(measure->cr, fonts);
    cairo_font_options_destroy(fonts);
    return measure;
}

void closeMeasure(void* opened) {
    auto* measure = static_cast<Measure*>(opened);
    cairo_destroy(measure->cr);
    cairo_surface_destroy(measure->surface);
    delete measure;
}

double advance(void* opened, const std::string& text, double size, bool bold) {
    cairo_t* cr = static_cast<Measure*>(opened)->cr;
    cairo_select_font_face(cr, figureFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, wellFormedUtf8(text).c_str(), &extents);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS ? extents.x_advance : 0.0;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

bool write(const CairoFigureJob& job, std::string& bytes, std::string& errorText) {
    // Whole pixels, without a column more for the rounding of the product.
    auto pixels = [](double length) { return static_cast<int>(std::ceil(length - 1e-6)); };
    cairo_surface_t* surface = nullptr;
    double perMillimetre = 1.0;
    if (job.pdf) {
        perMillimetre = pointsPerInch / millimetresPerInch;
        surface = cairo_pdf_surface_create_for_stream(
            appendBytes, &bytes, job.width * perMillimetre, job.height * perMillimetre);
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, job.title.c_str());
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "ORIVEX");
    } else {
        perMillimetre = job.dpi / millimetresPerInch;
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(job.width * perMillimetre),
                                             pixels(job.height * perMillimetre));
    }
    cairo_t* out = cairo_create(surface);
    if (!job.pdf && !job.transparent) {
        cairo_set_source_rgb(out, 1, 1, 1);
        cairo_paint(out);
    }
    cairo_scale(out, perMillimetre * job.fit, perMillimetre * job.fit);
    cairo_translate(out, -job.x0, -job.y0);
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (job.pdf) {
        CairoPainter painter(out);
        job.paintAll(painter);
    }
    // For PNG each section is painted in the figure's own units on a
    // recording surface, which is then painted scaled onto the image:
    // glyphs land on the pixels where cairo has always put them in these
    // figures.
    for (std::size_t k = 0; !job.pdf && k < job.sections; ++k) {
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
            job.paintSection(k, painter);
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
    if (!job.pdf && status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        errorText = cairo_status_to_string(status);
        return false;
    }
    return true;
}

const CairoFunctions functions{cairoInterface, orivexVersionText, openMeasure,
                               closeMeasure,   advance,           write};

} // namespace

} // namespace orivex::devices

extern "C" __attribute__((visibility("default"))) const orivex::devices::CairoFunctions*
orivexCairoFunctions() {
    return &orivex::devices::functions;
}
