#include "devices/figure_canvas.h"

#include "devices/figure_drawing.h"

#include "platform/cp437.h"
#include "stereonet/core/contour_bands.h"
#include "stereonet/core/density_peaks.h"
#include "stereonet/core/geometry.h"
#include "stereonet/diagram/diagram.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <set>

using namespace stereonet;

std::optional<FigureFormat> figureFormatOfName(std::string_view word) {
    std::string lower(word);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (lower == "svg")
        return FigureFormat::Svg;
    if (lower == "pdf")
        return FigureFormat::Pdf;
    if (lower == "png")
        return FigureFormat::Png;
    return std::nullopt;
}

namespace {

constexpr double pi = std::numbers::pi;
constexpr double millimetresPerInch = 25.4;
constexpr double pointsPerInch = 72.0;
// The figure is laid out for this width; every length scales with --size.
constexpr double designWidth = 120.0;
constexpr const char* fontFamily = "DejaVu Sans";

// The grey of the contour lines (a test finds them by it) and of the net.
constexpr double contourGrey = 0.2;
constexpr double netGrey = 0.72;
// Special data stand apart from the ordinary ones in a dark red.
constexpr Rgb specialColour{0.75, 0.1, 0.1};
// Constructions in blue, apart from data and special data; the Fisher mean
// and its cone in an orange that shows on the viridis bands as on white.
constexpr Rgb smallCircleColour{0.1, 0.3, 0.75};
constexpr Rgb bestFitColour{0.1, 0.3, 0.75};
constexpr Rgb meanColour{0.85, 0.45, 0.0};

void setColour(cairo_t* cr, Rgb colour) {
    cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
}

void setGrey(cairo_t* cr, double grey) {
    cairo_set_source_rgb(cr, grey, grey, grey);
}

std::string wholeAngle(double degrees, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*ld", width, static_cast<long>(std::lround(degrees)));
    return text;
}

// An angle as the user gave it: whole degrees zero-padded, else one decimal.
std::string givenAngle(double degrees, int width) {
    if (degrees == std::trunc(degrees))
        return wholeAngle(degrees, width);
    char text[32];
    std::snprintf(text, sizeof text, "%0*.1f", width + 2, degrees);
    return text;
}

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string oneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string escapedXml(std::string_view text) {
    std::string result;
    for (char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const int length = byte < 0x80         ? 1
                           : (byte >> 5) == 6  ? 2
                           : (byte >> 4) == 14 ? 3
                           : (byte >> 3) == 30 ? 4
                                               : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (int k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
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

// A text of the data or the settings as cairo and XML take it: UTF-8 as it
// is, any other bytes read as code page 437 (the system's own); control
// characters, which neither can show, become blanks.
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

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

FigureLayer::FigureLayer() {
    // Bounded far beyond any figure (which is drawn at positive
    // coordinates, from its top left corner): cairo 1.16 reads the extents
    // of an unbounded recording surface uninitialised when a clipped layer
    // is played back onto the output, and garbled coordinates follow.
    const cairo_rectangle_t extents{0.0, 0.0, 100000.0, 100000.0};
    surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    cr = cairo_create(surface);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Glyphs at their true shapes and advances: a figure is scaled
    // freely, so nothing is fitted to a pixel grid.
    cairo_font_options_t* fonts = cairo_font_options_create();
    cairo_font_options_set_hint_style(fonts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fonts, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, fonts);
    cairo_font_options_destroy(fonts);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

FigureLayer::~FigureLayer() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

FigureCrop writeFigure(std::initializer_list<const FigureLayer*> layers, const FigureBox& drawn,
                       double unit, const FigureOptions& options, const std::string& title,
                       const std::string& outputName, ByteSink& sink) {
    for (const FigureLayer* layer : layers)
        if (cairo_status(layer->cr) != CAIRO_STATUS_SUCCESS)
            throw FigureFailure(outputName + ": drawing the figure: " +
                                cairo_status_to_string(cairo_status(layer->cr)));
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
    cairo_surface_t* surface = nullptr;
    double perMillimetre = 1.0;
    switch (options.format) {
    case FigureFormat::Svg:
        // In millimetres: the document's width and height say "mm" and one
        // unit of its coordinates is a millimetre.
        surface = cairo_svg_surface_create_for_stream(appendBytes, &bytes, width, height);
        cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
        cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_MM);
        break;
    case FigureFormat::Pdf:
        perMillimetre = pointsPerInch / millimetresPerInch;
        surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, width * perMillimetre,
                                                      height * perMillimetre);
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                       figureShownText(title).c_str());
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "ORIVEX");
        break;
    case FigureFormat::Png:
        perMillimetre = options.dpi / millimetresPerInch;
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels(width * perMillimetre),
                                             pixels(height * perMillimetre));
        break;
    }
    cairo_t* out = cairo_create(surface);
    if (options.format == FigureFormat::Png && !options.transparent) {
        cairo_set_source_rgb(out, 1, 1, 1);
        cairo_paint(out);
    }
    cairo_scale(out, perMillimetre * fit, perMillimetre * fit);
    cairo_translate(out, -box.x0, -box.y0);
    for (const FigureLayer* layer : layers) {
        cairo_set_source_surface(out, layer->surface, 0, 0);
        cairo_paint(out);
    }
    cairo_status_t status = cairo_status(out);
    cairo_destroy(out);
    if (options.format == FigureFormat::Png && status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_write_to_png_stream(surface, appendBytes, &bytes);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS)
        status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw FigureFailure(outputName + ": writing the figure: " + cairo_status_to_string(status));

