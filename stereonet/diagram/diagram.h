#pragma once

#include "stereonet/core/concentration_statistics.h"
#include "stereonet/core/geometry.h"
#include "stereonet/core/records.h"
#include "stereonet/diagram/directions.h"
#include "stereonet/diagram/settings.h"

#include <optional>

namespace stereonet {

// One diagram without any device: its settings, the projection and grid
// constants made from them, the rotation axis, what loading found in the
// data file, and the concentration statistics once it is contoured.
struct Diagram {
    DiagramSettings settings;
    DiagramGeometry geometry;
    std::optional<RotationAxis> rotation;
    LoadedData data;
    ConcentrationStatistics statistics;

    // The figure "Contoured" with at least one ordinary datum: only such a
    // diagram is counted and shows its contour levels and statistics.
    bool isContoured() const { return settings.figure == Figure::Contoured && data.sampleSize > 0; }
};

// A diagram ready to load: the geometry and rotation axis made once from
// the settings. A plot of both hemispheres is always a scatter diagram.
Diagram prepareDiagram(const DiagramSettings& settings);

} // namespace stereonet
