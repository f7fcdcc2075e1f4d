#pragma once

#include "platform/files.h"
#include "stereonet/formats/tables.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace stereonet {

// Fault-slip data and what they tell of the strain and the stress: the
// kinematic axes of each fault and of the population (Marrett, R. and
// Allmendinger, R. W., 1990, Kinematic analysis of fault-slip data, Journal
// of Structural Geology 12, 973-986), the right dihedra (Angelier, J. and
// Mechler, P., 1977, Bulletin de la Societe geologique de France 19,
// 1309-1318) and the reduced stress tensor by the linear inversion of
// Michael, A. J., 1984, Determination of stress from slip data: faults and
// folds, Journal of Geophysical Research 89, 11517-11526.
//
// Vectors are unit vectors in east, north, up. Angles are in degrees;
// trends from north, clockwise; plunges downwards. The hanging wall of a
// fault is the block on the side its dip direction points to (for a
// vertical fault, the block that side of it); the slip is the movement of
// the hanging wall relative to the footwall.

using Vector3 = std::array<double, 3>;

// A line as trend and plunge, plunging 0 to 90 (the lower end of an axis).
struct TrendPlunge {
    double trend = 0.0;
    double plunge = 0.0;
};

Vector3 vectorOfLine(double trend, double plunge);
// The axis of a vector: its lower end (or either end of a horizontal one).
TrendPlunge lineOfVector(const Vector3& v);

enum class SlipSense : std::uint8_t { Normal, Reverse, Dextral, Sinistral };
// "normal", "reverse", "dextral", "sinistral".
const char* slipSenseWord(SlipSense sense);
// N, R, D, S or the words, in any case; nothing for another text.
std::optional<SlipSense> slipSenseOfText(std::string_view text);

// One fault: its plane, and the slip as a unit vector in the plane.
struct Fault {
    double dipDirection = 0.0;
    double dip = 0.0;
    // The hanging wall's movement, in the plane.
    Vector3 slip{0.0, 0.0, -1.0};
    // The line of the table the fault's row starts on (0: not from a table).
    long line = 0;
    // The angle the slip line as given was off its plane, before it was
    // projected onto it.
    double offPlane = 0.0;
};

// The normal of a fault pointing into its hanging wall (upward, or
// horizontal toward the dip direction of a vertical fault).
Vector3 hangingWallNormal(double dipDirection, double dip);

// A fault of a plane and a slip line given as an axis (trend, plunge) and
// the sense of slip: normal and reverse pick the end by the dip component
// (down dip: normal), dextral and sinistral by the strike component
// (dextral: the hanging wall moves toward the right-hand-rule strike plus
// 180). The line is projected onto the plane. Throws Error(context) when
// the line is more than tolerance degrees off the plane, or when the sense
// cannot pick an end (a line along the strike called normal or reverse, a
// line down the dip called dextral or sinistral).
Fault faultOfAxis(double dipDirection, double dip, double trend, double plunge, SlipSense sense,
                  double tolerance, const std::string& context = "slip");

// The slip line of a rake in the plane: the angle from the right-hand-rule
// strike direction toward the dip (0 to 180 gives the lower-hemisphere
// line; any angle gives a direction, cos r along the strike plus sin r down
// the dip).
Vector3 rakeDirection(double dipDirection, double dip, double rake);

// A signed rake as in seismology (Aki, K. and Richards, P. G., 1980,
// Quantitative Seismology, section 4.2): the hanging wall's slip at the
// angle rake from the right-hand-rule strike direction, measured up the
// plane, -180 to 180: positive reverse, negative normal, 0 sinistral, 180
// dextral.
Fault faultOfSignedRake(double dipDirection, double dip, double rake);

// How a fault-slip table is read: the table reader's options for the plane
// and the largest angle of a slip line off its plane.
struct FaultTableOptions {
    TableOptions table;
    double slipTolerance = 10.0;
};

// The faults of a table: each row a plane (any way the table reader takes
// one) and its slip, given by
// - trend and plunge columns and a sense column (N, R, D, S, normal,
//   reverse, dextral, sinistral);
// - a rake column and a sense column: the rake (0 to 180, or -180 to 180
//   as an axis) from the right-hand-rule strike, or with the end of the
//   strike it is measured from, 0 to 90, as 30N (a letter N, E, S, W);
// - a rake column and no sense column: the signed rake of seismology.
// Every row is checked as it is read: a fault throws Error(file, line,
// "column C (NAME): ...") for a rake outside -180 to 180, a sense not
// accepted, a slip line more than slipTolerance off its plane.
std::vector<Fault> readFaultTable(orivex::platform::InputFile& file, const FaultTableOptions& options);