    if (options.format == FigureFormat::Svg) {
        // The title as the document's title, for readers and searches: the
        // text itself is drawn as glyph outlines.
        const std::size_t svgStart = bytes.find("<svg");
        const std::size_t svgEnd =
            svgStart == std::string::npos ? svgStart : bytes.find('>', svgStart);
        if (svgEnd != std::string::npos && !title.empty())
            bytes.insert(svgEnd + 1, "\n<title>" + escapedXml(figureShownText(title)) + "</title>");
    }
    sink.open();
    sink.write(bytes);
    sink.close();
    return {box.x0, box.y0, fit};
}

struct FigureCanvas::State {
    // Filled bands, then the net, then everything else.
    FigureLayer bands;
    FigureLayer net;
    FigureLayer over;
    FigureBox box;
    double unit = 1.0;
    double scale = 1.0;
    double centreX = 0.0;
    double centreY = 0.0;
    double radius = 0.0;
    double circleTop = 0.0;
    double legendX = 0.0;
    bool lines = false;
    bool poles = false;
    bool plus = false;
    bool diamond = false;
    bool planes = false;
    bool specialPlanes = false;
    std::set<char> specialLetters;
    bool smallCircles = false;
    bool bestFit = false;
    bool eigenvectors = false;
    bool mean = false;
    std::vector<std::string> levelLabels;
    bool contoured = false;
    // The densest node: its value and the direction of its point.
    std::optional<std::pair<double, Direction>> maximum;
    // The crop of the finished figure: its top left corner in the frame,
    // and the scale to the width asked for.
    double cropX = 0.0;
    double cropY = 0.0;
    double fit = 1.0;
};

FigureCanvas::FigureCanvas(ByteSink& sink, FigureOptions options, std::string outputName)
    : sink_(sink), options_(options), outputName_(std::move(outputName)),
      state_(std::make_unique<State>()) {}

FigureCanvas::~FigureCanvas() = default;

double figureText(cairo_t* cr, FigureBox& box, double x, double y, const std::string& text,
                  double size, bool bold) {
    cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
    cairo_new_path(cr);
    box.add(x, y - size * 0.8);
    box.add(x + extents.x_advance, y + size * 0.25);
    return extents.x_advance;
}

