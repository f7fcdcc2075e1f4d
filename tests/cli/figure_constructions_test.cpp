// The constructions of `orivex plot` figures: the eigenvectors where
// `orivex stats` finds them, small circles, the equal-angle net, and the
// refusals for the classic streams.
#include "cli/orivex_run.h"
#include "support/figure_files.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each test runs the program on FOLD.ORX in a temporary folder. The drawing tests parse the SVG it
// writes and measure the paths against the primitive circle, whose centre and radius primitiveOf
// recovers, so that no page size or scale enters the expected values. Paths carry no names here:
// they are told apart by colour string, point count and position. The last test draws nothing and
// checks exit code, exact message and an empty folder for options that must be refused.
const std::string fold = std::string(SAMPLES_DIR) + "/FOLD.ORX";
// Compared as text with the style values in the SVG, so another spelling of the same colour would
// not match.
const std::string blue = "rgb(10%,30%,75%)";
const std::string orange = "rgb(85%,45%,0%)";

struct Circle {
    double x = 0, y = 0, radius = 0;
};

// The primitive circle: the first black path of 361 points.
Circle primitiveOf(const SvgDocument& svg) {
    // The first match wins, so the primitive has to precede any other long black path in the
    // document.
    for (const SvgPath& path : svg.paths) {
        const auto stroke = path.style.find("stroke");
        if (stroke == path.style.end() || stroke->second != "rgb(0%,0%,0%)" ||
            path.pointCount() < 361)
            continue;
        const auto& p = path.subpaths.front();
        Circle c;
        // With 361 points in steps of one degree, indices 180 apart are the two ends of a
        // diameter, so their midpoint is the centre wherever the circle starts.
        c.x = (p[90].x + p[270].x) / 2;
        c.y = (p[0].y + p[180].y) / 2;
        c.radius = std::hypot(p[0].x - c.x, p[0].y - c.y);
        return c;
    }
    // A zero radius stands for no primitive found.
    return {};
}

// An absent key gives an empty string, which equals neither colour, so a path without a fill or
// stroke simply fails the comparison.
std::string style(const SvgPath& path, const char* key) {
    const auto found = path.style.find(key);
    return found == path.style.end() ? "" : found->second;
}

} // namespace

