// orivex-serve: `orivex serve` with the server linked in. orivex hands a
// serve command line over to this program, which takes it as orivex would.
#include "apps/batch/command_line.h"
#include "apps/orivex/batch.h"
#include "apps/serve/server.h"
#include "platform/process.h"

#include <iostream>

using orivex::app::runBatch;
using orivex::batch::PrintableLines;
using orivex::platform::installInterruptHandlers;

int main(int argc, char** argv) {
    orivex::serve::workbenchServer = &orivex::serve::serveWorkbench;
    installInterruptHandlers();
    PrintableLines errors(std::cerr);
    return runBatch(argc, argv, std::cout, errors);
}
