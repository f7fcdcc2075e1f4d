#include "stereonet/core/density_peaks.h"
#include "stereonet/core/orientation_statistics.h"
#include "stereonet/diagram/data_statistics.h"
#include "stereonet/diagram/load_data.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

using orivex::platform::InputFile;

using namespace stereonet;
using nlohmann::json;

namespace {

// Each stats_*.orx fixture loaded as a contoured lower-hemisphere diagram.
struct Loaded {
    Diagram diagram;
    MemoryRecords records;
};

std::unique_ptr<Loaded> loadFixture(const std::string& name) {
    DiagramSettings settings;
    settings.contourLevels = defaultContourLevels();
    auto loaded = std::make_unique<Loaded>();
    loaded->diagram = prepareDiagram(settings);
    InputFile file(testData(name).string());
    loadOrientationData(file, loaded->diagram, loaded->records);
    return loaded;
}

Direction directionOf(double trend, double plunge) {
    return {trend / degreesPerRadian, (90.0 - plunge) / degreesPerRadian};
}

// The angle between two axes, in degrees.
double degreesApart(const Axis& a, const json& b) {
    return axialAngle(directionOf(a.trend, a.plunge),
                      directionOf(b["trend"].get<double>(), b["plunge"].get<double>())) *
           degreesPerRadian;
}

double trendDifference(double a, double b) {
    const double d = std::fabs(std::fmod(a - b + 720.0, 360.0));
    return std::min(d, 360.0 - d);
}

// A figure with a value in the expected figures has that value (to a
// relative tolerance); null there is undefined or infinite here.
void expectFigure(const StatisticFigure& figure, const json& expected, double relative,
                  const std::string& what) {
    if (expected.is_null()) {
        EXPECT_TRUE(!figure || std::isinf(*figure)) << what;
        return;
    }
    ASSERT_TRUE(figure && std::isfinite(*figure)) << what;
    const double value = expected.get<double>();
    EXPECT_NEAR(*figure, value, relative * std::max(1.0, std::fabs(value))) << what;
}

std::vector<json> expectedFigures() {
    std::ifstream in(testData("stats_expected.json"));
    return json::parse(in).get<std::vector<json>>();
}

} // namespace

// The figures agree with the independent computation of
// tests/data/stats_expected.py: eigenvalues to 1e-9, directions to 0.01
// degree.
TEST(OrientationStatistics, AgreeWithTheIndependentComputation) {
    const std::vector<json> cases = expectedFigures();
    ASSERT_EQ(cases.size(), 8u);
    for (const json& expected : cases) {
        const std::string name = expected["file"];
        SCOPED_TRACE(name);
        auto loaded = loadFixture(name);
        const DataStatistics s = dataStatistics(loaded->diagram, loaded->records, 3);
        const OrientationStatistics& o = s.orientation;
        EXPECT_EQ(o.count, expected["n"].get<int>());
        EXPECT_EQ(s.lines, expected["lines"].get<int>());
        EXPECT_EQ(s.planes, expected["planes"].get<int>());
        EXPECT_EQ(s.specialLeftOut, expected["special_left_out"].get<int>());
        ASSERT_TRUE(o.eigenvalues && o.eigenvectors);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR((*o.eigenvalues)[k], expected["eigenvalues"][k].get<double>(), 1e-9);
            // An eigenvector of a repeated eigenvalue is undefined.
            if (expected["eigenvector_determined"][k].get<bool>()) {
                ASSERT_TRUE((*o.eigenvectors)[k]) << "eigenvector " << k + 1;
                EXPECT_LE(degreesApart(*(*o.eigenvectors)[k], expected["eigenvectors"][k]), 0.01)
                    << "eigenvector " << k + 1;
            } else {
                EXPECT_FALSE((*o.eigenvectors)[k]) << "eigenvector " << k + 1;
            }
        }
        expectFigure(o.woodcockK, expected["woodcock_k"], 1e-6, "K");
        expectFigure(o.woodcockC, expected["woodcock_c"], 1e-6, "C");
        if (expected["eigenvector_determined"][2].get<bool>()) {
            const json& girdle = expected["girdle"];
            EXPECT_LE(trendDifference(o.girdle->dipDirection, girdle["dip_direction"]), 0.01);
            EXPECT_NEAR(o.girdle->dip, girdle["dip"].get<double>(), 0.01);
            EXPECT_LE(trendDifference(o.girdle->strike, girdle["strike"]), 0.01);
            EXPECT_LE(degreesApart(*o.girdlePole, expected["girdle_pole"]), 0.01);
        } else {
            EXPECT_FALSE(o.girdle);
            EXPECT_FALSE(o.girdlePole);
        }
        const json& fisher = expected["fisher"];
        ASSERT_TRUE(o.fisher.mean);
        EXPECT_LE(degreesApart(*o.fisher.mean, fisher), 0.01);
        expectFigure(o.fisher.resultant, fisher["r"], 1e-9, "R");
        expectFigure(o.fisher.resultantOverN, fisher["r_over_n"], 1e-9, "R/N");
        expectFigure(o.fisher.precision, fisher["k"], 1e-6, "k");
        if (fisher["alpha95"].is_null())
            EXPECT_FALSE(o.fisher.alpha95);
        else
            EXPECT_NEAR(*o.fisher.alpha95, fisher["alpha95"].get<double>(), 0.01);
        expectFigure(o.fisher.sphericalVariance, fisher["spherical_variance"], 1e-9, "variance");
        // Direct quadrature over the sphere against the Bessel-function form.
        expectFigure(o.bingham.k1, expected["bingham"]["k1"], 1e-7, "k1");
        expectFigure(o.bingham.k2, expected["bingham"]["k2"], 1e-7, "k2");
    }
}

