#pragma once

#include "platform/console.h"
#include "plot/data/diagram_files.h"
#include "plot/data/geometry.h"
#include "plot/data/records.h"
#include "plot/render/device_frame.h"
#include "plot/render/device_state.h"
#include "plot/render/statistics.h"
#include "plot/shell/parameters.h"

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
