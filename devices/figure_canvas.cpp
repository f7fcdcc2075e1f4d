/*
 * Paints one stereonet diagram as a figure. start() fixes the layout and must run before any
 * drawing, since the other methods take their lengths and positions from the State it fills. The
 * drawing calls then paint into recordings, one for each section, and note what they drew; between
 * beginLayer() and endLayer() the active layer's style and group steer them, outside it the
 * classic look and the classic parts do. finish() adds the density maxima, the legend built from
 * those notes and the misfit histograms, and hands the sections in painting order to
 * writeFigure(). The crop it gets back is what figurePosition() needs to turn layout points into
 * points of the finished figure.
 */
#include "devices/figure_canvas.h"

#include "devices/contour_labels.h"
#include "devices/figure_drawing.h"
#include "devices/painter.h"

#include "stereonet/core/contour_bands.h"
#include "stereonet/core/density_peaks.h"
#include "stereonet/core/geometry.h"
#include "stereonet/diagram/diagram.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <set>
#include <unordered_set>

namespace orivex::devices {

using namespace stereonet;

// Only ASCII capitals are lowered, so the result does not hang on the locale: "Pdf" gives Pdf. The
// whole word must match; an empty word, "jpeg" or "pdf " with a space gives nullopt, which the
// caller has to handle.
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
// The figure is laid out for this width; every length scales with --size.
constexpr double designWidth = 120.0;

// The grey of the contour lines (a test finds them by it) and of the net.
constexpr double contourGrey = 0.2;
// Much lighter than the contour grey (0.72 against 0.2, where 1 is white), so the net stays behind
// the lines drawn over it.
constexpr double netGrey = 0.72;
// Special data stand apart from the ordinary ones in a dark red.
constexpr Rgb specialColour{0.75, 0.1, 0.1};
// Constructions in blue, apart from data and special data; the Fisher mean
// and its cone in an orange that shows on the viridis bands as on white.
constexpr Rgb smallCircleColour{0.1, 0.3, 0.75};
constexpr Rgb bestFitColour{0.1, 0.3, 0.75};
constexpr Rgb meanColour{0.85, 0.45, 0.0};
constexpr Rgb black{0.0, 0.0, 0.0};
constexpr Rgb white{1.0, 1.0, 1.0};

// Grey runs from 0 (black) to 1 (white). The colour stays set on the painter, so callers set it
// again after drawing something coloured.
void setGrey(Painter& p, double grey) {
    p.setColour({grey, grey, grey});
}

// Rounds halves away from zero and pads to at least width digits: 7.5 at width 3 gives "008".
// Nothing wraps here, 359.6 gives "360", so a caller that wants 0 to 359 must wrap first, as
// finish() does for a trend.
std::string wholeAngle(double degrees, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*ld", width, static_cast<long>(std::lround(degrees)));
    return text;
}

// An angle as the user gave it: whole degrees zero-padded, else one decimal.
std::string givenAngle(double degrees, int width) {
    // A value equal to its truncation has no fraction. 45 at width 3 gives "045"; 45.5 gives
    // "045.5", the width being two larger to make room for the point and the decimal, so both
    // forms have the same digits before the point.
    if (degrees == std::trunc(degrees))
        return wholeAngle(degrees, width);
    char text[32];
    std::snprintf(text, sizeof text, "%0*.1f", width + 2, degrees);
    return text;
}

// Up to six significant digits without trailing zeros: 30 gives "30", 12.5 gives "12.5".
std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The decimal is kept for whole values too: 3 gives "3.0".
std::string oneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Dash and gap lengths of a style's line for a line width.
std::vector<double> dashOf(LineDash dash, double unit) {
    // The callers here pass the figure's unit, so the pattern grows with the figure and not with
    // the width of the line. An empty result means a solid line, which strokeDashed() relies on.
    switch (dash) {
    case LineDash::Dashed:
        return {1.2 * unit, 0.7 * unit};
    case LineDash::Dotted:
        // With round caps a very short dash shows as a dot.
        return {0.02 * unit, 0.6 * unit};
    case LineDash::Solid:
        break;
    }
    return {};
}

// The dash is a setting of the painter that outlasts the stroke, so it is cleared afterwards;
// otherwise the next line of the same section would be dashed too. For a solid line the setting is
// not touched.
void strokeDashed(Painter& p, const std::vector<double>& dash) {
    if (!dash.empty())
        p.setDash(dash);
    p.stroke();
    if (!dash.empty())
        p.setDash({});
}

// There is no moveTo: the first lineTo has to begin the path. Call it with no path pending, or the
// curve is joined to whatever was left there. An empty list adds nothing.
void lineThrough(Painter& p, const std::vector<CanvasPoint>& points) {
    for (const CanvasPoint& point : points)
        p.lineTo(point.x, point.y);
}

// The shape of one symbol, size across, centred at (x, y); stroked in the
// current colour (filled where the shape is solid).
void symbolShape(Painter& p, double x, double y, char letter, double size, double lineWidth) {
    // Canvas y grows downwards, so y - h is the top of the symbol. The letters build a path that
    // the stroke at the end draws; 'L' fills and returns, and a letter unknown here returns
    // without a mark. The caller sets the colour first.
    const double h = size / 2;
    p.setLineWidth(lineWidth);
    switch (letter) {
    case 'X':
        p.moveTo(x - h, y - h);
        p.lineTo(x + h, y + h);
        p.moveTo(x - h, y + h);
        p.lineTo(x + h, y - h);
        break;
    case 'Y':
        p.moveTo(x - h, y - h);
        p.lineTo(x, y);
        p.lineTo(x + h, y - h);
        p.moveTo(x, y);
        p.lineTo(x, y + h);
        break;
    case 'Z':
        p.moveTo(x - h, y - h);
        p.lineTo(x + h, y - h);
        p.lineTo(x - h, y + h);
        p.lineTo(x + h, y + h);
        break;
    case '+':
        p.moveTo(x - h, y);
        p.lineTo(x + h, y);
        p.moveTo(x, y - h);
        p.lineTo(x, y + h);
        break;
    case '*':
        p.moveTo(x - h, y);
        p.lineTo(x + h, y);
        p.moveTo(x, y - h);
        p.lineTo(x, y + h);
        p.moveTo(x - h, y - h);
        p.lineTo(x + h, y + h);
        p.moveTo(x - h, y + h);
        p.lineTo(x + h, y - h);
        break;
    case 'S':
        p.moveTo(x - h, y - h);
        p.lineTo(x + h, y - h);
        p.lineTo(x + h, y + h);
        p.lineTo(x - h, y + h);
        p.closePath();
        break;
    case 'T':
        p.moveTo(x, y - h);
        p.lineTo(x + h, y + h);
        p.lineTo(x - h, y + h);
        p.closePath();
        break;
    case 'D':
        p.moveTo(x, y - h);
        p.lineTo(x + h, y);
        p.lineTo(x, y + h);
        p.lineTo(x - h, y);
        p.closePath();
        break;
    case 'L': // a line: a filled circle
        p.arc(x, y, h, 0, 2 * pi);
        p.fill();
        return;
    case 'P': // the pole of a plane: an open triangle
    {
        // An equilateral triangle about (x, y): t is the distance to its corners, 0.866 and 0.5
        // the sine and cosine of 60 degrees. Size 2 gives t = 1.2, the tip 1.2 above the centre
        // and the base 0.6 below it. 'T' differs: it fills the square of the symbol's size.
        const double t = size * 0.6;
        p.moveTo(x, y - t);
        p.lineTo(x + t * 0.866, y + t * 0.5);
        p.lineTo(x - t * 0.866, y + t * 0.5);
        p.closePath();
        break;
    }
    default:
        return;
    }
    p.stroke();
}

// A symbol of a layer's style, size across, centred at (x, y), in its
// colour: open shapes drawn in their outline, filled ones filled and
// outlined (the outline keeps open and filled symbols the same size).
void styledSymbol(Painter& p, double x, double y, SymbolShape shape, double size, bool filled,
                  Colour colour, double lineWidth) {
    // The shapes are scaled apart so that they look about equally large. At size 2 the circle
    // covers 3.14; a full square would cover 4 and covers 2.89 at 0.85, a plain diamond would
    // cover 2 and covers 2.65 at 1.15.
    const double h = size / 2;
    p.setColour(colour);
    p.setLineWidth(lineWidth);
    switch (shape) {
    case SymbolShape::Circle:
        p.arc(x, y, h, 0, 2 * pi);
        p.closePath();
        break;
    case SymbolShape::Triangle: {
        const double t = size * 0.6;
        p.moveTo(x, y - t);
        p.lineTo(x + t * 0.866, y + t * 0.5);
        p.lineTo(x - t * 0.866, y + t * 0.5);
        p.closePath();
        break;
    }
    case SymbolShape::Square: {
        const double s = h * 0.85;
        p.moveTo(x - s, y - s);
        p.lineTo(x + s, y - s);
        p.lineTo(x + s, y + s);
        p.lineTo(x - s, y + s);
        p.closePath();
        break;
    }
    case SymbolShape::Diamond: {
        const double d = h * 1.15;
        p.moveTo(x, y - d);
        p.lineTo(x + d, y);
        p.lineTo(x, y + d);
        p.lineTo(x - d, y);
        p.closePath();
        break;
    }
    // A cross and a plus have no inside, so they are stroked at once and return before the fill;
    // the filled flag does not matter for them.
    case SymbolShape::Cross:
        p.moveTo(x - h, y - h);
        p.lineTo(x + h, y + h);
        p.moveTo(x - h, y + h);
        p.lineTo(x + h, y - h);
        p.stroke();
        return;
    case SymbolShape::Plus:
        p.moveTo(x - h, y);
        p.lineTo(x + h, y);
        p.moveTo(x, y - h);
        p.lineTo(x, y + h);
        p.stroke();
        return;
    case SymbolShape::Star: {
        // Five points, the first upwards; the inner corners at 0.45 of the
        // outer radius.
        const double outer = h * 1.2;
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 == 0 ? outer : outer * 0.45;
            // Ten corners 36 degrees apart, outer and inner in turn. The first lies at -90
            // degrees, which is upwards because y grows downwards. The first lineTo begins the
            // path, so none may be pending.
            const double a = -pi / 2 + i * pi / 5;
            p.lineTo(x + r * std::cos(a), y + r * std::sin(a));
        }
        p.closePath();
        break;
    }
    }
    // The second argument keeps the path after the fill, so that the stroke below can outline the
    // same shape.
    if (filled)
        p.fill(FillRule::Winding, true);
    p.stroke();
}

