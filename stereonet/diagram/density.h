#pragma once

#include "stereonet/core/density_matrix.h"
#include "stereonet/core/density_methods.h"
#include "stereonet/core/fixed_sums.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/record_source.h"

#include <array>
#include <cstdint>
#include <functional>

namespace stereonet {

// How far a long count has come: the records handed to the counting so
// far, told on the calling thread at most once a batch of records (65,536)
// and once more at the end, with every record. The library only tells the
// number; showing it is the caller's business.
using CountProgress = std::function<void(std::uint64_t counted)>;

// The raw counts of a contoured diagram, as the matrix file records them:
// at every node of the grid, the number of ordinary data within the
// counting cone (the cone holding 1/N of the hemisphere) of them or of
// their antipodes, inside the primitive circle and past it; with
// settings.classicCone the interactive program's counts, each datum near the
// primitive circle counted a second time through its antipode, among the
// nodes of its square of candidates. Another method's values in its unit. Throws
// GridSpacingTooLarge when the grid's cells would reach beyond the
// projection of the sphere. The counts do not depend on progress, nor on
// the number of threads.
void countDensity(const Diagram& diagram, RecordSource& records, DensityMatrix& matrix,
                  const CountProgress& progress = {});

// The exact sums of a method's count at every node (the layout of
// DensityMatrix) before they are divided into its unit: integer counts, or
// the kernel's weights in 2^-62 fixed point. The sums of parts of the data,
// counted with the constants of the whole, add up to those of the whole, bit
// for bit, so the parts may be counted anywhere.
struct DensitySums {
    std::array<FixedSum, densityMatrixSide * densityMatrixSide> values{};
};

// Every record of records added to sums, by the method and constants given
// (the cone: the exact cone of the modern tools), on up to threads workers
// (0: every core) for recordCount records. Throws GridSpacingTooLarge as
// countDensity does.
void addDensitySums(const DiagramGeometry& geometry, const MethodConstants& constants,
                    RecordSource& records, std::uint64_t recordCount, int threads,
                    DensitySums& sums, const CountProgress& progress = {});
// The values in the method's unit of the sums at every node of the grid,
// as countDensity gives them; weighted, of sums of weighted data (in units
// of 1 / weightUnit of a count).
void densityOfSums(const DensitySums& sums, const DiagramGeometry& geometry,
                   const MethodConstants& constants, DensityMatrix& matrix,
                   bool weighted = false);

// What contouring draws from the counts: smoothed over the 8 neighbours
// and divided by the mean inside the circle when the diagram averages
// (diagram.statistics.matrixNotNormalised set when there was nothing to
// divide by), the counts as they are otherwise.
void prepareDensityForContouring(Diagram& diagram, DensityMatrix& matrix);

} // namespace stereonet
