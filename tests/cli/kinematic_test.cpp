// orivex kinematic end to end: hand-checked planes given as dip direction
// and as strike, the critical table, the refusals that write nothing, and
// the figures read back from their SVG (each zone's outline on the circles
// that define it).

#include "cli/orivex_run.h"
#include "support/figure_files.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double pi = std::numbers::pi;

struct KinematicFolder {
    OrivexRun run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "kinematic");
        return runOrivex(arguments, folder.path());
    }
    void write(const std::string& name, const std::string& text) {
        writeWholeFile(folder / name, text);
    }
    TemporaryFolder folder{false};
};

// Planes at and across the limits of a face 200/65 with friction 30:
// planar sliding takes 200/50 and 220/50 (on the lateral limit), not
// 200/30 (on the friction angle), 220.5/50 (past the limit) or the planes
// dipping into the slope; flexural toppling takes 20/60 (pole plunge 30,
// under the slip limit 35), not 20/55 (on it).
const std::vector<std::pair<double, double>> limitPlanes = {{200, 50},   {200, 30}, {220, 50},
                                                            {220.5, 50}, {20, 60},  {20, 55}};

std::string dipDirectionTable() {
    std::string text = "DipDir,Dip\n";
    for (const auto& [dipDirection, dip] : limitPlanes)
        text += std::to_string(dipDirection) + "," + std::to_string(dip) + "\n";
    return text;
}

std::string strikeTable() {
    std::string text = "Strike,Dip\n";
    for (const auto& [dipDirection, dip] : limitPlanes)
        text += std::to_string(std::fmod(dipDirection + 270.0, 360.0)) + "," + std::to_string(dip) +
                "\n";
    return text;
}

TEST(KinematicCommand, HandCheckedPlanesGivenByDipDirectionOrByStrike) {
    KinematicFolder f;
    f.write("dipdir.csv", dipDirectionTable());
    f.write("strike.csv", strikeTable());
    const OrivexRun byDip =
        f.run({"dipdir.csv", "--slope", "200/65", "--friction", "30", "--json"});
    const OrivexRun byStrike = f.run(
        {"strike.csv", "--slope", "200/65", "--friction", "30", "--json", "--convention", "rhr"});
    ASSERT_EQ(byDip.exitCode, 0) << byDip.err;
    ASSERT_EQ(byStrike.exitCode, 0) << byStrike.err;
    EXPECT_EQ(byDip.err, "");
    const auto json = nlohmann::json::parse(byDip.out);
    EXPECT_EQ(json["planes"], 6);
    EXPECT_EQ(json["intersections"], 15);
    EXPECT_EQ(json["planar"]["total"], 6);
    EXPECT_EQ(json["planar"]["primary"], 2);
    EXPECT_EQ(json["planar"]["secondary"], 0);
    EXPECT_NEAR(json["planar"]["percent_primary"].get<double>(), 100.0 / 3, 1e-9);
    EXPECT_EQ(json["flexural"]["primary"], 1);
    EXPECT_EQ(json["wedge"]["total"], 15);
    ASSERT_TRUE(json["direct"].contains("base_planes"));
    EXPECT_EQ(nlohmann::json::parse(byStrike.out), json);
}

