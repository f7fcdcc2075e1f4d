#include "apps/oriconv/converter.h"
#include "platform/process.h"
#include "platform/terminal_console.h"

int main() {
    return runProgram("ORICONV", [] {
        TerminalConsole console;
        runOriconv(console);
    });
}
