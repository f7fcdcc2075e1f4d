// ORIVEX.INP, read by the interactive program and by `orivex plot
// --config`: a file the program takes is saved and read again to the same
// file; a file it refuses is told at a line (or in its three-line report for
// a device it does not know), and the command line refuses what the program
// refuses or reports.
#include "apps/orivex/device_configuration.h"
#include "apps/orivex/parameters.h"
#include "fuzz/fuzz_support.h"
#include "platform/process.h"
#include "requests/plot_config.h"
#include "stereonet/core/errors.h"

#include <string>

using orivex::app::DiagramParameters;
using orivex::app::deviceConfigurationFileName;
using orivex::app::loadDeviceConfiguration;
using orivex::app::saveDeviceConfiguration;
using orivex::platform::ProgramExit;
using orivex::platform::programEndOf;
using orivex::platform::setProgramName;

namespace {

// The outcome of the interactive reader: empty when the file was taken.
struct Outcome {
    bool taken = false;
    ProgramExit end;
};

Outcome loadInteractive(DiagramParameters& parameters) {
    try {
        loadDeviceConfiguration(parameters);
        return {true, {}};
    } catch (const ProgramExit& end) {
        return {false, end};
    } catch (const std::exception& failure) {
        // Bad input in the file: the program ends on it as runProgram does.
        return {false, programEndOf(failure)};
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enterOwnFolder();
    setProgramName("ORIVEX");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    fuzz::writeFile(deviceConfigurationFileName, input);

    DiagramParameters parameters;
    const Outcome outcome = loadInteractive(parameters);
    if (!outcome.taken) {
        if (outcome.end.exitCode == 2)
            fuzz::check(outcome.end.message.find("reading ORIVEX.INP, line ") != std::string::npos,
                        "a refusal names the line");
        else
            fuzz::check(outcome.end.exitCode == 0 &&
                            outcome.end.message.find("in the file ORIVEX.INP") != std::string::npos,
                        "a device the program does not know is reported");
    }

    bool batchTaken = false;
    try {
        readPlotDefaults(deviceConfigurationFileName);
        batchTaken = true;
    } catch (const stereonet::Error& error) {
        fuzz::check(error.file() == deviceConfigurationFileName && error.line() >= 1 &&
                        error.line() <= fuzz::lineCount(input) + 1,
                    "the command line's refusal names the file and a line");
    } catch (const ProgramExit&) {
        fuzz::check(false, "reading an ordinary file does not fail");
    }
    fuzz::check(!batchTaken || outcome.taken,
                "the command line refuses what the program refuses or reports");
    if (!outcome.taken)
        return 0;

    // Saved, read and saved again: the same file.
    saveDeviceConfiguration(parameters);
    const std::string saved = fuzz::readFile(deviceConfigurationFileName);
    DiagramParameters again;
    fuzz::check(loadInteractive(again).taken, "a saved configuration is taken again");
    saveDeviceConfiguration(again);
    fuzz::check(fuzz::readFile(deviceConfigurationFileName) == saved,
                "a saved configuration reads back to the same file");
    fuzz::checkNoStrayFiles(1);
    return 0;
}
