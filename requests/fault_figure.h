#pragma once

#include "devices/figure_canvas.h"
#include "requests/plot_arguments.h"
#include "stereonet/analysis/fault_report.h"
#include "stereonet/core/density_matrix.h"
#include "stereonet/figure/figure.h"
#include "stereonet/figure/figure_data.h"

#include <memory>
#include <span>
#include <string>

// The figures of fault-slip data: `orivex plot FAULTS.csv --faults
// --stress`, and the fault layers of a figure file.

// What a fault figure draws, as plot's flags ask.
struct FaultFigureLayers {
    // The faults as great circles with slip arrows, their P and T axes as
    // points and the population's kinematic axes.
    bool faults = false;
    // The Hoeppener plot: the poles with slip arrows.
    bool hoeppener = false;
    // The right dihedra, contoured.
    bool dihedra = false;
    // The stress axes with the clouds of their bootstrap resamples.
    bool stress = false;
};

// The right dihedra of the faults at every node of the counting grid of
// grid (even, 20 to 100), nodes beyond the primitive circle as the
// directions the equal-area projection gives them (to the whole sphere).
std::shared_ptr<const stereonet::DensityMatrix>
rightDihedraValues(std::span<const stereonet::Fault> faults, int grid);

// The faults of a table as a fault layer takes them.
std::vector<stereonet::FigureFault> figureFaultsOf(std::span<const stereonet::Fault> faults);

// The fault layers of a description that has none of their faults (a
// figure file's) filled from the fault table of the data set each names;
// those data sets read for their planes only. Throws Error for a layer
// whose set is not a file of the description's, and as readFaultTable.
void completeFaultLayers(stereonet::FigureDescription& figure,
                         const stereonet::FigureDataPaths& paths);

// The figure of an analysis on the net and page of base (its layers and
// data left out): the layers asked for, to outputPath in format, put in
// place when complete.
void drawFaultFigure(const stereonet::FigureDescription& base, const stereonet::FaultReport& report,
                     const FaultFigureLayers& layers, const std::string& outputPath,
                     orivex::devices::FigureFormat format);

// The faults of a table read from file and analysed: a table without
// faults refused as shownPath's, a failure of the stress inversion refused
// as stressOption's (the option that asked for it). Throws Refusal, and
// stereonet::Error as readFaultTable.
stereonet::FaultReport analysedFaultTable(orivex::platform::InputFile& file,
                                          const std::string& shownPath,
                                          const stereonet::FaultTableOptions& options,
                                          const stereonet::FaultAnalysisSettings& settings,
                                          const std::string& stressOption);

// orivex plot of a table of faults with --faults, --hoeppener, --dihedra
// or --stress: its options checked (a refusal names the option), the
// table read, analysed and drawn. Throws Refusal and stereonet::Error.
void plotFaultTable(const orivex::commands::PlotOptions& o,
                    const orivex::commands::PlotRequest& request);
