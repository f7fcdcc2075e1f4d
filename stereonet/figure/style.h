#pragma once

#include <string>

namespace stereonet {

// A colour in sRGB, each part from 0 to 1.
struct Colour {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    bool operator==(const Colour&) const = default;
};

// The colours of filled density bands.
enum class ColourMap { Viridis, Grey };

// The symbols a points layer draws its data with.
enum class SymbolShape { Circle, Triangle, Square, Diamond, Cross, Plus, Star };

enum class LineDash { Solid, Dashed, Dotted };

// What one layer of a figure draws.
// The kinematic kinds draw the critical zones of one mode of the kinematic
// analysis of a slope with the circles and lines that bound them. The fault
// kinds draw fault-slip data: the faults as great circles with an arrow at
// the slip line in the hanging wall's movement, the Hoeppener plot (the
// poles with those arrows), the right dihedra contoured, and the misfits of
// the stress that best explains them as a histogram of their angles beside
// the net.
enum class LayerKind {
    Density,
    Points,
    GreatCircles,
    SmallCircles,
    Eigen,
    Mean,
    // The Kent confidence ellipse of the mean of each set.
    Ellipse,
    Maximum,
    PlanarSliding,
    WedgeSliding,
    FlexuralToppling,
    DirectToppling,
    Faults,
    Hoeppener,
    RightDihedra,
    Misfits
};
constexpr bool isFaultLayer(LayerKind kind) {
    return kind == LayerKind::Faults || kind == LayerKind::Hoeppener ||
           kind == LayerKind::RightDihedra || kind == LayerKind::Misfits;
}
constexpr bool isKinematicLayer(LayerKind kind) {
    return kind == LayerKind::PlanarSliding || kind == LayerKind::WedgeSliding ||
           kind == LayerKind::FlexuralToppling || kind == LayerKind::DirectToppling;
}

// How one layer of a figure looks, handed to the canvas before the layer is
// drawn. The classic devices ignore it. A figure device draws the layer as
// one named group (id, and label for drawing programs) in its colour, and
// gives it a legend entry named label; an empty label keeps the entry the
// device writes for a figure of one data set ("poles to planes", "lines",
// "planes"), and classic (true for a figure of one data set without any
// style asked for) keeps that figure's look as it always was.
struct LayerStyle {
    LayerKind kind = LayerKind::Points;
    // Unique in the figure: letters, digits and hyphens.
    std::string id;
    std::string label;
    bool classic = true;
    Colour colour;
    // Points.
    SymbolShape symbol = SymbolShape::Circle;
    // The symbol by the datum's kind instead (poles to planes as triangles,
    // lines as circles), in the layer's colour.
    bool symbolByKind = false;
    // Millimetres across; 0 takes the figure's symbol size.
    double symbolSize = 0.0;
    bool filled = true;
    // Great and small circles, density lines: millimetres; 0 takes the
    // device's width for the kind.
    double lineWidth = 0.0;
    LineDash dash = LineDash::Solid;
    // Density.
    bool fillBands = false;
    bool contourLines = true;
    ColourMap colourMap = ColourMap::Viridis;
    // Each contour line's level written on it, upright, where the line is
    // long enough.
    bool contourLabels = false;
};

} // namespace stereonet
