#pragma once

#include "platform/console.h"
#include "apps/orivex/diagram_files.h"
#include "stereonet/core/geometry.h"
#include "stereonet/core/records.h"
#include "stereonet/render/device_frame.h"
#include "devices/device_state.h"
#include "stereonet/core/concentration_statistics.h"
#include "apps/orivex/parameters.h"

#include <string>

// Everything one run of ORIVEX keeps between its stages: the settings, the
// per-diagram geometry and device frame, the loaded data and the diagram's
// open files. Passed by reference to every stage.
struct PlotContext {
    explicit PlotContext(Console& console) : console(console) {}

    Console& console;
    std::string versionText = "1.8";
    DiagramParameters parameters;
    DiagramGeometry geometry;
    DeviceFrame frame;
    DeviceState devices;
    LoadedData data;
    DiagramFiles files;
    ConcentrationStatistics statistics;
};
