// Figures from `orivex plot`: the same contours as the plotter stream, PDF
// read back by poppler, the file names and sizes a user asks for.
#include "cli/orivex_run.h"
#include "support/figure_files.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Segment {
    double x1, y1, x2, y2;
};

// The sample in a fresh folder.
struct SampleFolder {
    TemporaryFolder folder{false};
    SampleFolder() { fs::copy_file(fs::path(SAMPLES_DIR) / "FOLD.ORX", folder / "FOLD.ORX"); }
    OrivexRun run(const std::vector<std::string>& arguments) {
        return runOrivex(arguments, folder.path());
    }
};

// The HP-GL pen moves after the primitive circle and its four ticks: each
// contour segment is a PU and one PD; the small X of a dot (two 12-unit
// diagonals about one centre) is left out.
std::vector<Segment> plotterContourSegments(const std::string& stream) {
    std::vector<std::pair<char, std::pair<int, int>>> moves;
    std::istringstream lines(stream);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t at =
            line.rfind("PU ") != std::string::npos ? line.rfind("PU ") : line.rfind("PD ");
        if (at == std::string::npos || line.size() < at + 15)
            continue;
        moves.push_back(
            {line[at + 1], {std::stoi(line.substr(at + 2, 6)), std::stoi(line.substr(at + 8, 6))}});
    }
    std::size_t k = 1;
    while (k < moves.size() && moves[k].first == 'D')
        ++k;    // the circle
    k += 2 * 4; // the ticks
    std::vector<Segment> segments;
    for (; k + 1 < moves.size(); k += 2) {
        const auto [x1, y1] = moves[k].second;
        const auto [x2, y2] = moves[k + 1].second;
        if (k + 3 < moves.size() && x2 - x1 == 12 && y2 - y1 == 12) {
            const auto [x3, y3] = moves[k + 2].second;
            const auto [x4, y4] = moves[k + 3].second;
            if (x3 == x1 && y3 == y2 && x4 == x2 && y4 == y1) {
                k += 2;
                continue;
            }
        }
        segments.push_back({double(x1), double(y1), double(x2), double(y2)});
    }
    return segments;
}

std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

} // namespace

// The figure's contour lines, before any rounding, land on the plotter's
// (whole plotter units of 0.025 mm, rounded half to even) within one unit.
TEST(FigureContours, AreThePlotterStreamsContoursAtItsResolution) {
    SampleFolder sample;
    // A top level no density reaches: no hatching in the plotter stream.
    const std::vector<std::string> levels = {"--levels", "2,4,6,100"};
    auto arguments = [&](const char* output) {
        std::vector<std::string> a = {"plot", "FOLD.ORX", "-o", output};
        a.insert(a.end(), levels.begin(), levels.end());
        return a;
    };
    ASSERT_EQ(sample.run(arguments("fold.plt")).exitCode, 0);
    ASSERT_EQ(sample.run(arguments("fold.svg")).exitCode, 0);
    const std::vector<Segment> plotter =
        plotterContourSegments(readWholeFile(sample.folder / "fold.plt"));
    const SvgDocument svg = readSvgDocument(readWholeFile(sample.folder / "fold.svg"));
    ASSERT_TRUE(svg.wellFormed);

    // The primitive circle places the figure over the plotter's frame: its
    // centre at (4000, 5160) plotter units, 50 mm of radius, y upwards.
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const SvgPath& path : svg.paths)
        if (path.style.count("stroke") && path.style.at("stroke") == "rgb(0%,0%,0%)" &&
            path.pointCount() >= 361)
            for (const SvgPoint& p : path.subpaths.front()) {
                left = std::min(left, p.x);
                right = std::max(right, p.x);
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
            }
    ASSERT_LT(left, right);
    const double cx = (left + right) / 2;
    const double cy = (top + bottom) / 2;
    const double unitsPerFigureMillimetre = 2000.0 / ((right - left) / 2);
    std::vector<Segment> figure;
    int levelPaths = 0;
    for (const SvgPath& path : svg.paths) {
        if (!path.style.count("stroke") || path.style.at("stroke") != "rgb(20%,20%,20%)")
            continue;
        const SvgPoint first = path.subpaths.front().front();
        if (std::hypot(first.x - cx, first.y - cy) > (right - left) / 2)
            continue; // a legend sample
        ++levelPaths;
        for (const auto& subpath : path.subpaths) {
            ASSERT_EQ(subpath.size(), 2u);
            auto x = [&](const SvgPoint& p) {
                return 4000 + (p.x - cx) * unitsPerFigureMillimetre;
            };
            auto y = [&](const SvgPoint& p) {
                return 5160 - (p.y - cy) * unitsPerFigureMillimetre;
            };
            figure.push_back({x(subpath[0]), y(subpath[0]), x(subpath[1]), y(subpath[1])});
        }
    }
    EXPECT_EQ(levelPaths, 3); // the levels 2, 4 and 6 the data reach
    ASSERT_GT(plotter.size(), 100u);
    ASSERT_EQ(figure.size(), plotter.size());
    std::vector<bool> used(figure.size(), false);
    int unmatched = 0;
    for (const Segment& p : plotter) {
        bool found = false;
        for (std::size_t i = 0; i < figure.size() && !found; ++i) {
            const Segment& f = figure[i];
            const bool same = std::abs(f.x1 - p.x1) <= 1 && std::abs(f.y1 - p.y1) <= 1 &&
                              std::abs(f.x2 - p.x2) <= 1 && std::abs(f.y2 - p.y2) <= 1;
            if (same && !used[i])
                found = used[i] = true;
        }
        unmatched += found ? 0 : 1;
    }
    EXPECT_EQ(unmatched, 0);
}

