// `orivex rose`: the counts and mean of --stats against rose_expected.py
// (numpy), the refusals, and the petals of the SVG read back.
#include "cli/orivex_run.h"
#include "support/figure_files.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path data = TEST_DATA_DIR;

struct StatsCase {
    const char* file;
    std::vector<std::string> options;
    const char* expected;
};

int countSum(const std::string& stats) {
    std::istringstream lines(stats);
    int sum = 0;
    int from = 0;
    int to = 0;
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        if (std::istringstream(line) >> from >> to >> count)
            sum += count;
    return sum;
}

} // namespace

TEST(Rose, StatsAreTheIndependentlyComputedCountsAndMean) {
    const StatsCase cases[] = {
        // Strikes by default, bidirectional: bin edges (strike 10 from dip
        // azimuth 100), strikes across north, a special datum left out.
        {"rose_planes.orx", {}, "rose_planes_strike.expected"},
        // The same planes' strikes as a table (right-hand rule).
        {"rose_strikes.csv", {}, "rose_planes_strike.expected"},
        {"rose_planes.orx",
         {"--of", "dip-direction", "--bin", "30"},
         "rose_planes_dipdir30.expected"},
        // Trends of lines symmetric about east: the mean is 90.
        {"rose_lines.orx", {"--bin", "20"}, "rose_lines_trend20.expected"},
    };
    TemporaryFolder folder(false);
    for (const StatsCase& c : cases) {
        std::vector<std::string> arguments{"rose", (data / c.file).string(), "-o", "rose.svg",
                                           "--stats"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const OrivexRun run = runOrivex(arguments, folder.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, readWholeFile(data / c.expected)) << c.expected;
        EXPECT_TRUE(fs::exists(folder / "rose.svg"));
    }
}

TEST(Rose, StandardInputIsATableWhenItsFirstLineNamesColumns) {
    TemporaryFolder folder(false);
    const std::string expected = readWholeFile(data / "rose_planes_strike.expected");
    // The table of strikes and the .ORX of the same planes, piped.
    for (const char* file : {"rose_strikes.csv", "rose_planes.orx"}) {
        SCOPED_TRACE(file);
        const OrivexRun run = runOrivex({"rose", "-", "-o", "rose.svg", "--stats"}, folder.path(),
                                        readWholeFile(data / file));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, expected);
    }
}

TEST(Rose, ABidirectionalRoseCountsEveryDirectionTwice) {
    TemporaryFolder folder(false);
    const std::string planes = (data / "rose_planes.orx").string();
    const OrivexRun both = runOrivex({"rose", planes, "-o", "a.svg", "--stats"}, folder.path());
    const OrivexRun once =
        runOrivex({"rose", planes, "-o", "b.svg", "--stats", "--unidirectional"}, folder.path());
    const OrivexRun lines = runOrivex(
        {"rose", (data / "rose_lines.orx").string(), "-o", "c.svg", "--stats", "--bidirectional"},
        folder.path());
    EXPECT_EQ(countSum(both.out), 2 * 13);
    EXPECT_EQ(countSum(once.out), 13);
    EXPECT_EQ(countSum(lines.out), 2 * 5);
    // Axes symmetric about east: the mean axis is east-west.
    EXPECT_NE(lines.out.find("mean direction 90.0/270.0 degrees"), std::string::npos) << lines.out;
}

// Whole weights count as that many data; the Terzaghi weights of planes met
// along a north-south horizontal line are 1 / |cos d|, d between the line
// and the pole.
TEST(Rose, WeightsCountAsRepeatedDataAndTerzaghiWeighsThePlanes) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "weighted.csv", "DipDir,Dip,w\n100,40,2\n130,50,1\n300,60,3\n");
    writeWholeFile(folder / "repeated.csv",
                   "DipDir,Dip\n100,40\n100,40\n130,50\n300,60\n300,60\n300,60\n");
    const OrivexRun weighted = runOrivex(
        {"rose", "weighted.csv", "--weight", "w", "-o", "w.svg", "--stats"}, folder.path());
    const OrivexRun repeated =
        runOrivex({"rose", "repeated.csv", "-o", "r.svg", "--stats"}, folder.path());
    ASSERT_EQ(weighted.exitCode, 0) << weighted.err;
    EXPECT_EQ(weighted.out, repeated.out);
    EXPECT_NE(readWholeFile(folder / "w.svg").find("N = 6 (weighted)"), std::string::npos);

    writeWholeFile(folder / "one.csv", "DipDir,Dip\n0,50\n90,0\n");
    const OrivexRun terzaghi = runOrivex(
        {"rose", "one.csv", "--of", "dip-direction", "--terzaghi", "0/0", "-o", "t.svg", "--stats"},
        folder.path());
    ASSERT_EQ(terzaghi.exitCode, 0) << terzaghi.err;
    // The pole of 0/50 plunges 40 to 180: 40 degrees from the line. The
    // pole of the vertical plane 90/0 is horizontal east, square to the
    // line: weight capped at 10.
    char expected[64];
    std::snprintf(expected, sizeof expected, "0 10 %.6g\n", 1.0 / std::cos(40.0 * M_PI / 180.0));
    EXPECT_NE(terzaghi.out.find(expected), std::string::npos) << terzaghi.out;
    EXPECT_NE(terzaghi.out.find("90 100 10\n"), std::string::npos) << terzaghi.out;

    const OrivexRun orx = runOrivex({"rose", (data / "rose_planes.orx").string(), "--weight", "w",
                                     "-o", "x.svg"},
                                    folder.path());
    EXPECT_EQ(orx.exitCode, 2);
    EXPECT_NE(orx.err.find("--weight takes a table"), std::string::npos) << orx.err;
    EXPECT_FALSE(fs::exists(folder / "x.svg"));
}

