#pragma once

#include "platform/console.h"

#include <optional>
#include <string>

namespace orivex::ui {

// True when an ordinary file of this name exists in the current directory,
// whatever the case of its name on disk.
bool fileExists(const std::string& name);
// The name on disk of that file (the one to open), or nothing.
std::optional<std::string> existingFileName(const std::string& name);

// The double-line frame of the listing, rows row to row + 5.
void drawDirectoryFrame(orivex::platform::Console& console, int row, const std::string& extension);
// Lists the files ending in extension, 20 names a page, waits for Enter
// after each page and clears rows row to row + 6 at the end.
void listDirectory(orivex::platform::Console& console, int row, const std::string& extension);

} // namespace orivex::ui
