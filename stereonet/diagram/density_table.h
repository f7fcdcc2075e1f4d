#pragma once

#include "stereonet/core/density_matrix.h"
#include "stereonet/diagram/diagram.h"

#include <string>

namespace stereonet {

// The density grid as a CSV table for other programs: the header line
// "x,y,trend,plunge,value", then one row per node inside the primitive
// circle, row by row from the south and west: x and y in the unit circle
// (east and north), the axis of the node in degrees (for an upper-hemisphere
// plot the axis seen there, given downwards), and the value of the matrix in
// the method's unit. Lines end in LF.
inline constexpr const char* densityGridTableHeader = "x,y,trend,plunge,value\n";
std::string densityGridTable(const Diagram& diagram, const DensityMatrix& matrix);

} // namespace stereonet