// Parallel lines: a deviation of 0 and a mean of north, neither written -0.
TEST(Rose, ParallelDataHaveNoNegativeZero) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "NORTH.ORX",
                   crlf("Lower * north\n   0.0  10.0 L N\n   0.0  20.0 L N\n"));
    const OrivexRun run = runOrivex({"rose", "NORTH.ORX", "-o", "n.svg", "--stats"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("mean direction 0.0 degrees, circular standard deviation 0.0 degrees"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("-0.0"), std::string::npos) << run.out;
}

TEST(Rose, BadInputIsRefusedWithTheOptionAndAnEmptyRoseIsDrawn) {
    struct Refusal {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string lines = (data / "rose_lines.orx").string();
    const std::string planes = (data / "rose_planes.orx").string();
    const std::string mixed = (data / "rose_mixed.orx").string();
    const Refusal refusals[] = {
        {{mixed, "-o", "r.svg"},
         "orivex: --of: " + mixed +
             " holds both lines and planes; a rose takes one kind (strike or dip-direction of "
             "planes, trend of lines)\n"},
        {{lines, "-o", "r.svg", "--of", "strike"},
         "orivex: --of: strike is of planes; " + lines + " holds lines\n"},
        {{planes, "-o", "r.svg", "--of", "trend"},
         "orivex: --of: trend is of lines; " + planes + " holds planes\n"},
        {{lines, "-o", "r.svg", "--of", "dip"},
         "orivex: --of: must be strike, dip-direction or trend\n"},
        {{lines, "-o", "r.svg", "--bin", "7"},
         "orivex: --bin: must be whole degrees dividing 360, 1 to 90 (dividing 180 for a "
         "bidirectional rose)\n"},
        {{planes, "-o", "r.svg", "--bin", "40"},
         "orivex: --bin: 40 must divide 180 for a bidirectional rose\n"},
        {{lines, "-o", "r.plt"},
         "orivex: --output: r.plt must end in .svg, .pdf or .png, or give --format (a rose is "
         "a figure)\n"},
    };
    TemporaryFolder folder(false);
    for (const Refusal& r : refusals) {
        std::vector<std::string> arguments{"rose"};
        arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
        const OrivexRun run = runOrivex(arguments, folder.path());
        EXPECT_EQ(run.exitCode, 2) << r.message;
        EXPECT_EQ(run.err, r.message);
        EXPECT_FALSE(fs::exists(folder / "r.svg"));
    }
    const OrivexRun empty =
        runOrivex({"rose", (data / "rose_symbols_only.orx").string(), "-o", "r.svg", "--stats"},
                  folder.path());
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_NE(empty.err.find("no ordinary data; the rose is empty"), std::string::npos);
    EXPECT_EQ(countSum(empty.out), 0);
    EXPECT_NE(empty.out.find("mean direction undefined"), std::string::npos);
    EXPECT_TRUE(readSvgDocument(readWholeFile(folder / "r.svg")).wellFormed);
}

// Trends 70, 80, 90, 100, 110 in 20-degree bins: counts 1, 2, 2, so the
// outer scale circle is 2 and the petals reach sqrt(1/2) and 1 of it (half
// and all of it with --linear), each within its bin (to 0.01 degree, the
// precision of the SVG's numbers).
TEST(Rose, PetalsAreSectorsOfTheBinsWithSquareRootRadii) {
    TemporaryFolder folder(false);
    for (const bool linear : {false, true}) {
        std::vector<std::string> arguments{
            "rose", (data / "rose_lines.orx").string(), "-o", "r.svg", "--bin", "20"};
        if (linear)
            arguments.emplace_back("--linear");
        const OrivexRun run = runOrivex(arguments, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const SvgDocument svg = readSvgDocument(readWholeFile(folder / "r.svg"));
        ASSERT_TRUE(svg.wellFormed);
        // The frame: the black circle of 361 points.
        double cx = 0;
        double cy = 0;
        double radius = 0;
        std::vector<const SvgPath*> petals;
        for (const SvgPath& path : svg.paths) {
            const auto stroke = path.style.find("stroke");
            const auto fill = path.style.find("fill");
            if (stroke != path.style.end() && stroke->second == "rgb(0%,0%,0%)" &&
                path.pointCount() >= 361 && radius == 0) {
                const auto& points = path.subpaths.front();
                for (int k : {0, 90, 180, 270}) {
                    cx += points[k].x / 4;
                    cy += points[k].y / 4;
                }
                radius = std::hypot(points[0].x - cx, points[0].y - cy);
            }
            if (fill != path.style.end() && fill->second == "rgb(55%,66%,82%)")
                petals.push_back(&path);
        }
        ASSERT_GT(radius, 0);
        ASSERT_EQ(petals.size(), 3u);
        const double expected[] = {linear ? 0.5 : std::sqrt(0.5), 1.0, 1.0};
        const double fromAzimuth[] = {60, 80, 100};
        for (int k = 0; k < 3; ++k) {
            const auto& points = petals[k]->subpaths.front();
            EXPECT_NEAR(std::hypot(points.front().x - cx, points.front().y - cy), 0, 1e-3);
            for (std::size_t i = 1; i < points.size(); ++i) {
                const double dx = points[i].x - cx;
                const double dy = cy - points[i].y;
                const double r = std::hypot(dx, dy);
                if (r < 1e-3)
                    continue;
                EXPECT_NEAR(r / radius, expected[k], 1e-3) << "petal " << k;
                double azimuth = std::atan2(dx, dy) * 180 / M_PI;
                EXPECT_GE(azimuth, fromAzimuth[k] - 0.01);
                EXPECT_LE(azimuth, fromAzimuth[k] + 20 + 0.01);
            }
        }
    }
}
