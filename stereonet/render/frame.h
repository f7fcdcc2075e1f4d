#pragma once

#include "apps/orivex/plot_context.h"

// The primitive circle of radius R, the projection's boundary, with the
// plotter's four tick marks; sets radiusX and radiusY of the device frame.
void drawPrimitiveCircle(PlotContext& context);
