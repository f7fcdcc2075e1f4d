// The figures' cairo module as the programs find it: beside the program or
// in ../libexec/orivex/, and what a missing or broken one gives.
#include "cli/orivex_run.h"
#include "platform/version.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orivex::platform::orivexVersionText;

// orivex as a program in bin/ of a fresh folder, linked rather than copied
// where the file system allows; the data file in work/.
struct ProgramFolder {
    TemporaryFolder root{false};
    fs::path program = root / "bin/orivex";
    fs::path work = root / "work";
    ProgramFolder() {
        fs::create_directories(root / "bin");
        fs::create_directories(work);
        place(fs::path(BUILD_DIR) / "orivex", program);
        fs::copy_file(fs::path(SAMPLES_DIR) / "FOLD.ORX", work / "FOLD.ORX");
    }
    static void place(const fs::path& from, const fs::path& to) {
        fs::create_directories(to.parent_path());
        std::error_code error;
        fs::create_hard_link(from, to, error);
        if (error)
            fs::copy_file(from, to);
    }
    OrivexRun run(const std::vector<std::string>& arguments) {
        return runOrivexAt(program.string(), arguments, work);
    }
};

const std::string builtModule = std::string(BUILD_DIR) + "/orivex-cairo.so";
const std::string foreignModule = std::string(TEST_MODULES_DIR) + "/foreign-cairo.so";
const std::string entrylessModule = std::string(TEST_MODULES_DIR) + "/entryless-cairo.so";

struct BrokenModule {
    const char* name;
    // Copied beside the program as orivex-cairo.so; empty for none at all,
    // "-" for a file that is not a shared object.
    std::string module;
    // The one line orivex prints, after "orivex: " and the module's path.
    std::string reason;
    friend std::ostream& operator<<(std::ostream& out, const BrokenModule& c) {
        return out << c.name;
    }
};

class WithABrokenModule : public testing::TestWithParam<BrokenModule> {};

TEST_P(WithABrokenModule, EveryFigureFailsInOneLineNamingTheModuleAndKeepsTheOldFile) {
    const BrokenModule& c = GetParam();
    ProgramFolder folder;
    fs::path module = folder.root / "bin/orivex-cairo.so";
    if (c.module.empty())
        module = folder.root / "libexec/orivex/orivex-cairo.so";
    else if (c.module == "-")
        writeWholeFile(module, "not a shared object\n");
    else
        ProgramFolder::place(c.module, module);
    for (const std::string format : {"png", "pdf", "svg"}) {
        SCOPED_TRACE(format);
        const fs::path figure = folder.work / ("fold." + format);
        writeWholeFile(figure, "the figure of an earlier run\n");
        OrivexRun run = folder.run({"plot", "FOLD.ORX", "-o", figure.filename().string()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        const std::string start = "orivex: " + module.string() + ": ";
        EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
        // The loader's own reason for a file that is no shared object.
        if (!c.reason.empty())
            EXPECT_EQ(run.err.substr(std::min(start.size(), run.err.size())), c.reason + "\n");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(readWholeFile(figure), "the figure of an earlier run\n");
    }
    // What draws no figure runs without the module.
    OrivexRun stats = folder.run({"stats", "FOLD.ORX"});
    EXPECT_EQ(stats.exitCode, 0) << stats.err;
    EXPECT_EQ(stats.out, runOrivex({"stats", "FOLD.ORX"}, folder.work).out);
}

INSTANTIATE_TEST_SUITE_P(
    FigureModule, WithABrokenModule,
    testing::Values(
        BrokenModule{"Missing", "", "cannot open shared object file: No such file or directory"},
        BrokenModule{"NotASharedObject", "-", ""},
        BrokenModule{"WithoutTheEntry", entrylessModule,
                     "not a module of this program (it lacks orivexCairoFunctions)"},
        BrokenModule{"OfAnotherBuild", foreignModule,
                     std::string("the module of another build of orivex, not of this ") +
                         orivexVersionText}),
    [](const testing::TestParamInfo<BrokenModule>& info) { return info.param.name; });

// A PDF's time of writing, to the second, left out.
std::string withoutCreationDate(const std::string& bytes) {
    return std::regex_replace(bytes, std::regex("/CreationDate \\(D:[0-9]+Z\\)"), "");
}

// Where the package installs it: the figures are those of the built
// program, byte for byte (but for a PDF's time of writing).
TEST(FigureModule, FoundInTheInstalledFolder) {
    ProgramFolder folder;
    ProgramFolder::place(builtModule, folder.root / "libexec/orivex/orivex-cairo.so");
    for (const std::string name : {"fold.png", "fold.pdf", "fold.svg"}) {
        SCOPED_TRACE(name);
        OrivexRun run = folder.run({"plot", "FOLD.ORX", "-o", name, "--grid", "20"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string built = "built-" + name;
        ASSERT_EQ(
            runOrivex({"plot", "FOLD.ORX", "-o", built, "--grid", "20"}, folder.work).exitCode, 0);
        EXPECT_EQ(withoutCreationDate(readWholeFile(folder.work / name)),
                  withoutCreationDate(readWholeFile(folder.work / built)));
    }
}

} // namespace
