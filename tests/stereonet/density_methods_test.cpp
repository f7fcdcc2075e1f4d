#include "stereonet/core/counting.h"
#include "stereonet/core/density_methods.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/diagram/data_statistics.h"
#include "stereonet/diagram/density.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/partial_sums.h"
#include "stereonet/figure/choices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

using namespace stereonet;

namespace {

constexpr double pi = std::numbers::pi;

struct Datum {
    double azimuth;
    double colatitude;
};

// A tight cluster, a girdle through the vertical, near-horizontal data whose
// antipodes reach the far side, and a few data for wide caps.
std::vector<Datum> cluster(int n) {
    std::mt19937 random(7);
    std::normal_distribution<double> spread(0.0, 0.12);
    std::vector<Datum> data;
    for (int k = 0; k < n; ++k)
        data.push_back(
            {std::fmod(2.2 + spread(random) + 2 * pi, 2 * pi), std::fabs(0.8 + spread(random))});
    return data;
}

std::vector<Datum> girdle(int n) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> along(0.0, pi);
    std::normal_distribution<double> off(0.0, 0.05);
    std::vector<Datum> data;
    for (int k = 0; k < n; ++k) {
        const double a = along(random) - pi / 2;
        data.push_back({a < 0 ? 0.4 + pi + off(random) : 0.4 + off(random), std::fabs(a)});
    }
    return data;
}

std::vector<Datum> nearHorizontal(int n) {
    std::mt19937 random(13);
    std::uniform_real_distribution<double> azimuth(0.0, 2 * pi);
    std::uniform_real_distribution<double> below(0.0, 0.04);
    std::vector<Datum> data;
    for (int k = 0; k < n; ++k)
        data.push_back({azimuth(random), pi / 2 - below(random)});
    return data;
}

std::vector<Datum> uniform(int n) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> azimuth(0.0, 2 * pi);
    std::uniform_real_distribution<double> cosine(0.0, 1.0);
    std::vector<Datum> data;
    for (int k = 0; k < n; ++k)
        data.push_back({azimuth(random), std::acos(cosine(random))});
    return data;
}

Diagram diagramOf(DensityMethod method, int grid, std::size_t n, bool classicCone = false) {
    DiagramSettings settings;
    settings.classicCone = classicCone;
    settings.gridSize = grid;
    settings.densityMethod = method;
    Diagram diagram = prepareDiagram(settings);
    diagram.data.sampleSize = static_cast<std::int32_t>(n);
    return diagram;
}

MemoryRecords recordsOf(const std::vector<Datum>& data) {
    MemoryRecords records;
    for (const Datum& d : data)
        records.add({d.azimuth, d.colatitude, 1});
    return records;
}

std::unique_ptr<DensityMatrix> counted(DensityMethod method, int grid, int threads,
                                       const std::vector<Datum>& data, bool classicCone = false) {
    Diagram diagram = diagramOf(method, grid, data.size(), classicCone);
    MemoryRecords records = recordsOf(data);
    auto matrix = std::make_unique<DensityMatrix>();
    const ScopedExecution execution(threads);
    countDensity(diagram, records, *matrix);
    return matrix;
}

// The records handed on in blocks of a given size, as a file read again at
// every pass hands them.
class BlockwiseRecords : public RecordSource {
  public:
    BlockwiseRecords(const MemoryRecords& records, std::size_t blockSize) : blockSize_(blockSize) {
        records.visitBlocks([this](RecordBlock block) {
            records_.insert(records_.end(), block.begin(), block.end());
        });
    }
    void forEachBlock(const std::function<void(RecordBlock)>& visit) override {
        const RecordBlock all(records_);
        for (std::size_t first = 0; first < all.size(); first += blockSize_)
            visit(all.subspan(first, std::min(blockSize_, all.size() - first)));
    }

  private:
    std::vector<OrientationRecord> records_;
    std::size_t blockSize_;
};

// What a progress observer was told, in order.
struct Told {
    std::vector<std::uint64_t> counts;
    CountProgress observer() {
        return [this](std::uint64_t counted) { counts.push_back(counted); };
    }
};

// Told now and then, never going back, at least a batch of 65,536 records
// apart, and at the end with every record.
void expectProgressOf(const Told& told, std::uint64_t total) {
    ASSERT_FALSE(told.counts.empty());
    EXPECT_EQ(told.counts.back(), total);
    EXPECT_LE(told.counts.size(), total / 65536 + 1);
    std::uint64_t before = 0;
    for (std::size_t k = 0; k + 1 < told.counts.size(); ++k) {
        EXPECT_GE(told.counts[k], before + 65536) << "call " << k;
        before = told.counts[k];
    }
    EXPECT_GE(told.counts.back(), before);
}

