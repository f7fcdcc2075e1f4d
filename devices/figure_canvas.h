#pragma once

#include "devices/byte_sink.h"
#include "devices/colour_ramps.h"
#include "stereonet/render/canvas.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orivex::devices {

enum class FigureFormat { Svg, Pdf, Png };

// cairo could not make the figure (no memory, say): a failure of the
// system, not of the input. what() names the output.
struct FigureFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The format of a file name's extension ("svg", "pdf", "png" in any case),
// or nothing.
std::optional<FigureFormat> figureFormatOfName(std::string_view word);

// How a figure looks; lengths in millimetres of the finished figure.
struct FigureOptions {
    FigureFormat format = FigureFormat::Svg;
    // The whole figure's width.
    double width = 120.0;
    // PNG only: pixels per inch.
    int dpi = 300;
    // PNG only: no white background.
    bool transparent = false;
    // The 10-degree net of the diagram's projection in light grey under the
    // data.
    bool net = false;
    // Filled bands between the contour levels.
    bool fill = false;
    ColourMap colourMap = ColourMap::Viridis;
    // Across a data symbol.
    double symbolSize = 1.5;
    // The title, sample size, hemisphere and rotation lines above the net.
    bool header = true;
    // Marks every 10 degrees round the primitive circle.
    bool tickMarks = false;
    // Each contour line's level written on it (a layer's style may ask for
    // them too).
    bool contourLabels = false;
};

constexpr double smallestFigureWidth = 40.0;
constexpr double largestFigureWidth = 1000.0;
constexpr int smallestDpi = 50;
constexpr int largestDpi = 2400;
// Wider PNGs would take more memory than a figure is worth (and cairo's
// images end at 32767 pixels).
constexpr int largestPngWidth = 12000;
constexpr double smallestSymbolSize = 0.2;
constexpr double largestSymbolSize = 10.0;

// A figure for print: SVG 1.1 (the project's writer: text as text, parts
// and layers as named groups) or PDF (cairo, fonts embedded) at true size
// in millimetres, or PNG (cairo) at the given resolution; a frame of free
// resolution, in millimetres of the figure, y downwards; text in DejaVu
// Sans. Everything is recorded while the diagram is drawn; finish crops the
// figure to what it draws and writes the whole file to the sink. A cairo
// failure throws FigureFailure; a failure of the sink passes through.
//
// Without layers (or in a classic layer) the figure looks as it always has,
// in groups named after its parts: "bands", "net", "header", "primitive",
// "contours", "data", "constructions", "maximum", "legend". A layer with an
// id (or a style of its own) is a group of its own (the id, and its label
// or kind for drawing programs); its filled bands lie in "bands", under the
// net, as a group "ID-bands". What a density layer draws (bands, lines,
// labels) is its style's; a classic layer keeps the classic colours and
// symbols, a non-classic one draws in its style's; a layer with a label
// has one legend entry, in the order the layers came, below the density
// legends (one per density layer). In a layer of kind Maximum, density
// draws only the mark of the density's maximum in the layer's colour, and
// the figure then draws no other maximum mark.
class FigureCanvas : public stereonet::Canvas {
  public:
    FigureCanvas(ByteSink& sink, FigureOptions options, std::string outputName);
    ~FigureCanvas() override;

    stereonet::DeviceFrame start(const stereonet::Diagram& diagram) override;
    void header(const stereonet::Diagram& diagram, const stereonet::DeviceFrame& frame) override;
    void line(double x1, double y1, double x2, double y2) override;
    void point(double x, double y, int colour) override;
    void polyline(const std::vector<stereonet::CanvasPoint>& points) override;
    // Filled at 30 % opacity in the layer's colour (SVG fill-opacity, cairo
    // alpha), outlined in it.
    void zone(const std::vector<stereonet::CanvasPoint>& outline) override;
    void misfitHistogram(const std::vector<double>& angles) override;
    void datum(double x, double y, int colour, bool pole) override;
    bool symbol(double x, double y, char letter, bool special) override;
    void greatCircle(const std::vector<stereonet::CanvasPoint>& points, bool special) override;
    void construction(const std::vector<stereonet::CanvasPoint>& points,
                      stereonet::Construction kind) override;
    void axisMark(double x, double y, stereonet::AxisMark kind, std::string_view label) override;
    bool density(const stereonet::Diagram& diagram, const stereonet::DeviceFrame& frame,
                 const stereonet::DensityMatrix& matrix) override;
    void beginLayer(const stereonet::LayerStyle& style) override;
    void endLayer() override;
    void finish(const stereonet::Diagram& diagram) override;

    // Where a point of the frame lies in the finished figure, in millimetres
    // from its top left corner (once finish has cropped it).
    stereonet::CanvasPoint figurePosition(double x, double y) const;

    struct State;

  private:
    ByteSink& sink_;
    FigureOptions options_;
    std::string outputName_;
    std::unique_ptr<State> state_;
};

} // namespace orivex::devices
