#pragma once

#include "stereonet/core/contour_tracing.h"
#include "stereonet/core/geometry.h"

#include <string>
#include <vector>

// The geometry of a diagram of the given diameter and grid size, without
// rotation.
inline stereonet::DiagramGeometry gridGeometry(double diameter, int gridSize) {
    return stereonet::prepareDiagramGeometry(diameter, gridSize);
}

// A device coordinate as the classic devices write it: a whole number.
inline std::string whole(double value) {
    return std::to_string(static_cast<long long>(value));
}

// What the tracing drew, one entry a call: "L x1 y1 x2 y2" or "P x y colour".
struct DrawingRecorder {
    std::vector<std::string> calls;

    stereonet::ContourOutput output() {
        return {[this](double x1, double y1, double x2, double y2) {
                    calls.push_back("L " + whole(x1) + " " + whole(y1) + " " + whole(x2) + " " +
                                    whole(y2));
                },
                [this](double x, double y, int colour) {
                    calls.push_back("P " + whole(x) + " " + whole(y) + " " +
                                    std::to_string(colour));
                }};
    }
};
