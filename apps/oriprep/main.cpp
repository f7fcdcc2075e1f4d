#include "apps/oriprep/main_menu.h"
#include "platform/process.h"
#include "platform/terminal_console.h"

using namespace stereonet;

int main() {
    return runProgram("ORIPREP", [] {
        TerminalConsole console;
        EntryContext context(console);
        runOriprep(context);
    });
}
