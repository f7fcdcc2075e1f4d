/*
 * Runs the orivex program with the options that choose and tune its density estimate, then checks
 * the exit code, the messages and the files written. Runs work in temporary folders: output names
 * are given relative to the folder handed to runOrivex, and the results are read back from there.
 * One test expects refusals; the others first assert exit code 0, because what they read next
 * exists only after a finished run. Estimates are compared with stored figures, and runs on
 * different thread counts with each other.
 */
#include "cli/orivex_run.h"
#include "stereonet/core/density_methods.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// SAMPLES_DIR has to be defined when this is compiled. The sample files are read in place, while
// output goes to the temporary folders.
const std::string samples = SAMPLES_DIR;

// The rows of a --grid-out table after its header, split at the commas.
std::vector<std::vector<double>> tableRows(const std::string& text, std::string& header) {
    // The header goes back through the reference, so the rows hold values only. An empty line
    // would give an empty row, which the caller's check for five columns catches.
    std::istringstream in(text);
    std::getline(in, header);
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<double> row;
        std::istringstream fields(line);
        // std::getline yields no field after a comma that ends the line, so "1,2," gives two
        // numbers; an empty field between two commas makes std::stod throw.
        for (std::string field; std::getline(fields, field, ',');)
            row.push_back(std::stod(field));
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// Compares the whole of stderr, so a reworded message or a second line of output fails here. The
// three strings at the top are shared by the cases that must get the same answer however the value
// is bad.
TEST(DensityOptions, BadValuesAreRefusedNamingWhatIsAccepted) {
    const std::string method = "--method: must be cone, kamb, schmidt or fisher-kernel";
    const std::string sigma = "--sigma: must be a number from 0.5 to 10";
    const std::string threads = "--threads: must be a whole number, 1 to 1024";
    struct Case {
        std::vector<std::string> options;
        std::string line;
    };
    // The sigmas 0.49 and 10.01 lie just outside the accepted 0.5 to 10 and pin both ends of the
    // range. The last cases hold values that are bad only in combination, such as a sigma of 2
    // with schmidt, which takes none.
    const Case cases[] = {
        {{"--method", "gauss"}, method},
        {{"--method", "kamb", "--sigma", "0"}, sigma},
        {{"--method", "kamb", "--sigma", "-1"}, sigma},
        {{"--method", "kamb", "--sigma", "x"}, sigma},
        // Sigmas that made the maximum NaN and the kernel's k infinite.
        {{"--method", "kamb", "--sigma", "1e-200"}, sigma},
        {{"--method", "fisher-kernel", "--sigma", "1e-155"}, sigma},
        {{"--method", "kamb", "--sigma", "0.49"}, sigma},
        {{"--method", "fisher-kernel", "--sigma", "10.01"}, sigma},
        {{"--method", "kamb", "--levels", "-1,0"},
         "--levels: must be 1 to 10 increasing numbers above 0"},
        {{"--threads", "0"}, threads},
        {{"--threads", "1.5"}, threads},
        {{"--method", "schmidt", "--sigma", "2"},
         "--sigma: only --method kamb and fisher-kernel take a sigma"},
        {{"--method", "kamb", "--no-average"},
         "--no-average: only --method cone smooths its counts"},
        {{"--method", "kamb", "--levels", "4,2"},
         "--levels: must be 1 to 10 increasing numbers above 0"},
    };
    // Both commands take these options and must refuse them in the same words, so a case added to
    // the table is run twice.
    for (const char* command : {"plot", "stats"})
        for (const Case& c : cases) {
            // A new folder for each case, so that a file left by one refusal cannot fail the next.
            TemporaryFolder folder(false);
            std::vector<std::string> arguments = {command, samples + "/FOLD.ORX"};
            // Only plot is given an output file. The conversion to std::string matters: comparing
            // the two char pointers would compare addresses.
            if (std::string(command) == "plot")
                arguments.insert(arguments.end(), {"-o", "fold.plt"});
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            const OrivexRun run = runOrivex(arguments, folder.path());
            SCOPED_TRACE(std::string(command) + " " + c.options.front());
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.err, "orivex: " + c.line + "\n");
            // The options have to be refused before fold.plt is opened; even an empty output file
            // fails this.
            EXPECT_TRUE(fs::is_empty(folder.path()));
        }
    // Two conflicts that concern plot alone, where each option is valid by itself and the message
    // names the one that cannot be met.
    TemporaryFolder folder(false);
    const OrivexRun classic =
        runOrivex({"plot", samples + "/FOLD.ORX", "-o", "f.plt", "--classic", "--method", "kamb"},
                  folder.path());
    EXPECT_EQ(classic.exitCode, 2);
    EXPECT_EQ(classic.err,
              "orivex: --classic: the interactive program counts with --method cone only\n");
    const OrivexRun scatter = runOrivex(
        {"plot", samples + "/FOLD.ORX", "-o", "f.plt", "-f", "scatter", "--grid-out", "g.csv"},
        folder.path());
    EXPECT_EQ(scatter.exitCode, 2);
    EXPECT_EQ(scatter.err, "orivex: --grid-out: only a contoured figure has a density grid\n");
}

