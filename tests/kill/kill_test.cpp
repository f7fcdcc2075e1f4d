// Kills the programs' writers with SIGKILL at random moments and checks,
// after each kill, that every file of the user's is byte for byte its old
// or its complete new self, and that a run left to finish leaves no stray
// file. With --disk-full FOLDER, fills a small file system instead: every
// failed write leaves the user's files as they were and no temporary file.
//
// kill_test [--kills N] [--seed S] [--only orivex|oriconv|oriprep]
// kill_test --disk-full FOLDER
#include "support/terminal_session.h"
#include "support/test_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int failures = 0;

void fault(const std::string& what) {
    std::fprintf(stderr, "kill-test: %s\n", what.c_str());
    ++failures;
}

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string listed(const std::set<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += " " + name;
    return text;
}

// Data lines in ORIPREP's columns, from a fixed sequence.
std::string dataLines(long count, bool planes) {
    std::string text;
    char line[64];
    for (long i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%6.1f%6.1f %c N\r\n", (i * 37 % 3600) / 10.0,
                      (i * 13 % 900) / 10.0, planes ? 'P' : 'L');
        text += line;
    }
    return text;
}

// A program run without a terminal; returns its exit code, or 128 + the
// signal that ended it.
struct BatchRun {
    pid_t pid = -1;
    BatchRun(const fs::path& folder, const std::vector<std::string>& arguments) {
        pid = ::fork();
        if (pid == 0) {
            if (::chdir(folder.c_str()) != 0)
                ::_exit(127);
            std::vector<char*> argv;
            for (const auto& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            std::freopen("/dev/null", "w", stderr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// One scenario: how to run the program to its end, how to run it to be
// killed, and the files it must leave old or new.
struct Scenario {
    std::string name;
    std::vector<std::string> userFiles;  // written by the program
    std::vector<std::string> readOnly;   // must never change
    std::set<std::string> expectedFiles; // the folder after a finished run
    // Run number i: to its end, or killed with SIGKILL after delay.
    std::function<void(const fs::path&, int, std::chrono::microseconds, bool kill)> run;
    // The files run number i writes when it finishes, from the files before.
    std::function<std::map<std::string, std::string>(const fs::path&, int)> expected;
};

std::map<std::string, std::string> contents(const fs::path& folder,
                                            const std::vector<std::string>& names) {
    std::map<std::string, std::string> result;
    for (const auto& name : names)
        result[name] = fs::exists(folder / name) ? readWholeFile(folder / name) : "<missing>";
    return result;
}

void runScenario(Scenario& scenario, const fs::path& folder, int kills, std::mt19937& random) {
    // The first run, to its end, gives the duration the kills fall within.
    auto start = Clock::now();
    scenario.run(folder, 0, {}, false);
    const auto duration =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    const auto readOnly = contents(folder, scenario.readOnly);
    std::uniform_int_distribution<long> moment(0, duration.count() * 6 / 5);
    int intact = 0;
    int completed = 0;
    for (int i = 1; i <= kills; ++i) {
        const auto before = contents(folder, scenario.userFiles);
        const auto after = scenario.expected(folder, i);
        scenario.run(folder, i, std::chrono::microseconds(moment(random)), true);
        const auto now = contents(folder, scenario.userFiles);
        bool good = true;
        for (const auto& name : scenario.userFiles) {
            if (now.at(name) == after.at(name)) {
                ++completed;
            } else if (now.at(name) != before.at(name)) {
                fault(scenario.name + ": kill " + std::to_string(i) + " left " + name +
                      " neither old nor new (" + std::to_string(now.at(name).size()) + " bytes)");
                good = false;
            }
        }
        if (contents(folder, scenario.readOnly) != readOnly) {
            fault(scenario.name + ": kill " + std::to_string(i) + " changed a file it only reads");
            good = false;
        }
        intact += good;
        // Every tenth run and the last are left to finish: no stray file.
        if (i % 10 == 0 || i == kills) {
            const auto finished = scenario.expected(folder, i + kills);
            scenario.run(folder, i + kills, {}, false);
            if (contents(folder, scenario.userFiles) != finished)
                fault(scenario.name + ": a finished run after kill " + std::to_string(i) +
                      " did not write its files");
            if (filesIn(folder) != scenario.expectedFiles)
                fault(scenario.name + ": after kill " + std::to_string(i) + " a finished run left" +
                      listed(filesIn(folder)));
        }
    }
    std::printf("%-8s %d kills (runs of %ld ms), files intact after %d, %d files found complete\n",
                scenario.name.c_str(), kills, static_cast<long>(duration.count() / 1000), intact,
                completed);
}

const std::string buildDir = BUILD_DIR;

void killAfter(TerminalSession& session, std::chrono::microseconds delay) {
    // Reading the screen meanwhile keeps the program from waiting on a full
    // terminal.
    const auto deadline = Clock::now() + delay;
    while (Clock::now() < deadline)
        session.pump(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                .count()));
    session.sendSignal(SIGKILL);
    session.waitForExit(10000);
}

std::vector<std::string> orivexArguments(int i) {
    return {buildDir + "/orivex",
            "plot",
            "BIG.ORX",
            "-o",
            "OUT.PLT",
            "--matrix",
            "M.MTX",
            "--rotate",
            i % 2 ? "120,30,45" : "200,10,-30",
            "--rotated",
            "R.ORX"};
}

// ORIVEX writing its diagram, matrix and rotated data; the runs take two
// rotations in turn, so that the new files differ from the old.
Scenario orivexScenario(const fs::path& folder) {
    const std::string data = "Lower * killed while writing\r\n" + dataLines(150000, false);
    writeWholeFile(folder / "BIG.ORX", data);
    Scenario s;
    s.name = "orivex";
    s.userFiles = {"OUT.PLT", "M.MTX", "R.ORX"};
    s.readOnly = {"BIG.ORX"};
    s.expectedFiles = {"BIG.ORX", "OUT.PLT", "M.MTX", "R.ORX"};
    std::map<int, std::map<std::string, std::string>> references;
    for (int parity : {0, 1}) {
        TemporaryFolder scratch(false);
        writeWholeFile(scratch / "BIG.ORX", data);
        BatchRun(scratch.path(), orivexArguments(parity)).wait();
        references[parity] = contents(scratch.path(), s.userFiles);
    }
    s.run = [](const fs::path& f, int i, std::chrono::microseconds delay, bool kill) {
        BatchRun run(f, orivexArguments(i));
        if (kill) {
            std::this_thread::sleep_for(delay);
            ::kill(run.pid, SIGKILL);
        }
        const int code = run.wait();
        if (!kill && code != 0)
            fault("orivex: a run to its end gave exit code " + std::to_string(code));
    };
    s.expected = [references](const fs::path&, int i) { return references.at(i % 2); };
    return s;
}

// ORICONV converting a .DTA over the .ORX of the same name, on the two
// hemispheres in turn.
Scenario oriconvScenario(const fs::path& folder) {
    const std::string data = "An old file\r\n" + dataLines(100000, true);
    writeWholeFile(folder / "BIG.DTA", data);
    Scenario s;
    s.name = "oriconv";
    s.userFiles = {"BIG.ORX"};
    s.readOnly = {"BIG.DTA"};
    s.expectedFiles = {"BIG.DTA", "BIG.ORX"};
    // The data lines are already in the form ORICONV writes.
    std::vector<std::string> converted;
    for (const char* hemisphere : {"Lower", "Upper"})
        converted.push_back(hemisphere + ("An old file\r\n" + dataLines(100000, true)));
    s.run = [](const fs::path& f, int i, std::chrono::microseconds delay, bool kill) {
        TerminalSession oriconv("oriconv", f);
        oriconv.type(std::string("big\r") + (i % 2 ? "u" : "l"));
        if (kill)
            return killAfter(oriconv, delay);
        if (!oriconv.waitForText("PRESS ANY KEY", 20000))
            fault("oriconv: a run to its end did not finish: " + oriconv.screen());
        oriconv.type(" ");
        if (oriconv.waitForExit(10000) != 0)
            fault("oriconv: a run to its end failed");
    };
    s.expected = [converted](const fs::path&, int i) {
        return std::map<std::string, std::string>{{"BIG.ORX", converted.at(i % 2)}};
    };
    return s;
}

// The data lines of a file, without its header line.
long dataCountOf(const std::string& text) {
    return static_cast<long>(std::count(text.begin(), text.end(), '\n')) - 1;
}

// ORIPREP's editor removing the first datum and rewriting the file: the new
// file is the old one without its second line.
Scenario oriprepScenario(const fs::path& folder) {
    writeWholeFile(folder / "BIG.ORX", "Lower * edited\r\n" + dataLines(2000, false));
    Scenario s;
    s.name = "oriprep";
    s.userFiles = {"BIG.ORX"};
    s.expectedFiles = {"BIG.ORX"};
    s.run = [](const fs::path& f, int, std::chrono::microseconds delay, bool kill) {
        const long pages = (dataCountOf(readWholeFile(f / "BIG.ORX")) + 19) / 20;
        TerminalSession oriprep("oriprep", f);
        std::string keys = "big\rce1\rr";
        for (long page = 0; page < pages; ++page)
            keys += "0\r";
        oriprep.type(keys);
        if (kill)
            return killAfter(oriprep, delay);
        if (!oriprep.waitForTextAt(20, 21, "Enter your selection", 60000))
            fault("oriprep: a run to its end did not finish: " + oriprep.screen());
        oriprep.type("tn");
        if (oriprep.waitForExit(10000) != 0)
            fault("oriprep: a run to its end failed");
    };
    s.expected = [](const fs::path& f, int) {
        std::string text = readWholeFile(f / "BIG.ORX");
        const std::size_t first = text.find('\n') + 1;
        text.erase(first, text.find('\n', first) + 1 - first);
        return std::map<std::string, std::string>{{"BIG.ORX", text}};
    };
    return s;
}

// Fills the file system of folder but for about keep bytes.
void fillUpTo(const fs::path& folder, std::uintmax_t keep) {
    std::FILE* filler = std::fopen((folder / "FILLER").c_str(), "wb");
    const std::string block(1024, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    const std::uintmax_t size = fs::file_size(folder / "FILLER");
    fs::resize_file(folder / "FILLER", size > keep ? size - keep : 0);
}

// On a full file system ORICONV's conversion fails with a line naming the
// failure, and leaves the user's .ORX as it was and no temporary file.
int diskFull(const fs::path& folder) {
    const std::string old = "Lower * the old conversion\r\n  10.0  20.0 L N\r\n";
    writeWholeFile(folder / "BIG.ORX", old);
    writeWholeFile(folder / "BIG.DTA", "An old file\r\n" + dataLines(4000, true));
    fillUpTo(folder, 4096);
    const std::set<std::string> before = filesIn(folder);
    {
        TerminalSession oriconv("oriconv", folder);
        oriconv.type("big\rl");
        const int code = oriconv.waitForExit(20000);
        if (code != 2)
            fault("disk full: oriconv ended with " + std::to_string(code) + ", not 2");
        if (oriconv.output().find("ORICONV: ") == std::string::npos)
            fault("disk full: oriconv gave no line naming the failure");
    }
    if (readWholeFile(folder / "BIG.ORX") != old)
        fault("disk full: oriconv changed BIG.ORX");
    if (filesIn(folder) != before)
        fault("disk full: oriconv left" + listed(filesIn(folder)));
    fs::remove(folder / "FILLER");
    if (!failures)
        std::printf("disk full: oriconv failed with its line and kept BIG.ORX whole\n");
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--disk-full")
        return diskFull(argv[2]);
    int kills = 50;
    unsigned seed = std::random_device{}();
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--kills")
            kills = std::atoi(argv[i + 1]);
        else if (option == "--seed")
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (option == "--only")
            only = argv[i + 1];
    }
    std::printf("kill-test: seed %u\n", seed);
    std::mt19937 random(seed);
    for (auto make : {orivexScenario, oriconvScenario, oriprepScenario}) {
        TemporaryFolder folder(false);
        Scenario scenario = make(folder.path());
        if (!only.empty() && scenario.name != only)
            continue;
        runScenario(scenario, folder.path(), kills, random);
    }
    if (failures)
        std::printf("kill-test: %d faults\n", failures);
    return failures ? 1 : 0;
}
