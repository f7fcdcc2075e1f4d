// The figure device: a density peak of known shape drawn as SVG and PNG,
// read back as XML and as pixels.
#include "devices/figure_canvas.h"
#include "stereonet/core/density_matrix.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/render/drawing.h"
#include "stereonet/render/frame.h"
#include "support/figure_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using orivex::devices::FigureCanvas;
using orivex::devices::FigureFormat;
using orivex::devices::FigureOptions;
using orivex::devices::StringSink;

using namespace stereonet;

namespace {

// A round peak at the centre: 10 exp(-d^2 / (2 sigma^2)) with sigma 15 mm,
// so level L lies at d = sigma sqrt(2 ln(10 / L)).
constexpr double peakSigma = 15.0;
double peakValue(double d) {
    return 10.0 * std::exp(-d * d / (2 * peakSigma * peakSigma));
}
// Inverse of peakValue for levels above 0 and up to 10: level 10 gives 0, and a higher level gives
// NaN because the logarithm turns negative. Levels 2, 4 and 6 lie at about 26.9, 20.3 and 15.2 mm.
double levelDistance(double level) {
    return peakSigma * std::sqrt(2 * std::log(10.0 / level));
}

struct PeakFigure {
    std::string bytes;
    double centreX = 0.0; // mm of the finished figure
    double centreY = 0.0;
    // Tests multiply a distance on the diagram by this to get millimetres on the page, and divide
    // by it to go back.
    double millimetresPerDiagramMillimetre = 0.0;
    double circleTop = 0.0;
};

// Draws the whole figure into memory and returns its bytes with the positions needed to find
// things in it. The default title holds & and <, so a reader gets it back intact only if the SVG
// escapes them.
PeakFigure drawPeak(FigureOptions options, const std::string& title = "Peak & <test>") {
    DiagramSettings settings;
    settings.title = title;
    settings.contourLevels = {{2, "2"}, {4, "4"}, {6, "6"}};
    Diagram diagram = prepareDiagram(settings);
    diagram.data.sampleSize = 10;
    const DiagramGeometry& g = diagram.geometry;
    DensityMatrix matrix;
    // Nodes count from 1 to lastIndex, and each gets the value for its distance from the centre
    // node, so the contours have to come out as circles about the centre.
    for (int j = 1; j <= g.lastIndex; ++j)
        for (int i = 1; i <= g.lastIndex; ++i)
            matrix.at(i, j) = static_cast<float>(peakValue(std::hypot(
                (i - g.centreIndex) * g.nodeSpacing, (j - g.centreIndex) * g.nodeSpacing)));
    StringSink sink;
    FigureCanvas canvas(sink, options, "peak");
    Drawing drawing(diagram, canvas);
    startDrawing(drawing);
    drawPrimitiveCircle(drawing);
    EXPECT_TRUE(canvas.density(diagram, drawing.frame, matrix));
    // Must come before the sink is read below, since the bytes are taken as the complete figure.
    canvas.finish(diagram);
    const DeviceFrame& f = drawing.frame;
    PeakFigure figure;
    figure.bytes = sink.text();
    // The frame's origin plus both radii is the centre of the circle; leaving out the vertical
    // radius gives its topmost point.
    const CanvasPoint centre = canvas.figurePosition(f.originX + f.radiusX, f.originY + f.radiusY);
    const CanvasPoint top = canvas.figurePosition(f.originX + f.radiusX, f.originY);
    figure.centreX = centre.x;
    figure.centreY = centre.y;
    figure.circleTop = top.y;
    // Page y grows downwards, so centre minus top is positive: the circle's radius on the page
    // over its radius on the diagram.
    figure.millimetresPerDiagramMillimetre = (centre.y - top.y) / g.radius;
    return figure;
}

// The tolerance applies to the colours only; alpha must be exactly 255, so a partly transparent
// pixel never matches.
bool nearColour(const Rgba& pixel, int red, int green, int blue, int tolerance = 3) {
    return std::abs(pixel.red - red) <= tolerance && std::abs(pixel.green - green) <= tolerance &&
           std::abs(pixel.blue - blue) <= tolerance && pixel.alpha == 255;
}

} // namespace

