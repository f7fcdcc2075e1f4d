#include "platform/graphics.h"
#include "platform/process.h"
#include "platform/terminal_console.h"
#include "apps/orivex/main_cycle.h"

int main() {
    return runProgram("ORIVEX", [] {
        TerminalConsole console;
        SdlGraphicsScreen graphicsScreen;
        PlotContext context(console);
        context.devices.graphicsScreen = &graphicsScreen;
        runOrivex(context);
    });
}