TEST(FigurePdf, IsOnePageAtTrueSizeThatPopplerRendersWithItsTitle) {
    SampleFolder sample;
    const OrivexRun run =
        sample.run({"plot", "FOLD.ORX", "-o", "Fold.PDF", "--fill", "--net", "--title", "Fold"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string folder = sample.folder.path().string();
    const std::string info = commandOutput("pdfinfo '" + folder + "/Fold.PDF'");
    auto field = [&](const std::string& name) {
        const std::size_t at = info.find(name + ":");
        if (at == std::string::npos)
            return std::string();
        const std::size_t start = info.find_first_not_of(' ', at + name.size() + 1);
        return info.substr(start, info.find('\n', start) - start);
    };
    EXPECT_EQ(field("Pages"), "1");
    // 120 mm wide: 340.157 points.
    EXPECT_EQ(field("Page size").rfind("340.157 x ", 0), 0u) << info;
    EXPECT_NE(commandOutput("pdftotext '" + folder + "/Fold.PDF' -").find("Fold"),
              std::string::npos);
    ASSERT_EQ(std::system(("pdftoppm -png -r 50 -singlefile '" + folder + "/Fold.PDF' '" + folder +
                           "/page'")
                              .c_str()),
              0);
    const PngImage page = readPng(readWholeFile(sample.folder / "page.png"));
    ASSERT_EQ(page.width, 237); // 120 mm at 50 pixels an inch, 236.2, a pixel begun
    const Rgba corner = page.at(0, 0);
    EXPECT_EQ(corner.red + corner.green + corner.blue, 3 * 255);
    // The top band's yellow is there.
    int yellow = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const Rgba p = page.at(x, y);
            yellow += p.red > 230 && p.green > 210 && p.blue < 80 ? 1 : 0;
        }
    EXPECT_GT(yellow, 10);
}

TEST(FigureNames, OneDataFileWithoutOutputMakesItsFigureHereAtTheSizeAsked) {
    struct Case {
        std::vector<std::string> arguments;
        const char* written;
        int pngWidth; // 0: not a PNG
    };
    const Case cases[] = {
        {{"plot", "FOLD.ORX"}, "FOLD.svg", 0},
        {{"plot", "FOLD.ORX", "--format", "png", "--dpi", "100"}, "FOLD.png", 473},
        {{"plot", "FOLD.ORX", "-o", "f.PNG", "--size", "60", "--dpi", "254"}, "f.PNG", 600},
        {{"plot", "FOLD.ORX", "-o", "g.png", "--size", "60", "--dpi", "254", "--transparent", "-f",
          "scatter", "--no-header", "--net", "--ticks", "--symbol-size", "2"},
         "g.png",
         600},
    };
    for (const Case& c : cases) {
        SampleFolder sample;
        SCOPED_TRACE(c.written);
        const OrivexRun run = sample.run(c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        ASSERT_TRUE(fs::exists(sample.folder / c.written));
        EXPECT_EQ(folderEntries(sample.folder.path()).size(), 2u); // nothing left over
        const std::string bytes = readWholeFile(sample.folder / c.written);
        if (c.pngWidth) {
            EXPECT_EQ(readPng(bytes).width, c.pngWidth);
        } else {
            EXPECT_TRUE(readSvgDocument(bytes).wellFormed);
        }
    }
}

// A failed figure leaves the user's old file as it was.
TEST(FigureNames, ABadDataFileLeavesTheOldFigure) {
    SampleFolder sample;
    writeWholeFile(sample.folder / "BAD.ORX", crlf("Lower * bad\n 12.0 4O.0 L N\n"));
    writeWholeFile(sample.folder / "BAD.svg", "old");
    const OrivexRun run = sample.run({"plot", "BAD.ORX"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(readWholeFile(sample.folder / "BAD.svg"), "old");
    EXPECT_EQ(folderEntries(sample.folder.path()).size(), 3u);
}
