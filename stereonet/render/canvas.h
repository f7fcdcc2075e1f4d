#pragma once

#include "stereonet/core/device_frame.h"

#include <vector>

namespace stereonet {

struct Diagram;

// A position in the units of the device's frame.
struct CanvasPoint {
    double x = 0.0;
    double y = 0.0;
};

// Where a diagram is drawn: one class per output device. The drawing stages
// give positions in the units of the frame the device returned from start;
// a device of whole units gets whole numbers.
class Canvas {
  public:
    virtual ~Canvas() = default;

    // Opens the device for the diagram and returns its frame (all but the
    // radii, which the primitive circle sets).
    virtual DeviceFrame start(const Diagram& diagram) = 0;
    // The title, sample size, contour levels and hemisphere lines that the
    // device shows before the primitive circle.
    virtual void header(const Diagram& diagram, const DeviceFrame& frame) = 0;
    virtual void line(double x1, double y1, double x2, double y2) = 0;
    // A dot of the contoured diagram's lowest class or of a scatter diagram.
    virtual void point(double x, double y, int colour) = 0;
    // A line through the points in turn; at least one point.
    virtual void polyline(const std::vector<CanvasPoint>& points);
    // Whether the primitive circle gets its marks at north, east, south and
    // west (the plotter's frame).
    virtual bool drawsTickMarks() const { return false; }
    // The closing texts (and on the screen the key wait and the statistics
    // page); then the device is closed.
    virtual void finish(const Diagram& diagram) = 0;
};

} // namespace stereonet