// A special symbol: a white halo under the coloured shape, so that it shows
// over filled bands too.
void specialSymbol(Painter& p, double x, double y, char letter, double size, double lineWidth) {
    // White goes first and three times as wide; the coloured stroke on top leaves one line width
    // of white on either side. At 0.25 the halo is 0.75 wide and shows 0.25 beside the line. In
    // the other order the white would cover the symbol.
    setGrey(p, 1.0);
    symbolShape(p, x, y, letter, size, lineWidth * 3);
    p.setColour(specialColour);
    symbolShape(p, x, y, letter, size, lineWidth);
}

// A ring with a dot in it. The white stroke keeps the path (the true), and the coloured one
// follows the same circle: 0.7 of white under 0.3 of colour leaves 0.2 units of white on each
// side. Only then does the dot start a path of its own. The legend draws its sample with this
// function too.
void maximumMark(Painter& p, double x, double y, double unit, Colour colour) {
    const double r = 1.3 * unit;
    p.arc(x, y, r, 0, 2 * pi);
    setGrey(p, 1.0);
    p.setLineWidth(0.7 * unit);
    p.stroke(true);
    p.setColour(colour);
    p.setLineWidth(0.3 * unit);
    p.stroke();
    p.arc(x, y, 0.35 * unit, 0, 2 * pi);
    p.fill();
}

// An eigenvector: a filled square with a white rim; the Fisher mean: a
// filled star of four points.
void axisShape(Painter& p, double x, double y, AxisMark kind, double size, double unit,
               Colour colour) {
    // A mark other than an eigenvector gets the star: its tips lie 0.75 of size from the centre,
    // its inner corners 0.22 of size both across and down.
    if (kind == AxisMark::Eigenvector) {
        p.moveTo(x - size / 2, y - size / 2);
        p.lineTo(x + size / 2, y - size / 2);
        p.lineTo(x + size / 2, y + size / 2);
        p.lineTo(x - size / 2, y + size / 2);
        p.closePath();
    } else {
        const double h = size * 0.75;
        const double w = size * 0.22;
        p.moveTo(x, y - h);
        p.lineTo(x + w, y - w);
        p.lineTo(x + h, y);
        p.lineTo(x + w, y + w);
        p.lineTo(x, y + h);
        p.lineTo(x - w, y + w);
        p.lineTo(x - h, y);
        p.lineTo(x - w, y - w);
        p.closePath();
    }
    // The rim is stroked before the fill. Its inner half is then covered by the colour, which
    // leaves 0.25 units of white outside the shape.
    setGrey(p, 1.0);
    p.setLineWidth(0.5 * unit);
    p.stroke(true);
    p.setColour(colour);
    p.fill();
}

// A unit vector (east, north, down) as the azimuth and colatitude of the
// projection; upward vectors are taken through the centre.
Direction directionOfVector(double east, double north, double down) {
    // A vector and its opposite are the same axis, and the downward end is the one used. East 0.5,
    // north 0, down -0.866 becomes -0.5, 0, 0.866: azimuth 270 degrees, colatitude 30. A
    // horizontal vector (down = 0) keeps its own end.
    if (down < 0) {
        east = -east;
        north = -north;
        down = -down;
    }
    // With east as the first argument the angle runs clockwise from north. atan2 gives -pi to pi,
    // so negative angles get a full turn added.
    double azimuth = std::atan2(east, north);
    if (azimuth < 0)
        azimuth += 2 * pi;
    // Rounding can leave a unit vector's down component a little above 1, for which acos would
    // give NaN; hence the clamp.
    return {azimuth, std::acos(std::clamp(down, -1.0, 1.0))};
}

// A points layer's symbol for a datum, and whether it is filled: the
// style's, or by the datum's kind as in the classic figure (the pole of a
// plane an open triangle, a line a circle) where the style asks for that.
std::pair<SymbolShape, bool> symbolOf(const LayerStyle& style, bool pole) {
    // By kind, a pole's triangle stays open whatever the style says about filling, while a line's
    // circle follows the style. Without symbolByKind the datum's kind makes no difference. datum()
    // and the legend both ask here, so that sample and symbol agree.
    if (style.symbolByKind)
        return pole ? std::pair{SymbolShape::Triangle, false}
                    : std::pair{SymbolShape::Circle, style.filled};
    return {style.symbol, style.filled};
}

// What a part of the drawing drew, for the legend.
struct DrawnKinds {
    // The flags are set as things are drawn and not cleared again; finish() writes a legend entry
    // for a flag that is set. Special symbols and special planes are noted in State instead, for
    // the whole figure.
    bool lines = false;
    bool poles = false;
    // The plus and the diamond of symbol(), listed in the legend as lower and upper hemisphere.
    bool plus = false;
    bool diamond = false;
    bool planes = false;
    bool smallCircles = false;
    bool bestFit = false;
    bool eigenvectors = false;
    bool mean = false;
    bool maximum = false;
    // Lets finish() merge the classic layers without a label into the classic drawing, so that two
    // such layers with poles share one "poles to planes" entry.
    void add(const DrawnKinds& other) {
        lines |= other.lines;
        poles |= other.poles;
        plus |= other.plus;
        diamond |= other.diamond;
        planes |= other.planes;
        smallCircles |= other.smallCircles;
        bestFit |= other.bestFit;
        eigenvectors |= other.eigenvectors;
        mean |= other.mean;
        maximum |= other.maximum;
    }
};

// The critical zones of a kinematic analysis: light enough that the data
// and the circles show through.
constexpr double zoneOpacity = 0.3;

// The name of a layer's group where the style has no label. The switch has no default, so that a
// compiler can warn when a new kind is missing; the return at the end serves values that are no
// enumerator.
std::string kindWords(LayerKind kind) {
    switch (kind) {
    case LayerKind::Density:
        return "density";
    case LayerKind::Points:
        return "points";
    case LayerKind::GreatCircles:
        return "great circles";
    case LayerKind::SmallCircles:
        return "small circles";
    case LayerKind::Eigen:
        return "eigenvectors";
    case LayerKind::Mean:
        return "mean";
    case LayerKind::Ellipse:
        return "ellipse";
    case LayerKind::Maximum:
        return "maximum";
    case LayerKind::PlanarSliding:
        return "planar sliding";
    case LayerKind::WedgeSliding:
        return "wedge sliding";
    case LayerKind::FlexuralToppling:
        return "flexural toppling";
    case LayerKind::DirectToppling:
        return "direct toppling";
    case LayerKind::Faults:
        return "faults";
    case LayerKind::Hoeppener:
        return "Hoeppener plot";
    case LayerKind::RightDihedra:
        return "right dihedra";
    case LayerKind::Misfits:
        return "misfits";
    }
    return "layer";
}

} // namespace