namespace {

// The shape of one symbol, size across, centred at (x, y); stroked in the
// current colour (filled where the shape is solid).
void symbolShape(cairo_t* cr, double x, double y, char letter, double size, double lineWidth) {
    const double h = size / 2;
    cairo_set_line_width(cr, lineWidth);
    cairo_new_path(cr);
    switch (letter) {
    case 'X':
        cairo_move_to(cr, x - h, y - h);
        cairo_line_to(cr, x + h, y + h);
        cairo_move_to(cr, x - h, y + h);
        cairo_line_to(cr, x + h, y - h);
        break;
    case 'Y':
        cairo_move_to(cr, x - h, y - h);
        cairo_line_to(cr, x, y);
        cairo_line_to(cr, x + h, y - h);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x, y + h);
        break;
    case 'Z':
        cairo_move_to(cr, x - h, y - h);
        cairo_line_to(cr, x + h, y - h);
        cairo_line_to(cr, x - h, y + h);
        cairo_line_to(cr, x + h, y + h);
        break;
    case '+':
        cairo_move_to(cr, x - h, y);
        cairo_line_to(cr, x + h, y);
        cairo_move_to(cr, x, y - h);
        cairo_line_to(cr, x, y + h);
        break;
    case '*':
        cairo_move_to(cr, x - h, y);
        cairo_line_to(cr, x + h, y);
        cairo_move_to(cr, x, y - h);
        cairo_line_to(cr, x, y + h);
        cairo_move_to(cr, x - h, y - h);
        cairo_line_to(cr, x + h, y + h);
        cairo_move_to(cr, x - h, y + h);
        cairo_line_to(cr, x + h, y - h);
        break;
    case 'S':
        cairo_rectangle(cr, x - h, y - h, size, size);
        break;
    case 'T':
        cairo_move_to(cr, x, y - h);
        cairo_line_to(cr, x + h, y + h);
        cairo_line_to(cr, x - h, y + h);
        cairo_close_path(cr);
        break;
    case 'D':
        cairo_move_to(cr, x, y - h);
        cairo_line_to(cr, x + h, y);
        cairo_line_to(cr, x, y + h);
        cairo_line_to(cr, x - h, y);
        cairo_close_path(cr);
        break;
    case 'L': // a line: a filled circle
        cairo_arc(cr, x, y, h, 0, 2 * pi);
        cairo_fill(cr);
        return;
    case 'P': // the pole of a plane: an open triangle
    {
        const double t = size * 0.6;
        cairo_move_to(cr, x, y - t);
        cairo_line_to(cr, x + t * 0.866, y + t * 0.5);
        cairo_line_to(cr, x - t * 0.866, y + t * 0.5);
        cairo_close_path(cr);
        break;
    }
    default:
        return;
    }
    cairo_stroke(cr);
}

// A special symbol: a white halo under the coloured shape, so that it shows
// over filled bands too.
void specialSymbol(cairo_t* cr, double x, double y, char letter, double size, double lineWidth) {
    setGrey(cr, 1.0);
    symbolShape(cr, x, y, letter, size, lineWidth * 3);
    setColour(cr, specialColour);
    symbolShape(cr, x, y, letter, size, lineWidth);
}

void maximumMark(cairo_t* cr, double x, double y, double unit) {
    const double r = 1.3 * unit;
    cairo_new_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * pi);
    setGrey(cr, 1.0);
    cairo_set_line_width(cr, 0.7 * unit);
    cairo_stroke_preserve(cr);
    setGrey(cr, 0.0);
    cairo_set_line_width(cr, 0.3 * unit);
    cairo_stroke(cr);
    cairo_arc(cr, x, y, 0.35 * unit, 0, 2 * pi);
    cairo_fill(cr);
}

// A unit vector (east, north, down) as the azimuth and colatitude of the
// projection; upward vectors are taken through the centre.
Direction directionOfVector(double east, double north, double down) {
    if (down < 0) {
        east = -east;
        north = -north;
        down = -down;
    }
    double azimuth = std::atan2(east, north);
    if (azimuth < 0)
        azimuth += 2 * pi;
    return {azimuth, std::acos(std::clamp(down, -1.0, 1.0))};
}

} // namespace

