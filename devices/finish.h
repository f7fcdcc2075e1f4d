#pragma once

#include "apps/orivex/plot_context.h"

// The closing step of a diagram, after all data have been drawn: the
// device's closing text and finish (the screen's key wait and, for a
// contoured diagram, its statistics; the printer's page; the plotter's
// closing commands), then the release of the diagram's files and matrix.
void finishDiagram(PlotContext& context);
