#pragma once

#include "platform/console.h"
#include "platform/graphics.h"
#include "stereonet/render/canvas.h"

namespace orivex::devices {

// The graphics screen: the diagram in the window, a key to go on, and for a
// contoured diagram the statistics page on the console until a second key.
class ScreenCanvas : public stereonet::Canvas {
  public:
    ScreenCanvas(orivex::platform::Console& console, orivex::platform::GraphicsScreen* screen) : console_(console), screen_(screen) {}

    // A screen that does not open ends the program with exit code 1.
    stereonet::DeviceFrame start(const stereonet::Diagram& diagram) override;
    void header(const stereonet::Diagram& diagram, const stereonet::DeviceFrame& frame) override;
    void line(double x1, double y1, double x2, double y2) override;
    void point(double x, double y, int colour) override;
    void finish(const stereonet::Diagram& diagram) override;

  private:
    orivex::platform::Console& console_;
    orivex::platform::GraphicsScreen* screen_;
};

} // namespace orivex::devices
