/*
 * Starts the program in one of two ways. With arguments, runBatch does the work and its result is
 * the exit status; with none, the interactive cycle runs inside runProgram.
 */
#include "apps/batch/command_line.h"
#include "apps/orivex/batch.h"
#include "apps/orivex/main_cycle.h"
#include "platform/graphics.h"
#include "platform/process.h"
#include "platform/terminal_console.h"

#include <iostream>

using orivex::app::PlotContext;
using orivex::app::runBatch;
using orivex::app::runOrivex;
using orivex::batch::PrintableLines;
using orivex::platform::SdlGraphicsScreen;
using orivex::platform::TerminalConsole;
using orivex::platform::installInterruptHandlers;
using orivex::platform::runProgram;

int main(int argc, char** argv) {
    if (argc > 1) {
        // An interruption erases the half-written files, as it does for the
        // interactive program.
        installInterruptHandlers();
        PrintableLines errors(std::cerr);
        return runBatch(argc, argv, std::cout, errors);
    }
    return runProgram("ORIVEX", [] {
        TerminalConsole console;
        SdlGraphicsScreen graphicsScreen;
        // The console and the screen are declared before the context that refers to them, so they
        // are destroyed after it.
        PlotContext context(console);
        context.graphicsScreen = &graphicsScreen;
        runOrivex(context);
    });
}
