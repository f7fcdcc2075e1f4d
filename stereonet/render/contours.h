#pragma once

#include "stereonet/core/density_matrix.h"
#include "apps/orivex/plot_context.h"

// The contour lines of the diagram's levels, dots in the cells below the
// lowest level and hatching at or above the top one, drawn on the started
// device. Smooths the matrix first when averaging is asked for.
void drawContours(PlotContext& context, DensityMatrix& matrix);

// The whole contoured diagram of the loaded data (at least one ordinary
// datum): counting over the scratch record file, the matrix file of the raw
// counts when asked for, the device start with the frame, the contours and
// the statistics for the closing text. The matrix is one block for the
// length of the diagram's drawing.
void plotContouredDiagram(PlotContext& context);
