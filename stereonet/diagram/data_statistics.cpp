#include "stereonet/diagram/data_statistics.h"

#include "stereonet/core/concentration.h"
#include "stereonet/core/counting.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/diagram/density.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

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

// The sum of term(sum, record) over records handed over block by block, made
// on the pool in chunks of records, each summed by one worker, the chunks'
// sums added up. The sums are fixed point (fixed_sums.h): neither the thread
// count, the blocks the records come in nor any split of the records changes
// a bit of them.
// Blocks that stay valid to the end (kept) are summed where they lie, all at
// the end; others are copied a batch of whole chunks at a time and summed
// as each batch fills. seen is told the records summed so far, a batch at a
// time.
template <std::size_t Size, typename Term> class ChunkSums {
  public:
    ChunkSums(WorkerPool& pool, Term term, bool kept, std::function<void(std::uint64_t)> seen = {})
        : pool_(pool), term_(std::move(term)), kept_(kept), seen_(std::move(seen)) {
        if (!kept_)
            copied_.reserve(batchRecords);
    }

    void add(RecordBlock block) {
        if (kept_) {
            addPieces(block);
            return;
        }
        while (!block.empty()) {
            const std::size_t taken = std::min(block.size(), batchRecords - copied_.size());
            copied_.insert(copied_.end(), block.begin(),
                           block.begin() + static_cast<std::ptrdiff_t>(taken));
            block = block.subspan(taken);
            if (copied_.size() == batchRecords) {
                addPieces(copied_);
                sumChunks();
                copied_.clear();
            }
        }
    }

    std::array<FixedSum, Size> finish() {
        if (!copied_.empty()) {
            addPieces(copied_);
            copied_.clear();
        }
        if (chunkCount_ > 0)
            sumChunks();
        return total_;
    }

  private:
    static constexpr std::size_t chunkSize = 4096;
    static constexpr std::size_t batchRecords = chunkSize * 64;

    // The pieces of a block into the chunks, cut where the chunks end.
    void addPieces(RecordBlock block) {
        while (!block.empty()) {
            if (inLastChunk_ == chunkSize) {
                if (chunkCount_ == chunks_.size())
                    chunks_.emplace_back();
                ++chunkCount_;
                inLastChunk_ = 0;
            }
            const std::size_t taken = std::min(block.size(), chunkSize - inLastChunk_);
            chunks_[chunkCount_ - 1].push_back(block.first(taken));
            inLastChunk_ += taken;
            block = block.subspan(taken);
        }
    }

    void sumChunks() {
        if (chunkSums_.size() < chunkCount_)
            chunkSums_.resize(chunkCount_);
        pool_.start(chunkCount_, 1, [&](int, std::size_t first, std::size_t last) {
            for (std::size_t c = first; c < last; ++c) {
                std::array<FixedSum, Size> sum{};
                for (const RecordBlock piece : chunks_[c])
                    for (const OrientationRecord& record : piece)
                        term_(sum, record);
                chunkSums_[c] = sum;
            }
        });
        pool_.wait();
        for (std::size_t c = 0; c < chunkCount_; ++c) {
            addSums(total_, chunkSums_[c]);
            for (const RecordBlock piece : chunks_[c])
                summed_ += piece.size();
            chunks_[c].clear();
        }
        chunkCount_ = 0;
        inLastChunk_ = chunkSize;
        if (seen_)
            seen_(summed_);
    }

    WorkerPool& pool_;
    Term term_;
    bool kept_;
    std::function<void(std::uint64_t)> seen_;
    // A chunk is its records in order, in one block or in pieces of several.
    std::vector<std::vector<RecordBlock>> chunks_;
    std::size_t chunkCount_ = 0;
    std::size_t inLastChunk_ = chunkSize;
    std::vector<OrientationRecord> copied_;
    std::vector<std::array<FixedSum, Size>> chunkSums_;
    std::array<FixedSum, Size> total_{};
    std::uint64_t summed_ = 0;
};

void addTensorOf(TensorSum& total, const OrientationRecord& record) {
    addTensorTerm(total, statisticsVector({record.azimuth, record.colatitude}));
}

void addWeightedTensorOf(TensorSum& total, const OrientationRecord& record) {
    addTensorTerm(total, statisticsVector({record.azimuth, record.colatitude}),
                  fixedWeight(record.weight));
}

// The records of a source handed to look at on their way to the one pass
// that reads them.
class WatchedRecords : public RecordSource {
  public:
    WatchedRecords(RecordSource& records, std::function<void(RecordBlock)> look)
        : records_(records), look_(std::move(look)) {}
    void forEachBlock(const std::function<void(RecordBlock)>& visit) override {
        records_.forEachBlock([&](RecordBlock block) {
            look_(block);
            visit(block);
        });
    }
    bool keepsBlocks() const override { return records_.keepsBlocks(); }

