#pragma once

#include "apps/orivex/plot_context.h"

#include <string>

// A contoured diagram: the figure "Contoured" with at least one ordinary
// datum. Only such a diagram shows its contour levels and statistics.
bool isContouredDiagram(const PlotContext& context);

// The title, sample size, contour levels and hemisphere lines that the
// device shows before the frame: written right after the device start-up.
void writeHeaderAnnotations(PlotContext& context);
