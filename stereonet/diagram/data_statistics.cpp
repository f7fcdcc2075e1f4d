#include "stereonet/diagram/data_statistics.h"

#include "stereonet/core/concentration.h"
#include "stereonet/core/counting.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/diagram/density.h"

#include <algorithm>
#include <array>
#include <future>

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
    bool keepsBlocks() const override { return true; }

  private:
    const MemoryRecords& records_;
};

// The sum of term(sum, record) over every record, made on the pool in
// chunks at fixed places from the first record: each chunk summed in order
// by one worker, the chunks' sums added in order. Neither the thread count
// nor the blocks a source hands on change a bit of it, and data of one
// chunk are summed exactly as one pass in order sums them. seen is told the
// records summed so far, a batch at a time.
template <std::size_t Size, typename Term>
std::array<double, Size> sumInChunks(RecordSource& records, WorkerPool& pool, const Term& term,
                                     const std::function<void(std::uint64_t)>& seen) {
    constexpr std::size_t chunkSize = 4096;
    constexpr std::size_t chunksInBatch = 64;
    // A chunk is its records in order, in one block or in pieces of
    // several: summed by one worker from the first record to the last.
    std::vector<std::vector<RecordBlock>> chunks;
    std::size_t chunkCount = 0;
    std::size_t inLastChunk = chunkSize;
    std::vector<OrientationRecord> copied;
    std::vector<std::array<double, Size>> chunkSums;
    std::array<double, Size> total{};
    std::uint64_t summed = 0;
    auto sumChunks = [&] {
        if (chunkSums.size() < chunkCount)
            chunkSums.resize(chunkCount);
        pool.start(chunkCount, 1, [&](int, std::size_t first, std::size_t last) {
            for (std::size_t c = first; c < last; ++c) {
                std::array<double, Size> sum{};
                for (const RecordBlock piece : chunks[c])
                    for (const OrientationRecord& record : piece)
                        term(sum, record);
                chunkSums[c] = sum;
            }
        });
        pool.wait();
        for (std::size_t c = 0; c < chunkCount; ++c) {
            for (std::size_t k = 0; k < Size; ++k)
                total[k] += chunkSums[c][k];
            for (const RecordBlock piece : chunks[c])
                summed += piece.size();
            chunks[c].clear();
        }
        chunkCount = 0;
        inLastChunk = chunkSize;
        if (seen)
            seen(summed);
    };
    // The pieces of a block into the chunks, cut where the chunks end.
    auto addPieces = [&](RecordBlock block) {
        while (!block.empty()) {
            if (inLastChunk == chunkSize) {
                if (chunkCount == chunks.size())
                    chunks.emplace_back();
                ++chunkCount;
                inLastChunk = 0;
            }
            const std::size_t taken = std::min(block.size(), chunkSize - inLastChunk);
            chunks[chunkCount - 1].push_back(block.first(taken));
            inLastChunk += taken;
            block = block.subspan(taken);
        }
    };
    if (records.keepsBlocks()) {
        // The records stay where they are: every chunk of them at once.
        records.forEachBlock(addPieces);
        if (chunkCount > 0)
            sumChunks();
        return total;
    }
    // Records read as they come: a batch of whole chunks copied at a time.
    constexpr std::size_t batchRecords = chunkSize * chunksInBatch;
    copied.reserve(batchRecords);
    records.forEachBlock([&](RecordBlock block) {
        while (!block.empty()) {
            const std::size_t taken = std::min(block.size(), batchRecords - copied.size());
            copied.insert(copied.end(), block.begin(),
                          block.begin() + static_cast<std::ptrdiff_t>(taken));
            block = block.subspan(taken);
            if (copied.size() == batchRecords) {
                addPieces(copied);
                sumChunks();
                copied.clear();
            }
        }
    });
    if (!copied.empty()) {
        addPieces(copied);
        sumChunks();
    }
    return total;
}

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
    auto seen = [&](std::uint64_t summed) {
        if (progress)
            progress(before + summed);
    };
    WorkerPool pool(threadCountOf(diagram.settings.threads));
    DirectionSums sums;
    sums.tensor = [&] {
        const auto sum = sumInChunks<6>(
            records, pool,
            [](std::array<double, 6>& total, const OrientationRecord& record) {
                addTensorTerm(total, statisticsVector({record.azimuth, record.colatitude}));
            },
            seen);
        before += static_cast<std::uint64_t>(std::max(0, data.sampleSize));
        return sum;
    };
    sums.turned = [&](const std::array<double, 3>& first) {
        const auto sum = sumInChunks<3>(
            records, pool,
            [&first](std::array<double, 3>& total, const OrientationRecord& record) {
                addTurnedTerm(total, statisticsVector({record.azimuth, record.colatitude}), first);
            },
            seen);
        before += static_cast<std::uint64_t>(std::max(0, data.sampleSize));
        return sum;
    };
    // The Bingham figures take a while to converge: they are found on a
    // thread of their own while the density is counted.
    sums.bingham = false;
    result.orientation = orientationStatistics(data.sampleSize, sums);
    std::future<BinghamConcentration> bingham;
    if (result.orientation.eigenvalues) {
        const auto& s = *result.orientation.eigenvalues;
        bingham = std::async(std::launch::async, binghamConcentration, s[1], s[2]);
    }
    auto withBingham = [&result, &bingham] {
        if (bingham.valid())
            result.orientation.bingham = bingham.get();
    };
    if (data.sampleSize <= 0) {
        withBingham();
        return result;
    }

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
    withBingham();
    return result;
}

} // namespace stereonet
