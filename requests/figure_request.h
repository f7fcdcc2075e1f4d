#pragma once

#include "devices/figure_canvas.h"
#include "stereonet/diagram/settings.h"
#include "stereonet/figure/figure.h"
#include "stereonet/figure/figure_data.h"

#include <string>

// The figure requests: what the command line, a figure file and Python
// build, and the one entry that draws them.

// The layers the plot options ask for, beside the diagram's settings and
// the figure's look.
struct PlotLayerOptions {
    // The data drawn as symbols over a contoured figure.
    bool points = false;
    // One density layer per data set (lines in the set's colour) instead of
    // one of all the data together.
    bool densityBySet = false;
    bool contourLabels = false;
    // Levels that follow the data, unless the settings' levels were given.
    bool automaticLevels = true;
    // The Kent confidence ellipse of each set's mean, at the settings'
    // confidence.
    bool ellipse = false;
};

// The figure the options of one plot describe: the net of the settings,
// the page of the look, and the layers in the order they are drawn
// (density; points, great circles; small circles, eigenvectors, mean).
// The data are the caller's to add.
stereonet::FigureDescription describePlot(const stereonet::DiagramSettings& settings,
                                          const orivex::devices::FigureOptions& look,
                                          const PlotLayerOptions& layers);

// The look a figure device takes from a description: its page, net, and
// the first density layer's bands.
orivex::devices::FigureOptions figureOptionsOf(const stereonet::FigureDescription& figure, orivex::devices::FigureFormat format);

// The format a figure's output names by its extension, or nothing.
std::optional<orivex::devices::FigureFormat> figureFormatOfPath(const std::string& path);

// Loads every data set of the figure, checks the layers against them and
// draws the figure to outputPath ("-": standard output) in format, put in
// place only once it is complete. Throws stereonet::Error for bad data or
// a bad description, stereonet::FigureDataRefusal for a column that is not
// there, FigureFailure when cairo fails.
void drawFigure(const stereonet::FigureDescription& figure, const std::string& outputPath,
                orivex::devices::FigureFormat format, const stereonet::FigureDataPaths& paths = {});
// The drawing of a figure over sets loaded or made by the caller.
void drawFigureSets(const stereonet::FigureDescription& figure,
                    std::vector<stereonet::FigureSet>& sets, const std::string& outputPath,
                    orivex::devices::FigureFormat format);
