#pragma once

#include "apps/oriprep/entry_context.h"

namespace orivex::oriprep {

// The title screen and the set-up of one data file: the name, the choice
// for an existing file, the hemisphere and the header. On return the data
// file is open for writing at its end and hemisphere, headerMark, header,
// lowerBound and dataCount are set. "Quit" ends the program.
void setUpDataFile(EntryContext& context);

} // namespace orivex::oriprep