DeviceFrame FigureCanvas::start(const Diagram& diagram) {
    State& s = *state_;
    s.unit = options_.width / designWidth;
    const double u = s.unit;
    const int headerLines = options_.header ? (diagram.settings.title.empty() ? 0 : 1) + 1 +
                                                  (diagram.settings.rotation ? 1 : 0)
                                            : 0;
    const double headerHeight = headerLines > 0 ? 2.0 * u + headerLines * 5.0 * u : 0.0;
    const double diameter = 74.0 * u;
    s.scale = diameter / diagram.settings.diameter;
    s.radius = diameter / 2;
    const double left = 5.0 * u;
    s.circleTop = headerHeight + 8.0 * u;
    s.centreX = left + s.radius;
    s.centreY = s.circleTop + s.radius;
    s.legendX = left + diameter + 8.0 * u;

    DeviceFrame frame;
    frame.originX = left;
    frame.originY = s.circleTop;
    frame.xScale = s.scale;
    frame.yScale = s.scale;
    frame.ySign = -1;
    frame.wholeUnits = false;
    return frame;
}

void FigureCanvas::header(const Diagram& diagram, const DeviceFrame& frame) {
    State& s = *state_;
    const double u = s.unit;
    cairo_t* cr = s.over.cr;
    const double left = frame.originX;
    setGrey(cr, 0.0);
    if (options_.header) {
        double y = 4.5 * u;
        if (!diagram.settings.title.empty()) {
            figureText(cr, s.box, left, y, figureShownText(diagram.settings.title), 4.2 * u, true);
            y += 5.0 * u;
        }
        const Hemisphere hemisphere = diagram.settings.hemisphere;
        const std::string side = hemisphere == Hemisphere::Both    ? "both hemispheres"
                                 : hemisphere == Hemisphere::Upper ? "upper hemisphere"
                                                                   : "lower hemisphere";
        const std::string projection = diagram.settings.projection == Projection::EqualAngle
                                           ? "equal-angle projection"
                                           : "equal-area projection";
        figureText(cr, s.box, left, y,
                   "N = " + std::to_string(diagram.data.sampleSize) + ", " + side + ", " +
                       projection,
                   3.2 * u);
        y += 5.0 * u;
        if (const auto& rotation = diagram.settings.rotation)
            figureText(cr, s.box, left, y,
                       "rotated " + numberText(rotation->angle) + " degrees about " +
                           givenAngle(rotation->trend, 3) + "/" + givenAngle(rotation->plunge, 2),
                       3.2 * u);
    }

    // The north mark and its letter.
    const double top = s.centreY - s.radius;
    cairo_set_line_width(cr, 0.35 * u);
    cairo_move_to(cr, s.centreX, top);
    cairo_line_to(cr, s.centreX, top - 3.0 * u);
    cairo_stroke(cr);
    cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 3.4 * u);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, "N", &extents);
    figureText(cr, s.box, s.centreX - extents.x_advance / 2, top - 3.8 * u, "N", 3.4 * u, true);
    s.box.add(s.centreX - s.radius, top);
    s.box.add(s.centreX + s.radius, s.centreY + s.radius);

    if (options_.tickMarks) {
        cairo_set_line_width(cr, 0.25 * u);
        for (int degrees = 10; degrees < 360; degrees += 10) {
            const double a = degrees * pi / 180;
            const double length = (degrees % 90 == 0 ? 2.0 : 1.2) * u;
            cairo_move_to(cr, s.centreX + s.radius * std::sin(a),
                          s.centreY - s.radius * std::cos(a));
            cairo_line_to(cr, s.centreX + (s.radius + length) * std::sin(a),
                          s.centreY - (s.radius + length) * std::cos(a));
            s.box.add(s.centreX + (s.radius + length) * std::sin(a),
                      s.centreY - (s.radius + length) * std::cos(a));
        }
        cairo_stroke(cr);
    }

    if (options_.net) {
        // The equatorial net of the projection: great circles striking north-south
        // every 10 degrees of dip, and small circles about the north-south
        // axis every 10 degrees.
        cairo_t* net = s.net.cr;
        cairo_save(net);
        cairo_arc(net, s.centreX, s.centreY, s.radius, 0, 2 * pi);
        cairo_clip(net);
        const DiagramGeometry& geometry = diagram.geometry;
        auto curve = [&](auto vector) {
            constexpr int steps = 120;
            for (int i = 0; i <= steps; ++i) {
                const double t = pi * i / steps;
                const auto [east, north, down] = vector(t);
                const Direction d = directionOfVector(east, north, down);
                const ProjectedPoint p = projectDirection(geometry, diagram.settings.projection,
                                                          d.azimuth, d.colatitude);
                const double x = s.centreX + p.east * s.scale;
                const double y = s.centreY - p.north * s.scale;
                if (i == 0)
                    cairo_move_to(net, x, y);
                else
                    cairo_line_to(net, x, y);
            }
        };
        for (int degrees = 10; degrees < 180; degrees += 10) {
            const double dip = degrees * pi / 180;
            curve([dip](double t) {
                return std::array<double, 3>{std::sin(t) * std::cos(dip), std::cos(t),
                                             std::sin(t) * std::sin(dip)};
            });
            curve([dip](double t) {
                return std::array<double, 3>{std::sin(dip) * std::cos(t), std::cos(dip),
                                             std::sin(dip) * std::sin(t)};
            });
        }
        setGrey(net, netGrey);
        cairo_set_line_width(net, 0.12 * u);
        cairo_stroke(net);
        cairo_restore(net);
    }
}

