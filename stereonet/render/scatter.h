#pragma once

#include "apps/orivex/plot_context.h"

// The data of a diagram drawn over its frame: scatter points, the symbols
// of special data and great circles. Azimuths of 2 pi or more are brought
// below 2 pi once before projecting.

// One ordinary datum as a point (one pixel, one dot, a small X on the plotter).
void drawScatterPoint(PlotContext& context, double azimuth, double colatitude);
// One symbol of the letter, one thirtieth of the diameter across; a letter
// without a symbol draws nothing.
void drawSymbol(PlotContext& context, double azimuth, double colatitude, char letter);
// The great circle of the plane whose pole is given.
void drawGreatCircle(PlotContext& context, double poleAzimuth, double poleColatitude);

// Every ordinary datum of the scratch record file, read from its start.
void plotScatter(PlotContext& context);
void plotGreatCircles(PlotContext& context);
// Special data 1 ... count of the table.
void plotSpecialData(PlotContext& context, int count);
