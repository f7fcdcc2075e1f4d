#include "stereonet/diagram/data_statistics.h"

#include "stereonet/core/concentration.h"
#include "stereonet/core/counting.h"
#include "stereonet/diagram/density.h"

#include <memory>

namespace stereonet {

namespace {

// The records are read back as a source; counting does not change them.
class RecordsView : public RecordSource {
  public:
    explicit RecordsView(const MemoryRecords& records) : records_(records) {}
    void forEachBlock(const std::function<void(RecordBlock)>& visit) override {
        records_.visitBlocks(visit);
    }

  private:
    const MemoryRecords& records_;
};

double percentAtOrAbove(const DensityMatrix& matrix, const DiagramGeometry& geometry,
                        double level) {
    double nodes = 0.0;
    for (int j = geometry.firstCircleIndex; j <= geometry.lastCircleIndex; ++j)
        for (int i = geometry.firstColumn[j]; i <= geometry.lastColumn[j]; ++i)
            if (matrix.at(i, j) >= level)
                nodes += 1.0;
    return nodes / geometry.nodeCount * 100.0;
}

} // namespace

DataStatistics dataStatistics(Diagram& diagram, const MemoryRecords& records, int maxima,
                              DensityMatrix* contoured, const CountProgress& progress) {
    RecordsView view(records);
    return dataStatistics(diagram, view, maxima, contoured, progress);
}

DataStatistics dataStatistics(Diagram& diagram, RecordSource& records, int maxima,
                              DensityMatrix* contoured, const CountProgress& progress) {
    DataStatistics result;
    const LoadedData& data = diagram.data;
    result.planes = data.planeCount;
    result.lines = data.sampleSize - data.planeCount;
    result.specialLeftOut = data.specialCount + data.specialLeftOut;

    // The records of the passes before, and those of this pass, told once
    // a batch as the count tells them.
    std::uint64_t before = 0;
    result.orientation = orientationStatistics(data.sampleSize, [&](const DirectionVisit& visit) {
        std::uint64_t seen = 0;
        records.forEachRecord([&](const OrientationRecord& record) {
            visit(Direction{record.azimuth, record.colatitude});
            ++seen;
            if (progress && (seen & 0xffff) == 0)
                progress(before + seen);
        });
        before += seen;
    });
    if (data.sampleSize <= 0)
        return result;

    auto matrix = std::make_unique<DensityMatrix>();
    CountProgress counting;
    if (progress)
        counting = [&progress, before](std::uint64_t counted) { progress(before + counted); };
    countDensity(diagram, records, *matrix, counting);
    prepareDensityForContouring(diagram, *matrix);
    computeConcentrationStatistics(*matrix, diagram.geometry, diagram.statistics);

    if (contoured)
        *contoured = *matrix;

    DensitySummary density;
    const DiagramSettings& settings = diagram.settings;
    density.method = settings.densityMethod;
    double coneAngle = 0.0;
    if (settings.densityMethod == DensityMethod::Cone) {
        coneAngle = countingCone(diagram.geometry, data.sampleSize).countingAngle;
    } else {
        const MethodConstants constants =
            methodConstants(settings.densityMethod, data.sampleSize, settings.sigma);
        coneAngle = constants.characteristicAngle;
        density.kappa = constants.kappa;
    }
    density.coneAngle = coneAngle * degreesPerRadian;
    density.maximum = densityMaximum(*matrix, diagram.geometry);
    density.concentration = diagram.statistics;
    for (const ContourLevel& level : diagram.settings.contourLevels)
        density.levelAreaPercent.push_back(
            percentAtOrAbove(*matrix, diagram.geometry, level.value));
    density.peaks = densityPeaks(*matrix, diagram.geometry, coneAngle, maxima);
    result.density = density;
    return result;
}

} // namespace stereonet
