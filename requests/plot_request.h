#pragma once

#include "devices/figure_canvas.h"
#include "platform/files.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/record_source.h"
#include "stereonet/diagram/settings.h"
#include "stereonet/figure/figure.h"
#include "stereonet/formats/tables.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// One diagram of the command line: a data file in, the device stream and
// the optional matrix and rotated-data files out, each put in place only
// once it is complete.
enum class BatchDevice { Plotter, Printer, Figure };

struct BatchPlot {
    // "-" reads standard input.
    std::string dataPath;
    stereonet::DiagramSettings settings;
    BatchDevice device = BatchDevice::Plotter;
    // "HP7475" or "LASER3".
    std::string plotterModel = "HP7475";
    int horizontalPitch = 60;
    int verticalPitch = 72;
    // The look and format of a figure (BatchDevice::Figure).
    orivex::devices::FigureOptions figure;
    // With --verbose: where to tell what a table gave.
    std::ostream* verbose = nullptr;
    // A figure's layers, drawn over the one data set of this diagram.
    std::optional<stereonet::FigureDescription> layers;
    // "-" writes standard output.
    std::string outputPath;
    // A data file larger than this is read again at every pass (64 MiB:
    // about 4,000,000 data of an .ORX) instead of held in memory.
    std::uint64_t streamedFileSize = 64ull << 20;
    std::optional<std::string> matrixPath;
    std::optional<std::string> rotatedPath;
    // How a data file that is a table (.csv, .tsv, .txt) is read.
    stereonet::TableOptions table;
    // The density grid as a table (CSV), for a contoured diagram.
    std::optional<std::string> gridPath;
};

// Plots the diagram and returns the lines of its concentration statistics
// (empty unless the diagram is contoured), as the screen shows them.
// Throws stereonet::Error for bad data or settings; a failed file
// operation throws as the platform's file layer does (ProgramExit).
std::vector<std::string> plotDiagramFile(const BatchPlot& plot);

// The stages after loading, for a diagram already loaded into diagram and
// records (from a file, or from arrays handed over by a caller): the count
// and the matrix file of a contoured diagram, the device stream of
// plot.device to plot.outputPath. The device is chosen here alone, so a
// new output format is one more device. Every output, the rotated-data and
// matrix files when already open among them (else plot.matrixPath is
// opened here), is put in place only once the diagram is complete.
std::vector<std::string> plotLoadedDiagram(const BatchPlot& plot, stereonet::Diagram& diagram,
                                           stereonet::RecordSource& records,
                                           orivex::platform::ReplacementFile* rotated = nullptr,
                                           orivex::platform::ReplacementFile* matrix = nullptr);
