#pragma once

#include "stereonet/core/contour_tracing.h"
#include "stereonet/core/geometry.h"
#include "apps/orivex/parameters.h"

#include <string>
#include <vector>

// The geometry of a diagram of the given diameter and grid size, without
// rotation.
inline DiagramGeometry gridGeometry(double diameter, int gridSize) {
    DiagramParameters parameters;
    parameters.diameter = diameter;
    parameters.gridSize = gridSize;
    parameters.rotate = "No ";
    DiagramGeometry geometry;
    prepareDiagramGeometry(geometry, parameters);
    return geometry;
}

// What the tracing drew, one entry a call: "L x1 y1 x2 y2" or "P x y colour".
struct DrawingRecorder {
    std::vector<std::string> calls;

    ContourOutput output() {
        return {[this](int x1, int y1, int x2, int y2) {
                    calls.push_back("L " + std::to_string(x1) + " " + std::to_string(y1) + " " +
                                    std::to_string(x2) + " " + std::to_string(y2));
                },
                [this](int x, int y, int colour) {
                    calls.push_back("P " + std::to_string(x) + " " + std::to_string(y) + " " +
                                    std::to_string(colour));
                }};
    }
};
