#pragma once

#include "stereonet/core/concentration_statistics.h"
#include "stereonet/core/density_matrix.h"
#include "stereonet/core/geometry.h"

namespace stereonet {

// The highest whole multiple of the uniform density at a node inside the
// primitive circle, with its true value however high, and the share of the
// circle's nodes at every whole multiple. Class 100 holds every node of 100
// times uniform or more, so the table has an entry for every node.
void computeConcentrationStatistics(const DensityMatrix& matrix, const DiagramGeometry& geometry,
                                    ConcentrationStatistics& statistics);

} // namespace stereonet
