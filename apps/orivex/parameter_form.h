#pragma once

#include "apps/orivex/plot_context.h"

namespace orivex::app {

// The diagram parameter form: the title line, then one screen on which every
// setting is changed by its key letter. Returns on Execute; Quit ends the
// program with exit code 0.
void editDiagramParameters(PlotContext& context);

} // namespace orivex::app
