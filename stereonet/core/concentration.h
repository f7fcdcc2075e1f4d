#pragma once

#include "stereonet/core/concentration_statistics.h"
#include "stereonet/core/density_matrix.h"
#include "stereonet/core/geometry.h"

namespace stereonet {

// The highest whole multiple of the uniform density at a node inside the
// primitive circle, with its true value however high, and the share of the
// circle's nodes at every whole multiple. Class 100 holds every node of 100
// times uniform or more, so the table has an entry for every node.
//
// For every node (i, j) inside the circle (rows 3 to n + 3, columns
// firstColumn[j] to lastColumn[j]) the class is v = trunc(m(i, j)), the
// density in multiples of uniform with its fraction discarded (a value of
// exactly k falls in class k); maxConcentration is the largest v (held at
// 2e9, as it is a 32-bit count), and
//   areaPercent[k] = (nodes of class k) / nodeCount * 100
// for k = 0 to maxConcentration, the share of the diagram's area from k up
// to k + 1 times uniform; those entries add up to 100. Densities are never
// negative; one that were would count as class 0.
void computeConcentrationStatistics(const DensityMatrix& matrix, const DiagramGeometry& geometry,
                                    ConcentrationStatistics& statistics);

} // namespace stereonet
