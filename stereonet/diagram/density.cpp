#include "stereonet/diagram/density.h"

#include "stereonet/core/counting.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/smoothing.h"

namespace stereonet {

void countDensity(const Diagram& diagram, RecordSource& records, DensityMatrix& matrix) {
    const DiagramGeometry& geometry = diagram.geometry;
    if (!gridSpacingFits(geometry))
        throw GridSpacingTooLarge();
    const CountingCone cone = countingCone(geometry, diagram.data.sampleSize);
    clearDensityMatrix(matrix, geometry);
    records.forEachRecord([&](const OrientationRecord& record) {
        countOrdinaryDatum(matrix, geometry, cone, record.azimuth, record.colatitude);
    });
}

void prepareDensityForContouring(Diagram& diagram, DensityMatrix& matrix) {
    bool normalised = true;
    if (diagram.settings.average)
        normalised = smoothDensityMatrix(matrix, diagram.geometry);
    diagram.statistics.matrixNotNormalised = !normalised;
}

} // namespace stereonet
