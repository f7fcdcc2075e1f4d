#pragma once

#include "stereonet/core/device_frame.h"
#include "stereonet/figure/style.h"

#include <string_view>
#include <vector>

namespace stereonet {

struct Diagram;
struct DensityMatrix;

// A position in the units of the device's frame.
struct CanvasPoint {
    double x = 0.0;
    double y = 0.0;
};

// The curves drawn over the data from settings or statistics.
enum class Construction { SmallCircle, BestFitCircle, ConfidenceCone };
// The marks of statistics: the eigenvectors of the orientation tensor and
// the Fisher mean.
enum class AxisMark { Eigenvector, FisherMean };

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
    // One ordinary datum of a scatter diagram; pole is true for the pole of a
    // plane, false for a line. The classic devices draw the plain point.
    virtual void datum(double x, double y, int colour, bool pole) {
        static_cast<void>(pole);
        point(x, y, colour);
    }
    // A symbol of the letter centred at (x, y): a special datum's, or the
    // "+" and diamond of a scatter of both hemispheres (special false). A
    // device that draws it in its own way returns true; otherwise the symbol
    // is drawn in lines.
    virtual bool symbol(double x, double y, char letter, bool special) {
        static_cast<void>(x);
        static_cast<void>(y);
        static_cast<void>(letter);
        static_cast<void>(special);
        return false;
    }
    // A great circle of the data, or of a special "G" plane (special true).
    virtual void greatCircle(const std::vector<CanvasPoint>& points, bool special) {
        static_cast<void>(special);
        polyline(points);
    }
    // One piece of a construction's curve (a small circle crossing the
    // primitive comes in pieces).
    virtual void construction(const std::vector<CanvasPoint>& points, Construction kind) {
        static_cast<void>(kind);
        polyline(points);
    }
    // A marked axis with its label ("1", "2", "3" for the eigenvectors). The
    // classic devices have no marks of their own and draw nothing.
    virtual void axisMark(double x, double y, AxisMark kind, std::string_view label) {
        static_cast<void>(x);
        static_cast<void>(y);
        static_cast<void>(kind);
        static_cast<void>(label);
    }
    // The contoured density, smoothed when averaging, with the frame the
    // device gave. A device that draws it in its own way (filled bands, one
    // path per level) returns true; otherwise the tracing is drawn through
    // line and point.
    virtual bool density(const Diagram& diagram, const DeviceFrame& frame,
                         const DensityMatrix& matrix) {
        static_cast<void>(diagram);
        static_cast<void>(frame);
        static_cast<void>(matrix);
        return false;
    }
    // A critical zone of a kinematic analysis, its outline closed, in the
    // colour of the layer: a figure device fills it translucent; the
    // classic devices draw its outline.
    virtual void zone(const std::vector<CanvasPoint>& outline) {
        std::vector<CanvasPoint> closed = outline;
        if (!closed.empty())
            closed.push_back(closed.front());
        polyline(closed);
    }
    // The misfit angles (degrees, 0 to 180) of the faults to a stress, as a
    // histogram beside the net in the colour of the layer; the classic
    // devices, which have no room beside it, draw nothing.
    virtual void misfitHistogram(const std::vector<double>& angles) {
        static_cast<void>(angles);
    }
    // A line through the points in turn; at least one point.
    virtual void polyline(const std::vector<CanvasPoint>& points);
    // Whether the primitive circle gets its marks at north, east, south and
    // west (the plotter's frame).
    virtual bool drawsTickMarks() const { return false; }
    // A layer of a figure begins: what is drawn until endLayer belongs to it
    // and takes its style. The classic devices draw as they always have.
    virtual void beginLayer(const LayerStyle& style) { static_cast<void>(style); }
    virtual void endLayer() {}
    // The closing texts (and on the screen the key wait and the statistics
    // page); then the device is closed.
    virtual void finish(const Diagram& diagram) = 0;
};

} // namespace stereonet
