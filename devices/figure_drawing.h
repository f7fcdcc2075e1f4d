#pragma once

#include "devices/byte_sink.h"
#include "devices/figure_canvas.h"
#include "devices/painter.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace orivex::devices {

// What every figure shares: the box of what is drawn, the text and the
// writing of the cropped file through the painter of its format.

struct FigureBox {
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();
    void add(double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    bool empty() const { return x1 < x0; }
};

// A text of the data or the settings as cairo and XML take it: well-formed
// UTF-8 as it is, any other bytes read as code page 437; control
// characters as blanks.
std::string figureShownText(std::string_view text);

// Text in DejaVu Sans with its left end of the baseline at (x, y) in the
// painter's colour; returns its advance and widens the box by it.
double figureText(Painter& painter, FigureBox& box, double x, double y, const std::string& text,
                  double size, bool bold = false);

// One part of a figure, painted in turn: in SVG a group with the id and
// label (none for an empty id).
struct FigureSection {
    const PaintRecording* recording = nullptr;
    std::string id;
    std::string label;
};

// Where the figure's frame lies in the written file: its top left corner
// and the scale to the width asked for.
struct FigureCrop {
    double x = 0.0;
    double y = 0.0;
    double fit = 1.0;
};

// The sections in turn, cropped to the box with a margin of 2 units, scaled
// to the options' width and written whole to the sink in the options'
// format: SVG by the project's writer, PDF and PNG by cairo. The title
// becomes the document's (SVG, PDF). A cairo failure throws FigureFailure
// naming the output.
FigureCrop writeFigure(const std::vector<FigureSection>& sections, const FigureBox& drawn,
                       double unit, const FigureOptions& options, const std::string& title,
                       const std::string& outputName, ByteSink& sink);

} // namespace orivex::devices
