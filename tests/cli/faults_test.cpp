// orivex faults end to end: the report and the axes table of a small
// population, and the refusals of bad input, each one line naming the file,
// line and column or the option, exit 2, nothing written.

#include "cli/orivex_run.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Six faults, two more than the inversion needs, with all four senses of slip among them. The
// refusal cases reuse the table where only the option is to be at fault, so it has to stay valid.
const std::string faultTable = "strike,dip,rake,sense\n"
                               "000,60,90,N\n"
                               "180,45,90,R\n"
                               "090,90,0,D\n"
                               "270,80,10,S\n"
                               "045,40,30,N\n"
                               "110,70,150,R\n";

// Covers one run's report and axes table, then repeats the run on one thread. The first fault's
// axes are checked by value, the stress only by its members and range.
TEST(FaultsCommand, ReportsAxesAndStressAsJsonAndTable) {
    TemporaryFolder folder{false};
    writeWholeFile(folder.path() / "f.csv", faultTable);
    const OrivexRun run =
        runOrivex({"faults", "f.csv", "--json", "--axes-out", "axes.csv", "--bootstrap", "100"},
                  folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["faults"], 6);
    ASSERT_EQ(report["axes"].size(), 6u);
    EXPECT_EQ(report["axes"][0]["line"], 2);
    // The normal fault dipping east 60: T 090/15, P 270/75.
    EXPECT_NEAR(report["axes"][0]["t"]["trend"].get<double>(), 90.0, 1e-9);
    // Slip plunges 60 to the east and the plane's normal rises 30 that way. T lies midway, at (60
    // - 30) / 2 = 15; P is 90 degrees further round, at 105 from the eastern horizontal, which is
    // 75 to the west.
    EXPECT_NEAR(report["axes"][0]["t"]["plunge"].get<double>(), 15.0, 1e-9);
    EXPECT_NEAR(report["axes"][0]["p"]["plunge"].get<double>(), 75.0, 1e-9);
    // Stops here if there is no stress, because looking up a member of a null json value would
    // throw.
    ASSERT_TRUE(report["stress"].is_object());
    for (const char* member : {"sigma1", "sigma2", "sigma3"}) {
        EXPECT_TRUE(report["stress"][member].contains("trend"));
        EXPECT_TRUE(report["stress"][member].contains("plunge"));
    }
    EXPECT_GE(report["stress"]["r"].get<double>(), 0.0);
    EXPECT_LE(report["stress"]["r"].get<double>(), 1.0);
    EXPECT_EQ(report["stress"]["bootstrap"]["resamples"], 100);
    const std::string axes = readWholeFile(folder.path() / "axes.csv");
    // The table's lines end in CRLF, so the header is cut at the carriage return. Without one,
    // find gives npos and the whole file is compared, which fails.
    EXPECT_EQ(axes.substr(0, axes.find('\r')),
              "line,dip_direction,dip,slip_trend,slip_plunge,slip_upward,p_trend,p_plunge,t_"
              "trend,t_plunge,b_trend,b_plunge,misfit");
    // One header and six faults, each line ended.
    EXPECT_EQ(std::count(axes.begin(), axes.end(), '\n'), 7);
    // The same seed, the same figures on one thread.
    const OrivexRun again = runOrivex({"faults", "f.csv", "--json", "--bootstrap", "100",
                                       "--threads", "1", "--axes-out", "again.csv"},
                                      folder.path());
    // The two runs name different axes files, so the report must not mention the file name, nor
    // the thread count.
    EXPECT_EQ(again.out, run.out);
}

TEST(FaultsCommand, RefusesBadInputInOneLineAndWritesNothing) {
    const struct {
        std::string table;
        // Empty where the table itself is refused.
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {"dip direction,dip,trend,plunge,sense\n090,60,090,60,N\n090,60,000,60,N\n",
         {},
         "orivex: f.csv line 3: column 3 (trend): the slip line 0/60 is 25.7 degrees off its "
         "plane 90/60, more than 10 (--slip-tolerance DEG)\n"},
        {"strike,dip,rake,sense\n000,60,90,N\n000,60,-181,N\n",
         {},
         "orivex: f.csv line 3: column 3 (rake): \"-181\" is not a rake of -180 to 180\n"},
        {"strike,dip,rake,sense\n000,60,90,oblique\n",
         {},
         "orivex: f.csv line 2: column 4 (sense): \"oblique\" is not a sense of slip: N, R, D, S, "
         "normal, reverse, dextral or sinistral\n"},
        {"strike,dip,rake\n000,60,90\n000,60,-90\n090,90,0\n",
         {"--bootstrap", "100"},
         "orivex: --bootstrap: the inversion needs at least 4 faults, there are 3\n"},
        {"strike,dip,rake\n000,60,90\n000,60,-90\n090,90,0\n",
         {"--max-misfit", "20"},
         "orivex: --max-misfit: the inversion needs at least 4 faults, there are 3\n"},
        {"strike,dip,rake\n", {}, "orivex: f.csv: has no faults\n"},
        {faultTable,
         {"--slip-tolerance", "95"},
         "orivex: --slip-tolerance: must be degrees of 0 to 90\n"},
        {faultTable,
         {"--bootstrap", "-3"},
         "orivex: --bootstrap: must be a whole number, 0 to 1000000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        TemporaryFolder folder{false};
        writeWholeFile(folder.path() / "f.csv", c.table);
        // Each case asks for an axes file, so there is an output that a late refusal would leave
        // behind.
        std::vector<std::string> arguments{"faults", "f.csv", "--axes-out", "axes.csv"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const OrivexRun run = runOrivex(arguments, folder.path());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        // The input must be the only entry left, which also rules out a partly written axes.csv.
        EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"f.csv"});
    }
}

} // namespace
