#include "stereonet/diagram/density.h"

#include "stereonet/core/counting.h"
#include "stereonet/core/density_methods.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/smoothing.h"
#include "stereonet/core/worker_pool.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace stereonet {

namespace {

// Records gathered before the workers take them, and the share of one
// worker at a time: large enough that handing out costs nothing, small
// enough that the workers finish together.
constexpr std::size_t batchSize = std::size_t{1} << 16;
constexpr std::size_t pieceSize = 2048;

// Every record of the source counted by count(worker, block) on the pool.
// While the workers count one batch the source fills the next, so reading
// and counting overlap. A block of a batch's size or more (records held in
// memory) is counted in place, before the source moves on; with progress to
// tell, in shares that keep every worker busy, each told as it is handed out.
template <typename Count>
void countInParallel(RecordSource& records, WorkerPool& pool, const CountProgress& progress,
                     const Count& count) {
    std::vector<OrientationRecord> filling;
    std::vector<OrientationRecord> running;
    std::uint64_t handed = 0;
    std::uint64_t told = 0;
    auto launch = [&](RecordBlock block) {
        pool.start(block.size(), pieceSize,
                   [&count, block](int worker, std::size_t first, std::size_t last) {
                       count(worker, block.subspan(first, last - first));
                   });
        handed += block.size();
        if (progress && handed - told >= batchSize) {
            told = handed;
            progress(handed);
        }
    };
    auto launchFilling = [&] {
        pool.wait();
        running.swap(filling);
        filling.clear();
        launch(RecordBlock(running));
    };
    const std::size_t share =
        std::max(batchSize, pieceSize * 64 * static_cast<std::size_t>(pool.size()));
    if (records.keepsBlocks()) {
        // The records stay where they are: their blocks are handed out in
        // pieces, without a copy, all at once or a share at a time when
        // there is progress to tell.
        std::vector<RecordBlock> pieces;
        std::size_t gathered = 0;
        auto launchPieces = [&] {
            pool.start(pieces.size(), 1, [&](int worker, std::size_t first, std::size_t last) {
                for (std::size_t k = first; k < last; ++k)
                    count(worker, pieces[k]);
            });
            pool.wait();
            handed += gathered;
            pieces.clear();
            gathered = 0;
        };
        records.forEachBlock([&](RecordBlock block) {
            for (std::size_t first = 0; first < block.size(); first += pieceSize) {
                pieces.push_back(block.subspan(first, std::min(pieceSize, block.size() - first)));
                gathered += pieces.back().size();
                if (progress && gathered >= share) {
                    launchPieces();
                    told = handed;
                    progress(handed);
                }
            }
        });
        if (!pieces.empty())
            launchPieces();
        if (progress && (told != handed || handed == 0))
            progress(handed);
        return;
    }
    try {
        records.forEachBlock([&](RecordBlock block) {
            if (block.size() >= batchSize) {
                if (!filling.empty())
                    launchFilling();
                if (!progress) {
                    launch(block);
                } else {
                    // start waits for the share before, so one runs at a time.
                    for (std::size_t first = 0; first < block.size(); first += share)
                        launch(block.subspan(first, std::min(share, block.size() - first)));
                }
                pool.wait();
                return;
            }
            if (filling.capacity() < batchSize)
                filling.reserve(batchSize);
            filling.insert(filling.end(), block.begin(), block.end());
            if (filling.size() >= batchSize)
                launchFilling();
        });
        if (!filling.empty())
            launchFilling();
        pool.wait();
    } catch (...) {
        // The workers may still read a batch of this frame.
        try {
            pool.wait();
        } catch (...) {
        }
        throw;
    }
    if (progress)
        progress(handed);
}

template <typename Each> void forEachNode(const DiagramGeometry& geometry, const Each& each) {
    for (int j = 1; j <= geometry.lastIndex; ++j)
        for (int i = 1; i <= geometry.lastIndex; ++i)
            each(i, j, (j - 1) * densityMatrixSide + (i - 1));
}

void countClassicCone(const Diagram& diagram, RecordSource& records, WorkerPool& pool,
                      const CountProgress& progress, DensityMatrix& matrix) {
    const DiagramGeometry& geometry = diagram.geometry;
    const CountingCone cone = countingCone(geometry, diagram.data.sampleSize);
    auto counts = std::make_unique<NodeCounts[]>(static_cast<std::size_t>(pool.size()));
    countInParallel(records, pool, progress, [&](int worker, RecordBlock block) {
        NodeCounts& own = counts[static_cast<std::size_t>(worker)];
        for (const OrientationRecord& record : block)
            countOrdinaryDatum(own, geometry, cone, record.azimuth, record.colatitude);
    });
    forEachNode(geometry, [&](int i, int j, int k) {
        long long total = 0;
        for (int w = 0; w < pool.size(); ++w)
            total += counts[static_cast<std::size_t>(w)].values[k];
        matrix.at(i, j) = static_cast<float>(total);
    });
}

// Weighted data: every method summed in fixed point (addToCounts and
// addToSums of a fixedWeight), so that the sums, like the integer counts,
// are exact and the same for any sharing among threads or split of the data.
void sumWeighted(const DiagramGeometry& geometry, const MethodConstants& constants,
                 RecordSource& records, WorkerPool& pool, const CountProgress& progress,
                 const NodeVectors& nodes, DensitySums& total) {
    const auto workers = static_cast<std::size_t>(pool.size());
    const DensityKernel kernel = describeDensityMethod(constants.method).kernel;
    auto sums = std::make_unique<NodeSums[]>(workers);
    countInParallel(records, pool, progress, [&](int worker, RecordBlock block) {
        NodeSums& own = sums[static_cast<std::size_t>(worker)];
        for (const OrientationRecord& record : block) {
            const std::int64_t weight = fixedWeight(record.weight);
            switch (kernel) {
            case DensityKernel::Fisher:
                addToSums(own, weight, nodes, geometry, constants, record.azimuth,
                          record.colatitude);
                break;
            case DensityKernel::Cone:
                addToConeCounts(own, weight, nodes, geometry, constants, record.azimuth,
                                record.colatitude);
                break;
            case DensityKernel::Cap:
                addToCounts(own, weight, nodes, geometry, constants, record.azimuth,
                            record.colatitude);
                break;
            }
        }
    });
    forEachNode(geometry, [&](int, int, int k) {
        for (std::size_t w = 0; w < workers; ++w)
            total.values[k] += sums[w].values[k];
    });
}

// The exact sums of every record by the method, on the pool.
void sumMethod(const DiagramGeometry& geometry, const MethodConstants& constants,
               RecordSource& records, WorkerPool& pool, const CountProgress& progress,
               DensitySums& total, bool weighted = false) {
    auto nodes = std::make_unique<NodeVectors>();
    prepareNodeVectors(*nodes, geometry, &pool);
    const auto workers = static_cast<std::size_t>(pool.size());
    const DensityKernel kernel = describeDensityMethod(constants.method).kernel;
    if (weighted) {
        sumWeighted(geometry, constants, records, pool, progress, *nodes, total);
        return;
    }
    if (kernel == DensityKernel::Fisher) {
        auto sums = std::make_unique<NodeSums[]>(workers);
        countInParallel(records, pool, progress, [&](int worker, RecordBlock block) {
            NodeSums& own = sums[static_cast<std::size_t>(worker)];
            for (const OrientationRecord& record : block)
                addToSums(own, *nodes, geometry, constants, record.azimuth, record.colatitude);
        });
        forEachNode(geometry, [&](int, int, int k) {
            for (std::size_t w = 0; w < workers; ++w)
                total.values[k] += sums[w].values[k];
        });
        return;
    }
    auto counts = std::make_unique<NodeCounts[]>(workers);
    // The counting loop of the kernel, chosen once for every record.
    auto countWith = [&](auto add) {
        countInParallel(records, pool, progress, [&](int worker, RecordBlock block) {
            NodeCounts& own = counts[static_cast<std::size_t>(worker)];
            for (const OrientationRecord& record : block)
                add(own, *nodes, geometry, constants, record.azimuth, record.colatitude);
        });
    };
    // The unweighted counts of one datum (each adder has a weighted form
    // beside it).
    using Count = void (*)(NodeCounts&, const NodeVectors&, const DiagramGeometry&,
                           const MethodConstants&, double, double);
    switch (kernel) {
    case DensityKernel::Cone:
        countWith(static_cast<Count>(addToConeCounts));
        break;
    case DensityKernel::Cap:
        countWith(static_cast<Count>(addToCounts));
        break;
    case DensityKernel::Fisher:
        break;
    }
    forEachNode(geometry, [&](int, int, int k) {
        for (std::size_t w = 0; w < workers; ++w)
            total.values[k] += counts[w].values[k];
    });
}

} // namespace