// Every datum against every node, straight from the definitions.
double bruteForce(DensityMethod method, const std::vector<Datum>& data, const double* u) {
    const double n = static_cast<double>(data.size());
    const double s2 = 9.0;
    double total = 0.0;
    for (const Datum& d : data) {
        const double x[3] = {std::sin(d.colatitude) * std::sin(d.azimuth),
                             std::sin(d.colatitude) * std::cos(d.azimuth), std::cos(d.colatitude)};
        const double c = std::fabs(u[0] * x[0] + u[1] * x[1] + u[2] * x[2]);
        switch (method) {
        case DensityMethod::Kamb:
            total += c >= 1.0 - s2 / (n + s2) ? 1.0 : 0.0;
            break;
        case DensityMethod::Schmidt:
            total += c >= 0.99 ? 1.0 : 0.0;
            break;
        case DensityMethod::FisherKernel: {
            const double k = 2.0 * (1.0 + n / s2);
            total += std::exp(k * (c - 1.0));
            break;
        }
        case DensityMethod::Cone:
            break;
        }
    }
    switch (method) {
    case DensityMethod::Kamb: {
        const double p = s2 / (n + s2);
        return total / std::sqrt(n * p * (1.0 - p));
    }
    case DensityMethod::Schmidt:
        return total / n * 100.0;
    case DensityMethod::FisherKernel: {
        const double k = 2.0 * (1.0 + n / s2);
        return total / std::sqrt(n * (k / 2.0 - 1.0) / (k * k));
    }
    case DensityMethod::Cone:
        break;
    }
    return 0.0;
}

struct Case {
    const char* name;
    std::vector<Datum> data;
};

std::vector<Case> cases() {
    std::vector<Datum> atNodes;
    // Data on node directions of the grid of 20: for N = 1 the Kamb cap
    // reaches cos = 0.1, for the grid of 50 many nodes lie at the same
    // distances, some of them at a cap's edge.
    const DiagramGeometry geometry = prepareDiagramGeometry(100.0, 20);
    for (int j = 3; j <= 23; j += 5)
        for (int i = 3; i <= 23; i += 4) {
            const double dx = (i - geometry.centreIndex) * geometry.nodeSpacing;
            const double dy = (j - geometry.centreIndex) * geometry.nodeSpacing;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d <= geometry.radius)
                atNodes.push_back({d > 0 ? std::atan2(dx, dy) + (dx < 0 ? 2 * pi : 0.0) : 0.0,
                                   2 * std::asin(d / geometry.equalAreaScale)});
        }
    return {{"cluster", cluster(1200)},          {"girdle", girdle(800)},
            {"horizontal", nearHorizontal(600)}, {"one", {{1.0, 1.2}}},
            {"few", nearHorizontal(4)},          {"at nodes", atNodes}};
}

TEST(DensityMethods, EachMethodMatchesTheAllPairsCount) {
    for (const Case& c : cases())
        for (int grid : {20, 50, 100})
            for (const DensityMethodDescriptor& row : densityMethods()) {
                // The cone is compared with the classic count below.
                if (row.kernel == DensityKernel::Cone)
                    continue;
                const DensityMethod method = row.method;
                SCOPED_TRACE(std::string(c.name) + " grid " + std::to_string(grid) + " " +
                             std::string(densityMethodName(method)));
                auto matrix = counted(method, grid, 3, c.data);
                const Diagram diagram = diagramOf(method, grid, c.data.size());
                auto nodes = std::make_unique<NodeVectors>();
                prepareNodeVectors(*nodes, diagram.geometry);
                int mismatches = 0;
                for (int j = 1; j <= diagram.geometry.lastIndex; ++j)
                    for (int i = 1; i <= diagram.geometry.lastIndex; ++i) {
                        const int k = (j - 1) * densityMatrixSide + (i - 1);
                        if (!nodes->inside[k])
                            continue;
                        const double expected = bruteForce(method, c.data, nodes->unit[k].data());
                        const double got = matrix->at(i, j);
                        // Kernel weights below 1e-12 are left out, and the
                        // matrix holds floats.
                        const double tolerance = 2e-7 * std::fabs(expected) + 1e-9 * c.data.size();
                        if (std::fabs(got - expected) > tolerance)
                            ++mismatches;
                    }
                EXPECT_EQ(mismatches, 0);
            }
}

TEST(DensityMethods, ResultsDoNotDependOnTheThreadCount) {
    const std::vector<Datum> data = cluster(20000);
    for (const DensityMethodDescriptor& row : densityMethods()) {
        const DensityMethod method = row.method;
        SCOPED_TRACE(std::string(row.name));
        auto one = counted(method, 100, 1, data);
        for (int threads : {2, 5, 16}) {
            auto many = counted(method, 100, threads, data);
            EXPECT_EQ(std::memcmp(one->values.data(), many->values.data(), sizeof one->values), 0)
                << threads << " threads";
        }
    }
}