// The default is --method cone, byte for byte, whatever the thread count; every method gives the
// same bytes on 1 and on many threads.
TEST(DensityOptions, TheThreadCountChangesNoByte) {
    TemporaryFolder folder(false);
    const std::string data = samples + "/FOLD.ORX";
    // The reference run names neither a method nor a thread count, so it shows what the defaults
    // produce.
    ASSERT_EQ(
        runOrivex({"plot", data, "-o", "classic.plt", "--matrix", "classic.mtx"}, folder.path())
            .exitCode,
        0);
    // The methods come from the program's own table, so a new one is covered without a change
    // here. "1" must stay first among the thread counts: its files, such as kamb1.plt, are what
    // the runs on 3 and 16 threads are compared with.
    for (const stereonet::DensityMethodDescriptor& row : stereonet::densityMethods())
        for (const char* threads : {"1", "3", "16"}) {
            const std::string method(row.name);
            const std::string name = std::string(method) + threads;
            const OrivexRun run =
                runOrivex({"plot", data, "-o", name + ".plt", "--matrix", name + ".mtx",
                           "--grid-out", name + ".csv", "--method", method, "--threads", threads},
                          folder.path());
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const std::string first = std::string(method) + "1";
            EXPECT_EQ(readWholeFile(folder.path() / (name + ".plt")),
                      readWholeFile(folder.path() / (first + ".plt")));
            EXPECT_EQ(readWholeFile(folder.path() / (name + ".csv")),
                      readWholeFile(folder.path() / (first + ".csv")));
        }
    // These names are built from method and thread count, so they rely on the table having a row
    // called cone and on 3 and 16 staying in the list.
    EXPECT_EQ(readWholeFile(folder.path() / "cone3.plt"),
              readWholeFile(folder.path() / "classic.plt"));
    EXPECT_EQ(readWholeFile(folder.path() / "cone16.mtx"),
              readWholeFile(folder.path() / "classic.mtx"));
    // The comparisons above would also hold if --method were ignored; the unit in the kamb plot
    // shows that the option took effect.
    EXPECT_NE(readWholeFile(folder.path() / "kamb1.plt").find("sigma (Kamb)"), std::string::npos);
}

