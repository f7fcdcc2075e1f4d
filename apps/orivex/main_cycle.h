#pragma once

#include "stereonet/core/density_matrix.h"
#include "stereonet/formats/orx_format.h"

#include <memory>

#include "apps/orivex/plot_context.h"

namespace orivex::app {

// ORIVEX from start-up to the answer N: one diagram per pass.
void runOrivex(PlotContext& context);

// Start-up banner, once.
void showStartupBanner(PlotContext& context);
// One pass: set-up, processing, drawing, closing question. Returns whether
// the user wants another diagram.
bool runDiagramPass(PlotContext& context);
// The set-up of one diagram, up to leaving the form with Execute.
void setUpDiagram(PlotContext& context);
// The title screen and the data-file question; sets dataFileName.
void showTitleAndChooseDataFile(PlotContext& context);
// ORIVEX's check of the data file's first word: a word other than "Upper",
// "Lower" or "Both " ends the program (exit code 0) with the inconsistency
// report on the console and the restored terminal.
void checkDataFileHemisphere(orivex::platform::Console& console, const stereonet::HeaderLine& header);
// Reads the data file into the scratch record file and the diagram, writes
// the rotated-data file; a data file of another version ends the program
// with its report.
void loadDiagramData(PlotContext& context);
// The counts of a contoured diagram, with its matrix file when asked for;
// nothing for any other diagram. A grid too coarse for the counting ends
// the program with its message.
std::unique_ptr<stereonet::DensityMatrix> countDiagram(PlotContext& context);
// Draws the diagram on the chosen device and releases the diagram's files.
void drawDiagram(PlotContext& context, stereonet::DensityMatrix* counts);
// Both, as one pass of the program runs them.
void plotDiagram(PlotContext& context);
// "Do you wish to plot another diagram (Y/N)?"; true on Y.
bool askForAnotherDiagram(PlotContext& context);

} // namespace orivex::app
