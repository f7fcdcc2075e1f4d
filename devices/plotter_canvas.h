#pragma once

#include "devices/byte_sink.h"
#include "stereonet/render/canvas.h"

#include <string>

namespace orivex::devices {

// The pen plotter: an HP-GL stream in plotter units of 0.025 mm, for an
// HP7475 (its A4 page turned round) or, in HP-GL/2 within PCL, a LASER3.
class PlotterCanvas : public stereonet::Canvas {
  public:
    PlotterCanvas(ByteSink& channel, std::string model)
        : channel_(channel), model_(std::move(model)) {}

    stereonet::DeviceFrame start(const stereonet::Diagram& diagram) override;
    void header(const stereonet::Diagram& diagram, const stereonet::DeviceFrame& frame) override;
    void line(double x1, double y1, double x2, double y2) override;
    void point(double x, double y, int colour) override;
    void polyline(const std::vector<stereonet::CanvasPoint>& points) override;
    bool drawsTickMarks() const override { return true; }
    void finish(const stereonet::Diagram& diagram) override;

    // What start leaves for the header: the label character size factor
    // and the diagram centre in plotter units.
    double labelFactor() const { return labelFactor_; }
    double centreX() const { return centreX_; }
    double centreY() const { return centreY_; }

  private:
    void penMove(const char* command, double x, double y);

    ByteSink& channel_;
    std::string model_;
    double labelFactor_ = 0.0;
    double centreX_ = 0.0;
    double centreY_ = 0.0;
};

} // namespace orivex::devices