void FigureCanvas::line(double x1, double y1, double x2, double y2) {
    cairo_t* cr = state_->over.cr;
    setGrey(cr, 0.0);
    cairo_set_line_width(cr, 0.22 * state_->unit);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_stroke(cr);
}

void FigureCanvas::point(double x, double y, int colour) {
    datum(x, y, colour, false);
}

void FigureCanvas::polyline(const std::vector<CanvasPoint>& points) {
    // The primitive circle (also the great circle of a horizontal plane).
    cairo_t* cr = state_->over.cr;
    setGrey(cr, 0.0);
    cairo_set_line_width(cr, 0.35 * state_->unit);
    cairo_new_path(cr);
    for (const CanvasPoint& p : points)
        cairo_line_to(cr, p.x, p.y);
    cairo_stroke(cr);
}

void FigureCanvas::datum(double x, double y, int, bool pole) {
    cairo_t* cr = state_->over.cr;
    setGrey(cr, 0.0);
    symbolShape(cr, x, y, pole ? 'P' : 'L', options_.symbolSize, 0.18 * state_->unit);
    (pole ? state_->poles : state_->lines) = true;
}

bool FigureCanvas::symbol(double x, double y, char letter, bool special) {
    State& s = *state_;
    // As on the classic devices, a letter without a symbol draws nothing.
    if (std::string_view("XYZ+*STD").find(letter) == std::string_view::npos)
        return true;
    cairo_t* cr = s.over.cr;
    if (special) {
        specialSymbol(cr, x, y, letter, options_.symbolSize * 1.4, 0.25 * s.unit);
        s.specialLetters.insert(letter);
    } else {
        setGrey(cr, 0.0);
        symbolShape(cr, x, y, letter, options_.symbolSize, 0.2 * s.unit);
        (letter == '+' ? s.plus : s.diamond) = true;
    }
    return true;
}

void FigureCanvas::greatCircle(const std::vector<CanvasPoint>& points, bool special) {
    State& s = *state_;
    cairo_t* cr = s.over.cr;
    if (special)
        setColour(cr, specialColour);
    else
        setGrey(cr, 0.0);
    cairo_set_line_width(cr, (special ? 0.3 : 0.2) * s.unit);
    cairo_new_path(cr);
    for (const CanvasPoint& p : points)
        cairo_line_to(cr, p.x, p.y);
    cairo_stroke(cr);
    (special ? s.specialPlanes : s.planes) = true;
}

