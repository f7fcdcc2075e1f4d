// The layers of the code, from the ground up, and what each folder may
// include of the project: no include runs upward. Library headers and
// sources may not reach the console, the window or the program ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
    std::string folder;
    std::vector<std::string> mayInclude;
};

// Prefixes of the project's include paths each folder may use.
const std::vector<Layer> layers = {
    {"platform/", {"platform/"}},
    {"stereonet/core/", {"stereonet/core/"}},
    {"stereonet/formats/", {"stereonet/core/", "stereonet/formats/", "platform/files.h"}},
    {"stereonet/diagram/",
     {"stereonet/core/", "stereonet/formats/", "stereonet/diagram/", "platform/files.h"}},
    {"stereonet/figure/",
     {"stereonet/core/", "stereonet/formats/", "stereonet/diagram/", "stereonet/figure/",
      "platform/files.h"}},
    {"stereonet/render/",
     {"stereonet/core/", "stereonet/diagram/", "stereonet/figure/", "stereonet/render/"}},
    {"stereonet/analysis/",
     {"stereonet/core/", "stereonet/formats/", "stereonet/diagram/", "stereonet/figure/",
      "stereonet/analysis/", "platform/files.h"}},
    {"devices/", {"platform/", "stereonet/", "devices/"}},
    {"requests/", {"platform/", "stereonet/", "devices/", "requests/"}},
    {"ui/", {"platform/", "stereonet/core/", "ui/"}},
    {"apps/batch/", {"platform/", "stereonet/", "requests/refusal.h", "apps/batch/"}},
    {"apps/oriprep/", {"platform/", "stereonet/", "ui/", "apps/oriprep/"}},
    {"apps/oriconv/", {"platform/", "stereonet/", "ui/", "apps/oriconv/", "apps/batch/"}},
    {"apps/orivex/",
     {"platform/", "stereonet/", "devices/", "requests/", "ui/", "apps/orivex/", "apps/batch/",
      "apps/serve/"}},
    {"apps/serve/", {"platform/", "stereonet/", "devices/", "requests/", "apps/serve/"}},
    // The Python module builds the same requests as the command line, over
    // the library and the devices, never over a program.
    {"python/", {"platform/", "stereonet/", "devices/", "requests/", "python/"}},
    // The fuzz targets drive the readers of the library and the programs.
    {"fuzz/", {"platform/", "stereonet/", "requests/", "apps/", "fuzz/"}},
    // The benchmarks measure the library, the devices and the commands.
    {"bench/", {"platform/", "stereonet/", "devices/", "requests/", "apps/", "bench/"}},
};

// The console's and the window's libraries, which the library never
// reaches: it builds and runs without a terminal or a display.
const std::vector<std::string> consoleAndWindowHeaders = {"curses", "ncurses", "ncursesw/",
                                                          "term.h", "SDL",     "SDL2/"};

struct Violation {
    std::string file;
    std::string include;
    bool operator<(const Violation& other) const {
        return file + include < other.file + other.include;
    }
};

std::vector<Violation> upwardIncludes() {
    const fs::path root = SOURCE_DIR;
    const std::regex includeLine(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<Violation> found;
    for (const Layer& layer : layers) {
        for (const auto& entry : fs::recursive_directory_iterator(root / layer.folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".h" && extension != ".cpp")
                continue;
            std::ifstream in(entry.path());
            std::string line;
            std::smatch match;
            while (std::getline(in, line)) {
                if (!std::regex_search(line, match, includeLine))
                    continue;
                const std::string included = match[1];
                bool allowed = false;
                for (const std::string& prefix : layer.mayInclude)
                    allowed = allowed || included.rfind(prefix, 0) == 0;
                if (!allowed)
                    found.push_back({fs::relative(entry.path(), root).string(), included});
            }
        }
    }
    return found;
}

} // namespace

TEST(IncludeLayers, TheLibraryIncludesNoConsoleOrWindowLibrary) {
    const fs::path root = SOURCE_DIR;
    const std::regex systemInclude(R"(^\s*#\s*include\s*<([^>]+)>)");
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "stereonet")) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp")
            continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, match, systemInclude))
                continue;
            const std::string included = match[1];
            for (const std::string& prefix : consoleAndWindowHeaders)
                if (included.rfind(prefix, 0) == 0)
                    ADD_FAILURE() << fs::relative(entry.path(), root).string() << " includes <"
                                  << included << ">";
        }
    }
    EXPECT_GT(files, 50);
}

TEST(IncludeLayers, NoIncludeRunsUpward) {
    for (const Violation& violation : upwardIncludes())
        ADD_FAILURE() << violation.file << " includes " << violation.include;
}