TEST(FigureSvg, IsSvgOneOneInMillimetresWithTheTitleTheCircleAndOnePathPerLevel) {
    FigureOptions options;
    options.fill = true;
    const PeakFigure figure = drawPeak(options);
    const SvgDocument svg = readSvgDocument(figure.bytes);
    ASSERT_TRUE(svg.wellFormed);
    EXPECT_EQ(svg.version, "1.1");
    EXPECT_EQ(svg.width, "120mm");
    // Tests for a prefix: the origin and the width of 120 are fixed, while the height is left
    // open.
    EXPECT_EQ(svg.viewBox.rfind("0 0 120 ", 0), 0u) << svg.viewBox;
    EXPECT_EQ(svg.title, "Peak & <test>");

    const double scale = figure.millimetresPerDiagramMillimetre;
    int circles = 0;
    int levelPaths = 0;
    int bands = 0;
    for (const SvgPath& path : svg.paths) {
        const auto stroke = path.style.find("stroke");
        const auto fill = path.style.find("fill");
        // A band is a path with an rgb fill, no curves and more than 20 points, which keeps out
        // plain boxes and round marks.
        if (fill != path.style.end() && fill->second.rfind("rgb(", 0) == 0 && !path.curved &&
            path.pointCount() > 20)
            ++bands;
        if (stroke == path.style.end())
            continue;
        if (stroke->second == "rgb(0%,0%,0%)" && path.pointCount() >= 361) {
            // The primitive circle, 50 mm of the diagram across its radius.
            ++circles;
            for (const auto& subpath : path.subpaths)
                for (const SvgPoint& p : subpath)
                    EXPECT_NEAR(std::hypot(p.x - figure.centreX, p.y - figure.centreY),
                                50.0 * scale, 0.01);
        }
        if (stroke->second != "rgb(20%,20%,20%)")
            continue;
        // Contour lines lie inside the circle; legend samples outside it.
        const SvgPoint first = path.subpaths.front().front();
        // Back in diagram millimetres, where the circle's radius is 50. The first point alone
        // decides whether the path is inside.
        const double d = std::hypot(first.x - figure.centreX, first.y - figure.centreY) / scale;
        if (d > 50.0)
            continue;
        const double levels[] = {2, 4, 6};
        // Stops the test at a fourth matching path, before levels is indexed past its end.
        ASSERT_LT(levelPaths, 3);
        // Paths are matched to levels by their order in the document, lowest first. The circles
        // are over 5 mm apart, so a swapped order fails the 0.3 mm tolerance.
        const double expected = levelDistance(levels[levelPaths]);
        for (const auto& subpath : path.subpaths)
            for (const SvgPoint& p : subpath)
                EXPECT_NEAR(std::hypot(p.x - figure.centreX, p.y - figure.centreY) / scale,
                            expected, 0.3)
                    << "level " << levels[levelPaths];
        ++levelPaths;
    }
    // The checks in the loop pass unnoticed if no path matches, so these counts prove that the
    // paths were found. Three levels give three bands: 2 to 4, 4 to 6 and over 6.
    EXPECT_EQ(circles, 1);
    EXPECT_EQ(levelPaths, 3);
    EXPECT_EQ(bands, 3);
}

