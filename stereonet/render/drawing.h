#pragma once

#include "stereonet/diagram/diagram.h"
#include "stereonet/render/canvas.h"

#include <utility>

namespace stereonet {

// One diagram being drawn on one canvas, with the frame the canvas gave.
struct Drawing {
    Drawing(const Diagram& diagram, Canvas& canvas) : diagram(diagram), canvas(canvas) {}
    const Diagram& diagram;
    Canvas& canvas;
    DeviceFrame frame;
};

// Opens the canvas for the diagram, takes its frame and writes the header.
void startDrawing(Drawing& drawing);

// The device point of a direction (azimuth in [0, 2 pi), colatitude), each
// coordinate rounded on its own as a device of whole units does.
CanvasPoint toDevicePoint(const Drawing& drawing, double azimuth, double colatitude);

} // namespace stereonet
