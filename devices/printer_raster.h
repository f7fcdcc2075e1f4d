#pragma once

#include "apps/orivex/plot_context.h"

// The printer's page raster: dots set in memory while a diagram is drawn,
// sent as single-density bit-image bands when it ends.

// Empties the page and clears dotOutsidePage, as a printed diagram starts.
void clearPageBitmap(PlotContext& context);
// One dot at device column x (1 ... 244) and row y (0 ... 287, upwards); a
// dot off the page only sets dotOutsidePage.
void setDot(PlotContext& context, int x, int y);
// The printer's line: one dot for every column, or every row when the line
// is steeper than 45 degrees, both ends included.
void rasterLine(PlotContext& context, int x1, int y1, int x2, int y2);
// Writes the whole page to the printer channel, top band first.
void sendPageBitmap(PlotContext& context);