// Everything the canvas remembers between calls. Sections are only appended, so an index into them
// stays good for the whole figure and can be kept by layers, densities and histograms.
struct FigureCanvas::State {
    // One part of the figure: a group in SVG.
    struct Section {
        std::string id;
        std::string label;
        // The part's name for a part of the classic drawing; empty for a
        // layer.
        std::string part;
        // Held by pointer so that the recording stays where it is when the vector of sections
        // grows. A Painter& taken from part() therefore survives a later addSection(); a reference
        // to the Section itself would not.
        std::unique_ptr<PaintRecording> recording = std::make_unique<PaintRecording>();
    };
    struct Layer {
        LayerStyle style;
        // Its group; none for a classic layer without an id, which draws in
        // the parts' groups.
        std::optional<std::size_t> section;
        DrawnKinds drawn;
        // A Maximum layer's densest node: its value and direction.
        std::optional<std::pair<double, Direction>> maximum;
    };
    // The levels and look of one density, for its legend.
    struct DensityLegend {
        // One label for each contour level in use, at the same index as the level; the legend
        // lists them from the last to the first.
        std::vector<std::string> levelLabels;
        DensityMethod method = DensityMethod::Cone;
        // The right dihedra: levels in percent of the faults.
        bool percentOfFaults = false;
        bool fill = false;
        ColourMap colourMap = ColourMap::Viridis;
        bool lines = true;
        Colour lineColour;
        // In the figure's units, already settled by density(): the style's width, or 0.22 units
        // where the style gives none.
        double lineWidth = 0.0;
        // The densest node: its value and the direction of its point.
        std::optional<std::pair<double, Direction>> maximum;
        Colour maximumColour;
        // The section that takes the maximum's mark; none for the classic
        // drawing's own part.
        std::optional<std::size_t> section;
    };

    // Filled bands, then the net, then everything else in the order drawn.
    std::vector<Section> sections;
    // The ids of the sections and also those of the band groups nested in the first section, since
    // both land in one document.
    std::set<std::string> ids;
    std::vector<Layer> layers;
    // An index and not a pointer, because adding a layer may move the others. Empty outside a
    // layer.
    std::optional<std::size_t> activeLayer;
    // The spots of the data symbols drawn, by layer and kind.
    std::unordered_set<std::uint64_t> drawnSpots;
    // Set as soon as a Maximum layer begins; finish() then leaves out the marks of the single
    // densities, also of those drawn before that layer.
    bool maximumLayer = false;
    // What was drawn while no layer was active.
    DrawnKinds classicDrawn;
    // A set, so a letter drawn many times gets one legend entry, and the entries come in the order
    // of the characters.
    std::set<char> specialLetters;
    bool specialPlanes = false;
    // One entry for each call of density() that got past the Maximum case, in the order of the
    // calls.
    std::vector<DensityLegend> densities;
    // The misfit histograms, drawn below the legend in their layers' groups.
    struct MisfitHistogram {
        std::vector<double> angles;
        Colour colour;
        std::optional<std::size_t> section;
        std::string label;
    };
    std::vector<MisfitHistogram> misfits;
    // The first polyline of a figure is taken as the primitive circle; this tells it from the
    // later ones.
    bool primitiveDrawn = false;

    // The extent of the figure's contents. Drawing that has to survive the crop is added to it,
    // and writeFigure() receives it.
    FigureBox box;
    // One of the 120 design units in the figure's own measure: a width of 180 gives 1.5. Lengths
    // in this code are written as multiples of it.
    double unit = 1.0;
    // From the diagram's own units to the figure's. Projected points are multiplied by it and then
    // placed about the centre.
    double scale = 1.0;
    double centreX = 0.0;
    double centreY = 0.0;
    double radius = 0.0;
    double circleTop = 0.0;
    double legendX = 0.0;
    // The crop of the finished figure: its top left corner in the frame,
    // and the scale to the width asked for.
    double cropX = 0.0;
    double cropY = 0.0;
    double fit = 1.0;

    // The order matters: bands() and net() reach these two by the indices 0 and 1, and part()
    // counts on both being there. Being first keeps them under the rest, however late they are
    // painted.
    State() {
        addSection("bands", "density bands", "bands");
        addSection("net", "net", "net");
    }
    Painter& bands() { return *sections[0].recording; }
    Painter& net() { return *sections[1].recording; }

    // An id for a group: letters, digits and hyphens, starting with a
    // letter, and unique in the document.
    std::string uniqueId(const std::string& wanted) {
        // "Set 1" gives "Set-1", a second one "Set-1-2", a third "Set-1-3"; "2nd" gives
        // "layer-2nd". A character of several bytes gives one hyphen for each byte. The casts to
        // unsigned char are needed because the character tests are undefined for negative values.
        std::string id;
        for (char c : wanted)
            id += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '-';
        if (id.empty() || !std::isalpha(static_cast<unsigned char>(id.front())))
            id = "layer-" + id;
        std::string unique = id;
        // Numbering starts at 2, the unnumbered id being the first. The loop ends because ids
        // holds finitely many names.
        for (int n = 2; ids.count(unique); ++n)
            unique = id + "-" + std::to_string(n);
        ids.insert(unique);
        return unique;
    }
    // Returns the new section's index. The wanted id may come out changed by uniqueId(), so a
    // section is to be found by its index or part, not by the id asked for.
    std::size_t addSection(const std::string& id, const std::string& label,
                           const std::string& part) {
        Section section;
        section.id = uniqueId(id);
        section.label = label;
        section.part = part;
        sections.push_back(std::move(section));
        return sections.size() - 1;
    }

    // The pointer is good until the next beginLayer(), which may move the layers.
    const Layer* layer() const { return activeLayer ? &layers[*activeLayer] : nullptr; }
    // Whether what is drawn now takes the classic look.
    bool classic() const { return !activeLayer || layers[*activeLayer].style.classic; }
    // Null stands for the classic look, both without a layer and in a classic layer. Callers that
    // need settings a classic layer has as well, such as fillBands, must ask layer() instead.
    const LayerStyle* style() const { return classic() ? nullptr : &layers[*activeLayer].style; }
    DrawnKinds& drawn() { return activeLayer ? layers[*activeLayer].drawn : classicDrawn; }

    // Where the classic drawing's part is painted: the active layer's group,
    // or the part's own group (the last one, if it is the part's).
    Painter& part(const char* name, const char* label) {
        // A layer with a group of its own takes everything drawn in it, whatever part is asked
        // for.
        if (activeLayer && layers[*activeLayer].section)
            return *sections[*layers[*activeLayer].section].recording;
        // Only the last section is reused, since painting into an earlier one would put new
        // drawing under what came between. Asking for "data", "constructions" and "data" gives
        // three sections, the third with the id "data-2". A layer's section has an empty part and
        // so is not taken for a classic one.
        if (sections.size() <= 2 || sections.back().part != name)
            addSection(name, label, name);
        return *sections.back().recording;
    }
};

// Nothing goes to the sink before finish(). The layout in the new State is still zero, so start()
// has to follow before any drawing.
FigureCanvas::FigureCanvas(ByteSink& sink, FigureOptions options, std::string outputName)
    : sink_(sink), options_(options), outputName_(std::move(outputName)),
      state_(std::make_unique<State>()) {}

// Defined here and not in the header because State is complete only in this file, and deleting it
// needs the complete type.
FigureCanvas::~FigureCanvas() = default;

