#include "devices/cairo_module.h"

#include "devices/figure_canvas.h"
#include "platform/module_library.h"
#include "platform/version.h"

#include <cstring>

// Defined where the cairo half is linked in (the Python module, the tests);
// in the programs it stays null and the module is opened instead.
extern "C" const orivex::devices::CairoFunctions* orivexCairoFunctions() __attribute__((weak));

namespace orivex::devices {

using orivex::platform::companionFilePath;
using orivex::platform::openModuleEntry;
using orivex::platform::orivexVersionText;

namespace {

const CairoFunctions* openCairoModule() {
    const std::string path = companionFilePath(cairoModuleName);
    if (path.empty())
        throw FigureFailure(
            std::string(cairoModuleName) +
            ": cannot be found: the program's own path (/proc/self/exe) is unreadable");
    std::string errorText;
    void* entry = openModuleEntry(path, cairoModuleEntry, errorText);
    if (!entry)
        throw FigureFailure(errorText);
    const auto* functions = reinterpret_cast<const CairoFunctions* (*)()>(entry)();
    if (!functions || functions->interface != cairoInterface || !functions->version ||
        std::strcmp(functions->version, orivexVersionText) != 0)
        throw FigureFailure(path + ": the module of another build of orivex, not of this " +
                            orivexVersionText);
    return functions;
}

} // namespace

const CairoFunctions& cairoFunctions() {
    if (orivexCairoFunctions)
        return *orivexCairoFunctions();
    // Opened once for all threads; a failure throws out of the
    // initialisation, which the next call then tries again.
    static const CairoFunctions* const opened = openCairoModule();
    return *opened;
}

} // namespace orivex::devices
