// The command line of `orivex plot`, one argument per line of the input:
// every answer is help, the version or nothing with exit code 0, or lines
// "orivex: ..." with exit code 2 (1 only for a file that could not be
// read): one line a refusal, one a data file that fails among several.
// Only the checking runs: nothing is plotted or written.
#include "apps/orivex/batch.h"
#include "fuzz/fuzz_support.h"
#include "platform/process.h"

#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enterOwnFolder();
    setProgramName("ORIVEX");
    // Files a --config or a data path may name in the folder.
    fuzz::writeFile("ORIVEX.INP", "LPT1 60 72\r\nCOM2 HP7475\r\n");
    fuzz::writeFile("A.ORX", "Lower * a\r\n  10.0  20.0 L N\r\n");
    std::filesystem::create_directory("plots");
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
    // A device or a system file named as a configuration would be read as
    // one (/dev/zero without end): the fuzzer stays in its folder.
    for (const std::string& argument : arguments)
        if (argument.find("/dev") != std::string::npos ||
            argument.find("/proc") != std::string::npos ||
            argument.find("/sys") != std::string::npos)
            return 0;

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
    fuzz::check(out.str().empty(), "a refusal writes nothing to standard output");
    return 0;
}
