/*
 * Turns one data file into a device stream and, on request, matrix, rotated-data and density-grid
 * files. plotDiagramFile loads the records, either into memory or as a source that reads the file
 * again, and hands them with the diagram to plotCountedDiagram; plotLoadedDiagram joins at that
 * point with data loaded elsewhere. That shared stage counts the density first, because the
 * drawing takes the counts, then draws, writes the grid and commits the replacement files last. An
 * exception before the commits therefore leaves none of those files committed.
 */
#include "requests/plot_request.h"

#include "requests/refusal.h"

#include "devices/plotter_canvas.h"
#include "devices/printer_canvas.h"
#include "platform/files.h"
#include "platform/version.h"
#include "requests/data_input.h"
#include "requests/progress_line.h"
#include "stereonet/core/errors.h"
#include "stereonet/diagram/density.h"
#include "stereonet/diagram/density_table.h"
#include "stereonet/diagram/load_data.h"
#include "stereonet/diagram/matrix_file.h"
#include "stereonet/diagram/report.h"
#include "stereonet/render/render_diagram.h"
#include "stereonet/render/render_figure.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

using orivex::devices::ByteSink;
using orivex::devices::FigureCanvas;
using orivex::devices::PlotterCanvas;
using orivex::devices::PrinterCanvas;
using orivex::devices::ReplacementSink;
using orivex::devices::StandardOutputSink;

using orivex::platform::ReplacementFile;
using orivex::platform::orivexVersionText;

using namespace stereonet;

namespace {

// An output may not be the data file itself: replacing it would lose the
// data being plotted.
void refuseTheDataFile(const std::optional<std::string>& output, const std::string& dataPath,
                       const char* option) {
    // Without an output there is nothing to compare, and "-" stands for a standard stream rather
    // than a path.
    if (!output || *output == "-" || dataPath == "-")
        return;
    std::error_code error;
    // The plain comparison catches the same spelling; equivalent catches links and other
    // spellings, such as "./a.orx" for "a.orx". Its error_code form gives false instead of
    // throwing when the output does not exist yet, so a new output passes.
    if (*output == dataPath || std::filesystem::equivalent(*output, dataPath, error))
        throw Error(option, "\"" + *output + "\" is the data file being plotted");
}

// The stages after loading, as plotLoadedDiagram; the counting shown as
// "counting " + countingWhat on a terminal when countingWhat is given.
std::vector<std::string> plotCountedDiagram(const BatchPlot& plot, Diagram& diagram,
                                            RecordSource& records, ReplacementFile* rotated,
                                            ReplacementFile* openMatrix,
                                            const std::optional<std::string>& countingWhat);

} // namespace

std::vector<std::string> plotDiagramFile(const BatchPlot& plot) {
    // These checks come before any ReplacementFile is made, so a refused plot has not begun an
    // output.
    refuseTheDataFile(plot.outputPath, plot.dataPath, "--output");
    refuseTheDataFile(plot.matrixPath, plot.dataPath, "--matrix");
    refuseTheDataFile(plot.rotatedPath, plot.dataPath, "--rotated");
    refuseTheDataFile(plot.gridPath, plot.dataPath, "--grid-out");

    Diagram diagram = prepareDiagram(plot.settings);
    // A large file is read again at every pass rather than held in memory,
    // so that memory stays flat however many data it holds; standard input
    // is spooled first (DataInput).
    DataInput input(plot.dataPath, plot.streamedFileSize);
    // Decides where the first pass leaves its records: when streamed they are discarded after the
    // loader has seen them, otherwise they stay in records for counting and drawing.
    const bool streamed = input.streamed();
    MemoryRecords records;
    DiscardingSink discarded;
    RecordSink& kept = streamed ? static_cast<RecordSink&>(discarded) : records;
    // Both files live in this function because the later stages get plain pointers to them;
    // plotCountedDiagram commits them, and a null pointer means that the file was not asked for.
    std::optional<ReplacementFile> rotated;
    std::optional<ReplacementFile> matrix;
    if (plot.rotatedPath)
        rotated.emplace(*plot.rotatedPath);
    if (plot.matrixPath)
        matrix.emplace(*plot.matrixPath);
    // Stays empty when no rotated file is wanted. The lambda holds rotated by reference, which is
    // valid because the loader runs while both are in scope.
    TextWriter rotatedText;
    if (rotated)
        rotatedText = [&rotated](std::string_view text) { rotated->write(text); };
    const std::string summary =
        loadDataFile(input, plot.dataPath, plot.table, diagram, kept, rotatedText);
    if (plot.verbose && !summary.empty())
        *plot.verbose << "orivex: " << displayedPath(plot.dataPath) << ": " << summary << '\n';

    if (streamed) {
        // The later passes are given the diagram as the load left it. The counting stage receives
        // diagram itself by non-const reference, so a separate copy keeps the two apart; being
        // declared before again, it also outlives it.
        const Diagram loaded = diagram;
        // The table options go along only when the input holds a table; other formats get nullopt.
        DataFileRecords again = input.laterPasses(
            loaded,
            input.holdsTable(plot.dataPath, plot.table) ? std::optional(plot.table) : std::nullopt);
        return plotCountedDiagram(plot, diagram, again, rotated ? &*rotated : nullptr,
                                  matrix ? &*matrix : nullptr, displayedPath(plot.dataPath));
    }
    return plotCountedDiagram(plot, diagram, records, rotated ? &*rotated : nullptr,
                              matrix ? &*matrix : nullptr, displayedPath(plot.dataPath));
}

