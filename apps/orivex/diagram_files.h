#pragma once

#include "apps/orivex/scratch_file.h"
#include "platform/files.h"
#include "platform/process.h"

#include <optional>
#include <string>

namespace orivex::app {

// Where an output file of the diagram goes once it is complete. The matrix
// and rotated-data files replace files of their names; they are written
// under a temporary name beside them and put in place when the diagram's
// files are released, so a failure or an interruption midway leaves the old
// file whole and no half-written one.
struct PendingOutput {
    // Empty once the file is in place, or when none is written.
    std::string finalPath;
};

// The files one diagram keeps open from openDiagramFiles to the end of the
// diagram. The writers of the matrix and rotated-data files write to
// matrixFile and rotatedFile.
struct DiagramFiles {
    orivex::platform::InputFile dataFile;
    ScratchRecordFile scratchFile;
    orivex::platform::OutputFile matrixFile;
    orivex::platform::OutputFile rotatedFile;
    PendingOutput matrixOutput;
    PendingOutput rotatedOutput;
};

struct PlotContext;

// Creates the scratch record file, opens the data file and creates the
// matrix and rotated-data files when they are asked for.
void openDiagramFiles(PlotContext& context);
// Puts the matrix file, or the rotated-data file, in place under its name
// once its writer is done: so it stays even when the diagram is not
// finished.
void completeMatrixFile(PlotContext& context);
void completeRotatedFile(PlotContext& context);
// The end of every diagram: closes the data file, closes and erases the
// scratch record file, puts the matrix and rotated-data files in place.
void releaseDiagramFiles(PlotContext& context);

} // namespace orivex::app