// The kinematic axes of a fault (Marrett and Allmendinger 1990): P and T at
// 45 degrees from the plane in the plane of the slip and the normal,
// P = (n - s) / sqrt 2 (shortening), T = (n + s) / sqrt 2 (extension),
// B = n x s, for the normal n into the hanging wall and its slip s.
struct KinematicAxes {
    Vector3 p;
    Vector3 t;
    Vector3 b;
};
KinematicAxes kinematicAxes(const Fault& fault);

// An axis and its eigenvalue.
struct PrincipalAxis {
    Vector3 axis;
    double value = 0.0;
};

// The moment-tensor summation of the population (Marrett and Allmendinger
// 1990): the eigenvectors of the mean of the symmetric tensors
// (n s^T + s n^T) / 2 of unit faults; T of the largest eigenvalue
// (extension positive), P of the smallest, B between. At least one fault.
struct PopulationAxes {
    PrincipalAxis p;
    PrincipalAxis b;
    PrincipalAxis t;
};
PopulationAxes momentTensorAxes(std::span<const Fault> faults);

// Whether a direction lies in the compressional quadrants of a fault: the
// two quadrants of the plane and the auxiliary plane that hold P,
// (x . n)(x . s) < 0. Sign-free in x.
bool inCompressionalQuadrant(const Fault& fault, const Vector3& x);

// The right dihedra: the percentage of the faults whose compressional
// quadrants hold the direction.
double rightDihedraPercent(std::span<const Fault> faults, const Vector3& x);

// The reduced stress tensor (compression positive) as its principal
// directions, sigma 1 the most compressive, and the stress ratio
// R = (s2 - s3) / (s1 - s3), 0 to 1.
struct StressAxes {
    Vector3 sigma1;
    Vector3 sigma2;
    Vector3 sigma3;
    double r = 0.0;
};

// The least number of faults the inversion takes.
constexpr std::size_t fewestFaultsForInversion = 4;

// Michael's (1984) linear inversion: the deviatoric stress (trace 0, five
// unknowns) whose shear traction on every plane, taken as of one
// magnitude, best fits the slip in the least-squares sense. weights gives
// each fault's count in the sum (a bootstrap resample), empty: 1 each.
// Throws Error("stress") for fewer than fewestFaultsForInversion faults.
StressAxes invertStress(std::span<const Fault> faults, std::span<const std::uint32_t> weights = {});

// The misfit of each fault, in degrees, 0 to 180: the angle between its
// slip and the shear traction of the stress on its plane.
std::vector<double> misfitAngles(std::span<const Fault> faults, const StressAxes& stress);

// Bootstrap resampling of the inversion: resamples times the faults drawn
// with replacement (the draws of resample k made from the seed and k, so
// the same for any number of threads), each inverted. Sigma's confidence:
// the angle from the inversion's axis that holds 95 % of the resampled
// axes; R's: the 2.5 and 97.5 percentiles.
struct StressBootstrap {
    std::uint32_t resamples = 0;
    std::uint64_t seed = 0;
    std::vector<StressAxes> samples;
    std::array<double, 3> confidence95{0.0, 0.0, 0.0};
    double rLow = 0.0;
    double rHigh = 0.0;
};
StressBootstrap bootstrapStress(std::span<const Fault> faults, const StressAxes& best,
                                std::uint32_t resamples, std::uint64_t seed, int threads = 0);

// Synthetic faults of a known stress, for tests and benchmarks: count
// planes of normals uniform on the upper hemisphere, each slipping along
// the stress's shear traction on it (planes of little shear, under a
// twentieth of the largest, left out), the slip turned in its plane by a
// Gaussian angle of noiseDegrees standard deviation; from the seed.
std::vector<Fault> syntheticFaults(const StressAxes& stress, std::size_t count, double noiseDegrees,
                                   std::uint64_t seed);

// The principal axes of sigma 1 and sigma 3 given (sigma 3 made normal to
// sigma 1 first), sigma 2 = sigma 3 x sigma 1, and R.
StressAxes stressOfAxes(const Vector3& sigma1, const Vector3& sigma3, double r);

// The angle between two axes, 0 to 90 degrees.
double axisAngle(const Vector3& a, const Vector3& b);

} // namespace stereonet