TEST(KinematicCommand, OneWedgeItsCriticalRowAndTheTable) {
    KinematicFolder f;
    // Symmetric about 200: the line trends 200 and plunges
    // atan(tan 60 cos 50) = 48.07, between friction and face.
    f.write("wedge.csv", "DipDir,Dip\n150,60\n250,60\n");
    const OrivexRun run = f.run({"wedge.csv", "--slope", "200/65", "--friction", "30", "--mode",
                                 "wedge", "--critical", "critical.csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("wedge sliding                        1             1             0"
                           "     100.00\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("planar"), std::string::npos);
    EXPECT_EQ(readWholeFile(f.folder / "critical.csv"),
              "mode,zone,kind,set,first,second,dip_direction,dip,trend,plunge\n"
              "wedge,primary,intersection,wedge,1,2,,,200.00,48.07\n");
}

TEST(KinematicCommand, TheCriticalTableCarriesTheTablesOtherColumns) {
    KinematicFolder f;
    f.write("face.csv", "ID,DipDir,Dip,Locality\n"
                        "A1,200,60,\"North, face\"\n"
                        "A2,200,20,South\n"
                        "A3,020,70,North\n");
    const OrivexRun run = f.run({"face.csv", "--slope", "200/65", "--friction", "30", "--mode",
                                 "planar,flexural", "--critical", "critical.csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A1 slides (60 between friction and face), A3 topples; A2 is flatter
    // than friction.
    EXPECT_EQ(readWholeFile(f.folder / "critical.csv"),
              "mode,zone,kind,set,first,second,dip_direction,dip,trend,plunge,ID,Locality\n"
              "planar,primary,plane,face,1,,200.00,60.00,,,A1,\"North, face\"\n"
              "flexural,primary,plane,face,3,,20.00,70.00,,,A3,North\n");
}

TEST(KinematicCommand, BadInputIsOneLineExitTwoAndNothingWritten) {
    KinematicFolder f;
    f.write("planes.csv", "DipDir,Dip\n200,50\n");
    f.write("lines.csv", "Trend,Plunge\n200,50\n120,10\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"planes.csv", "--slope", "200/0", "--friction", "30"},
         "orivex: --slope: the dip must be above 0 to 90\n"},
        {{"planes.csv", "--slope", "200/91", "--friction", "30"},
         "orivex: --slope: the dip must be above 0 to 90\n"},
        {{"planes.csv", "--slope", "200", "--friction", "30"},
         "orivex: --slope: must be DIPDIR/DIP in degrees, the dip direction 0 to under 360, the "
         "dip above 0 to 90 (200/65)\n"},
        {{"planes.csv", "--friction", "30"},
         "orivex: --slope: is needed: DIPDIR/DIP of the slope face in degrees (200/65)\n"},
        {{"planes.csv", "--slope", "200/65", "--friction", "0"},
         "orivex: --friction: must be above 0 to under 90 degrees\n"},
        {{"planes.csv", "--slope", "200/65", "--friction", "90"},
         "orivex: --friction: must be above 0 to under 90 degrees\n"},
        {{"planes.csv", "--slope", "200/65", "--friction", "30", "--lateral", "95"},
         "orivex: --lateral: must be 0 to 90 degrees\n"},
        {{"planes.csv", "--slope", "200/65", "--friction", "30", "--toppling-lateral", "-1"},
         "orivex: --toppling-lateral: must be 0 to 90 degrees\n"},
        {{"planes.csv", "--slope", "200/65", "--friction", "30", "--mode", "circular"},
         "orivex: --mode: must be planar, wedge, flexural or direct, or several of them "
         "separated by commas\n"},
        {{"planes.csv", "--slope", "200/65", "--friction", "30", "-o", "one.svg"},
         "orivex: --output: one.svg is one figure, of one mode: give --mode, or -o FOLDER for a "
         "figure of each\n"},
        {{"lines.csv", "--slope", "200/65", "--friction", "30", "--convention", "trend-plunge"},
         "orivex: lines.csv line 2: is a line; the kinematic tests take planes\n"},
        {{"planes.csv", "--slope", "200/65", "--friction", "30", "--set-means"},
         "orivex: --set-means: needs two or more data sets (--by COLUMN, or several files)\n"},
        {{"missing.csv", "--slope", "200/65", "--friction", "30"},
         "orivex: missing.csv: there is no such file\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        if (std::find(c.arguments.begin(), c.arguments.end(), "-o") == c.arguments.end())
            arguments.insert(arguments.end(), {"-o", "figures"});
        arguments.insert(arguments.end(), {"--critical", "critical.csv"});
        const OrivexRun run = f.run(arguments);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(f.folder / "figures")) << c.message;
        EXPECT_FALSE(fs::exists(f.folder / "critical.csv")) << c.message;
        EXPECT_FALSE(fs::exists(f.folder / "one.svg")) << c.message;
    }
}

// The figure's net: the centre and radius of its primitive circle.
struct Net {
    double x = 0, y = 0, radius = 0;
    // The lower-hemisphere direction (degrees) of a point of the net.
    std::pair<double, double> trendPlunge(const SvgPoint& p) const {
        const double dx = p.x - x, dy = y - p.y;
        const double r = std::min(1.0, std::hypot(dx, dy) / radius);
        // Equal area: r = sqrt(2) sin(colatitude / 2).
        const double colatitude = 2 * std::asin(r / std::sqrt(2.0));
        double trend = std::atan2(dx, dy) * 180 / pi;
        if (trend < 0)
            trend += 360;
        return {trend, 90 - colatitude * 180 / pi};
    }
};

Net netOf(const SvgDocument& svg) {
    for (const SvgPath& path : svg.paths) {
        if (path.groups.empty() || path.groups.back() != "primitive" || path.pointCount() < 50)
            continue;
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        for (const auto& sub : path.subpaths)
            for (const SvgPoint& p : sub) {
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
        return {(minX + maxX) / 2, (minY + maxY) / 2, (maxX - minX) / 2};
    }
    return {};
}

const SvgPath* zonePath(const SvgDocument& svg, const std::string& zone) {
    for (const SvgPath& path : svg.paths)
        for (const std::string& group : path.groups)
            if (group.find(zone) != std::string::npos && path.style.count("fill-opacity"))
                return &path;
    return nullptr;
}

double apparentDip(double delta) {
    return std::atan(std::tan(65 * pi / 180) * std::max(0.0, std::cos(delta * pi / 180))) * 180 /
           pi;
}

TEST(KinematicCommand, EveryModesFigureWithItsZonesOnTheirDefiningCircles) {
    KinematicFolder f;
    f.write("planes.csv", dipDirectionTable());
    const OrivexRun run =
        f.run({"planes.csv", "--slope", "200/65", "--friction", "30", "-o", "slope/"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* mode : {"planar", "wedge", "flexural", "direct"})
        ASSERT_TRUE(fs::exists(f.folder / "slope" / (std::string(mode) + ".svg"))) << mode;

    // Tolerance of a point on its circle: degrees of the net.
    const double near = 0.3;
    {
        // Wedge sliding: the crescent between the face's great circle and
        // the friction circle, lines plunging 30.
        const SvgDocument svg = readSvgDocument(readWholeFile(f.folder / "slope" / "wedge.svg"));
        const Net net = netOf(svg);
        ASSERT_GT(net.radius, 0);
        const SvgPath* zone = zonePath(svg, "critical-zone");
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->style.at("fill-opacity"), "0.3");
        int onFriction = 0, onFace = 0;
        for (const auto& sub : zone->subpaths)
            for (const SvgPoint& p : sub) {
                const auto [trend, plunge] = net.trendPlunge(p);
                const bool friction = std::abs(plunge - 30) < near;
                const bool face = std::abs(plunge - apparentDip(trend - 200)) < near;
                EXPECT_TRUE(friction || face) << trend << "/" << plunge;
                onFriction += friction;
                onFace += face;
            }
        EXPECT_GT(onFriction, 10);
        EXPECT_GT(onFace, 10);
        bool legend = false;
        for (const SvgText& text : svg.texts)
            legend |= text.text.rfind("critical zone: ", 0) == 0;
        EXPECT_TRUE(legend);
    }
    {
        // Flexural toppling: poles trending within 30 of 200 and plunging
        // less than 65 - 30 = 35; the outline on the primitive, the slip
        // limit or the lateral limits.
        const SvgDocument svg = readSvgDocument(readWholeFile(f.folder / "slope" / "flexural.svg"));
        const Net net = netOf(svg);
        const SvgPath* zone = zonePath(svg, "critical-zone");
        ASSERT_TRUE(zone);
        for (const auto& sub : zone->subpaths)
            for (const SvgPoint& p : sub) {
                const auto [trend, plunge] = net.trendPlunge(p);
                const bool primitive = std::abs(plunge) < near;
                const bool slip = std::abs(plunge - 35) < near;
                const bool lateral = std::abs(trend - 170) < near || std::abs(trend - 230) < near;
                EXPECT_TRUE(primitive || slip || lateral) << trend << "/" << plunge;
                EXPECT_GE(trend, 170 - near);
                EXPECT_LE(trend, 230 + near);
            }
    }
    {
        // Planar sliding: poles (trend 20) between the friction circle of
        // the poles (plunge 60) and the daylight envelope (plunge 90 minus
        // the apparent dip).
        const SvgDocument svg = readSvgDocument(readWholeFile(f.folder / "slope" / "planar.svg"));
        const Net net = netOf(svg);
        const SvgPath* zone = zonePath(svg, "critical-zone");
        ASSERT_TRUE(zone);
        for (const auto& sub : zone->subpaths)
            for (const SvgPoint& p : sub) {
                const auto [trend, plunge] = net.trendPlunge(p);
                const bool friction = std::abs(plunge - 60) < near;
                const bool daylight = std::abs(plunge - (90 - apparentDip(trend - 20))) < near;
                const bool lateral = std::abs(trend - 0) < near || std::abs(trend - 40) < near ||
                                     std::abs(trend - 360) < near;
                EXPECT_TRUE(friction || daylight || lateral) << trend << "/" << plunge;
            }
    }
}

} // namespace

namespace {

TEST(KinematicCommand, SetsByAColumnTheirMeanPlanesAndAFigureFile) {
    KinematicFolder f;
    // Two sets: A two planes of a wedge, B one plane that slides.
    f.write("sets.csv", "DipDir,Dip,Set\n150,60,A\n250,60,A\n200,50,B\n");
    const OrivexRun bySet = f.run({"sets.csv", "--by", "Set", "--slope", "200/65", "--friction",
                                   "30", "--json", "--mode", "planar,wedge"});
    ASSERT_EQ(bySet.exitCode, 0) << bySet.err;
    const auto json = nlohmann::json::parse(bySet.out);
    EXPECT_EQ(json["planes"], 3);
    EXPECT_EQ(json["wedge"]["total"], 3);
    ASSERT_EQ(json["sets"].size(), 2u);
    EXPECT_EQ(json["sets"][0]["name"], "A");
    EXPECT_EQ(json["sets"][0]["wedge"]["total"], 1);
    EXPECT_EQ(json["sets"][0]["wedge"]["primary"], 1);
    EXPECT_EQ(json["sets"][1]["name"], "B");
    EXPECT_EQ(json["sets"][1]["planar"]["primary"], 1);
    EXPECT_EQ(json["sets"][1]["wedge"]["total"], 0);

    // The mean planes of A (200/48.1, normal to the axis of its two poles)
    // and B meet once.
    const OrivexRun means = f.run({"sets.csv", "--by", "Set", "--set-means", "--slope", "200/65",
                                   "--friction", "30", "--json"});
    ASSERT_EQ(means.exitCode, 0) << means.err;
    const auto meanJson = nlohmann::json::parse(means.out);
    EXPECT_EQ(meanJson["set_means"], true);
    EXPECT_EQ(meanJson["intersections"], 1);
    EXPECT_EQ(meanJson["planar"]["total"], 3);
    EXPECT_FALSE(meanJson.contains("sets"));

    // --where takes one condition: a data file after it stays the data file.
    const OrivexRun whereFirst =
        f.run({"--where", "Set=B", "sets.csv", "--slope", "200/65", "--friction", "30", "--json"});
    ASSERT_EQ(whereFirst.exitCode, 0) << whereFirst.err;
    EXPECT_EQ(nlohmann::json::parse(whereFirst.out)["planes"], 1);

    // A figure file draws a kinematic layer from its keys.
    f.write("slope.toml", "[[data]]\nfile = \"sets.csv\"\n[[layer]]\nkind = \"wedge-sliding\"\n"
                          "slope = [200, 65]\nfriction = 30\n[[layer]]\nkind = \"points\"\n");
    const OrivexRun figure = runOrivex({"figure", "slope.toml"}, f.folder.path());
    ASSERT_EQ(figure.exitCode, 0) << figure.err;
    const SvgDocument svg = readSvgDocument(readWholeFile(f.folder / "slope.svg"));
    EXPECT_TRUE(zonePath(svg, "critical-zone"));
    EXPECT_TRUE(zonePath(svg, "secondary-zone"));
    f.write("bad.toml", "[[data]]\nfile = \"sets.csv\"\n[[layer]]\nkind = \"wedge-sliding\"\n");
    const OrivexRun bad = runOrivex({"figure", "bad.toml"}, f.folder.path());
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err, "orivex: bad.toml line 3: layer[1].slope: is needed for a kinematic "
                       "layer: [DIP_DIRECTION, DIP]\n");
}

} // namespace
