/*
 * Draws one diagram from start to finish on a canvas, each stage sharing one Drawing. The
 * primitive circle comes before any data because it sets the radii that place them.
 */
#include "stereonet/render/render_diagram.h"

#include "stereonet/core/concentration.h"
#include "stereonet/diagram/density.h"
#include "stereonet/render/contours.h"
#include "stereonet/render/frame.h"
#include "stereonet/render/scatter.h"

namespace stereonet {

void renderDiagram(Diagram& diagram, RecordSource& records, DensityMatrix* counts, Canvas& canvas) {
    Drawing drawing(diagram, canvas);
    startDrawing(drawing);
    drawPrimitiveCircle(drawing);
    const Figure figure = diagram.settings.figure;
    if (diagram.isContoured() && counts) {
        prepareDensityForContouring(diagram, *counts);
        // A canvas that draws the density itself returns true, and the line tracing is skipped.
        if (!canvas.density(diagram, drawing.frame, *counts))
            drawContours(drawing, *counts);
        // Taken from the prepared matrix, and before finish, which receives the diagram with these
        // statistics filled in.
        computeConcentrationStatistics(*counts, diagram.geometry, diagram.statistics);
    }
    if (figure == Figure::GreatCircles && diagram.data.sampleSize > 0)
        plotGreatCircles(drawing, records);
    if (figure == Figure::Scatter)
        plotScatter(drawing, records);
    if (diagram.data.specialCount > 0)
        plotSpecialData(drawing);
    canvas.finish(diagram);
}

} // namespace stereonet
