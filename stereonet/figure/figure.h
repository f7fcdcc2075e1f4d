#pragma once

#include "stereonet/core/density_matrix.h"
#include "stereonet/core/density_methods.h"
#include "stereonet/diagram/settings.h"
#include "stereonet/figure/choices.h"
#include "stereonet/figure/style.h"
#include "stereonet/formats/tables.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stereonet {

// A figure as a description: one net, the data sets drawn on it and an
// ordered list of layers, each drawn from one data set (or all of them)
// with its own style and legend entry. The command line's flags, a figure
// file, Python's Figure and the page all build one of these and hand it to
// the same renderer; nothing below them sees how it was written.

// The net every layer is drawn on.
struct FigureNet {
    Projection projection = Projection::EqualArea;
    Hemisphere hemisphere = Hemisphere::Lower;
    // The 10-degree net in light grey under the data, the marks every 10
    // degrees round the primitive.
    bool grid = false;
    bool ticks = false;
    std::string title;
    // The title, sample size, hemisphere and rotation lines.
    bool header = true;
    // A rotation of every data set before it is drawn.
    std::optional<Rotation> rotation;
};

// The page: how large and in which format the figure is written.
struct FigurePage {
    // The whole figure's width in millimetres.
    double width = 120.0;
    // PNG only.
    int dpi = 300;
    bool transparent = false;
    // Across a data symbol, in millimetres.
    double symbolSize = 1.5;
};

// One data file, or the groups of a table's rows by a column.
struct FigureData {
    // "-" is standard input.
    std::string path;
    // The set's name in the legend: the file's stem unless given; with by,
    // each group is named by its value.
    std::string name;
    TableOptions table;
    // A column of the table: one data set for each of its values, in the
    // order first met.
    std::string by;
    // All must hold.
    std::vector<RowCondition> where;
    // Terzaghi weights of the planes met along this line (a table's weight
    // column is table.weightColumn).
    std::optional<SamplingLine> terzaghi;
    // The palette's next colour unless given; with by, the groups take the
    // palette's colours in turn from here.
    std::optional<Colour> colour;
};

// The contour levels of a density layer: the multiples of a nice step up
// to the maximum when automatic, else as given.
struct FigureLevels {
    bool automatic = true;
    std::vector<ContourLevel> levels;
};

// The slope of a kinematic layer (degrees: the face's dip direction and
// dip, the friction angle, the lateral limits of sliding and of toppling)
// and the legend entries of its critical zones, with their counts.
struct KinematicZones {
    double dipDirection = 0.0;
    double dip = 60.0;
    double friction = 30.0;
    double lateral = 20.0;
    double topplingLateral = 30.0;
    std::string primaryLabel;
    // Empty: the mode draws no secondary zone.
    std::string secondaryLabel;
};

// A fault of a fault layer: its plane and the hanging wall's movement, a
// unit vector east, north, up in the plane.
struct FigureFault {
    double dipDirection = 0.0;
    double dip = 0.0;
    std::array<double, 3> slip{0.0, 0.0, -1.0};
};

struct FigureLayer {
    LayerKind kind = LayerKind::Points;
    // The data set the layer draws, by name; empty for every set (points and
    // circles: a layer for each set in its colour; density: one of all the
    // data together; constructions: of all the data).
    std::string data;
    // The legend's name; empty takes the set's name.
    std::string label;
    // The set's colour unless given (constructions: their own colours).
    std::optional<Colour> colour;
    // Points: the symbol, or by kind when not given (poles to planes as
    // triangles, lines as circles).
    std::optional<SymbolShape> symbol;
    // Millimetres; 0 takes the page's symbol size.
    double size = 0.0;
    bool filled = true;
    // Circles: millimetres (0: the device's width), dash.
    double width = 0.0;
    LineDash dash = LineDash::Solid;
    // Density.
    DensityMethod method = DensityMethod::Cone;
    double sigma = 3.0;
    int grid = 50;
    // The cone's 8-neighbour smoothing.
    bool average = true;
    FigureLevels levels;
    DensityDrawing drawing = DensityDrawing::Lines;
    ColourMap colourMap = ColourMap::Viridis;
    bool contourLabels = false;
    // Density: one layer for each data set, in its colour, instead of one
    // of all the data together.
    bool perSet = false;
    // Small circles: the cones about their axes.
    std::vector<SmallCircle> cones;
    // An ellipse: its confidence level, above 0 and below 1.
    double confidence = 0.95;
    // A kinematic layer: its slope and zones.
    KinematicZones kinematic;
    // A fault layer: the faults (filled from its data set's fault table
    // when the description comes from a figure file), and for the right
    // dihedra the percentage of them at every node of the grid.
    std::vector<FigureFault> faults;
    std::shared_ptr<const DensityMatrix> values;
    // A misfits layer: each fault's misfit to the stress inverted from them
    // (degrees, 0 to 180).
    std::vector<double> misfits;
};

struct FigureDescription {
    FigureNet net;
    FigurePage page;
    std::vector<FigureData> data;
    std::vector<FigureLayer> layers;
    // Colours of data sets by name, over those the data give (the groups of
    // a table by a column are named only once it is read).
    std::vector<std::pair<std::string, Colour>> setColours;
    // The file the figure goes to (a figure file's own output), "-" for
    // standard output; empty when the caller names it.
    std::string output;
};

// The levels of a density whose highest value is maximum: the multiples of
// the smallest "nice" step (1, 2, 2.5 or 5 times a power of ten) that gives
// at most 8 levels below the maximum, leaving out those under the method's
// natural lowest (1 multiple of the uniform density, 2 sigma); the lowest
// alone when the maximum does not reach it. A maximum of 37 gives 5, 10,
// ..., 35; one of 4.3 gives 1, 1.5, ..., 4.
std::vector<ContourLevel> automaticLevels(double maximum, DensityMethod method);
constexpr int maxAutomaticLevels = 8;

// What a layer cannot draw on the net: a density on the equal-angle net or
// of both hemispheres. The refusal without the layer's name, or nothing.
std::optional<std::string> layerOnNetRefusal(const FigureNet& net, const FigureLayer& layer);

// The description checked as a whole: a layer naming a data set that is
// not there, a contoured layer on the equal-angle net, numbers out of
// their ranges. Throws Error (no file, no line) with the key and what is
// accepted: "layers[2].data: there is no data set J4 (J1, J2, J3)". The
// names of the data sets are those the data gave (after by).
void checkFigureDescription(const FigureDescription& figure,
                            const std::vector<std::string>& setNames);

} // namespace stereonet
