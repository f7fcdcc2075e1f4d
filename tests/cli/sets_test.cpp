// orivex sets end to end: the table of every row with its set (a table's
// own columns kept, an .ORX written as export's columns), windows, the
// report, and the refusals that write nothing.

#include "cli/orivex_run.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct SetsFolder {
    OrivexRun run(std::vector<std::string> arguments, const std::string& input = "") {
        arguments.insert(arguments.begin(), "sets");
        return runOrivex(arguments, folder.path(), input);
    }
    void write(const std::string& name, const std::string& text) {
        writeWholeFile(folder / name, text);
    }
    TemporaryFolder folder{false};
};

// Two tight sets of planes, about the poles 000/00 and 000/90, a note row
// without an orientation and a special datum among them.
const std::string planes = "Id,DipDir,Dip,Set,Symbol\n"
                           "a,180,88,J1,N\n"
                           "b,0,89,J1,N\n"
                           "c,90,2,J2,N\n"
                           "d,270,3,J2,N\n"
                           "e,,,,\n"
                           "f,182,87,\"one, two\",N\n"
                           "g,45,45,,A\n"
                           "h,10,1,J2,N\n";

TEST(SetsCommand, EveryRowInOrderWithItsSetAndItsOwnColumns) {
    SetsFolder f;
    f.write("planes.csv", planes);
    const OrivexRun run = f.run({"planes.csv", "-k", "2", "-o", "out.csv", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The note row has no orientation and is no datum; the special datum
    // (symbol A) is in no set; the set column already there is kept aside.
    EXPECT_EQ(readWholeFile(f.folder / "out.csv"), "Id,DipDir,Dip,Set_given,Symbol,set\r\n"
                                                   "a,180,88,J1,N,S1\r\n"
                                                   "b,0,89,J1,N,S1\r\n"
                                                   "c,90,2,J2,N,S2\r\n"
                                                   "d,270,3,J2,N,S2\r\n"
                                                   "f,182,87,\"one, two\",N,S1\r\n"
                                                   "g,45,45,,A,\r\n"
                                                   "h,10,1,J2,N,S2\r\n");
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["method"], "k-means");
    EXPECT_EQ(json["data"], 6);
    ASSERT_EQ(json["sets"].size(), 2u);
    EXPECT_EQ(json["sets"][0]["name"], "S1");
    EXPECT_EQ(json["sets"][0]["count"], 3);
    EXPECT_NEAR(json["sets"][0]["mean_axis"]["plunge"].get<double>(), 0, 3);
    EXPECT_NEAR(json["sets"][1]["mean_axis"]["plunge"].get<double>(), 88, 3);

    // The table goes straight into a figure by its sets.
    const OrivexRun plot =
        runOrivex({"plot", "out.csv", "--by", "set", "-o", "sets.svg"}, f.folder.path());
    EXPECT_EQ(plot.exitCode, 0) << plot.err;
}

TEST(SetsCommand, AnOrxBecomesTheTableOfItsData) {
    SetsFolder f;
    f.write("J.ORX", "Lower * two sets\r\n"
                     " 180.0  88.0 P N\r\n"
                     " 090.0  02.0 P N\r\n"
                     " 000.0  89.0 P N\r\n"
                     " 045.0  10.0 L N\r\n");
    const OrivexRun run =
        f.run({"J.ORX", "--window", "steep=0/0/20", "--window", "flat=0/90/20", "-o", "-"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "# Lower * two sets\r\n"
                       "kind,trend,plunge,dip_direction,dip,strike,symbol,set\r\n"
                       "P,,,180,88,90,N,steep\r\n"
                       "P,,,90,2,0,N,flat\r\n"
                       "P,,,0,89,270,N,steep\r\n"
                       "L,45,10,,,,N,\r\n");
}

TEST(SetsCommand, TheReportNamesTheCriterionOfEveryK) {
    SetsFolder f;
    const OrivexRun run = f.run({std::string(SAMPLES_DIR) + "/JOINTS.ORX", "-k", "auto", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["method"], "watson-mixture");
    EXPECT_EQ(json["criterion"], "BIC");
    EXPECT_EQ(json["chosen_k"], 3);
    ASSERT_EQ(json["criteria"].size(), 8u);
    const OrivexRun text = f.run({std::string(SAMPLES_DIR) + "/JOINTS.ORX", "-k", "auto"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("chosen (lowest)"), std::string::npos);
    EXPECT_NE(text.out.find("S3 "), std::string::npos);
}

TEST(SetsCommand, BadInputIsOneLineAndWritesNothing) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-k", "0"}, "orivex: -k: must be a whole number of sets, 1 to 20, or auto\n"},
        {{"-k", "21"}, "orivex: -k: must be a whole number of sets, 1 to 20, or auto\n"},
        {{"-k", "2.5"}, "orivex: -k: must be a whole number of sets, 1 to 20, or auto\n"},
        {{"--window", "J=10/10/91"}, "orivex: --window J: the angle must be 0 to 90 degrees\n"},
        {{"--window", "J=10/10/-1"}, "orivex: --window J: the angle must be 0 to 90 degrees\n"},
        {{"--window", "J=10/10"},
         "orivex: --window: must be NAME=TREND/PLUNGE/ANGLE in degrees (J1=135/10/20)\n"},
        {{"--window", "J=1/1/5", "--window", "J=2/2/5"}, "orivex: --window J: names two windows\n"},
        {{"-k", "2", "--max-angle", "100"}, "orivex: --max-angle: must be 0 to 90 degrees\n"},
        {{"-k", "2", "--seed", "-3"}, "orivex: --seed: must be a whole number, 0 or more\n"},
        {{}, "orivex: sets: needs -k K, -k auto or a --window\n"},
    };
    for (const auto& [options, message] : cases) {
        SetsFolder f;
        f.write("planes.csv", planes);
        std::vector<std::string> arguments = {"planes.csv", "-o", "out.csv"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const OrivexRun run = f.run(arguments);
        EXPECT_EQ(run.exitCode, 2) << message;
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(folderEntries(f.folder.path()), std::vector<std::string>{"planes.csv"});
    }
    // A bad datum is named by its file and line, and the old table stays.
    SetsFolder f;
    f.write("bad.csv", "DipDir,Dip\n10,20\n1x,30\n");
    f.write("out.csv", "old");
    const OrivexRun run = f.run({"bad.csv", "-k", "1", "-o", "out.csv"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("bad.csv line 3"), std::string::npos) << run.err;
    EXPECT_EQ(readWholeFile(f.folder / "out.csv"), "old");
}

} // namespace

namespace {

TEST(PlotSets, FindsTheSetsAndDrawsThemAsTheirTableBySet) {
    SetsFolder f;
    const std::string joints = std::string(SAMPLES_DIR) + "/joints.csv";
    ASSERT_EQ(f.run({joints, "-k", "auto", "-o", "sets.csv"}).exitCode, 0);
    const OrivexRun byTable = runOrivex(
        {"plot", "sets.csv", "--by", "set", "--points", "-o", "table.svg"}, f.folder.path());
    ASSERT_EQ(byTable.exitCode, 0) << byTable.err;
    const OrivexRun found = runOrivex(
        {"plot", joints, "--sets", "auto", "--points", "-o", "found.svg"}, f.folder.path());
    ASSERT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(readWholeFile(f.folder / "found.svg"), readWholeFile(f.folder / "table.svg"));
    // Weighted, the sets are found with the weights the figure is drawn by.
    ASSERT_EQ(f.run({joints, "-k", "3", "--terzaghi", "0/0", "-o", "weighted.csv"}).exitCode, 0);
    ASSERT_EQ(runOrivex({"plot", "weighted.csv", "--by", "set", "--points", "--terzaghi", "0/0",
                         "-o", "weighted-table.svg"},
                        f.folder.path())
                  .exitCode,
              0);
    const OrivexRun weighted = runOrivex({"plot", joints, "--sets", "3", "--terzaghi", "0/0",
                                          "--points", "-o", "weighted-found.svg"},
                                         f.folder.path());
    ASSERT_EQ(weighted.exitCode, 0) << weighted.err;
    EXPECT_EQ(readWholeFile(f.folder / "weighted-found.svg"),
              readWholeFile(f.folder / "weighted-table.svg"));
    // Without -o the figure is named after the data file.
    const OrivexRun named = runOrivex({"plot", joints, "--sets", "2", "--points"}, f.folder.path());
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_TRUE(fs::exists(f.folder / "joints.svg"));
}

TEST(PlotSets, RefusalsWriteNothing) {
    const std::string joints = std::string(SAMPLES_DIR) + "/joints.csv";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--sets", "0", "-o", "out.svg"},
         "orivex: --sets: must be a whole number of sets, 1 to 20, or auto\n"},
        {{"--sets", "2", "--by", "Set", "-o", "out.svg"},
         "orivex: --sets: draws the sets by the column it makes, set; --by names another\n"},
        {{"--sets", "2", "--faults", "-o", "out.svg"},
         "orivex: --sets: finds sets of planes and lines, not of faults; --faults, --hoeppener, "
         "--dihedra and --stress draw a table of faults alone\n"},
        {{"--sets", "2", "-o", "out.plt"}, "orivex: --sets: for a figure only (svg, pdf or png)\n"},
    };
    for (const auto& [options, message] : cases) {
        SetsFolder f;
        std::vector<std::string> arguments = {"plot", joints};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const OrivexRun run = runOrivex(arguments, f.folder.path());
        EXPECT_EQ(run.exitCode, 2) << message;
        EXPECT_EQ(run.err, message);
        EXPECT_TRUE(folderEntries(f.folder.path()).empty());
    }
}

} // namespace