DeviceFrame FigureCanvas::start(const Diagram& diagram) {
    // With a width of 120 the unit is 1. A title, the line of N and a rotation make three header
    // lines, 17 high; the circle's top is then at 25, its radius 37, its centre at (42, 62), and
    // the legend starts at x = 87.
    State& s = *state_;
    s.unit = options_.width / designWidth;
    const double u = s.unit;
    // The line with N and the projection is there whenever the header is; title and rotation add
    // one each. header() must write the same lines, or the text runs into the circle or leaves a
    // gap.
    const int headerLines = options_.header ? (diagram.settings.title.empty() ? 0 : 1) + 1 +
                                                  (diagram.settings.rotation ? 1 : 0)
                                            : 0;
    const double headerHeight = headerLines > 0 ? 2.0 * u + headerLines * 5.0 * u : 0.0;
    const double diameter = 74.0 * u;
    // The diagram's diameter must not be zero. One of 148 on a figure of unit 1 gives 0.5.
    s.scale = diameter / diagram.settings.diameter;
    s.radius = diameter / 2;
    const double left = 5.0 * u;
    s.circleTop = headerHeight + 8.0 * u;
    s.centreX = left + s.radius;
    s.centreY = s.circleTop + s.radius;
    s.legendX = left + diameter + 8.0 * u;

    // The frame tells the caller how to turn diagram coordinates into those passed to the drawing
    // methods: the origin at the top left of the circle's square, y downwards, one scale for both
    // axes so that the circle stays round, and no rounding to whole units.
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
    const double left = frame.originX;
    if (options_.header) {
        Painter& p = s.part("header", "header");
        setGrey(p, 0.0);
        // The baseline of the first line. Each line written moves it on by 5 units, the height
        // start() reserved for a line.
        double y = 4.5 * u;
        if (!diagram.settings.title.empty()) {
            figureText(p, s.box, left, y, figureShownText(diagram.settings.title), 4.2 * u, true);
            y += 5.0 * u;
        }
        // Whatever is neither both nor upper is named the lower hemisphere.
        const Hemisphere hemisphere = diagram.settings.hemisphere;
        const std::string side = hemisphere == Hemisphere::Both    ? "both hemispheres"
                                 : hemisphere == Hemisphere::Upper ? "upper hemisphere"
                                                                   : "lower hemisphere";
        const std::string projection = diagram.settings.projection == Projection::EqualAngle
                                           ? "equal-angle projection"
                                           : "equal-area projection";
        figureText(p, s.box, left, y,
                   "N = " + std::to_string(diagram.data.sampleSize) + ", " + side + ", " +
                       projection,
                   3.2 * u);
        y += 5.0 * u;
        // Reads for example "rotated 30 degrees about 045/10", the axis as trend and plunge.
        if (const auto& rotation = diagram.settings.rotation)
            figureText(p, s.box, left, y,
                       "rotated " + numberText(rotation->angle) + " degrees about " +
                           givenAngle(rotation->trend, 3) + "/" + givenAngle(rotation->plunge, 2),
                       3.2 * u);
    }

    // The north mark and its letter.
    Painter& p = s.part("primitive", "primitive circle");
    setGrey(p, 0.0);
    // The mark stands on the top of the circle, where azimuth 0 lies. The section opened for it is
    // used again by polyline() for the circle itself if nothing else has opened one in between.
    const double top = s.centreY - s.radius;
    p.setLineWidth(0.35 * u);
    p.moveTo(s.centreX, top);
    p.lineTo(s.centreX, top - 3.0 * u);
    p.stroke();
    // Text is placed by its left end, so half the advance is taken off to centre the letter over
    // the mark.
    const double advance = p.textAdvance("N", 3.4 * u, true);
    figureText(p, s.box, s.centreX - advance / 2, top - 3.8 * u, "N", 3.4 * u, true);
    // Two opposite corners of the circle's square are enough to keep the whole circle in the crop.
    s.box.add(s.centreX - s.radius, top);
    s.box.add(s.centreX + s.radius, s.centreY + s.radius);

    if (options_.tickMarks) {
        p.setLineWidth(0.25 * u);
        // Starts at 10 because the north mark already stands at 0. The ticks at 90, 180 and 270
        // are 2 units long, the others 1.2.
        for (int degrees = 10; degrees < 360; degrees += 10) {
            const double a = degrees * pi / 180;
            const double length = (degrees % 90 == 0 ? 2.0 : 1.2) * u;
            // Azimuth runs clockwise from north, so sine gives x and cosine gives y, subtracted
            // because y grows downwards. 90 degrees falls on the right edge of the circle.
            p.moveTo(s.centreX + s.radius * std::sin(a), s.centreY - s.radius * std::cos(a));
            p.lineTo(s.centreX + (s.radius + length) * std::sin(a),
                     s.centreY - (s.radius + length) * std::cos(a));
            s.box.add(s.centreX + (s.radius + length) * std::sin(a),
                      s.centreY - (s.radius + length) * std::cos(a));
        }
        // All ticks are in one path and stroked once.
        p.stroke();
    }

    if (options_.net) {
        // The equatorial net of the projection: great circles striking north-south
        // every 10 degrees of dip, and small circles about the north-south
        // axis every 10 degrees.
        Painter& net = s.net();
        // The clip lasts until endClip(); the stroke must come before that, or the curves are
        // drawn without it.
        net.beginClipCircle(s.centreX, s.centreY, s.radius);
        const DiagramGeometry& geometry = diagram.geometry;
        // Adds one curve to the path, t running through half a turn in 120 steps of 1.5 degrees.
        // Beginning each curve with moveTo keeps it from being joined to the one before. The
        // points go through the diagram's own projection, so the net fits equal-angle and
        // equal-area diagrams alike.
        auto curve = [&](auto vector) {
            constexpr int steps = 120;
            for (int i = 0; i <= steps; ++i) {
                const double t = pi * i / steps;
                const auto [east, north, down] = vector(t);
                const Direction d = directionOfVector(east, north, down);
                const ProjectedPoint pt = projectDirection(geometry, diagram.settings.projection,
                                                           d.azimuth, d.colatitude);
                const double x = s.centreX + pt.east * s.scale;
                const double y = s.centreY - pt.north * s.scale;
                if (i == 0)
                    net.moveTo(x, y);
                else
                    net.lineTo(x, y);
            }
        };
        // One loop serves both families. As a dip, 30 gives the great circle through north, the
        // direction east plunging 30 degrees, and south; 150 gives its mirror image on the west
        // side, 90 the north-south diameter. As an angle from the north axis, 30 gives the small
        // circle around north, 150 the one around south. Down is not negative for these t, so no
        // point is flipped to the other side.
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
        net.setLineWidth(0.12 * u);
        net.stroke();
        net.endClip();
    }
}

void FigureCanvas::line(double x1, double y1, double x2, double y2) {
    // A single stroke of the data part; it sets no flag and so brings no legend entry.
    State& s = *state_;
    Painter& p = s.part("data", "data");
    if (const LayerStyle* style = s.style())
        p.setColour(style->colour);
    else
        setGrey(p, 0.0);
    p.setLineWidth(0.22 * s.unit);
    p.moveTo(x1, y1);
    p.lineTo(x2, y2);
    p.stroke();
}

void FigureCanvas::zone(const std::vector<CanvasPoint>& outline) {
    State& s = *state_;
    // Fewer than three points enclose no area.
    if (outline.size() < 3)
        return;
    Painter& p = s.part("data", "data");
    p.setColour(s.style() ? s.style()->colour : black);
    lineThrough(p, outline);
    p.closePath();
    // The opacity applies to the fills that follow, so it is put back to 1 at once; otherwise
    // later symbols in the same section would be translucent too. The fill keeps the path for the
    // outline drawn last.
    p.setFillOpacity(zoneOpacity);
    p.fill(FillRule::Winding, true);
    p.setFillOpacity(1.0);
    p.setLineWidth(0.15 * s.unit);
    p.stroke();
}

void FigureCanvas::misfitHistogram(const std::vector<double>& angles) {
    // Nothing is drawn yet: the place below the legend is known only in finish(). Colour, group
    // and label are taken now because finish() closes the active layer before it draws.
    State& s = *state_;
    const State::Layer* layer = s.layer();
    s.misfits.push_back({angles, layer ? layer->style.colour : black,
                         layer ? layer->section : std::nullopt,
                         layer && !layer->style.label.empty() ? layer->style.label
                                                             : "misfit angles"});
}

// Drawn as a line's symbol, not as a pole; the colour number has no effect on a figure.
void FigureCanvas::point(double x, double y, int colour) {
    datum(x, y, colour, false);
}

void FigureCanvas::polyline(const std::vector<CanvasPoint>& points) {
    State& s = *state_;
    // The primitive circle; drawn again, the great circle of a horizontal
    // plane.
    const bool primitive = !s.primitiveDrawn;
    s.primitiveDrawn = true;
    // A later polyline in a layer with its own look is drawn as a great circle, in the layer's
    // colour, width and dash; in the classic look it is a black line as heavy as the primitive
    // circle.
    if (!primitive && !s.classic()) {
        greatCircle(points, false);
        return;
    }
    Painter& p = primitive ? s.part("primitive", "primitive circle") : s.part("data", "data");
    setGrey(p, 0.0);
    p.setLineWidth(0.35 * s.unit);
    lineThrough(p, points);
    p.stroke();
}