// The records handed out are told on the way; the counts are those counted
// without anyone told, for records held in memory or handed on in blocks
// smaller or larger than a batch.
TEST(DensityMethods, TheCountTellsItsProgress) {
    const std::vector<Datum> data = cluster(200000);
    const MemoryRecords held = recordsOf(data);
    for (DensityMethod method : {DensityMethod::Cone, DensityMethod::Schmidt})
        for (int threads : {1, 4}) {
            auto untold = counted(method, 50, threads, data);
            for (std::size_t blockSize : {std::size_t{0}, std::size_t{4096}, std::size_t{100000}}) {
                SCOPED_TRACE(std::string(densityMethodName(method)) + ", " +
                             std::to_string(threads) + " threads, blocks of " +
                             std::to_string(blockSize));
                const Diagram diagram = diagramOf(method, 50, data.size());
                const ScopedExecution execution(threads);
                MemoryRecords inMemory = held;
                BlockwiseRecords blockwise(held, blockSize);
                RecordSource& source =
                    blockSize == 0 ? static_cast<RecordSource&>(inMemory) : blockwise;
                Told told;
                auto matrix = std::make_unique<DensityMatrix>();
                countDensity(diagram, source, *matrix, told.observer());
                EXPECT_EQ(std::memcmp(untold->values.data(), matrix->values.data(),
                                      sizeof matrix->values),
                          0);
                expectProgressOf(told, data.size());
                // Told on the way, not only at the end (records in memory
                // go in shares of a few pieces for each worker).
                if (blockSize != 0 || threads == 1) {
                    EXPECT_GE(told.counts.size(), 2u);
                }
            }
        }
}

// The statistics tell the records of all their passes together, and their
// figures are those made without anyone told.
TEST(DensityMethods, TheStatisticsTellTheirProgress) {
    const std::vector<Datum> data = girdle(150000);
    const MemoryRecords held = recordsOf(data);
    const ScopedExecution execution(3);
    Diagram untoldDiagram = diagramOf(DensityMethod::Kamb, 50, data.size());
    auto untoldMatrix = std::make_unique<DensityMatrix>();
    const DataStatistics untold = dataStatistics(untoldDiagram, held, 2, untoldMatrix.get());
    Diagram diagram = diagramOf(DensityMethod::Kamb, 50, data.size());
    BlockwiseRecords blockwise(held, 4096);
    Told told;
    auto matrix = std::make_unique<DensityMatrix>();
    const DataStatistics s = dataStatistics(diagram, blockwise, 2, matrix.get(), told.observer());
    EXPECT_EQ(
        std::memcmp(untoldMatrix->values.data(), matrix->values.data(), sizeof matrix->values), 0);
    ASSERT_TRUE(s.orientation.eigenvalues && untold.orientation.eigenvalues);
    EXPECT_EQ(*s.orientation.eigenvalues, *untold.orientation.eigenvalues);
    ASSERT_TRUE(s.density && untold.density);
    EXPECT_EQ(s.density->maximum.value, untold.density->maximum.value);
    expectProgressOf(told, dataStatisticsPasses * data.size());
}

// A source that counts the passes made over it.
class CountedPasses : public RecordSource {
  public:
    explicit CountedPasses(const MemoryRecords& records) : records_(records) {}
    void forEachBlock(const std::function<void(RecordBlock)>& visit) override {
        ++passes;
        records_.visitBlocks(visit);
    }
    int passes = 0;

  private:
    const MemoryRecords& records_;
};

// The statistics read the records twice: the tensor, then the density and
// the Fisher sums together; once when the tensor is summed as they are
// loaded (TensorSumSink), with the same figures.
TEST(DensityMethods, TheStatisticsPassOverTheRecordsOnceAfterTheTensor) {
    const std::vector<Datum> data = girdle(300000);
    const MemoryRecords held = recordsOf(data);
    for (DensityMethod method : {DensityMethod::Cone, DensityMethod::Kamb}) {
        SCOPED_TRACE(std::string(densityMethodName(method)));
        Diagram twice = diagramOf(method, 50, data.size());
        CountedPasses source(held);
        auto matrix = std::make_unique<DensityMatrix>();
        const DataStatistics s = [&] {
            const ScopedExecution execution(3);
            return dataStatistics(twice, source, 3, matrix.get());
        }();
        EXPECT_EQ(source.passes, 2);

        TensorSumSink loading(nullptr, 2);
        held.visitBlocks([&loading](RecordBlock block) { loading.addBlock(block); });
        Diagram once = diagramOf(method, 50, data.size());
        CountedPasses again(held);
        auto onceMatrix = std::make_unique<DensityMatrix>();
        const DataStatistics t = [&] {
            const ScopedExecution execution(5);
            return dataStatistics(once, again, 3, onceMatrix.get(), {}, loading.tensor());
        }();
        EXPECT_EQ(again.passes, 1);
        EXPECT_EQ(*t.orientation.eigenvalues, *s.orientation.eigenvalues);
        EXPECT_EQ(*t.orientation.fisher.resultant, *s.orientation.fisher.resultant);
        EXPECT_EQ(
            std::memcmp(matrix->values.data(), onceMatrix->values.data(), sizeof matrix->values),
            0);
    }
}

