#pragma once

#include "stereonet/core/contour_tracing.h"
#include "stereonet/render/canvas.h"

#include <functional>
#include <string>
#include <vector>

namespace orivex::devices {

// Contour lines with their levels written on them, as a map shows heights:
// the tracer's segments joined into lines, a label placed where a line runs
// straight for a while, upright, inside the primitive circle, clear of the
// other lines and labels, and the line broken under it.

using Polyline = std::vector<stereonet::CanvasPoint>;

// The segments joined end to end into lines (a closed line repeats its
// first point at its end). Ends closer than a nanometre meet.
std::vector<Polyline> joinSegments(const std::vector<stereonet::DeviceSegment>& segments);

// One label: the text with the left end of its baseline at (x, y), turned
// by angle degrees clockwise (within -90 to 90, so it reads upright).
struct ContourLabel {
    double x = 0.0;
    double y = 0.0;
    double angle = 0.0;
    std::string text;
    int level = 0;
};

struct LabelledContours {
    // For every level, lowest first, the pieces of its lines left where the
    // labels break them.
    std::vector<std::vector<Polyline>> pieces;
    std::vector<ContourLabel> labels;
};

struct ContourLabelLayout {
    // Text height and the advance of a text at that height.
    double textSize = 2.0;
    std::function<double(const std::string&)> advance;
    // The primitive circle: labels stay inside it.
    double centreX = 0.0;
    double centreY = 0.0;
    double radius = 0.0;
    // About how far apart labels of one long line are.
    double spacing = 60.0;
};

// The lines of every level (its segments) with the level's text on them.
LabelledContours labelContours(const std::vector<std::vector<stereonet::DeviceSegment>>& levels,
                               const std::vector<std::string>& texts,
                               const ContourLabelLayout& layout);

} // namespace orivex::devices
