#include "apps/oriconv/batch.h"
#include "apps/oriconv/converter.h"
#include "apps/version.h"
#include "platform/process.h"
#include "platform/terminal_console.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc > 1) {
        // An interruption erases the half-written file, as it does for the
        // interactive program.
        installInterruptHandlers();
        return runOriconvBatch(argc, argv, std::cout, std::cerr);
    }
    return runProgram("ORICONV", [] {
        TerminalConsole console;
        runOriconv(console);
    });
}