TEST(DensityMethods, TheThreadedClassicConeGivesTheClassicCounts) {
    const std::vector<Datum> data = nearHorizontal(5000);
    for (int grid : {20, 50, 100}) {
        const Diagram diagram = diagramOf(DensityMethod::Cone, grid, data.size(), true);
        auto classic = std::make_unique<DensityMatrix>();
        const CountingCone cone = countingCone(diagram.geometry, diagram.data.sampleSize);
        clearDensityMatrix(*classic, diagram.geometry);
        for (const Datum& d : data)
            countOrdinaryDatum(*classic, diagram.geometry, cone, d.azimuth, d.colatitude);
        auto threaded = counted(DensityMethod::Cone, grid, 4, data, true);
        EXPECT_EQ(
            std::memcmp(classic->values.data(), threaded->values.data(), sizeof classic->values), 0)
            << "grid " << grid;
    }
}

// One line 264.6/3.78 among 99 vertical ones.
std::vector<Datum> lineAmongVerticalOnes() {
    std::vector<Datum> data(99, Datum{0.0, 0.0});
    data.push_back({264.6 / degreesPerRadian, (90.0 - 3.78) / degreesPerRadian});
    return data;
}

// Data at and near the primitive circle, where the classic square of
// candidates misses nodes outside the circle: poles of steep planes, a
// cluster across the circle, data exactly on it, a girdle of steep data and
// a uniform spread.
std::vector<Case> edgeCases() {
    std::vector<Datum> onCircle;
    for (int k = 0; k < 60; ++k)
        onCircle.push_back({k * 2 * pi / 60 + 0.013, pi / 2});
    std::vector<Datum> steepPoles;
    std::mt19937 random(23);
    std::normal_distribution<double> spread(0.0, 0.06);
    for (int k = 0; k < 40; ++k) {
        // Poles of joints dipping about 85 degrees to the south-east.
        const double colatitude = pi / 2 - std::fabs(0.09 + spread(random));
        steepPoles.push_back({std::fmod(5.5 + spread(random) + 2 * pi, 2 * pi), colatitude});
    }
    std::vector<Datum> across = steepPoles;
    for (Datum& d : across)
        if (d.colatitude < pi / 2 - 0.09) {
            // The same axis given by its upper end: counted by its antipode.
            d.azimuth = std::fmod(d.azimuth + pi, 2 * pi);
            d.colatitude = pi - d.colatitude;
        }
    return {{"near horizontal", nearHorizontal(1000)},
            {"on the circle", onCircle},
            {"steep poles", steepPoles},
            {"across the circle", across},
            {"girdle", girdle(300)},
            {"uniform", uniform(1000)},
            {"one", {{4.6, pi / 2 - 0.02}}},
            {"one line among vertical ones", lineAmongVerticalOnes()}};
}

// The cone of every node against every datum and its antipode, from the
// definition: the node's direction past the primitive is the projection's
// extension, colatitude 2 asin(d / (R sqrt 2)).
int allPairsConeCount(const std::vector<Datum>& data, const DiagramGeometry& g, int i, int j) {
    const double dx = (i - g.centreIndex) * g.nodeSpacing;
    const double dy = (j - g.centreIndex) * g.nodeSpacing;
    const double d = std::hypot(dx, dy);
    if (d > g.equalAreaScale)
        return 0;
    const double colatitude = 2 * std::asin(d / g.equalAreaScale);
    const double azimuth = std::atan2(dx, dy);
    const double u[3] = {std::sin(colatitude) * std::sin(azimuth),
                         std::sin(colatitude) * std::cos(azimuth), std::cos(colatitude)};
    // The cone's edge belongs to it: a node exactly on it (as next to the
    // centre of the grids of 20 and 100 for N = 100) counts.
    const double cosine = 1.0 - 1.0 / static_cast<double>(data.size()) - 1e-12;
    int count = 0;
    for (const Datum& x : data) {
        const double sinColatitude = std::sin(x.colatitude);
        const double c = u[0] * sinColatitude * std::sin(x.azimuth) +
                         u[1] * sinColatitude * std::cos(x.azimuth) + u[2] * std::cos(x.colatitude);
        count += std::fabs(c) >= cosine;
    }
    return count;
}