  private:
    RecordSource& records_;
    std::function<void(RecordBlock)> look_;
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

struct TensorSumSink::Sums {
    Sums(int threads, bool weighted)
        : pool(threadCountOf(threads)),
          sums(pool, weighted ? addWeightedTensorOf : addTensorOf, false) {}
    WorkerPool pool;
    ChunkSums<6, void (*)(TensorSum&, const OrientationRecord&)> sums;
};

TensorSumSink::TensorSumSink(RecordSink* next, int threads, bool weighted)
    : next_(next), sums_(std::make_unique<Sums>(threads, weighted)) {}

TensorSumSink::~TensorSumSink() = default;

void TensorSumSink::add(const OrientationRecord& record) {
    addBlock(RecordBlock(&record, 1));
}

void TensorSumSink::addBlock(RecordBlock records) {
    sums_->sums.add(records);
    if (next_)
        next_->addBlock(records);
}

void TensorSumSink::addRecords(std::vector<OrientationRecord>& records) {
    sums_->sums.add(records);
    if (next_)
        next_->addRecords(records);
    records.clear();
}

TensorSum TensorSumSink::tensor() {
    return sums_->sums.finish();
}

TensorSum tensorSums(RecordSource& records, int threads) {
    WorkerPool pool(threadCountOf(threads));
    ChunkSums<6, decltype(&addTensorOf)> summer(pool, addTensorOf, records.keepsBlocks());
    records.forEachBlock([&summer](RecordBlock block) { summer.add(block); });
    return summer.finish();
}

TurnedSum turnedSums(RecordSource& records, const std::array<double, 3>& first, int threads) {
    WorkerPool pool(threadCountOf(threads));
    auto term = [first](TurnedSum& total, const OrientationRecord& record) {
        addTurnedTerm(total, statisticsVector({record.azimuth, record.colatitude}), first);
    };
    ChunkSums<3, decltype(term)> summer(pool, term, records.keepsBlocks());
    records.forEachBlock([&summer](RecordBlock block) { summer.add(block); });
    return summer.finish();
}

DataStatistics dataStatistics(Diagram& diagram, const MemoryRecords& records, int maxima,
                              DensityMatrix* contoured, const CountProgress& progress) {
    RecordsView view(records);
    return dataStatistics(diagram, view, maxima, contoured, progress);
}

DataStatistics dataStatistics(Diagram& diagram, RecordSource& records, int maxima,
                              DensityMatrix* contoured, const CountProgress& progress,
                              const std::optional<TensorSum>& tensor) {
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
    const auto sampleSize = static_cast<std::uint64_t>(std::max(0, data.sampleSize));
    WorkerPool pool(threadCountOf(0));
    // The density and the Fisher sums, which need the first eigenvector,
    // are made in one pass, the second; the first sums the tensor unless the
    // loading did.
    auto matrix = std::make_unique<DensityMatrix>();
    bool counted = false;
    auto countDensityWatching = [&](const std::function<void(RecordBlock)>& look) {
        CountProgress counting;
        if (progress)
            counting = [&progress, before](std::uint64_t done) { progress(before + done); };
        WatchedRecords watched(records, look);
        countDensity(diagram, watched, *matrix, counting);
        counted = true;
        before += sampleSize;
    };
    DirectionSums sums;
    sums.tensor = [&] {
        if (tensor)
            return *tensor;
        ChunkSums<6, decltype(&addTensorOf)> summer(
            pool, data.weighted ? addWeightedTensorOf : addTensorOf, records.keepsBlocks(), seen);
        records.forEachBlock([&summer](RecordBlock block) { summer.add(block); });
        const auto sum = summer.finish();
        before += sampleSize;
        return sum;
    };
    // The Bingham figures take a while to converge: they are found on a
    // thread of the run's while the density is counted.
    sums.bingham = false;
    std::optional<BinghamConcentration> bingham;
    WorkerPool binghamFit(1);
    sums.eigenvaluesFound = [&binghamFit, &bingham](const std::array<double, 3>& s) {
        binghamFit.startAside([&bingham, s] { bingham = binghamConcentration(s[1], s[2]); });
    };
    sums.turned = [&](const std::array<double, 3>& first) {
        const bool weighted = data.weighted;
        auto term = [first, weighted](TurnedSum& total, const OrientationRecord& record) {
            const std::array<double, 3> x = statisticsVector({record.azimuth, record.colatitude});
            if (weighted)
                addTurnedTerm(total, x, first, fixedWeight(record.weight));
            else
                addTurnedTerm(total, x, first);
        };
        ChunkSums<3, decltype(term)> summer(pool, term, records.keepsBlocks());
        countDensityWatching([&summer](RecordBlock block) { summer.add(block); });
        return summer.finish();
    };
    if (data.weighted) {
        sums.weighted = true;
        sums.totalWeight = effectiveSampleSize(data);
        result.weightTotal = sums.totalWeight;
    }
    sums.confidence = diagram.settings.confidence;
    // A failure leaves the fit to end as binghamFit goes, before bingham.
    result.orientation = orientationStatistics(data.sampleSize, sums);
    auto withBingham = [&result, &bingham, &binghamFit] {
        binghamFit.wait();
        if (bingham)
            result.orientation.bingham = *bingham;
    };
    if (data.sampleSize <= 0) {
        withBingham();
        return result;
    }

    // Without the Fisher sums (S1 = S2) the density is counted alone.
    if (!counted)
        countDensityWatching([](RecordBlock) {});
    prepareDensityForContouring(diagram, *matrix);
    computeConcentrationStatistics(*matrix, diagram.geometry, diagram.statistics);

    if (contoured)
        *contoured = *matrix;

    DensitySummary density;
    const DiagramSettings& settings = diagram.settings;
    density.method = settings.densityMethod;
    double coneAngle = 0.0;
    if (describeDensityMethod(settings.densityMethod).kernel == DensityKernel::Cone) {
        coneAngle = settings.classicCone || !data.weighted
                        ? countingCone(diagram.geometry, data.sampleSize).countingAngle
                        : methodConstants(settings.densityMethod, effectiveSampleSize(data),
                                          settings.sigma)
                              .characteristicAngle;
    } else {
        const MethodConstants constants =
            methodConstants(settings.densityMethod, effectiveSampleSize(data), settings.sigma);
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