// The --grid-out tables of the three methods against numpy's all-pairs
// count (density_expected.py) at every node of the grid of 20.
TEST(DensityOptions, GridTablesMatchTheAllPairsEstimates) {
    // The expected figures are nested by data file, then method, then grid node.
    std::ifstream in(testData("density_expected.json"));
    const json expected = json::parse(in);
    for (const auto& [fixture, methods] : expected.items())
        for (const auto& [method, values] : methods.items()) {
            SCOPED_TRACE(fixture + " " + method);
            TemporaryFolder folder(false);
            const OrivexRun run = runOrivex({"stats", testData(fixture).string(), "--grid", "20",
                                             "--method", method, "--grid-out", "grid.csv"},
                                            folder.path());
            ASSERT_EQ(run.exitCode, 0) << run.err;
            std::string header;
            const auto rows = tableRows(readWholeFile(folder.path() / "grid.csv"), header);
            EXPECT_EQ(header, "x,y,trend,plunge,value");
            // The loop below checks only the rows that are there, so a short or empty table has to
            // be caught here.
            EXPECT_GT(rows.size(), 250u);
            for (const auto& row : rows) {
                ASSERT_EQ(row.size(), 5u);
                // Nodes are keyed by their coordinates in whole tenths: x 0.3 and y -1.2 give
                // "3,-12". Rounding, not truncating, keeps a product such as 2.9999999 on its
                // node.
                const std::string key = std::to_string(std::lround(row[0] * 10)) + "," +
                                        std::to_string(std::lround(row[1] * 10));
                // This has to stop the test, since values is const and operator[] on a const json
                // object requires the key to exist.
                ASSERT_TRUE(values.contains(key)) << key;
                const double value = values[key].get<double>();
                // The tolerance is relative with a small absolute part: 4.0 may differ by
                // 4.001e-6, while an expected 0 still allows 1e-9.
                EXPECT_NEAR(row[4], value, 1e-6 * std::fabs(value) + 1e-9) << key;
            }
        }
}

// The kamb run checks the wording of the text report, the fisher-kernel run the members of the
// JSON one. Neither gives a sigma or levels, so changed defaults show up here.
TEST(DensityOptions, StatsNameTheMethodAndItsUnit) {
    TemporaryFolder folder(false);
    const OrivexRun text =
        runOrivex({"stats", samples + "/FOLD.ORX", "--method", "kamb"}, folder.path());
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Density, sigma (Kamb cap of "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("    10 sigma "), std::string::npos) << text.out;
    const OrivexRun run = runOrivex(
        {"stats", "--json", samples + "/FOLD.ORX", "--method", "fisher-kernel"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json density = json::parse(run.out)["density"];
    EXPECT_EQ(density["method"], "fisher-kernel");
    EXPECT_EQ(density["unit"], "sigma");
    // 36 / 9 is 4, so k is 2 * 5 = 10. Each step is exact in binary, which is why plain equality
    // will do; the 36 is the number of data in the fold file.
    EXPECT_EQ(density["kernel_k"], 2.0 * (1.0 + 36.0 / 9.0));
    EXPECT_EQ(density["levels"].size(), 5u);
}

// At both ends of the sigma range, on one datum and on the fold's 36, every
// figure of the density is a number (the JSON writes null for NaN or
// infinity).
TEST(DensityOptions, TheEndsOfTheSigmaRangeGiveFiniteFigures) {
    TemporaryFolder folder(false);
    // With a single datum the estimate has the least to work on, which makes it the hard case
    // beside the fold.
    writeWholeFile(folder / "ONE.ORX", "Lower * one\r\n  10.0  20.0 L N\r\n");
    for (const std::string& data : {(folder / "ONE.ORX").string(), samples + "/FOLD.ORX"})
        for (const char* method : {"kamb", "fisher-kernel"})
            for (const char* sigma : {"0.5", "10"}) {
                SCOPED_TRACE(data + " " + method + " " + sigma);
                const OrivexRun run = runOrivex(
                    {"stats", "--json", data, "--method", method, "--sigma", sigma}, folder.path());
                ASSERT_EQ(run.exitCode, 0) << run.err;
                const nlohmann::json density = nlohmann::json::parse(run.out)["density"];
                // A null fails is_number, so this catches a figure that was not finite although
                // the run ended with exit code 0.
                for (const char* key : {"maximum", "maximum_concentration"})
                    EXPECT_TRUE(density[key].is_number()) << key << ": " << density[key];
                for (const auto& level : density["levels"])
                    EXPECT_TRUE(level["area_percent"].is_number()) << level;
            }
}