TEST(DensityMethods, TheConeCountsEveryNodeWithinTheConeOfADatumOrItsAntipode) {
    int missedByTheClassicSquare = 0;
    for (const Case& c : edgeCases())
        for (int grid : {20, 50, 100}) {
            SCOPED_TRACE(std::string(c.name) + " grid " + std::to_string(grid));
            auto exact = counted(DensityMethod::Cone, grid, 3, c.data);
            auto classic = counted(DensityMethod::Cone, grid, 3, c.data, true);
            const DiagramGeometry g = diagramOf(DensityMethod::Cone, grid, 1).geometry;
            int mismatches = 0;
            int classicLow = 0;
            for (int j = 1; j <= g.lastIndex; ++j)
                for (int i = 1; i <= g.lastIndex; ++i) {
                    const int expected = allPairsConeCount(c.data, g, i, j);
                    if (exact->at(i, j) != static_cast<float>(expected)) {
                        ++mismatches;
                        ADD_FAILURE() << "node (" << i << ", " << j << "): " << exact->at(i, j)
                                      << ", all pairs " << expected;
                    }
                    // The classic square misses nodes; it never finds more,
                    // but for the one datum whose cone of 90 degrees meets
                    // its antipode's.
                    if (c.data.size() > 1) {
                        EXPECT_LE(classic->at(i, j), exact->at(i, j));
                    }
                    classicLow += classic->at(i, j) < exact->at(i, j);
                }
            EXPECT_EQ(mismatches, 0);
            missedByTheClassicSquare += classicLow;
        }
    // The fault the exact cone mends is there in these data.
    EXPECT_GT(missedByTheClassicSquare, 100);
}

// One line 264.6/3.78 among 99 vertical ones, on the grid of 50: the node
// at (1.00, 0.24) of the unit circle lies 8.094 degrees from the line's
// antipode, inside the cone of 8.110 degrees, but outside the classic
// square of candidates.
TEST(DensityMethods, TheNodeBesideTheCircleCountsTheNearHorizontalLine) {
    const std::vector<Datum> data = lineAmongVerticalOnes();
    const DiagramGeometry g = diagramOf(DensityMethod::Cone, 50, 1).geometry;
    const int i = g.centreIndex + 25; // x = 1.00
    const int j = g.centreIndex + 6;  // y = 0.24
    EXPECT_EQ(counted(DensityMethod::Cone, 50, 2, data)->at(i, j), 1.0f);
    EXPECT_EQ(counted(DensityMethod::Cone, 50, 2, data, true)->at(i, j), 0.0f);
    EXPECT_EQ(allPairsConeCount(data, g, i, j), 1);
}

// Where the classic square holds the whole cone the two counts are the
// same, node for node: data well inside the circle, at the nodes the figure
// uses (within two cell diagonals of the circle; further out the classic
// square misses the antipodes of steep data).
TEST(DensityMethods, AwayFromTheCircleTheConeIsTheClassicCount) {
    std::vector<Datum> data = cluster(3000);
    std::erase_if(data, [](const Datum& d) { return d.colatitude > 1.2; });
    for (int grid : {50, 100}) {
        SCOPED_TRACE("grid " + std::to_string(grid));
        auto exact = counted(DensityMethod::Cone, grid, 4, data);
        auto classic = counted(DensityMethod::Cone, grid, 4, data, true);
        const DiagramGeometry g = diagramOf(DensityMethod::Cone, grid, 1).geometry;
        int compared = 0;
        for (int j = 1; j <= g.lastIndex; ++j)
            for (int i = 1; i <= g.lastIndex; ++i)
                if (std::hypot(i - g.centreIndex, j - g.centreIndex) * g.nodeSpacing <=
                    g.radius + countingBand(g)) {
                    EXPECT_EQ(exact->at(i, j), classic->at(i, j)) << "node " << i << ", " << j;
                    compared += exact->at(i, j) > 0;
                }
        EXPECT_GT(compared, 20);
    }
}

TEST(DensityMethods, UniformDataAreNearThreeSigma) {
    const std::vector<Datum> data = uniform(40000);
    for (const DensityMethodDescriptor& row : densityMethods()) {
        if (!row.sigma)
            continue;
        const DensityMethod method = row.method;
        SCOPED_TRACE(std::string(row.name));
        auto matrix = counted(method, 50, 0, data);
        const DiagramGeometry geometry = diagramOf(method, 50, data.size()).geometry;
        double sum = 0.0;
        double lowest = 1e9;
        double highest = -1e9;
        for (int j = geometry.firstCircleIndex; j <= geometry.lastCircleIndex; ++j)
            for (int i = geometry.firstColumn[j]; i <= geometry.lastColumn[j]; ++i) {
                sum += matrix->at(i, j);
                lowest = std::min<double>(lowest, matrix->at(i, j));
                highest = std::max<double>(highest, matrix->at(i, j));
            }
        // One sigma is the standard deviation of a node's value.
        EXPECT_NEAR(sum / geometry.nodeCount, 3.0, 0.05);
        EXPECT_GT(lowest, 3.0 - 5.0);
        EXPECT_LT(highest, 3.0 + 5.0);
    }
}

