// Stand-ins for a broken figure module: with WITH_ENTRY, one whose table
// is of another interface; without, one that lacks the entry altogether.
#include "devices/cairo_module.h"

#ifdef WITH_ENTRY
extern "C" __attribute__((visibility("default"))) const orivex::devices::CairoFunctions*
orivexCairoFunctions() {
    static const orivex::devices::CairoFunctions functions{orivex::devices::cairoInterface + 1,
                                                           "0.0"};
    return &functions;
}
#else
extern "C" __attribute__((visibility("default"))) int orivexSomethingElse() {
    return 0;
}
#endif
