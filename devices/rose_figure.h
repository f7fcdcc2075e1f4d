#pragma once

#include "devices/byte_sink.h"
#include "devices/figure_canvas.h"
#include "stereonet/core/rose.h"

#include <string>

namespace orivex::devices {

// A rose diagram as a figure (SVG, PDF, PNG): one petal
// per bin, scale circles labelled with counts, the vector mean and its
// circular standard deviation, N and the title.
struct RoseFigure {
    std::string title;
    // What the directions are: "strikes (right-hand rule)", "trends", ...
    std::string subject;
    stereonet::RoseHistogram histogram;
    stereonet::CircularMean mean;
    // Petal radius in proportion to the count; otherwise to its square root,
    // so that the petals' areas compare as the counts do.
    bool linear = false;
};

// The radius of the rose's outermost scale circle in millimetres of the
// figure before it is scaled to its width (the rose is laid out for 120 mm).
constexpr double roseDesignRadius = 37.0;

// The count of the outermost scale circle: a multiple of the scale step
// (1, 2 or 5 times a power of ten, about a quarter of the largest count) at
// or above the largest count; 1 for an empty rose.
int roseScaleTop(int largestCount, int& step);

void writeRoseFigure(const RoseFigure& rose, const FigureOptions& options,
                     const std::string& outputName, ByteSink& sink);

} // namespace orivex::devices
