#pragma once

#include "stereonet/analysis/sets.h"
#include "stereonet/core/geometry.h"
#include "stereonet/core/orientation_statistics.h"
#include "stereonet/diagram/settings.h"
#include "stereonet/formats/tables.h"

#include <optional>
#include <string>
#include <vector>

// `orivex sets`, `orivex plot --sets` and Python's sets(): the sets of the
// data found or drawn, the table of every row with its set, and each set's
// statistics.

struct SetsRequest {
    // As given ("-" is standard input).
    std::vector<std::string> dataPaths;
    stereonet::TableOptions table;
    stereonet::SetFindingRequest finding;
    // One weight per ordinary datum, in the order of the data (empty: 1 each,
    // or those of table.weightColumn or terzaghi).
    std::vector<double> weights;
    // Terzaghi weights of planes met along this line.
    std::optional<stereonet::SamplingLine> terzaghi;
};

// -k as typed: a whole number of sets or "auto", into the finding; a bad
// one is refused in the words of setCountRefusal.
void applySetCount(stereonet::SetFindingRequest& finding, const std::string& text,
                   const char* option = "-k");

// The data of every file: the rows in order with their cells, and the
// ordinary data among them as unit vectors.
struct SetsData {
    // Every file's columns in the order first met (an .ORX gives the
    // columns of oriconv export), then "file" when there are several files.
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    // For every row the index of its datum among the ordinary data, or -1
    // (a special datum, drawn apart and in no set).
    std::vector<long> datumOfRow;
    std::vector<stereonet::Direction> directions;
    std::vector<stereonet::UnitVector> axes;
    // Each ordinary datum's weight: its table cell, its Terzaghi weight, or 1.
    std::vector<double> weights;
    // The first comment line of an .ORX header, when the files give one
    // hemisphere word.
    std::optional<stereonet::HeaderLine> header;
};

// Reads every data file (a table by its extension or, on standard input,
// by --input-format or its first line). Bad data throw stereonet::Error
// naming the file and line.
SetsData loadSetsData(const std::vector<std::string>& paths, const stereonet::TableOptions& table,
                      const std::optional<stereonet::SamplingLine>& terzaghi = std::nullopt);

struct SetsOutcome {
    SetsData data;
    stereonet::SetFinding finding;
    // Each set's statistics of the data assigned to it.
    std::vector<stereonet::OrientationStatistics> statistics;
    std::uint64_t seed = 0;
};

// Refuses a bad request (stereonet's refusals, in one line), then loads,
// finds the sets and computes their statistics.
SetsOutcome findDataSets(const SetsRequest& request);

// The table: the columns and a last column "set" (a column already named
// so, in any case, keeps its cells as "NAME_given"), every row in order,
// an unassigned row's set empty; CSV, CR LF line ends, after the header's
// comment line when there is one.
std::string setsTableText(const SetsOutcome& outcome);

// The report as text (aligned columns) or as one JSON object.
std::string setsText(const SetsOutcome& outcome);
std::string setsJson(const SetsOutcome& outcome);
