#pragma once

#include "stereonet/core/density_matrix.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/record_source.h"
#include "stereonet/figure/figure.h"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace stereonet {

// One loaded data set of a figure: its name and colour, the diagram its
// data were loaded into (the net's hemisphere and rotation), and its
// ordinary data.
struct FigureSet {
    std::string name;
    Colour colour;
    Diagram* diagram = nullptr;
    RecordSource* records = nullptr;
    // The counts of the set's own diagram when the caller has already
    // counted them (for its matrix file): a density layer of this set alone
    // with the diagram's method and grid draws them instead of counting
    // again.
    DensityMatrix* counts = nullptr;
};

// The settings a set's data are loaded with: the net's hemisphere,
// projection, rotation and title.
DiagramSettings figureLoadSettings(const FigureDescription& figure);

// A data set of a figure loaded into memory.
struct LoadedFigureSet {
    std::string name;
    Colour colour;
    Diagram diagram;
    MemoryRecords records;
    // When asked for (FigureDataPaths::keepExtraColumns), a table's other
    // columns (a set, a weight, an ID): their names, and for each ordinary
    // datum in the order of records its cells as written.
    std::vector<std::string> extraNames;
    std::vector<std::vector<std::string>> extraCells;
};

// A data file's path as figures and messages name it: "-" is standard
// input, which this path reads.
struct FigureDataPaths {
    std::string standardInput = "/dev/stdin";
    // Keep each ordinary datum's extra cells of a table (read one row after
    // another then), for outputs that carry them on.
    bool keepExtraColumns = false;
    // Files the caller holds in memory, by the path a data set names: read
    // from these bytes, never opened (the workbench's uploads).
    std::map<std::string, std::string_view> heldFiles;
};

// Every data set of the figure, in the order the data name them (the
// groups of a table by a column in the order first met), each loaded with
// the net's hemisphere and rotation: its name (given, else the file's
// stem, else the group's value) and colour (given, else the palette's next).
// A data file that fails throws Error naming the file and line; a `by` or
// `where` that names no column of the table, or that is given for an
// .ORX, throws FigureDataRefusal naming the columns the table has. Two sets
// of one name are refused too, since layers name their sets.
std::vector<std::unique_ptr<LoadedFigureSet>> loadFigureData(const FigureDescription& figure,
                                                             const FigureDataPaths& paths = {});

// A usage fault of the data a figure names (not a fault of a file's
// contents): a missing column, `by` on an .ORX, two sets of one name.
struct FigureDataRefusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A data set of the figure made in memory (the records added by the
// caller), loaded as the figure's files are.
std::unique_ptr<LoadedFigureSet> memoryFigureSet(const FigureDescription& figure, std::string name,
                                                 Colour colour);

// The loaded sets as the renderer takes them.
std::vector<FigureSet> figureSetsOf(std::vector<std::unique_ptr<LoadedFigureSet>>& loaded);

} // namespace stereonet
