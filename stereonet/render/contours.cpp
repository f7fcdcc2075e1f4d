#include "stereonet/render/contours.h"

#include "platform/process.h"
#include "stereonet/core/contour_tracing.h"
#include "stereonet/core/counting.h"
#include "stereonet/formats/matrix_file.h"
#include "stereonet/core/smoothing.h"
#include "stereonet/core/concentration.h"
#include "stereonet/diagram/loading.h"
#include "devices/device.h"
#include "stereonet/render/frame.h"

#include <algorithm>
#include <memory>

namespace {

void countScratchRecords(PlotContext& context, DensityMatrix& matrix) {
    const DiagramGeometry& geometry = context.geometry;
    const CountingCone cone = countingCone(geometry, context.data.sampleSize);
    clearDensityMatrix(matrix, geometry);
    forEachScratchRecord(
        context.files.scratchFile, context.data.sampleSize, [&](const OrientationRecord& record) {
            countOrdinaryDatum(matrix, geometry, cone, record.azimuth, record.colatitude);
        });
}

} // namespace

void drawContours(PlotContext& context, DensityMatrix& matrix) {
    const DiagramParameters& p = context.parameters;
    const DiagramGeometry& geometry = context.geometry;
    const NodePositions nodes = nodePositions(geometry, p.outputDevice == OutputDevice::Screen);
    bool normalised = true;
    if (p.average == "Yes")
        normalised = smoothDensityMatrix(matrix, geometry);
    context.statistics.matrixNotNormalised = !normalised;

    ContourSettings settings;
    settings.frame = context.frame;
    settings.radius = geometry.radius;
    settings.level = p.contourLevel;
    settings.levelCount = std::clamp(p.contourCount, 0, maxContourLevels);
    const ContourOutput output{
        [&context](int x1, int y1, int x2, int y2) { drawLine(context, x1, y1, x2, y2); },
        [&context](int x, int y, int colour) { drawPoint(context, x, y, colour); }};
    traceContours(matrix, geometry, nodes, settings, output);
}

void plotContouredDiagram(PlotContext& context) {
    if (!gridSpacingFits(context.geometry))
        endProgram(0, {"Grid spacing is too large"});
    auto matrix = std::make_unique<DensityMatrix>();
    countScratchRecords(context, *matrix);
    if (context.parameters.writeMatrix == "Yes") {
        writeMatrixFile(context.files.matrixFile,
                        matrixFileLines(context.parameters, context.versionText, context.geometry,
                                        *matrix, context.data));
        completeMatrixFile(context);
    }
    startDiagram(context);
    drawPrimitiveCircle(context);
    drawContours(context, *matrix);
    computeConcentrationStatistics(*matrix, context.geometry, context.statistics);
}
