#pragma once

#include "platform/files.h"
#include "stereonet/core/density_matrix.h"
#include "stereonet/diagram/diagram.h"

#include <string>
#include <vector>

namespace stereonet {

// The lines of the contoured matrix file: the diagram's description, the
// grid's indices and row ranges, every node of the matrix on one line, and
// the special data. Written from the raw counts, before any smoothing.
std::vector<std::string> matrixFileLines(const stereonet::Diagram& diagram,
                                         const std::string& versionText,
                                         const DensityMatrix& matrix);

// The lines, each ended by CR LF.
void writeMatrixFile(orivex::platform::OutputFile& file, const std::vector<std::string>& lines);
// The whole file's text, each line ended by CR LF.
std::string matrixFileText(const std::vector<std::string>& lines);

} // namespace stereonet
