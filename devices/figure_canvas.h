#pragma once

#include "devices/byte_sink.h"
#include "devices/colour_ramps.h"
#include "stereonet/render/canvas.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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
    // The 10-degree equal-area net in light grey under the data.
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

// A figure for print: SVG 1.1 or PDF at true size in millimetres, or PNG
// at the given resolution, drawn with cairo at full precision (a frame of
// free resolution, in millimetres of the figure, y downwards) and text in
// DejaVu Sans. Everything is recorded while the diagram is drawn; finish
// crops the figure to what it draws and writes the whole file to the sink.
// A cairo failure throws FigureFailure; a failure of the sink passes
// through.
class FigureCanvas : public stereonet::Canvas {
  public:
    FigureCanvas(ByteSink& sink, FigureOptions options, std::string outputName);
    ~FigureCanvas() override;

    stereonet::DeviceFrame start(const stereonet::Diagram& diagram) override;
    void header(const stereonet::Diagram& diagram, const stereonet::DeviceFrame& frame) override;
    void line(double x1, double y1, double x2, double y2) override;
    void point(double x, double y, int colour) override;
    void polyline(const std::vector<stereonet::CanvasPoint>& points) override;
    void datum(double x, double y, int colour, bool pole) override;
    bool symbol(double x, double y, char letter, bool special) override;
    void greatCircle(const std::vector<stereonet::CanvasPoint>& points, bool special) override;
    bool density(const stereonet::Diagram& diagram, const stereonet::DeviceFrame& frame,
                 const stereonet::DensityMatrix& matrix) override;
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
