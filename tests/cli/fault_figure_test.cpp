// orivex plot of a table of faults: the slip arrows read back from the SVG
// point the way the hanging wall moves (out of the centre for a normal
// fault, into it for a reverse one, along the primitive for a strike-slip
// one), the layers of --faults --stress --dihedra, a figure file's fault
// layers, and the refusals.

#include "cli/orivex_run.h"
#include "support/figure_files.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool inGroup(const SvgPath& path, const std::string& prefix) {
    return std::any_of(path.groups.begin(), path.groups.end(),
                       [&](const std::string& id) { return id.rfind(prefix, 0) == 0; });
}

// The centre of the primitive circle: the middle of its points' extent.
SvgPoint centreOf(const SvgDocument& svg) {
    for (const SvgPath& path : svg.paths)
        if (inGroup(path, "primitive")) {
            double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
            for (const auto& subpath : path.subpaths)
                for (const SvgPoint& p : subpath) {
                    left = std::min(left, p.x);
                    right = std::max(right, p.x);
                    top = std::min(top, p.y);
                    bottom = std::max(bottom, p.y);
                }
            return {(left + right) / 2, (top + bottom) / 2};
        }
    ADD_FAILURE() << "no primitive circle";
    return {};
}

// The first arrow's shaft of the faults layer, its base and its direction:
// the line whose end the two lines of the head start from.
std::pair<SvgPoint, SvgPoint> shaftOf(const SvgDocument& svg, const std::string& layer) {
    std::vector<std::pair<SvgPoint, SvgPoint>> lines;
    for (const SvgPath& path : svg.paths)
        if (inGroup(path, layer) && path.subpaths.size() == 1 && path.subpaths[0].size() == 2)
            lines.emplace_back(path.subpaths[0][0], path.subpaths[0][1]);
    for (const auto& [a, b] : lines) {
        const auto heads = std::count_if(lines.begin(), lines.end(), [&](const auto& other) {
            return std::hypot(other.first.x - b.x, other.first.y - b.y) < 1e-3;
        });
        if (heads == 2) {
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            return {a, {(b.x - a.x) / length, (b.y - a.y) / length}};
        }
    }
    ADD_FAILURE() << "no arrow in " << layer;
    return {};
}