void FigureCanvas::datum(double x, double y, int, bool pole) {
    State& s = *state_;
    (pole ? s.drawn().poles : s.drawn().lines) = true;
    // A symbol on the spot of one already drawn, of the same layer and kind,
    // adds nothing the figure can show: one is drawn a spot, a square of a
    // fifth of the symbol's size (at most a pixel of a PNG), which the
    // symbols drawn there cover four fifths of. So a figure of millions of
    // data stays of the size and memory of the spots it covers.
    const double spot = options_.format == FigureFormat::Png
                            ? std::max(25.4 / options_.dpi, options_.symbolSize / 5.0)
                            : options_.symbolSize / 5.0;
    // Numbers the squares along one axis and keeps 20 bits, so that a negative or very large
    // number cannot spill into the neighbouring fields of the key. With a spot of 0.4, the
    // coordinate 10.3 falls in square 25.
    const auto cell = [spot](double v) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(v / spot)) &
                                          0xFFFFF);
    };
    // From the lowest bit: 20 bits for y, 20 for x, bit 41 for the kind, and from bit 42 the
    // layer's index plus one, 0 meaning no layer. So a pole does not hide a line on the same spot,
    // nor one layer's symbol that of another.
    const std::uint64_t key =
        (static_cast<std::uint64_t>(s.activeLayer ? *s.activeLayer + 1 : 0) << 42) |
        (static_cast<std::uint64_t>(pole) << 41) | (cell(x) << 20) | cell(y);
    // insert() reports false for a key already there: the first symbol on a spot stays and the
    // later ones are dropped.
    if (!s.drawnSpots.insert(key).second)
        return;
    Painter& p = s.part("data", "data");
    // A style without a positive symbol size falls back on the size in the options.
    if (const LayerStyle* style = s.style()) {
        const double size = style->symbolSize > 0 ? style->symbolSize : options_.symbolSize;
        const auto [shape, filled] = symbolOf(*style, pole);
        styledSymbol(p, x, y, shape, size, filled, style->colour, 0.18 * s.unit);
    } else {
        setGrey(p, 0.0);
        symbolShape(p, x, y, pole ? 'P' : 'L', options_.symbolSize, 0.18 * s.unit);
    }
}

bool FigureCanvas::symbol(double x, double y, char letter, bool special) {
    State& s = *state_;
    // As on the classic devices, a letter without a symbol draws nothing.
    if (std::string_view("XYZ+*STD").find(letter) == std::string_view::npos)
        return true;
    Painter& p = s.part("data", "data");
    // A special symbol ignores the layer's style: it is 1.4 times the size in the options and dark
    // red. Its letter is noted for the whole figure, whichever layer is active.
    if (special) {
        specialSymbol(p, x, y, letter, options_.symbolSize * 1.4, 0.25 * s.unit);
        s.specialLetters.insert(letter);
    } else {
        const LayerStyle* style = s.style();
        const double size =
            style && style->symbolSize > 0 ? style->symbolSize : options_.symbolSize;
        p.setColour(style ? style->colour : black);
        symbolShape(p, x, y, letter, size, 0.2 * s.unit);
        (letter == '+' ? s.drawn().plus : s.drawn().diamond) = true;
    }
    return true;
}

void FigureCanvas::greatCircle(const std::vector<CanvasPoint>& points, bool special) {
    State& s = *state_;
    Painter& p = s.part("data", "data");
    // A special plane is drawn without the layer's style, so that it stands out the same way in
    // all layers, and is noted for the figure and not for the layer.
    const LayerStyle* style = special ? nullptr : s.style();
    if (special)
        p.setColour(specialColour);
    else if (style)
        p.setColour(style->colour);
    else
        setGrey(p, 0.0);
    // The style's width if it gives one, otherwise 0.3 units for a special plane and 0.2 for an
    // ordinary one.
    const double width =
        style && style->lineWidth > 0 ? style->lineWidth : (special ? 0.3 : 0.2) * s.unit;
    p.setLineWidth(width);
    lineThrough(p, points);
    strokeDashed(p, style ? dashOf(style->dash, s.unit) : std::vector<double>{});
    if (special)
        s.specialPlanes = true;
    else
        s.drawn().planes = true;
}

void FigureCanvas::construction(const std::vector<CanvasPoint>& points, Construction kind) {
    State& s = *state_;
    const double u = s.unit;
    Painter& p = s.part("constructions", "constructions");
    const LayerStyle* style = s.style();
    // A layer's style replaces the colour and, if positive, the width, but not the dash, which
    // depends on the kind of construction: 1.2 units drawn and 0.72 left open for the best-fit
    // circle. The legend's bestFitDash repeats these lengths, so change both together.
    auto curve = [&](Rgb colour, double width, double dash) {
        p.setColour(style ? style->colour : colour);
        p.setLineWidth(style && style->lineWidth > 0 ? style->lineWidth : width);
        lineThrough(p, points);
        strokeDashed(p, dash > 0 ? std::vector<double>{dash, dash * 0.6} : std::vector<double>{});
    };
    switch (kind) {
    case Construction::SmallCircle:
        curve(smallCircleColour, 0.25 * u, 0);
        s.drawn().smallCircles = true;
        break;
    case Construction::BestFitCircle:
        curve(bestFitColour, 0.3 * u, 1.2 * u);
        s.drawn().bestFit = true;
        break;
    // The cone raises the same flag as the Fisher mean's mark, because one legend entry covers
    // both.
    case Construction::ConfidenceCone:
        curve(meanColour, 0.3 * u, 0);
        s.drawn().mean = true;
        break;
    }
}

void FigureCanvas::axisMark(double x, double y, AxisMark kind, std::string_view label) {
    State& s = *state_;
    const double u = s.unit;
    const State::Layer* layer = s.layer();
    // In a Maximum layer a mark stands for the densest point, whatever its kind; it gets the ring
    // and dot, and its label is not written.
    if (layer && layer->style.kind == LayerKind::Maximum) {
        Painter& p = s.part("maximum", "density maximum");
        maximumMark(p, x, y, u, layer->style.classic ? black : layer->style.colour);
        s.drawn().maximum = true;
        return;
    }
    Painter& p = s.part("constructions", "constructions");
    const LayerStyle* style = s.style();
    const double size = options_.symbolSize * 1.3;
    const Rgb colour = style                           ? style->colour
                       : kind == AxisMark::Eigenvector ? bestFitColour
                                                       : meanColour;
    axisShape(p, x, y, kind, size, u, colour);
    if (kind == AxisMark::Eigenvector) {
        // The label beside the mark, with a white halo.
        const double textSize = 2.8 * u;
        // Up and to the right of the mark, clear of its square.
        const double tx = x + size * 0.7;
        const double ty = y - size * 0.5;
        setGrey(p, 1.0);
        // The white text with a halo goes first and the coloured one on top at the same place.
        // Only the second is given the box, which is enough as both have the same size and
        // position.
        p.text(tx, ty, std::string(label), textSize, true, 0.0, 0.5 * u);
        p.setColour(colour);
        figureText(p, s.box, tx, ty, std::string(label), textSize, true);
        s.drawn().eigenvectors = true;
    } else {
        s.drawn().mean = true;
    }
}

