#pragma once

#include <string>
#include <string_view>

namespace orivex::platform {

// The path of a file that comes with the programs: beside the running
// program where it is (the build folder), else in ../libexec/orivex/ from
// the program's folder (where the package installs it). Only the
// program's own location decides, never the environment or the current
// folder; empty when that location cannot be read (no /proc).
std::string companionFilePath(std::string_view name);

// Opens the shared module at path with dlopen and gives the address of its
// function entry, or null with a one-line reason naming the file in
// errorText (and nothing kept open). An opened module stays loaded for the
// rest of the process.
void* openModuleEntry(const std::string& path, const char* entry, std::string& errorText);

} // namespace orivex::platform
