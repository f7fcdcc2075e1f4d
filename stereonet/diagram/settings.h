#pragma once

#include "stereonet/core/counting_grid.h"
#include "stereonet/core/density_methods.h"
#include "stereonet/core/geometry.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stereonet {

enum class Figure { Contoured, Scatter, GreatCircles };
enum class Hemisphere { Upper, Lower, Both };

// The hemisphere as the files and screens write it: "Upper", "Lower" and
// "Both " (five characters, as in the first word of a data file).
std::string_view hemisphereWord(Hemisphere hemisphere);
std::optional<Hemisphere> hemisphereOfWord(std::string_view word);
// The hemisphere a command line or the Python module names: "lower",
// "upper" or "both"; nothing for another word.
std::optional<Hemisphere> hemisphereOfName(std::string_view name);

// A contour level: its value in multiples of the uniform density, and the
// text the diagram's header shows for it (as the user typed it).
struct ContourLevel {
    double value = 0.0;
    std::string label;
};

constexpr int maxContourLevels = 10;
constexpr int minGridSize = 20;
constexpr double minDiameter = 20.0;
constexpr double maxDiameter = 200.0;

// A rotation of the data about an axis, in degrees: the axis's trend
// (0 to 360) and plunge (-90 to 90; an axis given upwards is the same axis
// downwards), and the angle (-360 to 360; positive turns clockwise seen
// down the axis).
struct Rotation {
    double trend = 0.0;
    double plunge = 0.0;
    double angle = 0.0;
};

// A small circle drawn over a diagram: the cone of the given semi-angle
// (degrees, above 0 and at most 90) about an axis (trend 0 to 360, plunge
// -90 to 90, in degrees, in the diagram's own frame: it is not rotated with
// the data).
struct SmallCircle {
    double trend = 0.0;
    double plunge = 0.0;
    double angle = 0.0;
};

// The line along which planes were sampled (a scanline, a borehole, a
// tunnel's axis): trend 0 to 360, plunge -90 to 90, in degrees, in the
// data's own frame (before any rotation). Each plane gets the weight
// 1 / |cos d|, d the angle between the line and the plane's normal, which
// makes up for the planes a line meets the less the closer they lie to
// parallel to it (Terzaghi 1965), at most largestWeight: planes within
// asin(1 / largestWeight) of parallel (5.7 degrees for 10) are those
// Terzaghi's blind zone leaves hardly sampled, and one of them must not
// outweigh a whole set.
struct SamplingLine {
    double trend = 0.0;
    double plunge = 0.0;
    double largestWeight = 10.0;
};
// The Terzaghi weight of a plane of the given pole (a unit vector in the
// frame unitVector gives) met along the line.
double terzaghiWeight(const SamplingLine& line, const std::array<double, 3>& pole);
// Why a line among the data of a sampling line is refused.
inline constexpr const char* terzaghiLineRefusal =
    "a line, not a plane: --terzaghi weighs planes by their angle to the sampling line";

// Everything that decides one diagram, typed. The interactive form and the
// command line each fill one of these; nothing below them sees form texts.
struct DiagramSettings {
    std::string title;
    // The data file's name as the matrix file records it.
    std::string dataFileName;
    Figure figure = Figure::Contoured;
    Hemisphere hemisphere = Hemisphere::Lower;
    // Millimetres across the primitive circle.
    double diameter = 100.0;
    // Counting grid nodes across the diameter.
    int gridSize = 50;
    // Lowest first; at most maxContourLevels.
    std::vector<ContourLevel> contourLevels;
    // The 8-neighbour smoothing of the counts before contouring.
    bool average = true;
    std::optional<Rotation> rotation;
    // The net: a contoured diagram is equal-area only.
    Projection projection = Projection::EqualArea;
    // Constructions over the data: small circles, the three eigenvectors of
    // the orientation tensor with the best-fit great circle, the Fisher
    // mean with its cone of confidence.
    std::vector<SmallCircle> smallCircles;
    bool eigenvectors = false;
    bool fisherMean = false;
    // How the density is estimated; the classic cone unless the command
    // line asks for another. sigma is the S of the Kamb cap and the kernel.
    DensityMethod densityMethod = DensityMethod::Cone;
    double sigma = 3.0;
    // The cone counted as the interactive program counts it, byte for byte:
    // the candidate nodes in a square of half-width radius tan(alpha) round
    // the datum, which misses the nodes along the primitive circle where
    // the projected cone is wider. Otherwise every node within the cone of a
    // datum or its antipode counts it.
    bool classicCone = false;
    // Weights from the sampling line; a table's weight column is among its
    // TableOptions.
    std::optional<SamplingLine> terzaghi;
    // The level of the Kent confidence ellipse, above 0 and below 1.
    double confidence = 0.95;
};

// 1 to 10 levels of 1 ... 10 times uniform, as the form starts.
std::vector<ContourLevel> defaultContourLevels();
// What the legend adds after the contour levels to name the method and its
// unit: nothing for the classic cone, whose levels have always been
// multiples of the uniform density.
std::string densityLegend(const DiagramSettings& settings);

// 2, 4, 6, 8 and 10 sigma, the levels of the sigma methods.
std::vector<ContourLevel> defaultSigmaLevels();

} // namespace stereonet
