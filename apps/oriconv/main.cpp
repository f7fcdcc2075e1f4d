/*
 * Starts the converter in one of two modes: with arguments it runs as a batch command and returns
 * that run's result as the exit code, without them it opens the interactive screen.
 */
#include "apps/batch/command_line.h"
#include "apps/oriconv/batch.h"
#include "apps/oriconv/converter.h"
#include "platform/process.h"
#include "platform/terminal_console.h"
#include "platform/version.h"

#include <iostream>

using orivex::batch::PrintableLines;
using orivex::oriconv::runOriconv;
using orivex::oriconv::runOriconvBatch;
using orivex::platform::TerminalConsole;
using orivex::platform::installInterruptHandlers;
using orivex::platform::runProgram;

int main(int argc, char** argv) {
    if (argc > 1) {
        // An interruption erases the half-written file, as it does for the
        // interactive program.
        installInterruptHandlers();
        PrintableLines errors(std::cerr);
        return runOriconvBatch(argc, argv, std::cout, errors);
    }
    return runProgram("ORICONV", [] {
        // The console lives only inside the callback, so its destructor has run by the time
        // runProgram returns.
        TerminalConsole console;
        runOriconv(console);
    });
}
