#pragma once

#include "devices/figure_canvas.h"
#include "stereonet/core/rose.h"
#include "stereonet/diagram/settings.h"
#include "stereonet/formats/tables.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// `orivex rose`: a rose diagram of the strikes or dip directions of planes
// or the trends of lines of one data file, as a figure.
enum class RoseOf { Strike, DipDirection, Trend };

struct RosePlot {
    // "-" reads standard input.
    std::string dataPath;
    std::string title;
    // Without it: strikes for planes, trends for lines.
    std::optional<RoseOf> of;
    int binWidth = 10;
    // Without it: bidirectional for strikes only.
    std::optional<bool> bidirectional;
    bool linear = false;
    orivex::devices::FigureOptions figure;
    // "-" writes standard output.
    std::string outputPath;
    stereonet::TableOptions table;
    // Weights: a table's column (table.weightColumn) or the Terzaghi
    // weight of the planes met along a sampling line.
    std::optional<stereonet::SamplingLine> terzaghi;
    // Standard input beyond this is spooled to a temporary file (64 MiB).
    std::uint64_t streamedFileSize = 64ull << 20;
};

struct RoseResult {
    stereonet::RoseHistogram histogram;
    stereonet::CircularMean mean;
};

// Loads the data as a lower-hemisphere diagram does (special data left
// out), counts the rose and writes its figure, put in place only when
// complete. A file holding lines and planes, a kind that --of does not
// take or a bin width that does not fit throw stereonet::Error.
RoseResult plotRoseFile(const RosePlot& plot);

// The lines of --stats: "FROM TO COUNT" per bin in whole degrees, then the
// mean direction and circular standard deviation.
std::vector<std::string> roseStatisticsLines(const RoseResult& result);
