#pragma once

#include "requests/options.h"
#include "requests/plot_request.h"
#include "stereonet/figure/figure.h"

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

// The plot request as the command line types it: the options of
// `orivex plot` (CLI11), their checks and the request they make. The
// command and Python's plot() both parse through it, so that they take and
// refuse the same values in the same words.

namespace orivex::commands {

// The options as typed; each is checked and turned into its value after
// parsing, so that every message names the option and what it accepts.
struct PlotOptions {
    std::vector<std::string> dataPaths;
    bool verbose = false;
    std::string figure;
    std::string hemisphere;
    std::string title;
    std::string diameter;
    std::string grid;
    std::string levels;
    bool noAverage = false;
    std::string rotate;
    std::string matrix;
    std::string rotated;
    std::string plotter;
    std::string config;
    std::string output;
    std::string format;
    bool stats = false;
    std::string method;
    std::string sigma;
    std::string threads;
    std::string gridOut;
    bool classic = false;
    TableOptionTexts table;
    // Figures.
    bool net = false;
    bool fill = false;
    std::string colourMap;
    std::string symbolSize;
    bool noHeader = false;
    std::string size;
    std::string dpi;
    bool transparent = false;
    bool ticks = false;
    // Constructions and the net.
    std::string projection;
    std::vector<std::string> cones;
    bool eigen = false;
    bool mean = false;
    // Several data sets and layers on one figure.
    bool points = false;
    std::string by;
    std::vector<std::string> where;
    std::string names;
    std::string colours;
    bool densityBySet = false;
    bool contourLabels = false;
    std::string saveFigure;
    // --sets K: the sets found (sets_request.h) and drawn as --by set.
    std::string sets;
    // The data files whose sets the table in dataPaths holds, when the
    // command has found them: the table stands for them, read as written.
    std::vector<std::string> setsOf;
    // A table of faults (requests/fault_figure.h).
    bool faults = false;
    bool hoeppener = false;
    bool dihedra = false;
    bool stress = false;
    std::string bootstrap = "1000";
    std::string seed = "1";
    std::string slipTolerance = "10";
    bool faultFigure() const { return faults || hoeppener || dihedra || stress; }
    // Weights and the confidence ellipse.
    WeightOptionTexts weights;
    bool ellipse = false;
    std::string confidence;
};

// What one call plots, before each data file's own names are filled in.
struct PlotRequest {
    BatchPlot common;
    // Several data files, or -o naming a folder: FOLDER/NAME.EXT each.
    bool intoFolder = false;
    std::string extension;
    bool stats = false;
    // Several data sets (files, or the groups of --by) on one figure: the
    // description with its data.
    bool oneFigure = false;
    stereonet::FigureDescription figure;
    // --save-figure: the figure file the flags make.
    std::optional<std::string> figureFile;
    // The most worker threads of the run (--threads; 0: every core).
    int threads = 0;
};

// The plot command and its options, filled into o as typed.
CLI::App* addPlotCommand(CLI::App& app, PlotOptions& o);

// The options of a parsed plot command checked and typed into its request.
// A fault throws Refusal (or stereonet::Error) with the command line's line.
PlotRequest requestOf(const PlotOptions& o, const CLI::App& plot);

} // namespace orivex::commands

// One diagram of the data given as the options of `orivex plot` would plot
// it (the arguments after "plot" and the data file, as the command line
// takes them), checked as the command line checks them: a fault throws
// Refusal with the command line's line. For a caller that holds the data
// itself (the Python module): data stands for them in the checks.
// The request's common diagram is the one to plot, its threads the run's.
orivex::commands::PlotRequest plotOfArguments(const std::vector<std::string>& arguments,
                                              const std::string& data);
// Whether the plot command takes the option ("--method").
bool isPlotOption(const std::string& name);