// Every method has its one row, found by its value and by its name, and the
// choice table of the command line, figure files and Python is the rows'.
TEST(DensityMethods, EveryMethodIsOneRowOfTheTable) {
    const auto rows = densityMethods();
    ASSERT_EQ(rows.size(), densityMethodChoices().choices.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const DensityMethodDescriptor& row = rows[k];
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(static_cast<std::size_t>(row.method), k);
        EXPECT_EQ(&describeDensityMethod(row.method), &row);
        EXPECT_EQ(densityMethodOfName(row.name), row.method);
        EXPECT_EQ(densityMethodChoices().wordOf(row.method), row.name);
        EXPECT_EQ(densityMethodChoices().valueOf(row.name), row.method);
        EXPECT_EQ(row.unit, row.sigma ? "sigma" : "multiples of uniform density");
        EXPECT_EQ(isSigmaMethod(row.method), row.sigma);
        EXPECT_NE(row.constants, nullptr);
        EXPECT_FALSE(row.figureLegend.empty());
        EXPECT_FALSE(row.estimate.empty());
        // The constants of every method reach a cap and divide by something.
        const MethodConstants constants = methodConstants(row.method, 100, 3.0);
        EXPECT_GT(constants.reach, 0.0);
        EXPECT_GT(constants.divisor, 0.0);
        EXPECT_GT(constants.characteristicAngle, 0.0);
    }
    // A method beyond the table is refused, never counted as another.
    const auto unknown = static_cast<DensityMethod>(rows.size());
    EXPECT_THROW(describeDensityMethod(unknown), std::logic_error);
    EXPECT_THROW(methodConstants(unknown, 100, 3.0), std::logic_error);
    EXPECT_EQ(densityMethodNamesWhere(&DensityMethodDescriptor::sigma), "kamb and fisher-kernel");
    EXPECT_EQ(densityMethodNamesWhere(&DensityMethodDescriptor::smooths), "cone");
}

TEST(DensityMethods, NamesAndUnits) {
    EXPECT_EQ(densityMethodOfName("fisher-kernel"), DensityMethod::FisherKernel);
    EXPECT_EQ(densityMethodOfName("Kamb"), std::nullopt);
    EXPECT_EQ(densityMethodUnit(DensityMethod::Kamb), "sigma");
    EXPECT_EQ(densityMethodUnit(DensityMethod::Schmidt), "multiples of uniform density");
}

// Parts of any split of the records (some empty), counted apart, passed as
// bytes and added in any order, finish to the bits of one count of all of
// them, for every method; the statistics' parts to those of dataStatistics.
TEST(PartialSums, PartsOfAnySplitFinishToTheBitsOfOnePass) {
    std::vector<Datum> data = cluster(3000);
    for (const auto& more : {girdle(2000), nearHorizontal(1500), uniform(1500)})
        data.insert(data.end(), more.begin(), more.end());
    const auto n = static_cast<std::int64_t>(data.size());
    std::mt19937 random(5);
    std::vector<std::size_t> cuts{0, 0, 1, 4000, 4001, 6500, data.size(), data.size()};
    std::vector<MemoryRecords> pieces;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
        pieces.push_back(recordsOf({data.begin() + static_cast<std::ptrdiff_t>(cuts[k]),
                                    data.begin() + static_cast<std::ptrdiff_t>(cuts[k + 1])}));
    for (DensityMethod method : {DensityMethod::Cone, DensityMethod::Kamb, DensityMethod::Schmidt,
                                 DensityMethod::FisherKernel}) {
        SCOPED_TRACE(std::string(densityMethodName(method)));
        Diagram diagram = diagramOf(method, 40, data.size());
        MemoryRecords all = recordsOf(data);
        auto expected = std::make_unique<DensityMatrix>();
        countDensity(diagram, all, *expected);
        prepareDensityForContouring(diagram, *expected);

        PartialDensitySettings settings;
        settings.method = method;
        settings.gridSize = 40;
        settings.total = n;
        std::vector<PartialDensity> parts;
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            const PartialDensity part = PartialDensity::ofRecords(
                settings, pieces[k], static_cast<std::int64_t>(pieces[k].size()),
                static_cast<int>(k % 3) + 1);
            parts.push_back(PartialDensity::ofBytes(part.bytes()));
        }
        std::shuffle(parts.begin(), parts.end(), random);
        PartialDensity sum(PartialDensitySettings{method, 40, 3.0, true, std::nullopt});
        for (const PartialDensity& part : parts)
            sum += part;
        EXPECT_EQ(sum.count(), n);
        auto finished = std::make_unique<DensityMatrix>();
        sum.finish(*finished);
        EXPECT_EQ(std::memcmp(finished->values.data(), expected->values.data(),
                              sizeof expected->values),
                  0);
    }

    Diagram diagram = diagramOf(DensityMethod::Cone, 50, data.size());
    MemoryRecords all = recordsOf(data);
    const DataStatistics expected = dataStatistics(diagram, all, 3);
    const auto axis = *expected.orientation.firstVector;
    PartialStatistics sum;
    for (MemoryRecords& piece : pieces)
        sum += PartialStatistics::ofBytes(
            PartialStatistics::ofRecords(axis, piece, static_cast<std::int64_t>(piece.size()), 0, 2)
                .bytes());
    const OrientationStatistics got = sum.finish().orientation;
    EXPECT_EQ(*got.eigenvalues, *expected.orientation.eigenvalues);
    EXPECT_EQ(*got.fisher.resultant, *expected.orientation.fisher.resultant);
    EXPECT_EQ(got.fisher.mean->trend, expected.orientation.fisher.mean->trend);
    EXPECT_EQ(*got.bingham.k1, *expected.orientation.bingham.k1);
}

} // namespace

