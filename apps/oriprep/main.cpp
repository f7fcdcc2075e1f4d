#include "apps/oriprep/main_menu.h"
#include "platform/process.h"
#include "platform/terminal_console.h"
#include "platform/version.h"

#include <iostream>
#include <string_view>

using orivex::oriprep::EntryContext;
using orivex::oriprep::runOriprep;
using orivex::platform::TerminalConsole;
using orivex::platform::orivexVersionText;
using orivex::platform::runProgram;

using namespace stereonet;

namespace {

// The command line takes --help or --version alone; without arguments the
// interactive program starts.
int answerCommandLine(int argc, char** argv) {
    const std::string_view first = argv[1];
    if (argc == 2 && first == "--version") {
        std::cout << "oriprep " << orivexVersionText << '\n';
        return 0;
    }
    if (argc == 2 && (first == "-h" || first == "--help")) {
        std::cout << "ORIPREP " << orivexVersionText
                  << ": enters and edits .ORX orientation data files.\n"
                     "Without arguments, oriprep starts the interactive program.\n"
                     "Usage: oriprep [OPTIONS]\n\n"
                     "Options:\n"
                     "  -h,--help                   Print this help message and exit\n"
                     "  --version                   Show the version and end\n";
        return 0;
    }
    const bool firstKnown = first == "--version" || first == "-h" || first == "--help";
    const std::string_view wrong = firstKnown ? argv[2] : first;
    std::cerr << "oriprep: " << wrong << ": not an option; oriprep --help\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        return answerCommandLine(argc, argv);
    return runProgram("ORIPREP", [] {
        TerminalConsole console;
        EntryContext context(console);
        runOriprep(context);
    });
}
