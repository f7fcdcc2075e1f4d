#include "cli/orivex_run.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string samples = SAMPLES_DIR;

} // namespace

// The fold of the sample: poles to bedding on a girdle whose pole, the fold
// axis, plunges gently to the east-south-east.
TEST(BatchStats, FoldSampleGivesItsAxisAndGirdle) {
    TemporaryFolder folder(false);
    const OrivexRun text = runOrivex({"stats", samples + "/FOLD.ORX"}, folder.path());
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_NE(
        text.out.find("Girdle pole (fold axis of poles)    trend 109.16 deg, plunge 15.53 deg"),
        std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("dip direction 289.16 deg, dip 74.47 deg"), std::string::npos);

    const OrivexRun run = runOrivex({"stats", "--json", samples + "/FOLD.ORX"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json document = json::parse(run.out);
    EXPECT_EQ(document["file"], "FOLD.ORX");
    EXPECT_EQ(document["n"], 36);
    EXPECT_EQ(document["planes"], 36);
    EXPECT_NEAR(document["girdle_pole"]["trend"].get<double>(), 109.16, 0.01);
    EXPECT_NEAR(document["girdle_pole"]["plunge"].get<double>(), 15.53, 0.01);
    EXPECT_EQ(document["density"]["maxima"].size(), 3u);
    EXPECT_EQ(document["density"]["unit"], "multiples of uniform density");
}

TEST(BatchStats, SeveralFilesGiveAnArray) {
    TemporaryFolder folder(false);
    const OrivexRun run = runOrivex({"stats", "--json", "--maxima", "1", "--grid", "20",
                                     samples + "/FOLD.ORX", samples + "/LINEAT.ORX"},
                                    folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json document = json::parse(run.out);
    ASSERT_TRUE(document.is_array());
    ASSERT_EQ(document.size(), 2u);
    EXPECT_EQ(document[1]["file"], "LINEAT.ORX");
    EXPECT_EQ(document[0]["density"]["grid"], 20);
    EXPECT_EQ(document[0]["density"]["maxima"].size(), 1u);
}

// A table gives the figures of the .ORX of the same data.
TEST(BatchStats, TablesAreReadAsTheirDataFiles) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "BEDS.CSV",
                   "dip_direction;dip\n120;30\n135;45\n300;60\n10;5\n128;33,5\n");
    writeWholeFile(folder / "BEDS.ORX",
                   crlf("Lower * BEDS.CSV\n 120.0 30.0 P N\n 135.0 45.0 P N\n 300.0 60.0 P N\n"
                        "  10.0  5.0 P N\n 128.0 33.5 P N\n"));
    const OrivexRun table = runOrivex(
        {"stats", "--json", "--decimal-comma", "--method", "kamb", "BEDS.CSV"}, folder.path());
    ASSERT_EQ(table.exitCode, 0) << table.err;
    const OrivexRun orx =
        runOrivex({"stats", "--json", "--method", "kamb", "BEDS.ORX"}, folder.path());
    ASSERT_EQ(orx.exitCode, 0) << orx.err;
    json a = json::parse(table.out);
    json b = json::parse(orx.out);
    EXPECT_EQ(a["n"], 5);
    for (const char* key : {"file", "path"}) {
        a.erase(key);
        b.erase(key);
    }
    EXPECT_EQ(a, b);
}

// No ordinary data: every figure undefined, a note, exit 0.
TEST(BatchStats, FileWithoutOrdinaryDataIsUndefined) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "ONLY.ORX", crlf("Lower * Special data only\n 10.0 20.0 L G\n"));
    const OrivexRun run = runOrivex({"stats", "--json", "ONLY.ORX"}, folder.path());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "orivex: ONLY.ORX: no ordinary data; every figure is undefined\n");
    const json document = json::parse(run.out);
    EXPECT_EQ(document["n"], 0);
    EXPECT_EQ(document["special_left_out"], 1);
    EXPECT_TRUE(document["eigenvalues"].is_null());
    EXPECT_TRUE(document["woodcock_k"].is_null());
    EXPECT_TRUE(document["fisher"]["k"].is_null());
    EXPECT_TRUE(document["density"].is_null());
}

TEST(BatchStats, BadInputIsRefused) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "BAD.ORX", crlf("Lower * Bad\n 10.0 2O.0 L N\n"));
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"stats", "--maxima", "x", "BAD.ORX"}, "--maxima: must be a whole number, 0 to 100"},
        {{"stats", "--grid", "21", "BAD.ORX"}, "--grid: must be even, 20 to 100"},
        {{"stats"}, "stats: needs a data file (or - for standard input)"},
        {{"stats", "NONE.ORX"}, "NONE.ORX: there is no such file"},
    };
    for (const Case& c : cases) {
        const OrivexRun run = runOrivex(c.arguments, folder.path());
        EXPECT_EQ(run.exitCode, 2) << c.line;
        EXPECT_EQ(run.err, "orivex: " + c.line + "\n");
        EXPECT_EQ(run.out, "");
    }
    const OrivexRun bad = runOrivex({"stats", "BAD.ORX"}, folder.path());
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err.rfind("orivex: BAD.ORX line 2: ", 0), 0u) << bad.err;
}

// Rotating the data by 90 degrees about the vertical turns every trend.
TEST(BatchStats, RotationTurnsTheFigures) {
    TemporaryFolder folder(false);
    const OrivexRun plain = runOrivex({"stats", "--json", samples + "/FOLD.ORX"}, folder.path());
    const OrivexRun turned =
        runOrivex({"stats", "--json", "--rotate", "0,90,90", samples + "/FOLD.ORX"}, folder.path());
    ASSERT_EQ(turned.exitCode, 0) << turned.err;
    const json a = json::parse(plain.out);
    const json b = json::parse(turned.out);
    EXPECT_NEAR(b["girdle_pole"]["trend"].get<double>(),
                a["girdle_pole"]["trend"].get<double>() + 90.0, 1e-6);
    EXPECT_NEAR(b["eigenvalues"][2].get<double>(), a["eigenvalues"][2].get<double>(), 1e-9);
}