bool FigureCanvas::density(const Diagram& diagram, const DeviceFrame& frame,
                           const DensityMatrix& matrix) {
    State& s = *state_;
    const double u = s.unit;
    const DiagramGeometry& geometry = diagram.geometry;
    const State::Layer* layer = s.layer();
    // Found before anything is drawn, since a Maximum layer needs nothing else and the other
    // densities keep it for finish().
    const DensityPeak peak = densityMaximum(matrix, geometry);
    const Direction peakDirection = nodeDirection(geometry, peak.column, peak.row);

    if (layer && layer->style.kind == LayerKind::Maximum) {
        // The densest point alone, in the layer's colour.
        const ProjectedPoint pt =
            projectEqualArea(geometry, peakDirection.azimuth, peakDirection.colatitude);
        Painter& p = s.part("maximum", "density maximum");
        maximumMark(p, s.centreX + pt.east * s.scale, s.centreY - pt.north * s.scale, u,
                    layer->style.classic ? black : layer->style.colour);
        s.drawn().maximum = true;
        // Value and direction are kept in the layer, so that the legend can write them out; a
        // maximum marked through axisMark() has no value, and its entry says just "density
        // maximum".
        s.layers[*s.activeLayer].maximum.emplace(peak.value, peakDirection);
        return true;
    }

    ContourSettings settings;
    settings.frame = frame;
    settings.radius = geometry.radius;
    const auto& levels = diagram.settings.contourLevels;
    // Levels beyond maxContourLevels are left out here. The bands, the lines and the legend's
    // labels all follow this count, so they stay in step.
    settings.levelCount = static_cast<int>(std::min<std::size_t>(levels.size(), maxContourLevels));
    State::DensityLegend legend;
    legend.method = diagram.settings.densityMethod;
    legend.percentOfFaults = layer && layer->style.kind == LayerKind::RightDihedra;
    for (int k = 0; k < settings.levelCount; ++k) {
        settings.level[k] = levels[k].value;
        legend.levelLabels.push_back(levels[k].label);
    }
    // What a layer draws is its style's, also in the classic look; the
    // classic look keeps the classic colours.
    const LayerStyle* style = s.style();
    legend.fill = layer ? layer->style.fillBands : options_.fill;
    legend.colourMap = layer ? layer->style.colourMap : options_.colourMap;
    legend.lines = layer ? layer->style.contourLines : true;
    legend.lineColour = style ? style->colour : Colour{contourGrey, contourGrey, contourGrey};
    legend.lineWidth = style && style->lineWidth > 0 ? style->lineWidth : 0.22 * u;
    legend.maximum.emplace(peak.value, peakDirection);
    legend.maximumColour = style ? style->colour : black;
    // Without a section the mark of the maximum goes to the classic "maximum" part, over
    // everything drawn so far; with one it goes on top of the layer's own group.
    if (layer && !layer->style.classic)
        legend.section = layer->section;
    // The option turns the labels on for all densities, a layer's style for its own.
    const bool labelled = options_.contourLabels || (layer && layer->style.contourLabels);
    // Bands and lines are traced from the same node positions.
    const NodePositions nodes = nodePositions(geometry, frame.yGrowsDownwards());

    if (legend.fill) {
        // Bands go to the first section even for a layer, so that they lie under the net and the
        // data of other layers. The layer's own group therefore does not hold them, and a layer
        // with an id gets a nested group here, such as "set1-bands" for "set1".
        Painter& p = s.bands();
        const bool named = layer && !layer->style.id.empty();
        if (named)
            p.beginGroup(
                s.uniqueId(layer->style.id + "-bands"),
                (layer->style.label.empty() ? std::string("density") : layer->style.label) +
                    " bands");
        p.beginClipCircle(s.centreX, s.centreY, s.radius);
        // Each level's region in one path: the triangles share their edges
        // and turn the same way, so the filling shows no seams.
        const auto regions = densityRegions(matrix, geometry, nodes, settings);
        for (int k = 0; k < settings.levelCount; ++k) {
            if (regions[k].empty())
                continue;
            // The polygons of a level are added to one path, each closed on its own, and filled
            // together below; the fill also clears the path for the next level.
            for (const DevicePolygon& polygon : regions[k]) {
                p.moveTo(polygon.front().x, polygon.front().y);
                for (std::size_t i = 1; i < polygon.size(); ++i)
                    p.lineTo(polygon[i].x, polygon[i].y);
                p.closePath();
            }
            // The legend calls bandColour() with the same map, index and count, which is what
            // makes its boxes match the bands.
            p.setColour(bandColour(legend.colourMap, k, settings.levelCount));
            p.fill(FillRule::Winding);
        }
        p.endClip();
        if (named)
            p.endGroup();
    }

    if (legend.lines) {
        // One path per level.
        Painter& p = s.part("contours", "contour lines");
        p.setColour(legend.lineColour);
        p.setLineWidth(legend.lineWidth);
        const auto levelSegments = contourLevelSegments(matrix, geometry, nodes, settings);
        // Without labels the tracer's segments can be drawn in any order, each with its own
        // moveTo. Labels need whole lines to sit on, so that branch has them joined first.
        if (!labelled) {
            for (const auto& segments : levelSegments) {
                if (segments.empty())
                    continue;
                for (const DeviceSegment& segment : segments) {
                    p.moveTo(segment.x1, segment.y1);
                    p.lineTo(segment.x2, segment.y2);
                }
                p.stroke();
            }
        } else {
            ContourLabelLayout layout;
            layout.textSize = 2.2 * u;
            // Measures with the painter and the size that draw the labels later, so that the gap
            // in the line fits the text. The function refers to layout and p, which outlive the
            // call of labelContours().
            layout.advance = [&](const std::string& text) {
                return p.textAdvance(text, layout.textSize, false);
            };
            layout.centreX = s.centreX;
            layout.centreY = s.centreY;
            layout.radius = s.radius;
            // Replaces the default spacing by one that grows with the figure.
            layout.spacing = 45.0 * u;
            const LabelledContours labelled = labelContours(
                levelSegments, {legend.levelLabels.begin(), legend.levelLabels.end()}, layout);
            for (const auto& pieces : labelled.pieces) {
                if (pieces.empty())
                    continue;
                // The pieces already leave room for the labels, so the line does not run through
                // the text.
                for (const Polyline& piece : pieces) {
                    p.moveTo(piece.front().x, piece.front().y);
                    for (std::size_t i = 1; i < piece.size(); ++i)
                        p.lineTo(piece[i].x, piece[i].y);
                }
                p.stroke();
            }
            // Over filled bands, a white halo keeps the text legible on the
            // dark colours.
            for (const ContourLabel& label : labelled.labels) {
                // The halo has to come first, and the colour must be set back to the line's, as
                // the text itself is drawn with whatever is current.
                if (legend.fill) {
                    p.setColour(white);
                    p.text(label.x, label.y, label.text, layout.textSize, false, label.angle,
                           0.5 * u);
                    p.setColour(legend.lineColour);
                }
                p.text(label.x, label.y, label.text, layout.textSize, false, label.angle);
            }
        }
    }
    // Moved, so legend must not be used after this line.
    s.densities.push_back(std::move(legend));
    return true;
}

void FigureCanvas::beginLayer(const LayerStyle& style) {
    State& s = *state_;
    // Layers do not nest: beginning one ends the one before.
    endLayer();
    State::Layer layer;
    layer.style = style;
    // A name from the data or the command line, shown as the figure's other
    // texts are.
    layer.style.label = figureShownText(style.label);
    // The words for the kind name the group only. The style's own label stays empty, which is how
    // finish() tells a layer without a name.
    const std::string label = layer.style.label.empty() ? kindWords(style.kind) : layer.style.label;
    if (style.kind == LayerKind::Maximum)
        s.maximumLayer = true;
    // A layer gets its own group if it has an id or its own look. A classic layer without an id
    // gets none, and part() then sends its drawing to the classic parts.
    if (!style.id.empty() || !style.classic)
        layer.section = s.addSection(style.id.empty() ? "layer" : style.id, label, "");
    // Pushed first and then made active, so that the index points at the new layer.
    s.layers.push_back(std::move(layer));
    s.activeLayer = s.layers.size() - 1;
}

// The layer and its flags stay in State for the legend; only the drawing calls stop using it.
// Calling it with no layer active does nothing.
void FigureCanvas::endLayer() {
    state_->activeLayer.reset();
}

