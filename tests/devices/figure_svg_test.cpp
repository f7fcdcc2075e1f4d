// The SVG of the figure device read back as XML: text as <text>, the parts
// and layers as named groups, a layer's style on its elements, contour
// labels; and the SVG rendered by an independent renderer (rsvg-convert)
// against the PNG cairo makes of the same figure.
#include "devices/contour_labels.h"
#include "devices/figure_canvas.h"
#include "devices/painter.h"
#include "stereonet/core/density_matrix.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/render/drawing.h"
#include "stereonet/render/frame.h"
#include "stereonet/render/scatter.h"
#include "support/figure_files.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <vector>

using orivex::devices::ContourLabelLayout;
using orivex::devices::FigureCanvas;
using orivex::devices::FigureFormat;
using orivex::devices::FigureOptions;
using orivex::devices::LabelledContours;
using orivex::devices::Polyline;
using orivex::devices::StringSink;
using orivex::devices::TextMeasure;
using orivex::devices::joinSegments;
using orivex::devices::labelContours;

using namespace stereonet;

namespace {

constexpr double pi = std::numbers::pi;

// A round peak at the centre: 10 exp(-d^2 / (2 sigma^2)) with sigma 15 mm,
// so level L lies at d = sigma sqrt(2 ln(10 / L)) mm of the diagram.
constexpr double peakSigma = 15.0;
double levelDistance(double level) {
    return peakSigma * std::sqrt(2 * std::log(10.0 / level));
}

DensityMatrix peakMatrix(const DiagramGeometry& g) {
    DensityMatrix matrix;
    for (int j = 1; j <= g.lastIndex; ++j)
        for (int i = 1; i <= g.lastIndex; ++i) {
            const double d = std::hypot((i - g.centreIndex) * g.nodeSpacing,
                                        (j - g.centreIndex) * g.nodeSpacing);
            matrix.at(i, j) =
                static_cast<float>(10.0 * std::exp(-d * d / (2 * peakSigma * peakSigma)));
        }
    return matrix;
}

struct DrawnFigure {
    std::string bytes;
    // The primitive circle in millimetres of the finished figure, and the
    // figure's millimetres per millimetre of the diagram.
    double centreX = 0.0;
    double centreY = 0.0;
    double scale = 0.0;
};

using Draw = std::function<void(FigureCanvas&, Drawing&, Diagram&)>;

DrawnFigure drawFigure(const FigureOptions& options, const DiagramSettings& settings,
                       const Draw& draw) {
    Diagram diagram = prepareDiagram(settings);
    diagram.data.sampleSize = 10;
    StringSink sink;
    FigureCanvas canvas(sink, options, "test");
    Drawing drawing(diagram, canvas);
    startDrawing(drawing);
    drawPrimitiveCircle(drawing);
    draw(canvas, drawing, diagram);
    canvas.finish(diagram);
    const DeviceFrame& f = drawing.frame;
    const CanvasPoint centre = canvas.figurePosition(f.originX + f.radiusX, f.originY + f.radiusY);
    const CanvasPoint top = canvas.figurePosition(f.originX + f.radiusX, f.originY);
    return {sink.text(), centre.x, centre.y, (centre.y - top.y) / diagram.geometry.radius};
}

DiagramSettings peakSettings(std::vector<ContourLevel> levels = {{2, "2"}, {4, "4"}, {6, "6"}}) {
    DiagramSettings settings;
    settings.title = "Peak & <test>";
    settings.contourLevels = std::move(levels);
    return settings;
}

void drawPeak(FigureCanvas& canvas, Drawing& drawing, Diagram& diagram) {
    EXPECT_TRUE(canvas.density(diagram, drawing.frame, peakMatrix(diagram.geometry)));
}

constexpr double degrees = pi / 180;

// Poles of planes and a great circle of the classic figure.
void drawPolesAndAPlane(FigureCanvas&, Drawing& drawing, Diagram&) {
    drawScatterPoint(drawing, 30 * degrees, 40 * degrees, true);
    drawScatterPoint(drawing, 200 * degrees, 70 * degrees, true);
    drawGreatCircle(drawing, 120 * degrees, 50 * degrees);
}

// An rgb(r%,g%,b%) colour as parts from 0 to 1; -1 when it is none.
Colour colourOf(const std::string& text) {
    Colour c{-1, -1, -1};
    std::sscanf(text.c_str(), "rgb(%lf%%,%lf%%,%lf%%)", &c.red, &c.green, &c.blue);
    if (c.red >= 0) {
        c.red /= 100;
        c.green /= 100;
        c.blue /= 100;
    }
    return c;
}

bool sameColour(const std::string& text, const Colour& expected) {
    const Colour c = colourOf(text);
    return std::abs(c.red - expected.red) < 1e-5 && std::abs(c.green - expected.green) < 1e-5 &&
           std::abs(c.blue - expected.blue) < 1e-5;
}

std::string styleOf(const std::map<std::string, std::string>& style, const char* key) {
    const auto found = style.find(key);
    return found == style.end() ? "" : found->second;
}

bool inGroup(const std::vector<std::string>& groups, const std::string& id) {
    return std::find(groups.begin(), groups.end(), id) != groups.end();
}

const SvgText* findText(const SvgDocument& svg, const std::string& text) {
    for (const SvgText& t : svg.texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

// Okabe and Ito's blue and vermillion.
constexpr Colour blue{0.0, 114 / 255.0, 178 / 255.0};
constexpr Colour vermillion{213 / 255.0, 94 / 255.0, 0.0};
constexpr Colour green{0.0, 158 / 255.0, 115 / 255.0};

} // namespace

TEST(FigureSvg, TheClassicFigureWritesItsTextsAsTextAndItsPartsAsNamedGroups) {
    FigureOptions options;
    options.fill = true;
    options.net = true;
    const DrawnFigure figure =
        drawFigure(options, peakSettings(), [](FigureCanvas& c, Drawing& d, Diagram& g) {
            drawPeak(c, d, g);
            drawPolesAndAPlane(c, d, g);
        });
    const SvgDocument svg = readSvgDocument(figure.bytes);
    ASSERT_TRUE(svg.wellFormed);
    EXPECT_EQ(svg.namespaces.at(""), "http://www.w3.org/2000/svg");
    EXPECT_EQ(svg.namespaces.at("inkscape"), "http://www.inkscape.org/namespaces/inkscape");
    // No glyph outlines.
    EXPECT_EQ(svg.symbolCount, 0);

    struct Expected {
        std::string text;
        std::string group;
        bool bold;
    };
    const Expected texts[] = {
        {"Peak & <test>", "header", true},
        {"N = 10, lower hemisphere, equal-area projection", "header", false},
        {"N", "primitive", true},
        {"multiples of", "legend", false},
        {"uniform density", "legend", false},
        {"over 6", "legend", false},
        {"4 to 6", "legend", false},
        {"2 to 4", "legend", false},
        {"poles to planes", "legend", false},
        {"planes", "legend", false},
    };
    for (const Expected& e : texts) {
        SCOPED_TRACE(e.text);
        const SvgText* text = findText(svg, e.text);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->fontFamily, "DejaVu Sans, sans-serif");
        EXPECT_GT(std::atof(text->fontSize.c_str()), 1.0);
        EXPECT_EQ(text->fontWeight, e.bold ? "bold" : "normal");
        EXPECT_TRUE(sameColour(styleOf(text->style, "fill"), {0, 0, 0}));
        EXPECT_TRUE(inGroup(text->groups, e.group));
    }
    bool maximum = false;
    for (const SvgText& t : svg.texts)
        maximum = maximum || t.text.rfind("maximum 10.0 at ", 0) == 0;
    EXPECT_TRUE(maximum);

    std::vector<std::string> ids;
    for (const SvgGroup& group : svg.groups) {
        ids.push_back(group.id);
        EXPECT_FALSE(group.label.empty()) << group.id;
    }
    const std::vector<std::string> parts = {"bands",    "net",  "header",  "primitive",
                                            "contours", "data", "maximum", "legend"};
    EXPECT_EQ(ids, parts);
    // Each part holds its own drawing: the bands are filled, the data
    // stroked in black.
    int bands = 0;
    int data = 0;
    for (const SvgPath& path : svg.paths) {
        if (inGroup(path.groups, "bands") && colourOf(styleOf(path.style, "fill")).red >= 0)
            ++bands;
        if (inGroup(path.groups, "data")) {
            ++data;
            EXPECT_TRUE(sameColour(styleOf(path.style, "stroke"), {0, 0, 0}));
        }
    }
    EXPECT_EQ(bands, 3);
    EXPECT_EQ(data, 3);
}

TEST(FigureSvg, ALayerIsAGroupInItsStyleWithItsLegendEntryInTheOrderTheLayersCame) {
    DiagramSettings settings;
    settings.figure = Figure::Scatter;
    const DrawnFigure figure = drawFigure({}, settings, [](FigureCanvas& c, Drawing& d, Diagram&) {
        LayerStyle points;
        points.kind = LayerKind::Points;
        points.id = "set-J1";
        points.label = "J1";
        points.classic = false;
        points.colour = blue;
        points.symbol = SymbolShape::Square;
        points.filled = false;
        c.beginLayer(points);
        for (double trend : {10.0, 40.0, 70.0})
            drawScatterPoint(d, trend * degrees, 50 * degrees, false);
        c.endLayer();

        LayerStyle planes;
        planes.kind = LayerKind::GreatCircles;
        planes.id = "set-S2";
        planes.label = "S2 planes";
        planes.classic = false;
        planes.colour = vermillion;
        planes.lineWidth = 0.4;
        planes.dash = LineDash::Dashed;
        c.beginLayer(planes);
        drawGreatCircle(d, 300 * degrees, 40 * degrees);
        c.endLayer();

        // A layer of its own look without a label keeps the classic entry.
        LayerStyle poles;
        poles.kind = LayerKind::Points;
        poles.id = "poles";
        poles.classic = false;
        poles.colour = green;
        poles.symbol = SymbolShape::Triangle;
        c.beginLayer(poles);
        drawScatterPoint(d, 250 * degrees, 20 * degrees, true);
        c.endLayer();
    });
    const SvgDocument svg = readSvgDocument(figure.bytes);
    ASSERT_TRUE(svg.wellFormed);

    auto group = [&](const std::string& id) -> const SvgGroup* {
        for (const SvgGroup& g : svg.groups)
            if (g.id == id)
                return &g;
        return nullptr;
    };
    ASSERT_NE(group("set-J1"), nullptr);
    EXPECT_EQ(group("set-J1")->label, "J1");
    ASSERT_NE(group("set-S2"), nullptr);
    EXPECT_EQ(group("set-S2")->label, "S2 planes");
    ASSERT_NE(group("poles"), nullptr);
    EXPECT_EQ(group("poles")->label, "points");

    int squares = 0;
    int circles = 0;
    int triangles = 0;
    for (const SvgPath& path : svg.paths) {
        if (inGroup(path.groups, "set-J1")) {
            // Open squares in the layer's colour.
            ++squares;
            EXPECT_EQ(path.pointCount(), 4u);
            EXPECT_EQ(styleOf(path.style, "fill"), "none");
            EXPECT_TRUE(sameColour(styleOf(path.style, "stroke"), blue))
                << styleOf(path.style, "stroke");
        }
        if (inGroup(path.groups, "set-S2")) {
            ++circles;
            EXPECT_GT(path.pointCount(), 100u);
            EXPECT_TRUE(sameColour(styleOf(path.style, "stroke"), vermillion));
            EXPECT_FALSE(styleOf(path.style, "stroke-dasharray").empty());
            EXPECT_NEAR(std::atof(styleOf(path.style, "stroke-width").c_str()),
                        0.4 * figure.scale * 100 / 74, 0.01);
        }
        if (inGroup(path.groups, "poles")) {
            // Filled and outlined in green, one element.
            ++triangles;
            EXPECT_TRUE(sameColour(styleOf(path.style, "fill"), green));
            EXPECT_TRUE(sameColour(styleOf(path.style, "stroke"), green));
        }
    }
    EXPECT_EQ(squares, 3);
    EXPECT_EQ(circles, 1);
    EXPECT_EQ(triangles, 1);

    // The legend: the two labels in the layers' order, then the unlabelled
    // layer's classic entry; no entry of the classic figure's own.
    const SvgText* j1 = findText(svg, "J1");
    const SvgText* s2 = findText(svg, "S2 planes");
    const SvgText* entry = findText(svg, "poles to planes");
    ASSERT_TRUE(j1 && s2 && entry);
    EXPECT_TRUE(inGroup(j1->groups, "legend"));
    EXPECT_LT(j1->y, s2->y);
    EXPECT_LT(s2->y, entry->y);
    EXPECT_EQ(findText(svg, "lines"), nullptr);
    // Each entry's sample in its layer's colour, on the entry's line.
    for (const auto& [text, colour] : {std::pair{j1, blue}, std::pair{s2, vermillion}}) {
        bool sample = false;
        for (const SvgPath& path : svg.paths)
            if (inGroup(path.groups, "legend") && sameColour(styleOf(path.style, "stroke"), colour))
                for (const SvgPoint& p : path.subpaths.front())
                    sample =
                        sample || std::abs(p.y - (text->y - 0.9 * figure.scale * 100 / 74)) < 1.5;
        EXPECT_TRUE(sample) << text->text;
    }
}

// The classic figure drawn in classic layers (as a figure of one data set
// without any style is) is the figure drawn without layers, pixel for
// pixel, whether the layers are named or not.
TEST(FigureLayers, ClassicLayersDrawTheClassicFigure) {
    FigureOptions options;
    options.format = FigureFormat::Png;
    options.dpi = 100;
    options.fill = true;
    options.net = true;
    auto figure = [&](bool layers, bool named) {
        return drawFigure(options, peakSettings(),
                          [&](FigureCanvas& c, Drawing& d, Diagram& g) {
                              LayerStyle density;
                              density.kind = LayerKind::Density;
                              density.fillBands = true;
                              density.id = named ? "layer-1-density" : "";
                              LayerStyle points;
                              points.id = named ? "layer-2-points" : "";
                              if (layers)
                                  c.beginLayer(density);
                              drawPeak(c, d, g);
                              if (layers) {
                                  c.endLayer();
                                  c.beginLayer(points);
                              }
                              drawPolesAndAPlane(c, d, g);
                              if (layers)
                                  c.endLayer();
                          })
            .bytes;
    };
    const std::string plain = figure(false, false);
    ASSERT_GT(readPng(plain).width, 0);
    EXPECT_TRUE(figure(true, false) == plain);
    EXPECT_TRUE(figure(true, true) == plain);
}

// Two densities in their own colours, each with its legend of levels, and a
// Maximum layer that alone marks the maximum.
TEST(FigureLayers, EveryDensityLayerHasItsLinesAndLegendAndAMaximumLayerTheOnlyMark) {
    const DrawnFigure figure =
        drawFigure({}, peakSettings(), [](FigureCanvas& c, Drawing& d, Diagram& g) {
            for (const auto& [id, colour] : {std::pair{"A", blue}, std::pair{"B", vermillion}}) {
                LayerStyle style;
                style.kind = LayerKind::Density;
                style.id = id;
                style.label = std::string(id) + " density";
                style.classic = false;
                style.colour = colour;
                c.beginLayer(style);
                drawPeak(c, d, g);
                c.endLayer();
            }
            LayerStyle maximum;
            maximum.kind = LayerKind::Maximum;
            maximum.id = "maximum-layer";
            maximum.classic = false;
            maximum.colour = green;
            maximum.fillBands = false;
            maximum.contourLines = false;
            c.beginLayer(maximum);
            drawPeak(c, d, g);
            c.endLayer();
        });
    const SvgDocument svg = readSvgDocument(figure.bytes);
    ASSERT_TRUE(svg.wellFormed);
    for (const auto& [id, colour] : {std::pair{"A", blue}, std::pair{"B", vermillion}}) {
        SCOPED_TRACE(id);
        int levels = 0;
        for (const SvgPath& path : svg.paths)
            if (inGroup(path.groups, id)) {
                ++levels;
                EXPECT_TRUE(sameColour(styleOf(path.style, "stroke"), colour));
            }
        EXPECT_EQ(levels, 3);
        ASSERT_NE(findText(svg, std::string(id) + " density"), nullptr);
    }
    int units = 0;
    int maximumTexts = 0;
    for (const SvgText& text : svg.texts) {
        units += text.text == "multiples of";
        maximumTexts += text.text.rfind("maximum ", 0) == 0;
    }
    // The two densities are of one scale (method and levels): one list of
    // levels serves both.
    EXPECT_EQ(units, 1);
    // Only the Maximum layer's entry, and only its mark in green on the net.
    EXPECT_EQ(maximumTexts, 1);
    ASSERT_NE(findText(svg, "maximum 10.0 at 000/90"), nullptr);
    int marks = 0;
    for (const SvgPath& path : svg.paths)
        if (path.curved && !inGroup(path.groups, "legend")) {
            ++marks;
            EXPECT_TRUE(inGroup(path.groups, "maximum-layer"));
        }
    // The ring (halo and line) and the dot.
    EXPECT_EQ(marks, 3);
}

// The level texts of the labelled contours of the peak, with the centres
// of their boxes.
struct Label {
    std::string text;
    double angle = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    double ux = 1.0;
    double uy = 0.0;
    double advance = 0.0;
    double size = 0.0;
};

std::vector<Label> contourLabelsOf(const SvgDocument& svg) {
    TextMeasure measure;
    std::vector<Label> labels;
    for (const SvgText& text : svg.texts) {
        // (A halo is the text's outline under it.)
        if (!inGroup(text.groups, "contours") || styleOf(text.style, "fill") == "none")
            continue;
        Label label;
        label.text = text.text;
        double x = 0;
        double y = 0;
        EXPECT_EQ(std::sscanf(text.transform.c_str(), "rotate(%lf %lf %lf)", &label.angle, &x, &y),
                  3)
            << text.transform;
        EXPECT_NEAR(x, text.x, 1e-3);
        EXPECT_NEAR(y, text.y, 1e-3);
        label.size = std::atof(text.fontSize.c_str());
        label.advance = measure.advance(text.text, label.size, false);
        label.ux = std::cos(label.angle * pi / 180);
        label.uy = std::sin(label.angle * pi / 180);
        // Half the advance along the baseline, and up to the middle of the
        // digits (a third of the size above the baseline).
        label.cx = text.x + label.ux * label.advance / 2 + label.uy * 0.36 * label.size;
        label.cy = text.y + label.uy * label.advance / 2 - label.ux * 0.36 * label.size;
        labels.push_back(label);
    }
    return labels;
}

// Whether two labels' boxes (advance by the size) overlap: separating axes.
bool overlap(const Label& a, const Label& b) {
    auto corners = [](const Label& l) {
        const double hx = l.advance / 2;
        const double hy = l.size / 2;
        std::array<SvgPoint, 4> c;
        int i = 0;
        for (double sx : {-1.0, 1.0})
            for (double sy : {-1.0, 1.0})
                c[i++] = {l.cx + sx * hx * l.ux - sy * hy * l.uy,
                          l.cy + sx * hx * l.uy + sy * hy * l.ux};
        return c;
    };
    const auto ca = corners(a);
    const auto cb = corners(b);
    for (const Label* l : {&a, &b})
        for (const auto& axis : {std::pair{l->ux, l->uy}, std::pair{-l->uy, l->ux}}) {
            const double ax = axis.first;
            const double ay = axis.second;
            auto range = [&](const std::array<SvgPoint, 4>& c) {
                double lo = 1e300, hi = -1e300;
                for (const SvgPoint& p : c) {
                    lo = std::min(lo, p.x * ax + p.y * ay);
                    hi = std::max(hi, p.x * ax + p.y * ay);
                }
                return std::pair{lo, hi};
            };
            const auto [loA, hiA] = range(ca);
            const auto [loB, hiB] = range(cb);
            if (hiA < loB || hiB < loA)
                return false;
        }
    return true;
}

TEST(FigureSvg, ContourLabelsAreTheLevelsUprightOnTheirLinesWhichBreakUnderThem) {
    struct Case {
        std::vector<ContourLevel> levels;
        // Levels close together: the labels must keep clear of each other.
        bool crowded;
    };
    std::vector<ContourLevel> crowded;
    for (int level = 1; level <= 9; ++level)
        crowded.push_back({static_cast<double>(level), std::to_string(level)});
    const Case cases[] = {{{{2, "2"}, {4, "4"}, {6, "6.5"}}, false}, {crowded, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crowded ? "crowded" : "three levels");
        FigureOptions options;
        options.contourLabels = true;
        options.fill = c.crowded;
        DiagramSettings settings = peakSettings(c.levels);
        // 6.5 is the label of level 6: the text is the level's label.
        const DrawnFigure figure = drawFigure(options, settings, drawPeak);
        const SvgDocument svg = readSvgDocument(figure.bytes);
        ASSERT_TRUE(svg.wellFormed);
        const std::vector<Label> labels = contourLabelsOf(svg);
        std::set<std::string> labelled;
        for (const Label& label : labels) {
            SCOPED_TRACE(label.text);
            labelled.insert(label.text);
            EXPECT_GT(label.angle, -90.0);
            EXPECT_LE(label.angle, 90.0);
            std::size_t k = 0;
            while (k < c.levels.size() && c.levels[k].label != label.text)
                ++k;
            ASSERT_LT(k, c.levels.size());
            // On its level's circle.
            const double distance =
                std::hypot(label.cx - figure.centreX, label.cy - figure.centreY) / figure.scale;
            EXPECT_NEAR(distance, levelDistance(c.levels[k].value), 0.5);
        }
        // Every level is long enough for a label on this peak but the
        // smallest circles of the crowded one.
        for (const ContourLevel& level : c.levels)
            if (!c.crowded || level.value <= 7) {
                EXPECT_TRUE(labelled.count(level.label)) << level.label;
            }
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(overlap(labels[i], labels[j]))
                    << labels[i].text << " and " << labels[j].text;

        // The level's line is broken under its label: no point of any
        // contour line within the text's half length of its centre.
        for (const SvgPath& path : svg.paths) {
            if (!inGroup(path.groups, "contours"))
                continue;
            for (const auto& subpath : path.subpaths)
                for (const SvgPoint& p : subpath)
                    for (const Label& label : labels)
                        EXPECT_GT(std::hypot(p.x - label.cx, p.y - label.cy), label.advance / 2)
                            << label.text;
        }
    }
}

TEST(ContourLabels, SegmentsJoinIntoLinesAndAShortLineGetsNoLabel) {
    // A square of side 2 in shuffled, partly reversed segments, and an open
    // chain of two.
    const std::vector<DeviceSegment> segments = {{2, 0, 2, 2}, {10, 0, 11, 0}, {0, 0, 2, 0},
                                                 {0, 2, 2, 2}, {0, 2, 0, 0},   {12, 1, 11, 0}};
    const std::vector<Polyline> lines = joinSegments(segments);
    ASSERT_EQ(lines.size(), 2u);
    const Polyline& open = lines[0].size() == 3 ? lines[0] : lines[1];
    const Polyline& closed = lines[0].size() == 3 ? lines[1] : lines[0];
    ASSERT_EQ(open.size(), 3u);
    EXPECT_DOUBLE_EQ(open[1].x, 11);
    EXPECT_DOUBLE_EQ(std::min(open.front().x, open.back().x), 10);
    ASSERT_EQ(closed.size(), 5u);
    EXPECT_DOUBLE_EQ(closed.front().x, closed.back().x);
    EXPECT_DOUBLE_EQ(closed.front().y, closed.back().y);

    // Lines far shorter than three labels' lengths keep whole and unlabelled.
    ContourLabelLayout layout;
    layout.textSize = 2.0;
    layout.advance = [](const std::string&) { return 2.0; };
    layout.radius = 100;
    const LabelledContours labelled = labelContours({segments}, {"5"}, layout);
    EXPECT_TRUE(labelled.labels.empty());
    ASSERT_EQ(labelled.pieces.size(), 1u);
    EXPECT_EQ(labelled.pieces[0].size(), 2u);
}

// Titles and layer names that are not plain text (a name may come from a
// table's cells or the command line) still give a well-formed SVG and a
// PNG, shown as the figure's other texts are.
TEST(FigureSvg, TitlesAndLayerNamesOfAnyBytesAreShownInEveryFormat) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"A \"quoted\" & <tagged> title", "A \"quoted\" & <tagged> title"},
        {"tab\there", "tab here"},
        // Overlong and surrogate forms are not UTF-8: read as code page 437.
        {"\xC0\xAF", "\u2514\u00BB"},
        {"\xED\xA0\x80", "\u03C6\u00E1\u00C7"},
        {"b\xFF", "b\u00A0"},
        // A code point XML does not allow.
        {"x\xEF\xBF\xBE", "x\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        DiagramSettings settings;
        settings.title = c.text;
        settings.figure = Figure::Scatter;
        auto draw = [&](FigureCanvas& canvas, Drawing& d, Diagram&) {
            LayerStyle style;
            style.id = "named";
            style.label = c.text;
            style.classic = false;
            canvas.beginLayer(style);
            drawScatterPoint(d, 1.0, 0.5);
            canvas.endLayer();
        };
        const SvgDocument svg = readSvgDocument(drawFigure({}, settings, draw).bytes);
        ASSERT_TRUE(svg.wellFormed);
        EXPECT_EQ(svg.title, c.shown);
        int shown = 0;
        for (const SvgText& text : svg.texts)
            shown += text.text == c.shown;
        EXPECT_EQ(shown, 2);              // the title and the legend entry
        ASSERT_EQ(svg.groups.size(), 4u); // header, primitive, the layer, legend
        EXPECT_EQ(svg.groups[2].label, c.shown);
        FigureOptions png;
        png.format = FigureFormat::Png;
        png.dpi = 50;
        EXPECT_GT(readPng(drawFigure(png, settings, draw).bytes).width, 0);
    }
}

