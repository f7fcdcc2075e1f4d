#pragma once

#include "apps/oriprep/entry_context.h"

namespace orivex::oriprep {

// ORIPREP from its banner to the answer N: one data file per cycle.
void runOriprep(EntryContext& context);

// The main menu: runs the entry screens and the editor until "T".
void mainMenu(EntryContext& context);

// "Do you want to prepare another file? (Y/N) "; true on Y.
bool askForAnotherFile(orivex::platform::Console& console);

} // namespace orivex::oriprep
