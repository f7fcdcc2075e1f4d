#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

// What one run of the built orivex left: its exit code (-1 when it did not
// end in time, 128 + the signal when a signal ended it) and everything it
// wrote to standard output and standard error.
struct OrivexRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs build/orivex with the arguments in folder, input on its standard
// input, and waits at most 30 seconds for its end; started is told its
// process id as it starts.
OrivexRun runOrivex(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                    const std::string& input = "",
                    const std::function<void(pid_t)>& started = {});
// The same with the program at another path (a copy of orivex elsewhere).
OrivexRun runOrivexAt(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const std::string& input = "",
                      const std::function<void(pid_t)>& started = {});

// Four data of a fold, the data of the interactive program's scatter
// golden form_scatter_COM2.PLT.
extern const std::string foldData;

// The names of the entries of folder, sorted.
std::vector<std::string> folderEntries(const std::filesystem::path& folder);
