// The command lines of orivex, one argument per line of the input, run as
// the program runs them from a folder holding a configuration file, a data
// file and a folder: `orivex plot` is checked only (checkBatchArguments
// stops where the first diagram would be plotted), while `orivex stats`
// and `orivex rose` really run, reading the data file and writing their
// figures into the folder. The folder is set up anew for every input, so
// that no input depends on what an earlier one wrote.
//
// Every answer is help, the version or nothing with exit code 0, or lines
// "orivex: ..." with exit code 2 (1 for a failure of the system). A
// refusal of `orivex stats` prints nothing to standard output; one of
// `plot` or `rose` prints only the lines of the data files that were done,
// each after its file's name.
#include "apps/orivex/batch.h"
#include "fuzz/fuzz_support.h"
#include "platform/process.h"

#include <sstream>
#include <string>
#include <vector>

using orivex::app::checkBatchArguments;
using orivex::platform::setProgramName;

namespace {

// The folder's files as every input finds them: what a --config or a data
// path may name, and a folder for several outputs.
void setUpFolder() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error))
        std::filesystem::remove_all(entry.path(), error);
    fuzz::writeFile("ORIVEX.INP", "LPT1 60 72\r\nCOM2 HP7475\r\n");
    fuzz::writeFile("A.ORX", "Lower * a\r\n  10.0  20.0 L N\r\n");
    std::filesystem::create_directory("plots");
}

// Whether every line of text starts with one of the arguments and ": ".
bool everyLineNamesAnArgument(const std::string& text, const std::vector<std::string>& arguments) {
    std::size_t line = 0;
    while (line < text.size()) {
        const std::size_t end = text.find('\n', line);
        bool named = false;
        for (const std::string& argument : arguments)
            named = named || (!argument.empty() && text.compare(line, argument.size() + 2,
                                                                argument + ": ") == 0);
        if (!named)
            return false;
        line = end == std::string::npos ? text.size() : end + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enterOwnFolder();
    setProgramName("ORIVEX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t stop = input.find('\n', start);
        if (stop == std::string::npos)
            stop = input.size();
        arguments.push_back(input.substr(start, stop - start));
        start = stop + 1;
    }
    // A device or a system file would be read as data or a configuration
    // (/dev/urandom has line ends and no end), and standard input is the
    // fuzzer's own: the fuzzer stays in its folder.
    for (const std::string& argument : arguments)
        if (argument.find("/dev") != std::string::npos ||
            argument.find("/proc") != std::string::npos ||
            argument.find("/sys") != std::string::npos || argument == "-")
            return 0;
    setUpFolder();

    std::ostringstream out;
    std::ostringstream err;
    const int code = checkBatchArguments(arguments, out, err);
    const std::string message = err.str();
    if (code == 0) {
        fuzz::check(message.empty(), "an accepted command line says nothing on standard error");
        return 0;
    }
    fuzz::check(code == 2 || code == 1, "the exit code is 0, 1 or 2");
    fuzz::check(!message.empty() && message.back() == '\n', "a refusal ends its line");
    std::size_t line = 0;
    while (line < message.size()) {
        const std::size_t end = message.find('\n', line);
        fuzz::check(message.compare(line, 8, "orivex: ") == 0 && end > line + 8,
                    "every line of a refusal starts with the program's name and says something");
        line = end + 1;
    }
    const bool stats = !arguments.empty() && arguments.front() == "stats";
    fuzz::check(stats ? out.str().empty() : everyLineNamesAnArgument(out.str(), arguments),
                "a refusal writes nothing to standard output but the lines of the files done");
    return 0;
}