namespace {

// Directions to test a small cap on: spread over the whole sphere, at and
// next to the primitive circle, and about nodes (inside the circle, past
// it, next to the far pole) at angles from them of the cap and a hair
// either side of it, and their antipodes.
std::vector<Datum> smallCapData(const NodeVectors& nodes, double reach, std::mt19937& random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Datum> data;
    const auto add = [&data](std::array<double, 3> v) {
        const double norm = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const double colatitude = std::acos(std::clamp(v[2] / norm, -1.0, 1.0));
        double azimuth = std::atan2(v[0], v[1]);
        if (azimuth < 0.0)
            azimuth += 2 * pi;
        data.push_back({azimuth, colatitude});
    };
    for (int k = 0; k < 300; ++k)
        data.push_back({2 * pi * unit(random), std::acos(1.0 - 2.0 * unit(random))});
    for (int k = 0; k < 100; ++k)
        for (const double off : {0.0, 1e-12, -1e-12, 1e-9, reach, -reach})
            data.push_back({2 * pi * unit(random), pi / 2 + off});
    std::vector<int> inside;
    for (int k = 0; k < densityMatrixSide * densityMatrixSide; ++k)
        if (nodes.inside[k])
            inside.push_back(k);
    // The nodes furthest out first: past the circle and next to the far pole.
    std::vector<int> chosen(nodes.byColatitude.size() < 30 ? nodes.byColatitude.size() : 30);
    for (std::size_t k = 0; k < chosen.size(); ++k)
        chosen[k] = nodes.byColatitude[k].second;
    for (int k = 0; k < 90; ++k)
        chosen.push_back(inside[static_cast<std::size_t>(unit(random) * inside.size())]);
    for (const int node : chosen) {
        const std::array<double, 3> u = nodes.unit[static_cast<std::size_t>(node)];
        for (const double angle : {0.0, 0.5 * reach, reach * (1 - 1e-9), reach,
                                   reach * (1 + 1e-9), 2 * reach}) {
            // A direction perpendicular to u, turned at random about it.
            const std::array<double, 3> a = std::fabs(u[2]) < 0.9
                                                ? std::array<double, 3>{0.0, 0.0, 1.0}
                                                : std::array<double, 3>{1.0, 0.0, 0.0};
            std::array<double, 3> e{u[1] * a[2] - u[2] * a[1], u[2] * a[0] - u[0] * a[2],
                                    u[0] * a[1] - u[1] * a[0]};
            const std::array<double, 3> f{u[1] * e[2] - u[2] * e[1], u[2] * e[0] - u[0] * e[2],
                                          u[0] * e[1] - u[1] * e[0]};
            const double turn = 2 * pi * unit(random);
            const double ne = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
            const double nf = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
            std::array<double, 3> v{};
            for (int c = 0; c < 3; ++c)
                v[c] = std::cos(angle) * u[c] +
                       std::sin(angle) * (std::cos(turn) * e[c] / ne + std::sin(turn) * f[c] / nf);
            add(v);
            add({-v[0], -v[1], -v[2]});
        }
    }
    return data;
}

} // namespace

