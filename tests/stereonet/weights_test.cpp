#include "stereonet/core/density_methods.h"
#include "stereonet/core/density_peaks.h"
#include "stereonet/diagram/data_statistics.h"
#include "stereonet/diagram/density.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/load_data.h"
#include "stereonet/diagram/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using orivex::platform::InputFile;

using namespace stereonet;

namespace {

constexpr double pi = std::numbers::pi;

struct Weighted {
    double azimuth;
    double colatitude;
    int weight;
};

// Two clusters and scatter, each datum of a whole weight 1 to 4.
std::vector<Weighted> sample() {
    std::mt19937 random(23);
    std::normal_distribution<double> spread(0.0, 0.15);
    std::uniform_real_distribution<double> anywhere(0.0, 1.0);
    std::uniform_int_distribution<int> weight(1, 4);
    std::vector<Weighted> data;
    for (int k = 0; k < 120; ++k) {
        const double a = k % 3 == 0 ? 1.0 : 4.2;
        data.push_back({std::fmod(a + spread(random) + 2 * pi, 2 * pi),
                        std::fabs(std::fmod(0.9 + spread(random), pi / 2)), weight(random)});
    }
    for (int k = 0; k < 30; ++k)
        data.push_back({2 * pi * anywhere(random), std::acos(anywhere(random)), weight(random)});
    return data;
}

struct Loaded {
    Diagram diagram;
    MemoryRecords records;
};

// The data with their weights (weighted), or each datum repeated weight
// times.
std::unique_ptr<Loaded> loaded(const std::vector<Weighted>& data, DensityMethod method,
                               bool weighted) {
    DiagramSettings settings;
    settings.densityMethod = method;
    settings.gridSize = 40;
    auto result = std::make_unique<Loaded>(Loaded{prepareDiagram(settings), {}});
    LoadedData& loadedData = result->diagram.data;
    for (const Weighted& d : data) {
        if (weighted) {
            result->records.add({d.azimuth, d.colatitude, 1, true, static_cast<float>(d.weight)});
            ++loadedData.sampleSize;
            loadedData.weightTotal += fixedWeight(static_cast<float>(d.weight));
        } else {
            for (int copy = 0; copy < d.weight; ++copy) {
                result->records.add({d.azimuth, d.colatitude, 1, true});
                ++loadedData.sampleSize;
            }
        }
    }
    loadedData.weighted = weighted;
    return result;
}

bool sameBits(const DensityMatrix& a, const DensityMatrix& b) {
    return std::memcmp(&a, &b, sizeof(DensityMatrix)) == 0;
}

} // namespace

// A datum of whole weight w counts exactly as w copies of it: the density
// of every method bit for bit, and the statistics (fixed-point sums) to the
// last bit as well.
TEST(Weights, WholeWeightsGiveTheFiguresOfRepeatedData) {
    const std::vector<Weighted> data = sample();
    for (const DensityMethod method : {DensityMethod::Cone, DensityMethod::Kamb,
                                       DensityMethod::Schmidt, DensityMethod::FisherKernel}) {
        SCOPED_TRACE(std::string(densityMethodName(method)));
        auto weighted = loaded(data, method, true);
        auto repeated = loaded(data, method, false);
        EXPECT_EQ(effectiveSampleSize(weighted->diagram.data),
                  effectiveSampleSize(repeated->diagram.data));
        auto weightedMatrix = std::make_unique<DensityMatrix>();
        auto repeatedMatrix = std::make_unique<DensityMatrix>();
        const DataStatistics w = dataStatistics(weighted->diagram, weighted->records, 3,
                                                weightedMatrix.get());
        const DataStatistics r = dataStatistics(repeated->diagram, repeated->records, 3,
                                                repeatedMatrix.get());
        EXPECT_TRUE(sameBits(*weightedMatrix, *repeatedMatrix));
        ASSERT_TRUE(w.orientation.eigenvalues && r.orientation.eigenvalues);
        EXPECT_EQ(*w.orientation.eigenvalues, *r.orientation.eigenvalues);
        EXPECT_EQ(w.orientation.fisher.resultant, r.orientation.fisher.resultant);
        EXPECT_EQ(w.orientation.fisher.precision, r.orientation.fisher.precision);
        EXPECT_EQ(w.orientation.fisher.alpha95, r.orientation.fisher.alpha95);
        ASSERT_TRUE(w.orientation.kent && r.orientation.kent);
        EXPECT_EQ(w.orientation.kent->majorSemiAxis, r.orientation.kent->majorSemiAxis);
        EXPECT_EQ(w.orientation.kent->minorSemiAxis, r.orientation.kent->minorSemiAxis);
        EXPECT_EQ(w.orientation.kent->kappa, r.orientation.kent->kappa);
        ASSERT_TRUE(w.density && r.density);
        EXPECT_EQ(w.density->maximum.value, r.density->maximum.value);
        EXPECT_EQ(w.density->coneAngle, r.density->coneAngle);
        EXPECT_EQ(w.weightTotal, std::optional<double>(r.orientation.count));
    }
}

