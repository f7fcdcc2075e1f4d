#include "cli/orivex_run.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The threads of a process now: the entries of its /proc task folder.
int liveThreads(pid_t pid) {
    std::error_code failed;
    int count = 0;
    for (fs::directory_iterator entry(fs::path("/proc") / std::to_string(pid) / "task", failed), end;
         !failed && entry != end; entry.increment(failed))
        ++count;
    return count;
}

// The most threads a run of orivex had alive at once, looked at as often as
// the machine allows from start to end. A look can miss a thread that
// lives between two looks, never see one that is not there.
struct WatchedRun {
    OrivexRun run;
    int mostThreads = 0;
};

WatchedRun watchedRun(const std::vector<std::string>& arguments, const fs::path& folder) {
    WatchedRun watched;
    std::atomic<bool> ended{false};
    std::atomic<int> most{0};
    std::thread watcher;
    watched.run = runOrivex(arguments, folder, "", [&](pid_t pid) {
        watcher = std::thread([&, pid] {
            while (!ended)
                most = std::max(most.load(), liveThreads(pid));
        });
    });
    ended = true;
    if (watcher.joinable())
        watcher.join();
    watched.mostThreads = most;
    return watched;
}

// An .ORX of count data spread over the sphere: planes, and lines too
// unless planesOnly.
std::string spreadData(int count, bool planesOnly = false) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> trend(0.0, 360.0), plunge(0.0, 90.0);
    std::string text = "Lower * spread\r\n";
    char line[40];
    for (int k = 0; k < count; ++k) {
        std::snprintf(line, sizeof line, "%6.1f%6.1f %c N\r\n", trend(random), plunge(random),
                      planesOnly || k % 3 == 0 ? 'P' : 'L');
        text += line;
    }
    return text;
}

} // namespace

// --threads N bounds the live threads of a run to N besides the main
// thread, whatever runs at once: the reading, the counting, the sums of the
// statistics and the Bingham fit beside them.
TEST(RunThreads, ThreadsBoundsTheLiveThreadsOfARun) {
    TemporaryFolder dir;
    writeWholeFile(dir.path() / "SPREAD.ORX", spreadData(600000));
    writeWholeFile(dir.path() / "PLANES.ORX", spreadData(4000, true));
    fs::copy_file(fs::path(SAMPLES_DIR) / "FAULTS.csv", dir.path() / "FAULTS.csv");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"stats", {"stats", "SPREAD.ORX", "--method", "kamb", "--grid", "100"}},
        {"plot", {"plot", "SPREAD.ORX", "--method", "kamb", "-o", "spread.svg"}},
        {"sets", {"sets", "PLANES.ORX", "-k", "3"}},
        {"kinematic", {"kinematic", "PLANES.ORX", "--slope", "120/60", "--friction", "30"}},
        {"faults", {"faults", "FAULTS.csv", "--bootstrap", "3000"}},
    };
    for (const Case& c : cases)
        for (int threads : {1, 2, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", --threads " + std::to_string(threads));
            std::vector<std::string> arguments = c.arguments;
            arguments.insert(arguments.end(), {"--threads", std::to_string(threads)});
            const WatchedRun watched = watchedRun(arguments, dir.path());
            ASSERT_EQ(watched.run.exitCode, 0) << watched.run.err;
            EXPECT_GE(watched.mostThreads, 1);
            EXPECT_LE(watched.mostThreads, threads + 1);
        }
}