namespace {

void dashedCurve(cairo_t* cr, Rgb colour, double width, double dash) {
    setColour(cr, colour);
    cairo_set_line_width(cr, width);
    if (dash > 0) {
        const double dashes[] = {dash, dash * 0.6};
        cairo_set_dash(cr, dashes, 2, 0);
    }
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

// An eigenvector: a filled square with a white rim; the Fisher mean: a
// filled star of four points.
void axisShape(cairo_t* cr, double x, double y, AxisMark kind, double size, double unit) {
    cairo_new_path(cr);
    if (kind == AxisMark::Eigenvector) {
        cairo_rectangle(cr, x - size / 2, y - size / 2, size, size);
        setGrey(cr, 1.0);
        cairo_set_line_width(cr, 0.5 * unit);
        cairo_stroke_preserve(cr);
        setColour(cr, bestFitColour);
        cairo_fill(cr);
        return;
    }
    const double h = size * 0.75;
    const double w = size * 0.22;
    cairo_move_to(cr, x, y - h);
    cairo_line_to(cr, x + w, y - w);
    cairo_line_to(cr, x + h, y);
    cairo_line_to(cr, x + w, y + w);
    cairo_line_to(cr, x, y + h);
    cairo_line_to(cr, x - w, y + w);
    cairo_line_to(cr, x - h, y);
    cairo_line_to(cr, x - w, y - w);
    cairo_close_path(cr);
    setGrey(cr, 1.0);
    cairo_set_line_width(cr, 0.5 * unit);
    cairo_stroke_preserve(cr);
    setColour(cr, meanColour);
    cairo_fill(cr);
}

} // namespace

void FigureCanvas::construction(const std::vector<CanvasPoint>& points, Construction kind) {
    State& s = *state_;
    cairo_t* cr = s.over.cr;
    cairo_new_path(cr);
    for (const CanvasPoint& p : points)
        cairo_line_to(cr, p.x, p.y);
    switch (kind) {
    case Construction::SmallCircle:
        dashedCurve(cr, smallCircleColour, 0.25 * s.unit, 0);
        s.smallCircles = true;
        break;
    case Construction::BestFitCircle:
        dashedCurve(cr, bestFitColour, 0.3 * s.unit, 1.2 * s.unit);
        s.bestFit = true;
        break;
    case Construction::ConfidenceCone:
        dashedCurve(cr, meanColour, 0.3 * s.unit, 0);
        s.mean = true;
        break;
    }
}

void FigureCanvas::axisMark(double x, double y, AxisMark kind, std::string_view label) {
    State& s = *state_;
    cairo_t* cr = s.over.cr;
    const double size = options_.symbolSize * 1.3;
    axisShape(cr, x, y, kind, size, s.unit);
    if (kind == AxisMark::Eigenvector) {
        // The label beside the mark, with a white halo.
        const double textSize = 2.8 * s.unit;
        const double tx = x + size * 0.7;
        const double ty = y - size * 0.5;
        cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, textSize);
        cairo_move_to(cr, tx, ty);
        cairo_text_path(cr, std::string(label).c_str());
        setGrey(cr, 1.0);
        cairo_set_line_width(cr, 0.5 * s.unit);
        cairo_stroke(cr);
        setColour(cr, bestFitColour);
        figureText(cr, s.box, tx, ty, std::string(label), textSize, true);
        s.eigenvectors = true;
    } else {
        s.mean = true;
    }
}

