#pragma once

#include "apps/orivex/diagram_files.h"
#include "apps/orivex/parameters.h"
#include "platform/console.h"
#include "platform/version.h"
#include "stereonet/diagram/diagram.h"

#include <string>

namespace orivex::platform { class GraphicsScreen; }

namespace orivex::app {

// Everything one run of ORIVEX keeps between its stages: the console, the
// form's settings as texts, the diagram made from them, the graphics screen
// and the diagram's open files. Passed by reference to every stage.
struct PlotContext {
    explicit PlotContext(orivex::platform::Console& console) : console(console) {}

    orivex::platform::Console& console;
    std::string versionText = orivex::platform::orivexVersionText;
    DiagramParameters parameters;
    stereonet::Diagram diagram;
    // The screen device; set by the program (a window) or by a test (the
    // raster alone).
    orivex::platform::GraphicsScreen* graphicsScreen = nullptr;
    DiagramFiles files;
};

} // namespace orivex::app
