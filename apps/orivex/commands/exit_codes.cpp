#include "apps/orivex/commands/options.h"

#include "requests/data_input.h"

#include <algorithm>

using orivex::batch::badInput;
using orivex::batch::systemFailure;
using orivex::devices::FigureFailure;

namespace orivex::commands {

int exitCodeOf(const std::string& subject, std::ostream& err, const std::function<void()>& step) {
    return orivex::batch::exitCodeOf("orivex", subject, err, [&] {
        try {
            step();
        } catch (const FigureFailure& failure) {
            throw SystemFailure{failure.what()};
        }
    });
}

int forEachDataFile(const std::vector<std::string>& paths, WhenOneFails rule, std::ostream& err,
                    const std::function<void(const std::string& path)>& step) {
    // Bad input decides the exit code over a failed file operation: it
    // needs the user's attention before any retry.
    static_assert(badInput > systemFailure);
    int exitCode = 0;
    if (rule == WhenOneFails::GoOn) {
        for (const std::string& path : paths)
            exitCode = std::max(exitCode, exitCodeOf(path, err, [&] {
                                    requireDataFile(path);
                                    step(path);
                                }));
        return exitCode;
    }
    for (const std::string& path : paths)
        exitCode = std::max(exitCode, exitCodeOf(path, err, [&] { requireDataFile(path); }));
    for (std::size_t k = 0; k < paths.size() && exitCode == 0; ++k)
        exitCode = exitCodeOf(paths[k], err, [&] { step(paths[k]); });
    return exitCode;
}

} // namespace orivex::commands
