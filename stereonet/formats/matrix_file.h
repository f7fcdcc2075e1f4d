#pragma once

#include "platform/files.h"
#include "stereonet/core/density_matrix.h"
#include "stereonet/core/geometry.h"
#include "stereonet/core/records.h"
#include "apps/orivex/parameters.h"

#include <string>
#include <vector>

// The lines of the contoured matrix file: the diagram's description, the
// grid's indices and row ranges, every node of the matrix on one line, and
// the special data. Written from the raw counts, before any smoothing.
std::vector<std::string> matrixFileLines(const DiagramParameters& parameters,
                                         const std::string& versionText,
                                         const DiagramGeometry& geometry,
                                         const DensityMatrix& matrix, const LoadedData& data);

// The lines, each ended by CR LF.
void writeMatrixFile(OutputFile& file, const std::vector<std::string>& lines);
