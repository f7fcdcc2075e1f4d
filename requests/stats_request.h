#pragma once

#include "stereonet/diagram/data_statistics.h"
#include "stereonet/diagram/settings.h"
#include "stereonet/formats/tables.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The statistics of one data file for `orivex stats`.
struct FileStatistics {
    // As given on the command line ("-" is standard input).
    std::string path;
    stereonet::DiagramSettings settings;
    stereonet::DataStatistics statistics;
    // A table's summary for --verbose ("120 data; 3 rows ... skipped"); empty
    // for an .ORX.
    std::string tableSummary;
};

// Loads the data file as a contoured lower-hemisphere diagram of the
// settings loads it (lines as lines, planes as poles, rotated when the
// settings ask for it) and computes its statistics with up to maxima local
// maxima of the density. Throws stereonet::Error for bad data or settings;
// a failed file operation throws as the platform's file layer does.
// With gridPath, the density grid as contoured goes there as a CSV table
// (densityGridTable), put in place once complete. A data file larger than
// streamedFileSize (64 MiB) is read again at every pass instead of held in
// memory.
// A table (.csv, .tsv, .txt) is read with the table options.
FileStatistics statisticsOfDataFile(const std::string& path, stereonet::DiagramSettings settings,
                                    int maxima,
                                    const std::optional<std::string>& gridPath = std::nullopt,
                                    const stereonet::TableOptions& table = {},
                                    std::uint64_t streamedFileSize = 64ull << 20);

// The figures in aligned columns with their units, ending in a line end.
std::string statisticsText(const FileStatistics& file);

// One JSON document: an object for one file, an array for several (in the
// order given); unrounded numbers, null for undefined or infinite figures.
std::string statisticsJson(const std::vector<FileStatistics>& files);
