#include "stereonet/core/geometry.h"

#include "stereonet/core/counting_grid.h"

#include <cmath>
#include <numbers>

namespace stereonet {

double compassAzimuth(char letter) {
    switch (letter) {
    case 'N':
        return 0.0;
    case 'E':
        return 90.0;
    case 'S':
        return 180.0;
    default:
        return 270.0;
    }
}

double tangent(double x) {
    return std::sin(x) / std::cos(x);
}

double arcCosine(double x) {
    if (x == 0.0)
        return std::numbers::pi / 2.0;
    if (x < 0.0) {
        if (x <= -1.0)
            return std::numbers::pi;
        return std::atan(std::sqrt(1.0 - x * x) / x) + std::numbers::pi;
    }
    if (x >= 1.0)
        return 0.0;
    return std::atan(std::sqrt(1.0 - x * x) / x);
}

double arcSine(double x) {
    if (x <= -1.0)
        return -std::numbers::pi / 2.0;
    if (x >= 1.0)
        return std::numbers::pi / 2.0;
    return std::atan(x / std::sqrt(1.0 - x * x));
}

double angularDistance(double a, double b, double c) {
    return arcCosine(std::cos(a) * std::cos(b) + std::sin(a) * std::sin(b) * std::cos(c));
}

double sphericalAngle(double a, double b, double c) {
    return arcCosine((std::cos(a) - std::cos(b) * std::cos(c)) / (std::sin(b) * std::sin(c)));
}

ProjectedPoint projectEqualArea(const DiagramGeometry& geometry, double azimuth,
                                double colatitude) {
    double distance = geometry.equalAreaScale * std::sin(colatitude / 2.0);
    return {distance * std::sin(azimuth), distance * std::cos(azimuth)};
}

Direction unprojectEqualArea(const DiagramGeometry& geometry, double east, double north) {
    double distance = std::sqrt(east * east + north * north);
    if (distance == 0.0)
        return {0.0, 0.0};
    double azimuth = arcCosine(north / distance);
    if (east < 0.0)
        azimuth = 2.0 * std::numbers::pi - azimuth;
    return {azimuth, 2.0 * arcSine(distance / geometry.equalAreaScale)};
}

DiagramGeometry prepareDiagramGeometry(double diameter, int gridSize) {
    DiagramGeometry geometry;
    geometry.radius = diameter / 2.0;
    geometry.halfPi = std::numbers::pi / 2.0;
    geometry.twoPi = 2.0 * std::numbers::pi;
    geometry.degreesPerRadian = stereonet::degreesPerRadian;
    geometry.equalAreaScale = geometry.radius / std::sin(geometry.halfPi / 2.0);
    prepareCountingGrid(geometry, diameter, gridSize);
    return geometry;
}

} // namespace stereonet