namespace {

struct Difference {
    double meanAbsolute = 0.0;
    double fractionOver = 0.0;
};

// Over the pixels both images have: the mean absolute difference of the
// colour channels (0 to 255), and the share of pixels with a channel
// differing by more than the threshold.
Difference compare(const PngImage& a, const PngImage& b, int threshold) {
    const int width = std::min(a.width, b.width);
    const int height = std::min(a.height, b.height);
    double sum = 0;
    long over = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba p = a.at(x, y);
            const Rgba q = b.at(x, y);
            const int d[3] = {std::abs(p.red - q.red), std::abs(p.green - q.green),
                              std::abs(p.blue - q.blue)};
            sum += d[0] + d[1] + d[2];
            if (std::max({d[0], d[1], d[2]}) > threshold)
                ++over;
        }
    const double pixels = static_cast<double>(width) * height;
    return {sum / (3 * pixels), over / pixels};
}

// The SVG rendered by rsvg-convert at the resolution, on white.
PngImage renderedByRsvg(const std::string& svg, int dpi) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "figure.svg", svg);
    const std::string command = "rsvg-convert --dpi-x " + std::to_string(dpi) + " --dpi-y " +
                                std::to_string(dpi) + " --background-color white -o '" +
                                (folder / "figure.png").string() + "' '" +
                                (folder / "figure.svg").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0)
        << "rsvg-convert (Debian librsvg2-bin, installed by tools/setup.sh) failed";
    return readPng(readWholeFile(folder / "figure.png"));
}

} // namespace

