/*
 * Opens the files of one diagram and later puts its finished outputs under their final names. A
 * filled finalPath marks an output as still to be committed, and committing clears it. The
 * complete functions can therefore run early and releaseDiagramFiles afterwards, without an output
 * being committed twice.
 */
#include "apps/orivex/diagram_files.h"

#include "apps/orivex/plot_context.h"
#include "platform/files.h"
#include "platform/process.h"

#include <filesystem>

using orivex::platform::InputFile;
using orivex::platform::OutputFile;
using orivex::platform::failWith;
using orivex::platform::findFileIgnoringCase;

namespace orivex::app {

using namespace stereonet;

namespace {

void createPendingOutput(OutputFile& file, PendingOutput& pending, const std::string& name,
                         const InputFile& dataFile) {
    // The diagram's files are kept in the current directory.
    if (name.find('/') != std::string::npos)
        failWith("creating " + name, "a file of this directory is named without a path");
    // A file already there under another case gives its own spelling as the target: with map.mtx
    // on disk and MAP.MTX typed, map.mtx is the file replaced.
    std::string finalPath = findFileIgnoringCase(name).value_or(name);
    std::error_code error;
    // With the error code passed, a target that does not exist yet gives false instead of an
    // exception, so a new name goes through.
    if (std::filesystem::equivalent(finalPath, dataFile.path(), error))
        failWith("creating " + finalPath, "it is the data file being read");
    pending.finalPath = finalPath;
    file.createReplacing(finalPath);
}

// Closes the file written under its temporary name and renames it over the
// file it replaces, keeping that file's permissions.
void putOutputInPlace(OutputFile& file, PendingOutput& pending) {
    if (pending.finalPath.empty())
        return;
    file.commit();
    pending.finalPath.clear();
}

} // namespace

void openDiagramFiles(PlotContext& context) {
    const DiagramParameters& parameters = context.parameters;
    DiagramFiles& files = context.files;
    files.scratchFile.create(scratchFileName);
    // Opened before the outputs, because createPendingOutput compares their targets with
    // dataFile.path().
    files.dataFile.open(
        findFileIgnoringCase(parameters.dataFileName).value_or(parameters.dataFileName));
    if (parameters.writeMatrix == "Yes")
        createPendingOutput(files.matrixFile, files.matrixOutput, parameters.matrixFileName,
                            files.dataFile);
    if (parameters.saveRotated == "Yes")
        createPendingOutput(files.rotatedFile, files.rotatedOutput, parameters.rotatedFileName,
                            files.dataFile);
}

void completeMatrixFile(PlotContext& context) {
    putOutputInPlace(context.files.matrixFile, context.files.matrixOutput);
}

void completeRotatedFile(PlotContext& context) {
    putOutputInPlace(context.files.rotatedFile, context.files.rotatedOutput);
}

void releaseDiagramFiles(PlotContext& context) {
    DiagramFiles& files = context.files;
    files.dataFile.close();
    files.scratchFile.closeAndErase();
    putOutputInPlace(files.matrixFile, files.matrixOutput);
    putOutputInPlace(files.rotatedFile, files.rotatedOutput);
}

} // namespace orivex::app