TEST(FaultFigure, SlipArrowsPointTheHangingWallsWay) {
    const struct {
        std::string row;
        // The arrow's direction on the page (x to the east, y down) and the
        // side of the centre its base is on (1 east, -1 west).
        SvgPoint along;
        double side;
    } cases[] = {
        // Dips east: the hanging wall down and east, out of the centre.
        {"090,60,090,60,N", {1, 0}, 1},
        // Up and west, toward the centre.
        {"090,60,090,60,R", {-1, 0}, 1},
        // Vertical, dipping south: the southern block west, or east.
        {"180,90,270,0,D", {-1, 0}, 0},
        {"180,90,270,0,S", {1, 0}, 0},
        // Oblique: the slip 045/30 of a plane dipping 045, its base NE.
        {"045,30,045,30,N", {std::sqrt(0.5), -std::sqrt(0.5)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        TemporaryFolder folder{false};
        writeWholeFile(folder.path() / "f.csv",
                       "dip direction,dip,trend,plunge,sense\n" + c.row + "\n");
        const OrivexRun run =
            runOrivex({"plot", "f.csv", "--faults", "-o", "f.svg"}, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const SvgDocument svg = readSvgDocument(readWholeFile(folder.path() / "f.svg"));
        const SvgPoint centre = centreOf(svg);
        const auto [base, direction] = shaftOf(svg, "layer-1-faults");
        EXPECT_NEAR(direction.x, c.along.x, 1e-4);
        EXPECT_NEAR(direction.y, c.along.y, 1e-4);
        if (c.side != 0) {
            EXPECT_GT((base.x - centre.x) * c.side, 1.0);
        }
    }
}

const std::string faultTable = "strike,dip,rake,sense\n"
                               "000,60,90,N\n"
                               "180,45,80,N\n"
                               "090,70,100,N\n"
                               "270,80,60,N\n"
                               "045,40,30,N\n"
                               "110,70,150,N\n";

TEST(FaultFigure, DrawsEachLayerTheFlagsAskForAndAFigureFileDrawsThemToo) {
    TemporaryFolder folder{false};
    writeWholeFile(folder.path() / "f.csv", faultTable);
    const OrivexRun run = runOrivex({"plot", "f.csv", "--dihedra", "--faults", "--hoeppener",
                                     "--stress", "--bootstrap", "50", "-o", "all.svg"},
                                    folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const SvgDocument svg = readSvgDocument(readWholeFile(folder.path() / "all.svg"));
    std::vector<std::string> ids;
    for (const SvgGroup& group : svg.groups)
        if (group.id.rfind("layer-", 0) == 0 && group.id.find("bands") == std::string::npos)
            ids.push_back(group.id);
    EXPECT_EQ(ids,
              (std::vector<std::string>{
                  "layer-1-right-dihedra-faults", "layer-2-faults-faults",
                  "layer-3-hoeppener-faults", "layer-4-points-P-axes", "layer-5-points-T-axes",
                  "layer-6-points-kinematic-P", "layer-7-points-kinematic-B",
                  "layer-8-points-kinematic-T", "layer-9-points-sigma1-bootstrap",
                  "layer-10-points-sigma2-bootstrap", "layer-11-points-sigma3-bootstrap",
                  "layer-12-points-sigma1", "layer-13-points-sigma2", "layer-14-points-sigma3",
                  "layer-15-misfits-faults"}));
    bool percent = false;
    for (const SvgText& text : svg.texts)
        percent = percent || text.text == "percent of faults";
    EXPECT_TRUE(percent);

    // A figure file's fault layers read the faults of their data set.
    writeWholeFile(folder.path() / "fig.toml", "[[data]]\nfile = \"f.csv\"\n"
                                               "[[layer]]\nkind = \"right-dihedra\"\ndata = \"f\"\n"
                                               "[[layer]]\nkind = \"faults\"\ndata = \"f\"\n");
    const OrivexRun figure = runOrivex({"figure", "fig.toml", "-o", "fig.svg"}, folder.path());
    ASSERT_EQ(figure.exitCode, 0) << figure.err;
    const SvgDocument fromFile = readSvgDocument(readWholeFile(folder.path() / "fig.svg"));
    std::size_t arrows = 0;
    for (const SvgPath& path : fromFile.paths)
        arrows += inGroup(path, "layer-2-faults") && path.subpaths.size() == 1 &&
                  path.subpaths[0].size() == 2;
    EXPECT_EQ(arrows, 3u * 6u);
}

// The misfit histogram beside the net holds the misfits orivex faults
// reports, fault by fault, in bins of 10 degrees and one beyond 90; a
// figure file's misfits layer draws the same.
TEST(FaultFigure, TheMisfitHistogramCountsTheReportedMisfits) {
    TemporaryFolder folder{false};
    const std::string faults = std::string(SAMPLES_DIR) + "/FAULTS.csv";
    const OrivexRun report = runOrivex({"faults", faults, "--json"}, folder.path());
    ASSERT_EQ(report.exitCode, 0) << report.err;
    std::vector<int> expected(10, 0);
    const nlohmann::json json = nlohmann::json::parse(report.out);
    for (const auto& axes : json["axes"]) {
        const double misfit = axes["misfit"].get<double>();
        ++expected[misfit >= 90 ? 9 : static_cast<std::size_t>(misfit / 10)];
    }
    auto countsOf = [](const SvgDocument& svg) {
        std::vector<int> counts;
        for (std::size_t k = 0; k < 10; ++k) {
            const std::string label =
                k < 9 ? std::to_string(10 * k) + " to " + std::to_string(10 * k + 10) : "over 90";
            // The count is the text after the bin's label on its line.
            const auto at = std::find_if(svg.texts.begin(), svg.texts.end(),
                                         [&](const SvgText& text) { return text.text == label; });
            if (at == svg.texts.end() || at + 1 == svg.texts.end() ||
                std::fabs((at + 1)->y - at->y) > 1e-6)
                return std::vector<int>{};
            counts.push_back(std::stoi((at + 1)->text));
        }
        return counts;
    };
    ASSERT_EQ(runOrivex({"plot", faults, "--stress", "--bootstrap", "0", "-o", "s.svg"},
                        folder.path())
                  .exitCode,
              0);
    EXPECT_EQ(countsOf(readSvgDocument(readWholeFile(folder.path() / "s.svg"))), expected);

    writeWholeFile(folder.path() / "fig.toml",
                   "[[data]]\nfile = \"" + faults +
                       "\"\nname = \"f\"\n[[layer]]\nkind = \"misfits\"\ndata = \"f\"\n");
    const OrivexRun figure = runOrivex({"figure", "fig.toml", "-o", "fig.svg"}, folder.path());
    ASSERT_EQ(figure.exitCode, 0) << figure.err;
    EXPECT_EQ(countsOf(readSvgDocument(readWholeFile(folder.path() / "fig.svg"))), expected);

    // Too few faults for an inversion: refused, nothing written.
    writeWholeFile(folder.path() / "few.csv",
                   "strike,dip,rake\n000,60,90\n000,60,-90\n090,90,0\n");
    writeWholeFile(folder.path() / "few.toml",
                   "[[data]]\nfile = \"few.csv\"\n[[layer]]\nkind = \"misfits\"\ndata = \"few\"\n");
    const OrivexRun few = runOrivex({"figure", "few.toml", "-o", "few.svg"}, folder.path());
    EXPECT_EQ(few.exitCode, 2);
    EXPECT_EQ(few.err, "orivex: layer[1]: misfits are those of the stress inverted from 4 faults "
                       "or more; few has 3\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "few.svg"));
}

TEST(FaultFigure, RefusesWhatItCannotDrawAndWritesNothing) {
    const struct {
        std::string table;
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {"strike,dip,rake\n000,60,90\n000,60,-90\n090,90,0\n",
         {"--stress"},
         "orivex: --stress: the inversion needs at least 4 faults, there are 3\n"},
        {"strike,dip,rake\n", {"--faults"}, "orivex: f.csv: has no faults\n"},
        {"strike,dip,rake,sense\n000,60,90,N\n000,60,270,N\n",
         {"--faults"},
         "orivex: f.csv line 3: column 3 (rake): \"270\" is not a rake of -180 to 180\n"},
        {faultTable,
         {"--faults", "--bootstrap", "x"},
         "orivex: --bootstrap: must be a whole number, 0 to 100000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        TemporaryFolder folder{false};
        writeWholeFile(folder.path() / "f.csv", c.table);
        std::vector<std::string> arguments{"plot", "f.csv", "-o", "f.svg"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const OrivexRun run = runOrivex(arguments, folder.path());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"f.csv"});
    }
}

} // namespace
