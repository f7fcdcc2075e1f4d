#pragma once

#include "apps/orivex/plot_context.h"
#include "devices/byte_sink.h"
#include "stereonet/render/canvas.h"

#include <memory>

namespace orivex::app {

// The device of one diagram as the form chose it: the port it writes to
// (none for the screen) and its canvas.
struct DiagramDevice {
    std::unique_ptr<orivex::devices::ByteSink> port;
    std::unique_ptr<stereonet::Canvas> canvas;
};

DiagramDevice chooseDiagramDevice(PlotContext& context);

} // namespace orivex::app
