/*
 * Runs one ORIVEX session on a terminal console, with runProgram's result as exit status.
 */
#include "platform/process.h"
#include "platform/terminal_console.h"
#include "plot/shell/main_cycle.h"

int main() {
    return runProgram("ORIVEX", [] {
        TerminalConsole console;
        PlotContext context(console);
        runOrivex(context);
    });
}
