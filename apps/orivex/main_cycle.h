#pragma once

#include "apps/orivex/plot_context.h"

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
// "Do you wish to plot another diagram (Y/N)?"; true on Y.
bool askForAnotherDiagram(PlotContext& context);