TEST(OrientationStatistics, PlanesByStrikeAndByDipAzimuthGiveTheSamePoles) {
    auto strike = loadFixture("stats_planes_strike.orx");
    auto dipAzimuth = loadFixture("stats_planes_dipaz.orx");
    auto held = [](const MemoryRecords& records) {
        std::vector<OrientationRecord> all;
        records.visitBlocks(
            [&all](RecordBlock block) { all.insert(all.end(), block.begin(), block.end()); });
        return all;
    };
    const std::vector<OrientationRecord> a = held(strike->records);
    const std::vector<OrientationRecord> b = held(dipAzimuth->records);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_NEAR(a[k].azimuth, b[k].azimuth, 1e-12) << k;
        EXPECT_NEAR(a[k].colatitude, b[k].colatitude, 1e-12) << k;
    }
}

TEST(OrientationStatistics, UndefinedFiguresAreNotNumbers) {
    const OrientationStatistics none = orientationStatistics({});
    EXPECT_EQ(none.count, 0);
    EXPECT_FALSE(none.eigenvalues);
    EXPECT_FALSE(none.fisher.mean);
    EXPECT_FALSE(none.fisher.precision);

    // One datum: parallel data, no cone of confidence.
    const OrientationStatistics one = orientationStatistics({directionOf(30.0, 40.0)});
    EXPECT_NEAR((*one.eigenvalues)[0], 1.0, 1e-15);
    EXPECT_TRUE(std::isinf(*one.woodcockC));
    EXPECT_FALSE(one.woodcockK);
    EXPECT_TRUE(std::isinf(*one.bingham.k1) && std::isinf(*one.bingham.k2));
    EXPECT_FALSE(one.fisher.precision);
    EXPECT_FALSE(one.fisher.alpha95);
    EXPECT_LE(degreesApart(*one.fisher.mean, {{"trend", 30.0}, {"plunge", 40.0}}), 1e-9);

    // Three equal data: R = N, k infinite, alpha95 0.
    const Direction d = directionOf(200.0, 10.0);
    const OrientationStatistics same = orientationStatistics({d, d, d});
    EXPECT_TRUE(std::isinf(*same.fisher.precision));
    EXPECT_NEAR(*same.fisher.alpha95, 0.0, 1e-6);
}

TEST(OrientationStatistics, BinghamMomentsOfTheUniformAndAConcentratedDistribution) {
    const BinghamMoments uniform = binghamMoments(0.0, 0.0);
    EXPECT_NEAR(uniform.normalisingConstant, 1.0, 1e-12);
    EXPECT_NEAR(uniform.third, 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(uniform.second, 1.0 / 3.0, 1e-12);
    // Rotationally symmetric, k1 = k2 = k: s = 1 - u^2 has a density
    // proportional to exp(k s) (1 - s)^(-1/2), so for large -k
    // E[x^2] = E[s] / 2 tends to -1 / (2 k) (1 - 1 / (2 k)).
    const BinghamMoments tight = binghamMoments(-2000.0, -2000.0);
    EXPECT_NEAR(tight.third, 1.0 / 4000.0 * (1.0 + 1.0 / 4000.0), 1e-9);
    EXPECT_NEAR(tight.second, tight.third, 1e-14);
}

TEST(DensityPeaks, TwoClustersGiveTwoPeaksAndAClusterOnTheCircleOne) {
    DiagramGeometry geometry = prepareDiagramGeometry(100.0, 50);
    DensityMatrix matrix;
    // Two bumps and, on the primitive circle at opposite sides, the two
    // halves of one peak.
    const auto put = [&](double trend, double plunge, float value) {
        const ProjectedPoint p = projectEqualArea(geometry, trend / degreesPerRadian,
                                                  (90.0 - plunge) / degreesPerRadian);
        const int i =
            geometry.centreIndex + static_cast<int>(std::lround(p.east / geometry.nodeSpacing));
        const int j =
            geometry.centreIndex + static_cast<int>(std::lround(p.north / geometry.nodeSpacing));
        matrix.at(i, j) = value;
        return Direction(nodeDirection(geometry, i, j));
    };
    const Direction high = put(120.0, 45.0, 9.0f);
    const Direction low = put(300.0, 60.0, 5.0f);
    put(0.0, 0.0, 7.0f);
    put(180.0, 0.0, 6.9f);
    const std::vector<DensityPeak> peaks =
        densityPeaks(matrix, geometry, 10.0 / degreesPerRadian, 5);
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_EQ(peaks[0].value, 9.0);
    EXPECT_LE(axialAngle(directionOf(peaks[0].axis.trend, peaks[0].axis.plunge), high), 1e-9);
    EXPECT_NEAR(peaks[1].value, 7.0, 1e-6);
    EXPECT_NEAR(peaks[1].axis.plunge, 0.0, 1.0);
    EXPECT_EQ(peaks[2].value, 5.0);
    EXPECT_LE(axialAngle(directionOf(peaks[2].axis.trend, peaks[2].axis.plunge), low), 1e-9);
    EXPECT_EQ(densityMaximum(matrix, geometry).value, 9.0);
    EXPECT_EQ(densityPeaks(matrix, geometry, 0.1, 1).size(), 1u);
}
