#pragma once

#include "stereonet/diagram/record_source.h"
#include "stereonet/render/drawing.h"

namespace stereonet {

// The data of a diagram drawn over its frame: scatter points, the symbols
// of special data and great circles. Azimuths of 2 pi or more are brought
// below 2 pi once before projecting.

// One ordinary datum as a point (one pixel, one dot, a small X on the plotter).
void drawScatterPoint(Drawing& drawing, double azimuth, double colatitude, bool pole = false);
// One symbol of the letter, one thirtieth of the diameter across; a letter
// without a symbol draws nothing.
// special is false for the "+" and diamond of a scatter of both hemispheres.
void drawSymbol(Drawing& drawing, double azimuth, double colatitude, char letter,
                bool special = true);
// The great circle of the plane whose pole is given, in 2-degree steps from
// its strike point (a quarter of a degree on a device of free resolution);
// a horizontal plane's is the primitive circle.
void drawGreatCircle(Drawing& drawing, double poleAzimuth, double poleColatitude,
                     bool special = false);

// Every ordinary datum: a point each, or "+" and a diamond for the data
// below and above the horizontal of a plot of both hemispheres.
void plotScatter(Drawing& drawing, RecordSource& records);
void plotGreatCircles(Drawing& drawing, RecordSource& records);
// The diagram's special data: their symbols, and the great circles of the
// "G" planes (not in a great-circle figure).
void plotSpecialData(Drawing& drawing);

} // namespace stereonet