void countDensity(const Diagram& diagram, RecordSource& records, DensityMatrix& matrix,
                  const CountProgress& progress) {
    const DiagramGeometry& geometry = diagram.geometry;
    if (!gridSpacingFits(geometry))
        throw GridSpacingTooLarge();
    clearDensityMatrix(matrix, geometry);
    // Each worker has a matrix of its own: no more of them than the
    // records have pieces.
    WorkerPool pool(workersFor(threadCountOf(0),
                               static_cast<std::uint64_t>(std::max(0, diagram.data.sampleSize)),
                               pieceSize));
    // The classic count knows no weights.
    if (diagram.settings.densityMethod == DensityMethod::Cone && diagram.settings.classicCone &&
        !diagram.data.weighted) {
        countClassicCone(diagram, records, pool, progress, matrix);
        return;
    }
    const MethodConstants constants = methodConstants(
        diagram.settings.densityMethod, effectiveSampleSize(diagram.data), diagram.settings.sigma);
    auto sums = std::make_unique<DensitySums>();
    sumMethod(geometry, constants, records, pool, progress, *sums, diagram.data.weighted);
    densityOfSums(*sums, geometry, constants, matrix, diagram.data.weighted);
}

void addDensitySums(const DiagramGeometry& geometry, const MethodConstants& constants,
                    RecordSource& records, std::uint64_t recordCount, int threads,
                    DensitySums& sums, const CountProgress& progress) {
    if (!gridSpacingFits(geometry))
        throw GridSpacingTooLarge();
    WorkerPool pool(workersFor(threadCountOf(threads), recordCount, pieceSize));
    sumMethod(geometry, constants, records, pool, progress, sums);
}

void densityOfSums(const DensitySums& sums, const DiagramGeometry& geometry,
                   const MethodConstants& constants, DensityMatrix& matrix, bool weighted) {
    clearDensityMatrix(matrix, geometry);
    const bool kernel = describeDensityMethod(constants.method).kernel == DensityKernel::Fisher;
    // Weighted sums are in units of 1 / weightUnit: a power of two, so the
    // sums of integer weights divide back to the bits of their copies.
    const double unit = weighted ? weightUnit : 1.0;
    forEachNode(geometry, [&](int i, int j, int k) {
        const double total = static_cast<double>(sums.values[k]) / unit;
        matrix.at(i, j) = static_cast<float>(kernel ? total / kernelFixedScale / constants.divisor
                                                    : total / constants.divisor);
    });
}

void prepareDensityForContouring(Diagram& diagram, DensityMatrix& matrix) {
    bool normalised = true;
    // The smoothing belongs to the classic count; the other estimates are
    // drawn as they are defined.
    if (diagram.settings.average && describeDensityMethod(diagram.settings.densityMethod).smooths)
        normalised = smoothDensityMatrix(matrix, diagram.geometry);
    diagram.statistics.matrixNotNormalised = !normalised;
}

} // namespace stereonet