void FigureCanvas::finish(const Diagram& diagram) {
    State& s = *state_;
    // Needed before the legend: with a layer still active, part("legend") would return that
    // layer's group.
    endLayer();
    const double u = s.unit;

    // The words for a maximum: a value of 7.26 at azimuth 45 and colatitude 60 degrees gives
    // "maximum 7.3 at 045/30" in a lower-hemisphere diagram and "225/30" in an upper one.
    auto maximumText = [&](const std::pair<double, Direction>& maximum) {
        const Direction d = maximum.second;
        double trend = d.azimuth * 180 / pi;
        // An upper-hemisphere diagram shows each axis at its upward end.
        if (diagram.settings.hemisphere == Hemisphere::Upper)
            trend += 180;
        // Rounded first and wrapped afterwards, so 359.6 becomes 360 and then "000". Wrapping
        // before rounding could print "360".
        trend = std::fmod(std::lround(trend) + 360.0, 360.0);
        const double plunge = 90 - d.colatitude * 180 / pi;
        return "maximum " + oneDecimal(maximum.first) + " at " + wholeAngle(trend, 3) + "/" +
               wholeAngle(plunge, 2);
    };

    // The densest points: the classic drawing's over everything, a layer's
    // over its own drawing; none where a layer marks the maximum.
    std::vector<std::string> maximumTexts;
    for (const State::DensityLegend& density : s.densities) {
        // Left empty where no maximum is marked but pushed all the same: maximumTexts must have
        // the index of densities, and maximumLine() skips empty texts.
        std::string text;
        if (density.maximum && !s.maximumLayer) {
            const Direction d = density.maximum->second;
            const ProjectedPoint pt = projectEqualArea(diagram.geometry, d.azimuth, d.colatitude);
            Painter& p = density.section ? *s.sections[*density.section].recording
                                         : s.part("maximum", "density maximum");
            maximumMark(p, s.centreX + pt.east * s.scale, s.centreY - pt.north * s.scale, u,
                        density.maximumColour);
            text = maximumText(*density.maximum);
        }
        maximumTexts.push_back(text);
    }

    // The legend: the levels and their unit, then every kind of symbol used.
    Painter& p = s.part("legend", "legend");
    const double x = s.legendX;
    const double size = 2.7 * u;
    const double step = 4.2 * u;
    // The baseline of the next legend line. The helpers below all move it down, so the order of
    // their calls is the order of the legend.
    double y = s.circleTop + 2.0 * u;
    setGrey(p, 0.0);
    // Densities of one scale (method, levels, bands), one for each data set
    // say, share one list of levels; each keeps its maximum's line.
    auto sameScale = [](const State::DensityLegend& a, const State::DensityLegend& b) {
        // The line colour is not compared; densities that differ only in it still share a list,
        // whose lines are then drawn in grey.
        return a.levelLabels == b.levelLabels && a.method == b.method && a.fill == b.fill &&
               a.percentOfFaults == b.percentOfFaults &&
               a.colourMap == b.colourMap;
    };
    // A density's maximum: its mark and "maximum V at T/P".
    auto maximumLine = [&](std::size_t index) {
        if (maximumTexts[index].empty())
            return;
        maximumMark(p, x + 2.5 * u, y - 0.9 * u, u, s.densities[index].maximumColour);
        setGrey(p, 0.0);
        figureText(p, s.box, x + 6.5 * u, y, maximumTexts[index], size * 0.9);
        y += step;
    };
    for (std::size_t index = 0; index < s.densities.size(); ++index) {
        const State::DensityLegend& density = s.densities[index];
        const int levelCount = static_cast<int>(density.levelLabels.size());
        if (levelCount == 0)
            continue;
        // Only the density just before is compared, so densities of scales A, B and A get three
        // lists, while A, A and B get two.
        const bool continues = index > 0 && sameScale(s.densities[index - 1], density);
        if (continues) {
            maximumLine(index);
            continue;
        }
        // A list shared by densities of other colours draws its lines grey.
        bool shared = false;
        // Looks ahead over the densities that will use this list and asks whether one of them has
        // another line colour. A red and a blue density with the same levels get grey samples,
        // since neither colour would be right for both.
        for (std::size_t next = index + 1;
             next < s.densities.size() && sameScale(density, s.densities[next]); ++next)
            shared = shared || !(s.densities[next].lineColour == density.lineColour);
        // The unit of the method's levels in two lines.
        const DensityMethod method = density.method;
        // The unit depends on the method: a sigma method counts in sigma, the others in multiples
        // of something the method's description names on the second line.
        const bool sigma = isSigmaMethod(method);
        figureText(p, s.box, x, y,
                   density.percentOfFaults ? "percent of faults"
                   : sigma                 ? "sigma"
                                           : "multiples of",
                   size);
        y += step * 0.8;
        figureText(p, s.box, x, y,
                   density.percentOfFaults
                       ? std::string("in P quadrants")
                       : std::string(describeDensityMethod(method).figureLegend),
                   size);
        y += step;
        // The line of a classic density keeps its grey; a layer's its colour.
        const Colour edge = density.lines && !shared
                                ? density.lineColour
                                : Colour{contourGrey, contourGrey, contourGrey};
        // Highest level at the top, as on a colour bar.
        for (int k = levelCount - 1; k >= 0; --k) {
            const double boxTop = y - 2.4 * u;
            if (density.fill) {
                p.moveTo(x, boxTop);
                p.lineTo(x + 5.0 * u, boxTop);
                p.lineTo(x + 5.0 * u, boxTop + 3.2 * u);
                p.lineTo(x, boxTop + 3.2 * u);
                p.closePath();
                p.setColour(bandColour(density.colourMap, k, levelCount));
                p.fill(FillRule::Winding, true);
                p.setColour(edge);
                p.setLineWidth(0.15 * u);
                p.stroke();
            } else {
                // Without bands the sample is a line through the middle of that box, as wide as
                // the contours.
                p.setColour(edge);
                p.setLineWidth(density.lineWidth);
                p.moveTo(x, boxTop + 1.6 * u);
                p.lineTo(x + 5.0 * u, boxTop + 1.6 * u);
                p.stroke();
            }
            s.box.add(x, boxTop);
            setGrey(p, 0.0);
            std::string text = density.levelLabels[k];
            // A filled box stands for a range and a line for one value. Levels 2, 4 and 8 read
            // "over 8", "4 to 8" and "2 to 4" from the top when filled, otherwise "8", "4" and
            // "2".
            if (density.fill)
                text = k + 1 < levelCount ? text + " to " + density.levelLabels[k + 1]
                                          : "over " + text;
            figureText(p, s.box, x + 6.5 * u, y, text, size);
            y += step;
        }
        maximumLine(index);
        y += step * 0.4;
    }
    // One legend line: draw gets the centre of the sample, 2.5 units in and a little above the
    // baseline to sit level with the letters. Samples reach up to 5 units across and the text
    // starts at 6.5. The grey is set after draw because the sample leaves its own colour behind.
    auto entry = [&](const std::string& text, auto draw) {
        draw(x + 2.5 * u, y - 0.9 * u);
        setGrey(p, 0.0);
        figureText(p, s.box, x + 6.5 * u, y, text, size);
        y += step;
    };
    // This helper and those below return a function for entry() to call. What is passed to them is
    // copied into it, because the parameters are gone by the time it runs; p, u and the options
    // belong to finish() and can be referred to.
    auto plain = [&](char letter) {
        return [&, letter](double cx, double cy) {
            setGrey(p, 0.0);
            symbolShape(p, cx, cy, letter, options_.symbolSize, 0.2 * u);
        };
    };
    auto lineSample = [&](Colour colour, double width, const std::vector<double>& dash) {
        return [&, colour, width, dash](double cx, double cy) {
            p.setColour(colour);
            p.setLineWidth(width);
            p.moveTo(cx - 2.5 * u, cy);
            p.lineTo(cx + 2.5 * u, cy);
            strokeDashed(p, dash);
        };
    };
    // The same lengths as construction() uses for the best-fit circle.
    const std::vector<double> bestFitDash{1.2 * u, 1.2 * u * 0.6};
    auto meanSample = [&](Colour colour) {
        return [&, colour](double cx, double cy) {
            // A small ring for the cone with the star of the mean inside it.
            p.arc(cx, cy, 1.6 * u, 0, 2 * pi);
            p.setColour(colour);
            p.setLineWidth(0.3 * u);
            p.stroke();
            axisShape(p, cx, cy, AxisMark::FisherMean, options_.symbolSize * 1.3, u, colour);
        };
    };
    auto eigenSample = [&](Colour colour) {
        return [&, colour](double cx, double cy) {
            axisShape(p, cx, cy, AxisMark::Eigenvector, options_.symbolSize * 1.3, u, colour);
        };
    };
    auto maximumSample = [&](Colour colour) {
        return [&, colour](double cx, double cy) { maximumMark(p, cx, cy, u, colour); };
    };

    // The layers that name themselves or have a style of their own, in turn.
    DrawnKinds classicKinds = s.classicDrawn;
    for (const State::Layer& layer : s.layers) {
        const LayerStyle& style = layer.style;
        const DrawnKinds& d = layer.drawn;
        // A classic layer without a label has no entry of its own; its flags join those of the
        // classic drawing and are listed once at the end.
        if (style.classic && style.label.empty()) {
            classicKinds.add(d);
            continue;
        }
        const Colour colour = style.classic ? black : style.colour;
        const double symbolSize =
            !style.classic && style.symbolSize > 0 ? style.symbolSize : options_.symbolSize;
        // Draws the sample as datum() draws the data: the classic shapes in black, or the layer's
        // own symbol in its size and colour.
        auto symbolSample = [&, symbolSize](bool pole) {
            return [&, symbolSize, pole](double cx, double cy) {
                if (style.classic) {
                    setGrey(p, 0.0);
                    symbolShape(p, cx, cy, pole ? 'P' : 'L', options_.symbolSize, 0.2 * u);
                } else {
                    const auto [shape, filled] = symbolOf(style, pole);
                    styledSymbol(p, cx, cy, shape, symbolSize, filled, colour, 0.2 * u);
                }
            };
        };
        const double circleWidth =
            !style.classic && style.lineWidth > 0 ? style.lineWidth : 0.2 * u;
        const std::vector<double> circleDash =
            style.classic ? std::vector<double>{} : dashOf(style.dash, u);
        const Colour smallColour = style.classic ? smallCircleColour : colour;
        const Colour fitColour = style.classic ? bestFitColour : colour;
        const Colour meanLook = style.classic ? meanColour : colour;
        if (!style.label.empty()) {
            // A layer with a label gets a single entry with a sample chosen by its kind. The flags
            // of what was drawn are looked at only to pick the symbol of a Points layer.
            switch (style.kind) {
            case LayerKind::Points:
                if (d.plus || d.diamond)
                    entry(style.label, [&](double cx, double cy) {
                        p.setColour(colour);
                        symbolShape(p, cx, cy, d.plus ? '+' : 'D', symbolSize, 0.2 * u);
                    });
                else
                    entry(style.label, symbolSample(d.poles && !d.lines));
                break;
            case LayerKind::GreatCircles:
                entry(style.label, lineSample(colour, circleWidth, circleDash));
                break;
            case LayerKind::SmallCircles:
                entry(style.label, lineSample(smallColour, 0.25 * u, {}));
                break;
            case LayerKind::Faults:
                entry(style.label, lineSample(colour, circleWidth, circleDash));
                break;
            case LayerKind::Hoeppener:
                entry(style.label, symbolSample(true));
                break;
            case LayerKind::RightDihedra:
            case LayerKind::Density: {
                // A density shown by bands alone has no contour line to sample, so the colour
                // comes from its colour map.
                const bool filledOnly = !style.contourLines && style.fillBands;
                const Colour sample = filledOnly ? bandColour(style.colourMap, 1, 1)
                                      : style.classic
                                          ? Colour{contourGrey, contourGrey, contourGrey}
                                          : colour;
                entry(style.label, lineSample(sample, 0.22 * u, {}));
                break;
            }
            case LayerKind::Eigen:
                entry(style.label, eigenSample(fitColour));
                break;
            case LayerKind::Mean:
                entry(style.label, meanSample(meanLook));
                break;
            case LayerKind::Ellipse:
                entry(style.label, lineSample(meanLook, circleWidth, circleDash));
                break;
            case LayerKind::Maximum:
                entry(style.label, maximumSample(colour));
                break;
            case LayerKind::Misfits:
                // Its histogram, below the entries, is its own legend.
                break;
            case LayerKind::PlanarSliding:
            case LayerKind::WedgeSliding:
            case LayerKind::FlexuralToppling:
            case LayerKind::DirectToppling:
                // A small box with the same opacity and outline width as zone() uses, so that the
                // sample looks like the zone on the diagram.
                entry(style.label, [&, colour](double cx, double cy) {
                    p.moveTo(cx - 2.5 * u, cy - 1.4 * u);
                    p.lineTo(cx + 2.5 * u, cy - 1.4 * u);
                    p.lineTo(cx + 2.5 * u, cy + 1.4 * u);
                    p.lineTo(cx - 2.5 * u, cy + 1.4 * u);
                    p.closePath();
                    p.setColour(colour);
                    p.setFillOpacity(zoneOpacity);
                    p.fill(FillRule::Winding, true);
                    p.setFillOpacity(1.0);
                    p.setLineWidth(0.15 * u);
                    p.stroke();
                });
                break;
            }
            // The label has said it all, so the entries by flag below are skipped.
            continue;
        }
        // A layer of its own look without a name: the entries of the
        // classic figure in that look.
        if (d.lines)
            entry("lines", symbolSample(false));
        if (d.poles)
            entry("poles to planes", symbolSample(true));
        if (d.plus)
            entry("lower hemisphere", [&](double cx, double cy) {
                p.setColour(colour);
                symbolShape(p, cx, cy, '+', symbolSize, 0.2 * u);
            });
        if (d.diamond)
            entry("upper hemisphere", [&](double cx, double cy) {
                p.setColour(colour);
                symbolShape(p, cx, cy, 'D', symbolSize, 0.2 * u);
            });
        if (d.planes)
            entry("planes", lineSample(colour, circleWidth, circleDash));
        if (d.smallCircles)
            entry("small circles", lineSample(smallColour, 0.25 * u, {}));
        if (d.eigenvectors)
            entry("eigenvectors 1, 2, 3", eigenSample(fitColour));
        if (d.bestFit)
            entry("best-fit great circle", lineSample(fitColour, 0.3 * u, bestFitDash));
        if (d.mean)
            entry("Fisher mean, alpha95 cone", meanSample(meanLook));
        if (d.maximum)
            entry(layer.maximum ? maximumText(*layer.maximum) : "density maximum",
                  maximumSample(colour));
    }

    // The classic figure's entries.
    const DrawnKinds& c = classicKinds;
    if (c.lines)
        entry("lines", plain('L'));
    if (c.poles)
        entry("poles to planes", plain('P'));
    if (c.plus)
        entry("lower hemisphere", plain('+'));
    if (c.diamond)
        entry("upper hemisphere", plain('D'));
    if (c.planes)
        entry("planes", lineSample(black, 0.2 * u, {}));
    for (char letter : s.specialLetters)
        entry(std::string("symbol ") + letter, [&](double cx, double cy) {
            specialSymbol(p, cx, cy, letter, options_.symbolSize * 1.4, 0.25 * u);
        });
    if (s.specialPlanes)
        entry("special planes", lineSample(specialColour, 0.3 * u, {}));
    if (c.smallCircles)
        entry("small circles", lineSample(smallCircleColour, 0.25 * u, {}));
    if (c.eigenvectors)
        entry("eigenvectors 1, 2, 3", eigenSample(bestFitColour));
    if (c.bestFit)
        entry("best-fit great circle", lineSample(bestFitColour, 0.3 * u, bestFitDash));
    if (c.mean)
        entry("Fisher mean, alpha95 cone", meanSample(meanColour));
    if (c.maximum)
        entry("density maximum", maximumSample(black));

    // Each misfit histogram below the legend: the faults' misfit angles in
    // bins of 10 degrees up to 90 and one of all beyond (slip against the
    // shear stress), each bin a bar as long as its count, the count beside.
    for (const State::MisfitHistogram& histogram : s.misfits) {
        // Drawn in its layer's group where it has one, otherwise with the legend; either way it
        // takes its place from the same running y.
        Painter& q = histogram.section ? *s.sections[*histogram.section].recording : p;
        y += step * 0.4;
        setGrey(q, 0.0);
        figureText(q, s.box, x, y,
                   histogram.label + ", " + std::to_string(histogram.angles.size()) + " faults",
                   size);
        y += step;
        // 9.9 counts in bin 0, 10 in bin 1, 89.9 in bin 8, and 90 or more in bin 9. The clamp
        // keeps the index within the first nine bins, so a negative angle counts in bin 0.
        std::array<int, 10> counts{};
        for (const double angle : histogram.angles)
            ++counts[angle >= 90.0 ? 9
                                   : static_cast<std::size_t>(
                                         std::clamp(static_cast<int>(angle / 10.0), 0, 8))];
        // At least 1, so that a histogram without faults does not divide by zero below. The
        // fullest bin gets the longest bar: with 6 at most, a bin of 3 is 12 units long.
        const int most = std::max(1, *std::max_element(counts.begin(), counts.end()));
        const double barLeft = x + 13.0 * u;
        const double longest = 24.0 * u;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            setGrey(q, 0.0);
            figureText(q, s.box, x, y,
                       k < 9 ? std::to_string(10 * k) + " to " + std::to_string(10 * k + 10)
                             : std::string("over 90"),
                       size * 0.9);
            const double length = longest * counts[k] / most;
            // An empty bin has no bar, but its 0 is still written, so that all ten rows appear.
            if (counts[k] > 0) {
                q.moveTo(barLeft, y - 2.2 * u);
                q.lineTo(barLeft + length, y - 2.2 * u);
                q.lineTo(barLeft + length, y + 0.2 * u);
                q.lineTo(barLeft, y + 0.2 * u);
                q.closePath();
                q.setColour(histogram.colour);
                q.fill(FillRule::Winding, false);
                s.box.add(barLeft + length, y - 2.2 * u);
            }
            setGrey(q, 0.0);
            figureText(q, s.box, barLeft + length + 1.0 * u, y, std::to_string(counts[k]),
                       size * 0.9);
            y += step * 0.75;
        }
    }

    // The order of the sections is the order of painting. The entries point to recordings that
    // State goes on owning.
    std::vector<FigureSection> sections;
    for (const State::Section& section : s.sections)
        sections.push_back({section.recording.get(), section.id, section.label});
    const FigureCrop crop =
        writeFigure(sections, s.box, u, options_, diagram.settings.title, outputName_, sink_);
    // Kept for figurePosition(), which is of use only from here on.
    s.cropX = crop.x;
    s.cropY = crop.y;
    s.fit = crop.fit;
}

// Takes a point in the coordinates of the drawing calls to its place in the cropped and scaled
// figure: with a crop at 4 and a fit of 1.25, x = 44 becomes 50. Before finish() the crop is 0 and
// the fit 1, so the point comes back unchanged.
CanvasPoint FigureCanvas::figurePosition(double x, double y) const {
    return {(x - state_->cropX) * state_->fit, (y - state_->cropY) * state_->fit};
}

} // namespace orivex::devices