// The tolerance: text is antialiased and placed by pango in rsvg and by
// cairo's own text in the PNG, and edges are antialiased a little
// differently, so pixels differ along every glyph and line. A mean absolute
// difference of at most 3 (of 255) and at most 2.5 % of the pixels off by
// more than 64 allow that; a missing or miscoloured part does not pass
// (the same SVG against the PNG of the grey colour map, with the points
// left out, is checked to fail).
TEST(FigureSvg, RenderedByRsvgItMatchesTheCairoPngOfTheSameFigure) {
    constexpr int dpi = 100;
    constexpr double meanTolerance = 3.0;
    constexpr double shareTolerance = 0.025;
    auto figure = [&](FigureFormat format, ColourMap map, bool points) {
        FigureOptions options;
        options.format = format;
        options.dpi = dpi;
        options.fill = true;
        options.net = true;
        options.tickMarks = true;
        options.colourMap = map;
        options.contourLabels = true;
        return drawFigure(options, peakSettings(),
                          [points](FigureCanvas& c, Drawing& d, Diagram& g) {
                              drawPeak(c, d, g);
                              if (!points)
                                  return;
                              LayerStyle style;
                              style.kind = LayerKind::Points;
                              style.id = "J1";
                              style.label = "J1";
                              style.classic = false;
                              style.colour = vermillion;
                              style.symbol = SymbolShape::Star;
                              style.symbolSize = 3;
                              c.beginLayer(style);
                              for (int trend = 0; trend < 360; trend += 30)
                                  drawScatterPoint(d, trend * degrees, 60 * degrees, false);
                              c.endLayer();
                              drawPolesAndAPlane(c, d, g);
                          })
            .bytes;
    };
    const PngImage rendered =
        renderedByRsvg(figure(FigureFormat::Svg, ColourMap::Viridis, true), dpi);
    const PngImage png = readPng(figure(FigureFormat::Png, ColourMap::Viridis, true));
    ASSERT_GT(png.width, 400);
    EXPECT_NEAR(rendered.width, png.width, 1);
    EXPECT_NEAR(rendered.height, png.height, 1);
    const Difference same = compare(rendered, png, 64);
    EXPECT_LE(same.meanAbsolute, meanTolerance);
    EXPECT_LE(same.fractionOver, shareTolerance);

    const PngImage other = readPng(figure(FigureFormat::Png, ColourMap::Grey, false));
    const Difference different = compare(rendered, other, 64);
    EXPECT_TRUE(different.meanAbsolute > meanTolerance || different.fractionOver > shareTolerance)
        << different.meanAbsolute << " " << different.fractionOver;
    std::printf("rsvg against cairo: mean %.3f, share over 64 %.4f; against another figure: "
                "mean %.3f, share %.4f\n",
                same.meanAbsolute, same.fractionOver, different.meanAbsolute,
                different.fractionOver);
}
