#pragma once

// Per-diagram constants of the projection and the counting grid.
struct DiagramGeometry {
    double radius = 0.0;
    double halfPi = 0.0;
    double twoPi = 0.0;
    double degreesPerRadian = 0.0;
    double equalAreaScale = 0.0;
};