// Terzaghi's correction: a plane nearly parallel to the sampling line
// (normal at right angles to it) weighs up to the cap, one normal to it 1.
TEST(Weights, TerzaghiWeightsGrowAsPlanesTurnParallelToTheLine) {
    const SamplingLine line{90.0, 0.0, 10.0};
    auto pole = [](double trend, double plunge) {
        return unitVector(trend * pi / 180.0, (90.0 - plunge) * pi / 180.0);
    };
    struct Case {
        double trend, plunge, weight;
    };
    for (const Case& c : {Case{90.0, 0.0, 1.0}, Case{270.0, 0.0, 1.0}, Case{30.0, 0.0, 2.0},
                          Case{90.0, 60.0, 2.0}, Case{0.0, 0.0, 10.0}, Case{0.0, 90.0, 10.0},
                          Case{5.0, 0.0, 10.0}, Case{10.0, 0.0, 1.0 / std::sin(10.0 * pi / 180)}})
        EXPECT_NEAR(terzaghiWeight(line, pole(c.trend, c.plunge)), c.weight, 1e-8)
            << c.trend << "/" << c.plunge;
    EXPECT_DOUBLE_EQ(terzaghiWeight({90.0, 0.0, 3.0}, pole(0.0, 0.0)), 3.0);
}

// A scanline sample of two sets of equal abundance in the rock: the set
// nearly parallel to the line is met the fewer times (in proportion to
// cos d), so that unweighted its density maximum is the lower; weighted by
// 1 / cos d the two maxima come out alike, as Terzaghi (1965) sets out.
TEST(Weights, TerzaghiRestoresTheSetTheScanlineUndersamples) {
    std::mt19937 random(3);
    std::normal_distribution<double> spread(0.0, 4.0);
    std::string text = "dip_direction,dip\n";
    // The line trends 090; set A's poles lie along it (met every time), set
    // B's at 78 degrees to it (met cos 78 = 0.21 as often): steep planes
    // whose poles trend 090 and 168.
    auto plane = [&](double poleTrend) {
        return std::to_string(poleTrend + 180.0 + spread(random)) + "," +
               std::to_string(90.0 - std::fabs(spread(random))) + "\n";
    };
    for (int k = 0; k < 200; ++k)
        text += plane(90.0);
    for (int k = 0; k < 42; ++k)
        text += plane(168.0);
    auto maxima = [&](bool weighted) {
        DiagramSettings settings;
        settings.densityMethod = DensityMethod::Kamb;
        if (weighted)
            settings.terzaghi = SamplingLine{90.0, 0.0, 10.0};
        Diagram diagram = prepareDiagram(settings);
        MemoryRecords records;
        InputFile file;
        file.openBytes(text, "scanline.csv", 1);
        loadTableData(file, TableOptions{}, diagram, records);
        EXPECT_EQ(diagram.data.weighted, weighted);
        DensityMatrix matrix;
        countDensity(diagram, records, matrix);
        // The greatest value within 15 degrees of each set's mean pole.
        double a = 0.0;
        double b = 0.0;
        const DiagramGeometry& g = diagram.geometry;
        const auto poleA = unitVector(pi / 2, pi / 2);
        const auto poleB = unitVector(168.0 * pi / 180.0, pi / 2);
        auto near = [](const std::array<double, 3>& x, const std::array<double, 3>& y) {
            return std::fabs(x[0] * y[0] + x[1] * y[1] + x[2] * y[2]) > std::cos(pi / 12);
        };
        for (int j = g.firstCircleIndex; j <= g.lastCircleIndex; ++j)
            for (int i = g.firstColumn[j]; i <= g.lastColumn[j]; ++i) {
                const Direction d = nodeDirection(g, i, j);
                const auto x = unitVector(d.azimuth, d.colatitude);
                if (near(x, poleA))
                    a = std::max(a, static_cast<double>(matrix.at(i, j)));
                if (near(x, poleB))
                    b = std::max(b, static_cast<double>(matrix.at(i, j)));
            }
        return std::pair{a, b};
    };
    const auto [plainA, plainB] = maxima(false);
    const auto [weightedA, weightedB] = maxima(true);
    EXPECT_LT(plainB, 0.5 * plainA);
    EXPECT_GT(weightedB / weightedA, 0.7);
    EXPECT_LT(weightedB / weightedA, 1.4);
    // B gains against A by about the factor of its weight.
    EXPECT_GT(weightedB / weightedA, 3.0 * plainB / plainA);
}
