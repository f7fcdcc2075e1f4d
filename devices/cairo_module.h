#pragma once

#include "devices/painter.h"

#include <cstddef>
#include <functional>
#include <string>

namespace orivex::devices {

// The cairo half of the figure devices: text advances and the writing of
// PDF and PNG files. The programs open it as the module orivex-cairo.so the
// first time a figure needs it, so that no other command starts by mapping
// cairo and the libraries it brings in (pixman, fontconfig, freetype, png,
// X11 ...); the Python module and the tests link it in. Both sides are
// built together from one tree: the module's table carries the interface
// number and the suite's version, and a module of another build is refused.

// A PDF or PNG figure to write: the page, and the sections that the
// caller paints on the painter it is handed.
struct CairoFigureJob {
    bool pdf = false; // else PNG
    // The finished figure in millimetres; the painted point (x0, y0) lands
    // at its top left corner, every length times fit.
    double width = 0.0;
    double height = 0.0;
    double x0 = 0.0;
    double y0 = 0.0;
    double fit = 1.0;
    int dpi = 300;            // PNG
    bool transparent = false; // PNG: no white background
    std::string title;        // PDF: the document's title
    // PDF: every section in turn on the page's painter.
    std::function<void(Painter&)> paintAll;
    // PNG: section k (0 to sections - 1) on a painter of its own, each on
    // a recording of its own painted onto the image in turn.
    std::size_t sections = 0;
    std::function<void(std::size_t, Painter&)> paintSection;
};

struct CairoFunctions {
    int interface = 0;
    const char* version = nullptr;
    // A measure of DejaVu Sans advances, unhinted; closed with closeMeasure.
    void* (*openMeasure)() = nullptr;
    void (*closeMeasure)(void* measure) = nullptr;
    // 0 where cairo refused the text.
    double (*advance)(void* measure, const std::string& text, double size, bool bold) = nullptr;
    // The whole file in bytes; false and cairo's reason in errorText when
    // cairo failed.
    bool (*write)(const CairoFigureJob& job, std::string& bytes, std::string& errorText) = nullptr;
};

// Raised with every change of the two structures above.
inline constexpr int cairoInterface = 1;
inline constexpr const char* cairoModuleName = "orivex-cairo.so";

// The functions: linked in, or from the module found beside the program or
// in ../libexec/orivex/, opened on the first call. A module missing,
// unreadable or of another build throws FigureFailure, one line naming
// the file; the next call tries again.
const CairoFunctions& cairoFunctions();

// The name of the module's one exported function, which gives its table:
// extern "C" const CairoFunctions* orivexCairoFunctions().
inline constexpr const char* cairoModuleEntry = "orivexCairoFunctions";

} // namespace orivex::devices