// Without countingWhat the count runs with no progress line. plot.rotatedPath is not consulted
// from here on: a rotated file takes part only if the caller passes it already open and filled.
std::vector<std::string> plotLoadedDiagram(const BatchPlot& plot, Diagram& diagram,
                                           RecordSource& records, ReplacementFile* rotated,
                                           ReplacementFile* openMatrix) {
    return plotCountedDiagram(plot, diagram, records, rotated, openMatrix, std::nullopt);
}

namespace {

std::vector<std::string> plotCountedDiagram(const BatchPlot& plot, Diagram& diagram,
                                            RecordSource& records, ReplacementFile* rotated,
                                            ReplacementFile* openMatrix,
                                            const std::optional<std::string>& countingWhat) {
    std::optional<ReplacementFile> ownMatrix;
    // Opened here only when the caller has not passed an open matrix, so that one path never gets
    // two replacement files.
    if (plot.matrixPath && !openMatrix)
        ownMatrix.emplace(*plot.matrixPath);
    ReplacementFile* matrix = openMatrix ? openMatrix : (ownMatrix ? &*ownMatrix : nullptr);
    // Stays null for a diagram that is not contoured; the renderers then get a null pointer and
    // the grid table gets its header alone.
    std::unique_ptr<DensityMatrix> counts;
    if (diagram.isContoured()) {
        counts = std::make_unique<DensityMatrix>();
        if (countingWhat) {
            // Wiped before the drawing starts.
            ProgressLine counting("counting " + *countingWhat);
            // A negative size converted to unsigned would become a huge total, hence the floor of
            // 0, which the progress line takes as unknown. With a total of 4,000,000, a count of
            // 3,000,000 shows as 75 %.
            const auto total = static_cast<std::uint64_t>(std::max(0, diagram.data.sampleSize));
            countDensity(diagram, records, *counts, countProgress(counting, total));
        } else {
            countDensity(diagram, records, *counts);
        }
        // The matrix text is made before the renderer gets the counts through a non-const pointer,
        // whereas the grid table is made after it. Moving either across the drawing could change
        // the numbers it holds.
        if (matrix)
            matrix->write(matrixFileText(matrixFileLines(diagram, orivexVersionText, *counts)));
    }

    // The order of these declarations matters: canvas refers to sink and sink may refer to output,
    // and destruction in reverse order ends each user before the thing it uses.
    std::optional<ReplacementFile> output;
    std::unique_ptr<ByteSink> sink;
    // For standard output no replacement file exists, so output stays empty and its commit is
    // skipped. What has been sent there cannot be withdrawn if a later step throws.
    if (plot.outputPath == "-") {
        sink = std::make_unique<StandardOutputSink>();
    } else {
        output.emplace(plot.outputPath);
        sink = std::make_unique<ReplacementSink>(*output);
    }
    std::unique_ptr<Canvas> canvas;
    if (plot.device == BatchDevice::Plotter)
        canvas = std::make_unique<PlotterCanvas>(*sink, plot.plotterModel);
    else if (plot.device == BatchDevice::Figure)
        canvas = std::make_unique<FigureCanvas>(
            *sink, plot.figure, plot.outputPath == "-" ? "standard output" : plot.outputPath);
    else
        canvas = std::make_unique<PrinterCanvas>(*sink, plot.horizontalPitch, plot.verticalPitch);
    // Layers count only for a figure; with a plotter or printer the plain diagram is drawn even if
    // layers are set. The single set points at this call's diagram, records and counts, which
    // outlive the rendering.
    if (plot.device == BatchDevice::Figure && plot.layers) {
        std::vector<FigureSet> sets{
            {diagram.settings.dataFileName, setColour(0), &diagram, &records, counts.get()}};
        renderFigure(*plot.layers, sets, *canvas);
    } else {
        renderDiagram(diagram, records, counts.get(), *canvas);
    }
    // The grid as contoured: after the smoothing where the method smooths.
    std::optional<ReplacementFile> grid;
    if (plot.gridPath) {
        grid.emplace(*plot.gridPath);
        // Without ordinary data there is no density: the header alone.
        grid->write(counts ? densityGridTable(diagram, *counts) : densityGridTableHeader);
    }

    // Every output in place only once the whole diagram has been made.
    if (rotated)
        rotated->commit();
    if (matrix)
        matrix->commit();
    if (grid)
        grid->commit();
    if (output)
        output->commit();
    return diagram.isContoured() ? concentrationReport(diagram) : std::vector<std::string>{};
}

} // namespace
