#include "stereonet/diagram/diagram.h"

namespace stereonet {

Diagram prepareDiagram(const DiagramSettings& settings) {
    Diagram diagram;
    diagram.settings = settings;
    if (settings.hemisphere == Hemisphere::Both)
        diagram.settings.figure = Figure::Scatter;
    diagram.geometry = prepareDiagramGeometry(settings.diameter, settings.gridSize);
    if (settings.rotation)
        diagram.rotation = rotationAxis(*settings.rotation);
    return diagram;
}

} // namespace stereonet