// A cap far smaller than the spacing of the nodes takes its candidates from
// the near-node cells; every datum reaches there the very nodes it reaches
// through its squares, which the all-pairs count confirms: weighted by a
// weight of its own, so that a node found for one datum cannot stand in
// for one missed for another.
TEST(DensityMethods, SmallCapsReachTheNodesTheSquaresReach) {
    std::mt19937 random(29);
    struct Cap {
        DensityMethod method;
        double total;
    };
    const Cap caps[] = {{DensityMethod::Kamb, 1e6},         {DensityMethod::Kamb, 1e8},
                        {DensityMethod::Kamb, 1e9},         {DensityMethod::Kamb, 1e13},
                        {DensityMethod::Cone, 1e7},         {DensityMethod::Cone, 1e9},
                        {DensityMethod::FisherKernel, 1e9}, {DensityMethod::FisherKernel, 1e11}};
    int small = 0;
    int reached = 0;
    for (int grid : {20, 50, 100})
        for (const Cap& cap : caps) {
            SCOPED_TRACE("grid " + std::to_string(grid) + " " +
                         std::string(densityMethodName(cap.method)) + " total " +
                         std::to_string(cap.total));
            const Diagram diagram = diagramOf(cap.method, grid, 1);
            const DiagramGeometry& g = diagram.geometry;
            auto nodes = std::make_unique<NodeVectors>();
            prepareNodeVectors(*nodes, g);
            MethodConstants cells = methodConstants(cap.method, cap.total, 3.0);
            MethodConstants squares = cells;
            squares.squaresOnly = true;
            if (cells.reachBound > nodes->nearReach)
                continue;
            ++small;
            const std::vector<Datum> data = smallCapData(*nodes, cells.reach, random);
            const DensityKernel kernel = describeDensityMethod(cap.method).kernel;
            auto fromCells = std::make_unique<NodeSums>();
            auto fromSquares = std::make_unique<NodeSums>();
            auto countedFromCells = std::make_unique<NodeCounts>();
            auto countedFromSquares = std::make_unique<NodeCounts>();
            auto allPairs = std::make_unique<NodeCounts>();
            std::uint64_t state = 1;
            for (const Datum& d : data) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                const auto weight = static_cast<std::int64_t>(state >> 33) + 1;
                switch (kernel) {
                case DensityKernel::Cap:
                    addToCounts(*fromCells, weight, *nodes, g, cells, d.azimuth, d.colatitude);
                    addToCounts(*fromSquares, weight, *nodes, g, squares, d.azimuth, d.colatitude);
                    addToCounts(*countedFromCells, *nodes, g, cells, d.azimuth, d.colatitude);
                    addToCounts(*countedFromSquares, *nodes, g, squares, d.azimuth,
                                d.colatitude);
                    break;
                case DensityKernel::Cone:
                    addToConeCounts(*fromCells, weight, *nodes, g, cells, d.azimuth,
                                    d.colatitude);
                    addToConeCounts(*fromSquares, weight, *nodes, g, squares, d.azimuth,
                                    d.colatitude);
                    addToConeCounts(*countedFromCells, *nodes, g, cells, d.azimuth,
                                    d.colatitude);
                    addToConeCounts(*countedFromSquares, *nodes, g, squares, d.azimuth,
                                    d.colatitude);
                    break;
                case DensityKernel::Fisher:
                    addToSums(*fromCells, weight, *nodes, g, cells, d.azimuth, d.colatitude);
                    addToSums(*fromSquares, weight, *nodes, g, squares, d.azimuth,
                              d.colatitude);
                    break;
                }
                // Every node whose cosine to the datum or its antipode is
                // at least the threshold.
                if (kernel != DensityKernel::Cap)
                    continue;
                const std::array<double, 3> x = unitVector(d.azimuth, d.colatitude);
                for (const auto& [colatitude, k] : nodes->byColatitude) {
                    const auto& u = nodes->unit[k];
                    const double c = u[0] * x[0] + u[1] * x[1] + u[2] * x[2];
                    allPairs->values[k] += c >= cells.threshold || -c >= cells.threshold;
                }
            }
            int differing = 0;
            for (int k = 0; k < densityMatrixSide * densityMatrixSide; ++k) {
                differing += fromCells->values[k] != fromSquares->values[k];
                if (kernel != DensityKernel::Fisher) {
                    differing += countedFromCells->values[k] != countedFromSquares->values[k];
                    // The cone decides the nodes at its edge by the angle.
                    if (kernel == DensityKernel::Cap)
                        differing += countedFromCells->values[k] != allPairs->values[k];
                }
                reached += countedFromSquares->values[k];
            }
            EXPECT_EQ(differing, 0);
        }
    // The cells were used, and the data reached nodes through them.
    EXPECT_GE(small, 15);
    EXPECT_GT(reached, 10000);
}

// The nodes by colatitude, which the count near the far pole searches:
// every node inside once, highest colatitude first, on any grid.
TEST(DensityMethods, TheNodesByColatitudeAreEveryNodeInsideInOrder) {
    for (int grid : {10, 20, 37, 50, 100}) {
        SCOPED_TRACE("grid " + std::to_string(grid));
        const DiagramGeometry g = diagramOf(DensityMethod::Cone, grid, 1).geometry;
        auto nodes = std::make_unique<NodeVectors>();
        prepareNodeVectors(*nodes, g);
        std::vector<int> listed;
        for (std::size_t k = 0; k < nodes->byColatitude.size(); ++k) {
            listed.push_back(nodes->byColatitude[k].second);
            if (k > 0)
                ASSERT_GE(nodes->byColatitude[k - 1].first, nodes->byColatitude[k].first) << k;
        }
        std::vector<int> inside;
        for (int k = 0; k < densityMatrixSide * densityMatrixSide; ++k)
            if (nodes->inside[static_cast<std::size_t>(k)])
                inside.push_back(k);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, inside);
        EXPECT_EQ(nodes->largestColatitude, nodes->byColatitude.front().first);
    }
}