// FOLD's third eigenvector, the fold axis, is 109.16/15.53 (orivex stats);
// on the equal-area net it lies at R sqrt 2 sin(theta / 2) from the centre.
TEST(FigureConstructions, TheEigenvectorsAreMarkedWhereTheStatisticsPutThem) {
    TemporaryFolder folder(false);
    const OrivexRun run = runOrivex(
        {"plot", fold, "-f", "scatter", "--eigen", "--mean", "-o", "e.svg"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const SvgDocument svg = readSvgDocument(readWholeFile(folder / "e.svg"));
    ASSERT_TRUE(svg.wellFormed);
    const Circle circle = primitiveOf(svg);
    ASSERT_GT(circle.radius, 0);
    // The angle from the vertical is 90 - 15.53 = 74.47 degrees, which puts the axis at about
    // 0.856 R from the centre.
    const double theta = (90 - 15.53) * M_PI / 180;
    const double r = circle.radius * std::sqrt(2.0) * std::sin(theta / 2);
    // Trend runs clockwise from the top of the net and SVG y grows downwards, hence the minus for
    // y. Here the mark falls about 0.808 R right of the centre and 0.281 R below it.
    const double ex = circle.x + r * std::sin(109.16 * M_PI / 180);
    const double ey = circle.y - r * std::cos(109.16 * M_PI / 180);
    int marks = 0;
    bool axisFound = false;
    bool girdle = false;
    bool cone = false;
    for (const SvgPath& path : svg.paths) {
        if (style(path, "fill") == blue && path.pointCount() <= 5 && !path.curved) {
            double x = 0;
            double y = 0;
            const auto& p = path.subpaths.front();
            // Only four corners are averaged: a fifth point that closes the outline would pull the
            // mean towards the first corner.
            for (std::size_t i = 0; i < 4; ++i) {
                x += p[i].x / 4;
                y += p[i].y / 4;
            }
            if (std::hypot(x - circle.x, y - circle.y) > circle.radius)
                continue; // the legend's
            ++marks;
            // The tolerance is a thousandth of the radius, or 0.05 mm on a net of 50 mm radius.
            if (std::hypot(x - ex, y - ey) < 0.05 * circle.radius / 50)
                axisFound = true;
        }
        // The girdle and the cone are checked for presence only, by colour and by having more
        // points than a mark has.
        if (style(path, "stroke") == blue && path.pointCount() > 100)
            girdle = true;
        if (style(path, "stroke") == orange && path.pointCount() > 100)
            cone = true;
    }
    EXPECT_EQ(marks, 3);
    EXPECT_TRUE(axisFound);
    EXPECT_TRUE(girdle);
    EXPECT_TRUE(cone);
}

// A cone of 20 degrees about the vertical: a circle of R tan 10 on the
// equal-angle net, R sqrt 2 sin 10 on the equal-area net.
TEST(FigureConstructions, ASmallCircleAboutTheVerticalHasTheRadiusOfItsProjection) {
    TemporaryFolder folder(false);
    // The two expected ratios, about 0.2456 for equal-area and 0.1763 for equal-angle, lie far
    // further apart than the tolerance of 0.001, so drawing with the wrong projection fails.
    for (const bool equalAngle : {false, true}) {
        const OrivexRun run =
            runOrivex({"plot", fold, "-f", "scatter", "--cone", "0,90,20", "--projection",
                       equalAngle ? "equal-angle" : "equal-area", "-o", "c.svg"},
                      folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const SvgDocument svg = readSvgDocument(readWholeFile(folder / "c.svg"));
        const Circle circle = primitiveOf(svg);
        const double expected =
            equalAngle ? std::tan(10 * M_PI / 180) : std::sqrt(2.0) * std::sin(10 * M_PI / 180);
        int points = 0;
        for (const SvgPath& path : svg.paths)
            if (style(path, "stroke") == blue && path.pointCount() > 100)
                for (const SvgPoint& p : path.subpaths.front()) {
                    EXPECT_NEAR(std::hypot(p.x - circle.x, p.y - circle.y) / circle.radius,
                                expected, 1e-3);
                    ++points;
                }
        // Without this count the test would pass when no blue circle was found, since the loop
        // would then check nothing.
        EXPECT_GT(points, 500);
    }
}

TEST(FigureConstructions, TheClassicStreamsAndTheContoursRefuseThem) {
    struct Refusal {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The first row asks for a scatter, so that the output format is the only thing left to
    // refuse; the fifth leaves the format out and meets the density rule instead. The last two
    // cones break one limit each: an angle of 0 and a plunge of 95.
    const Refusal refusals[] = {
        {{"-f", "scatter", "--projection", "equal-angle", "-o", "r.plt"},
         "orivex: --projection: for a figure only (svg, pdf or png)\n"},
        {{"--cone", "0,90,20", "-o", "r.prn"},
         "orivex: --cone: for a figure only (svg, pdf or png)\n"},
        {{"--eigen", "-o", "r.plt"}, "orivex: --eigen: for a figure only (svg, pdf or png)\n"},
        {{"--mean", "-o", "r.prn"}, "orivex: --mean: for a figure only (svg, pdf or png)\n"},
        {{"--projection", "equal-angle", "-o", "r.svg"},
         "orivex: --projection: equal-angle takes a scatter or circles figure; density contours "
         "are an equal-area construction\n"},
        {{"--projection", "wulff", "-o", "r.svg"},
         "orivex: --projection: must be equal-area or equal-angle\n"},
        {{"--cone", "0,90,0", "-o", "r.svg"},
         "orivex: --cone: must be TREND,PLUNGE,ANGLE in degrees, trend 0 to under 360, plunge -90 "
         "to 90, angle above 0 to 90\n"},
        {{"--cone", "0,95,20", "-o", "r.svg"},
         "orivex: --cone: must be TREND,PLUNGE,ANGLE in degrees, trend 0 to under 360, plunge -90 "
         "to 90, angle above 0 to 90\n"},
    };
    TemporaryFolder folder(false);
    for (const Refusal& r : refusals) {
        std::vector<std::string> arguments{"plot", fold};
        arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
        const OrivexRun run = runOrivex(arguments, folder.path());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, r.message);
        // All cases share one folder, so a file left by one refusal also fails the cases after it.
        EXPECT_TRUE(folderEntries(folder.path()).empty());
    }
}
