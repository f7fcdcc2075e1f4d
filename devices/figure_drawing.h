#pragma once

#include "devices/byte_sink.h"
#include "devices/figure_canvas.h"

#include <cairo.h>

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

// What every figure of the cairo device shares: the box of what is drawn,
// the recording layers, the text and the writing of the cropped file.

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

// A cairo drawing context on an unbounded recording surface: one layer of
// the figure, played back onto the output when the figure is complete.
struct FigureLayer {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    FigureLayer();
    ~FigureLayer();
    FigureLayer(const FigureLayer&) = delete;
    FigureLayer& operator=(const FigureLayer&) = delete;
};

// A text of the data or the settings as cairo and XML take it: UTF-8 as it
// is, any other bytes read as code page 437; control characters as blanks.
std::string figureShownText(std::string_view text);

// Text in DejaVu Sans with its left end of the baseline at (x, y); returns
// its advance and widens the box by it.
double figureText(cairo_t* cr, FigureBox& box, double x, double y, const std::string& text,
                  double size, bool bold = false);

// Where the figure's frame lies in the written file: its top left corner
// and the scale to the width asked for.
struct FigureCrop {
    double x = 0.0;
    double y = 0.0;
    double fit = 1.0;
};

// The layers in turn, cropped to the box with a margin of 2 units, scaled
// to the options' width and written whole to the sink in the options'
// format; the title becomes the document's (SVG, PDF). A cairo failure
// throws FigureFailure naming the output.
FigureCrop writeFigure(std::initializer_list<const FigureLayer*> layers, const FigureBox& drawn,
                       double unit, const FigureOptions& options, const std::string& title,
                       const std::string& outputName, ByteSink& sink);
