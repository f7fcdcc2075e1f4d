#pragma once

#include "apps/oriprep/entry_context.h"

namespace orivex::oriprep {

// The name of the editor's scratch file in the current directory.
inline constexpr const char* editScratchFileName = "ORIPREPQ";
// The longest header the editor keeps when it rewrites a file: what ORIVEX
// reads and the other writers write. A header typed on the title screen
// stays within its ruler of 72 characters.
inline constexpr int maxHeaderLength = 80;
// Shown on row 23 of the main menu when another editor holds the scratch file.
inline constexpr const char* scratchFileInUseNote =
    "Another ORIPREP in this folder is editing a file (ORIPREPQ): try E again later.";

// Shows the data file page by page, 20 data a page, lets the user modify or
// remove data, and rewrites the file from the scratch file. The data file is
// only read until every page is done; the finished scratch file then takes
// its place by a rename, so any failure or interruption leaves the old file
// whole. On return the file is open for writing at its end and dataCount
// equals its number of data lines. False, with nothing changed, when another
// ORIPREP of this folder is editing (it holds the scratch file).
bool editFile(EntryContext& context, MenuState& menu);

// Clears the screen and writes the editor's title and column headings.
void drawEditHeading(orivex::platform::Console& console);

// The prompt loop on row 25 for the page shown on rows 4 to 23; returns
// when the user types 0.
void editPage(EntryContext& context, MenuState& menu, EntryPage& page);

} // namespace orivex::oriprep