TEST(FigurePng, TheDensestCellHasTheTopColourBelowTheLowestIsWhiteAndNorthIsUp) {
    struct Case {
        ColourMap map;
        bool transparent;
        Rgba top;    // the published end colour of the ramp (viridis #FDE725)
        Rgba lowest; // its start (#440154)
    };
    const Case cases[] = {
        {ColourMap::Viridis, false, {253, 231, 37, 255}, {68, 1, 84, 255}},
        {ColourMap::Viridis, true, {253, 231, 37, 255}, {68, 1, 84, 255}},
        {ColourMap::Grey, false, {46, 46, 46, 255}, {224, 224, 224, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transparent ? "transparent" : c.map == ColourMap::Grey ? "grey" : "viridis");
        FigureOptions options;
        options.format = FigureFormat::Png;
        options.fill = true;
        options.colourMap = c.map;
        options.transparent = c.transparent;
        options.dpi = 150;
        const PeakFigure figure = drawPeak(options);
        const PngImage image = readPng(figure.bytes);
        // 120 mm at 150 dpi is 708.66 pixels, rounded up to 709.
        ASSERT_EQ(image.width, static_cast<int>(std::ceil(120 * 150 / 25.4)));
        const double pixelsPerMillimetre = 150 / 25.4;
        // Takes page millimetres and truncates to the pixel that contains the point; a pixel is
        // about 0.17 mm wide here.
        auto pixel = [&](double x, double y) {
            return image.at(static_cast<int>(x * pixelsPerMillimetre),
                            static_cast<int>(y * pixelsPerMillimetre));
        };
        const double s = figure.millimetresPerDiagramMillimetre;
        // 6 mm west of the peak (value 9.2, the maximum's mark is smaller).
        const Rgba top = pixel(figure.centreX - 6 * s, figure.centreY);
        EXPECT_TRUE(nearColour(top, c.top.red, c.top.green, c.top.blue))
            << top.red << " " << top.green << " " << top.blue << " " << top.alpha;
        // 24.5 mm from the peak: value 2.6, the lowest band.
        const Rgba lowest = pixel(figure.centreX, figure.centreY + 24.5 * s);
        EXPECT_TRUE(nearColour(lowest, c.lowest.red, c.lowest.green, c.lowest.blue))
            << lowest.red << " " << lowest.green << " " << lowest.blue;
        // 40 mm from the peak, below the lowest level: nothing drawn.
        const Rgba below = pixel(figure.centreX + 40 * s, figure.centreY);
        const Rgba corner = image.at(0, 0);
        const Rgba farCorner = image.at(image.width - 1, image.height - 1);
        for (const Rgba& blank : {below, corner, farCorner}) {
            // On a transparent background only alpha counts; otherwise the pixel must be exactly
            // white, with no tolerance.
            if (c.transparent)
                EXPECT_EQ(blank.alpha, 0);
            else
                EXPECT_TRUE(nearColour(blank, 255, 255, 255, 0));
        }
        // The north mark stands above the top of the circle.
        const Rgba north = pixel(figure.centreX, figure.circleTop - 1.5);
        EXPECT_LT(north.red + north.green + north.blue, 150);
        // A fully transparent pixel can also have a colour sum near 0, so the darkness check needs
        // this one to prove that something was drawn.
        EXPECT_GT(north.alpha, 200);
        // The offsets of 3 and 1.5 are page millimetres, not scaled by s. A blank pixel here shows
        // that the dark one belongs to a narrow mark.
        const Rgba beside = pixel(figure.centreX + 3, figure.circleTop - 1.5);
        EXPECT_TRUE(c.transparent ? beside.alpha == 0 : nearColour(beside, 255, 255, 255, 0));
    }
}

// A title of an old file in code page 437 is shown, not dropped: "Ebene
// \x82" has the e acute of that code page.
TEST(FigureSvg, ATitleInCodePage437IsShownInUnicode) {
    // The byte 0x82 on its own is not valid UTF-8, so copying it unchanged would leave the XML
    // malformed.
    const SvgDocument svg = readSvgDocument(drawPeak({}, "Ebene \x82").bytes);
    ASSERT_TRUE(svg.wellFormed);
    EXPECT_EQ(svg.title, "Ebene \u00e9");
}
