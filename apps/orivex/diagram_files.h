#pragma once

#include "platform/files.h"
#include "platform/process.h"
#include "apps/orivex/scratch_file.h"

#include <optional>
#include <string>

// Where an output file of the diagram goes once it is complete. The matrix
// and rotated-data files replace files of their names; they are written
// under a temporary name beside them and put in place when the diagram's
// files are released, so a failure or an interruption midway leaves the old
// file whole and no half-written one.
struct PendingOutput {
    std::string finalPath;
    std::optional<ScratchFileGuard> temporaryGuard;
};

// The files one diagram keeps open from openDiagramFiles to the end of the
// diagram. The writers of the matrix and rotated-data files write to
// matrixFile and rotatedFile.
struct DiagramFiles {
    InputFile dataFile;
    ScratchRecordFile scratchFile;
    OutputFile matrixFile;
    OutputFile rotatedFile;
    PendingOutput matrixOutput;
    PendingOutput rotatedOutput;
};