bool FigureCanvas::density(const Diagram& diagram, const DeviceFrame& frame,
                           const DensityMatrix& matrix) {
    State& s = *state_;
    const DiagramGeometry& geometry = diagram.geometry;
    ContourSettings settings;
    settings.frame = frame;
    settings.radius = geometry.radius;
    const auto& levels = diagram.settings.contourLevels;
    settings.levelCount = static_cast<int>(std::min<std::size_t>(levels.size(), maxContourLevels));
    for (int k = 0; k < settings.levelCount; ++k) {
        settings.level[k] = levels[k].value;
        s.levelLabels.push_back(levels[k].label);
    }
    s.contoured = true;
    const NodePositions nodes = nodePositions(geometry, frame.yGrowsDownwards());

    if (options_.fill) {
        cairo_t* cr = s.bands.cr;
        cairo_save(cr);
        cairo_arc(cr, s.centreX, s.centreY, s.radius, 0, 2 * pi);
        cairo_clip(cr);
        // Each level's region in one path: the triangles share their edges
        // and turn the same way, so the filling shows no seams.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        const auto regions = densityRegions(matrix, geometry, nodes, settings);
        for (int k = 0; k < settings.levelCount; ++k) {
            if (regions[k].empty())
                continue;
            for (const DevicePolygon& polygon : regions[k]) {
                cairo_move_to(cr, polygon.front().x, polygon.front().y);
                for (std::size_t i = 1; i < polygon.size(); ++i)
                    cairo_line_to(cr, polygon[i].x, polygon[i].y);
                cairo_close_path(cr);
            }
            setColour(cr, bandColour(options_.colourMap, k, settings.levelCount));
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }

    // One path per level.
    cairo_t* cr = s.over.cr;
    setGrey(cr, contourGrey);
    cairo_set_line_width(cr, 0.22 * s.unit);
    for (const auto& segments : contourLevelSegments(matrix, geometry, nodes, settings)) {
        if (segments.empty())
            continue;
        for (const DeviceSegment& segment : segments) {
            cairo_move_to(cr, segment.x1, segment.y1);
            cairo_line_to(cr, segment.x2, segment.y2);
        }
        cairo_stroke(cr);
    }
    const DensityPeak peak = densityMaximum(matrix, geometry);
    s.maximum.emplace(peak.value, nodeDirection(geometry, peak.column, peak.row));
    return true;
}

void FigureCanvas::finish(const Diagram& diagram) {
    State& s = *state_;
    const double u = s.unit;
    cairo_t* cr = s.over.cr;

    // The densest point.
    std::string maximumText;
    if (s.maximum) {
        const Direction d = s.maximum->second;
        const ProjectedPoint p = projectEqualArea(diagram.geometry, d.azimuth, d.colatitude);
        maximumMark(cr, s.centreX + p.east * s.scale, s.centreY - p.north * s.scale, u);
        double trend = d.azimuth * 180 / pi;
        // An upper-hemisphere diagram shows each axis at its upward end.
        if (diagram.settings.hemisphere == Hemisphere::Upper)
            trend += 180;
        trend = std::fmod(std::lround(trend) + 360.0, 360.0);
        const double plunge = 90 - d.colatitude * 180 / pi;
        maximumText = "maximum " + oneDecimal(s.maximum->first) + " at " + wholeAngle(trend, 3) +
                      "/" + wholeAngle(plunge, 2);
    }

    // The legend: the levels and their unit, then every kind of symbol used.
    const double x = s.legendX;
    const double size = 2.7 * u;
    const double step = 4.2 * u;
    double y = s.circleTop + 2.0 * u;
    setGrey(cr, 0.0);
    const int levelCount = static_cast<int>(s.levelLabels.size());
    if (s.contoured && levelCount > 0) {
        // The unit of the method's levels in two lines.
        const DensityMethod method = diagram.settings.densityMethod;
        const bool sigma = isSigmaMethod(method);
        figureText(cr, s.box, x, y, sigma ? "sigma" : "multiples of", size);
        y += step * 0.8;
        figureText(cr, s.box, x, y,
                 method == DensityMethod::Cone      ? "uniform density"
                 : method == DensityMethod::Schmidt ? "uniform (Schmidt)"
                 : method == DensityMethod::Kamb    ? "(Kamb)"
                                                    : "(Fisher kernel)",
                 size);
        y += step;
        // Highest level at the top, as on a colour bar.
        for (int k = levelCount - 1; k >= 0; --k) {
            const double boxTop = y - 2.4 * u;
            if (options_.fill) {
                cairo_rectangle(cr, x, boxTop, 5.0 * u, 3.2 * u);
                setColour(cr, bandColour(options_.colourMap, k, levelCount));
                cairo_fill_preserve(cr);
                setGrey(cr, contourGrey);
                cairo_set_line_width(cr, 0.15 * u);
                cairo_stroke(cr);
            } else {
                setGrey(cr, contourGrey);
                cairo_set_line_width(cr, 0.22 * u);
                cairo_move_to(cr, x, boxTop + 1.6 * u);
                cairo_line_to(cr, x + 5.0 * u, boxTop + 1.6 * u);
                cairo_stroke(cr);
            }
            s.box.add(x, boxTop);
            setGrey(cr, 0.0);
            std::string text = s.levelLabels[k];
            if (options_.fill)
                text = k + 1 < levelCount ? text + " to " + s.levelLabels[k + 1] : "over " + text;
            figureText(cr, s.box, x + 6.5 * u, y, text, size);
            y += step;
        }
        if (!maximumText.empty()) {
            maximumMark(cr, x + 2.5 * u, y - 0.9 * u, u);
            setGrey(cr, 0.0);
            figureText(cr, s.box, x + 6.5 * u, y, maximumText, size * 0.9);
            y += step;
        }
        y += step * 0.4;
    }
    auto entry = [&](const std::string& text, auto draw) {
        draw(x + 2.5 * u, y - 0.9 * u);
        setGrey(cr, 0.0);
        figureText(cr, s.box, x + 6.5 * u, y, text, size);
        y += step;
    };
    auto plain = [&](char letter) {
        return [&, letter](double cx, double cy) {
            setGrey(cr, 0.0);
            symbolShape(cr, cx, cy, letter, options_.symbolSize, 0.2 * u);
        };
    };
    if (s.lines)
        entry("lines", plain('L'));
    if (s.poles)
        entry("poles to planes", plain('P'));
    if (s.plus)
        entry("lower hemisphere", plain('+'));
    if (s.diamond)
        entry("upper hemisphere", plain('D'));
    if (s.planes)
        entry("planes", [&](double cx, double cy) {
            setGrey(cr, 0.0);
            cairo_set_line_width(cr, 0.2 * u);
            cairo_move_to(cr, cx - 2.5 * u, cy);
            cairo_line_to(cr, cx + 2.5 * u, cy);
            cairo_stroke(cr);
        });
    for (char letter : s.specialLetters)
        entry(std::string("symbol ") + letter, [&](double cx, double cy) {
            specialSymbol(cr, cx, cy, letter, options_.symbolSize * 1.4, 0.25 * u);
        });
    if (s.specialPlanes)
        entry("special planes", [&](double cx, double cy) {
            setColour(cr, specialColour);
            cairo_set_line_width(cr, 0.3 * u);
            cairo_move_to(cr, cx - 2.5 * u, cy);
            cairo_line_to(cr, cx + 2.5 * u, cy);
            cairo_stroke(cr);
        });

    if (s.smallCircles)
        entry("small circles", [&](double cx, double cy) {
            cairo_move_to(cr, cx - 2.5 * u, cy);
            cairo_line_to(cr, cx + 2.5 * u, cy);
            dashedCurve(cr, smallCircleColour, 0.25 * u, 0);
        });
    if (s.eigenvectors)
        entry("eigenvectors 1, 2, 3", [&](double cx, double cy) {
            axisShape(cr, cx, cy, AxisMark::Eigenvector, options_.symbolSize * 1.3, u);
        });
    if (s.bestFit)
        entry("best-fit great circle", [&](double cx, double cy) {
            cairo_move_to(cr, cx - 2.5 * u, cy);
            cairo_line_to(cr, cx + 2.5 * u, cy);
            dashedCurve(cr, bestFitColour, 0.3 * u, 1.2 * u);
        });
    if (s.mean)
        entry("Fisher mean, alpha95 cone", [&](double cx, double cy) {
            cairo_new_path(cr);
            cairo_arc(cr, cx, cy, 1.6 * u, 0, 2 * pi);
            dashedCurve(cr, meanColour, 0.3 * u, 0);
            axisShape(cr, cx, cy, AxisMark::FisherMean, options_.symbolSize * 1.3, u);
        });

    const FigureCrop crop = writeFigure({&s.bands, &s.net, &s.over}, s.box, u, options_,
                                        diagram.settings.title, outputName_, sink_);
    s.cropX = crop.x;
    s.cropY = crop.y;
    s.fit = crop.fit;
}

CanvasPoint FigureCanvas::figurePosition(double x, double y) const {
    return {(x - state_->cropX) * state_->fit, (y - state_->cropY) * state_->fit};
}
