/*
 * Reads fault-slip tables into planes with oriented slip vectors and derives from them kinematic
 * axes, a least-squares stress, misfits and a bootstrap. Vectors have x east, y north and z up; a
 * slip keeps its direction as the movement of the hanging wall, while lineOfVector reports only
 * the downward end of a line. The analysis functions rely on unit slips lying in their planes,
 * which faultOfAxis, orientedFault and faultOfSignedRake provide to the table reader. The
 * inversion and the bootstrap share faultTerms and stressOfTerms: the faults' shares of the normal
 * equations simply add up, so a resample only sums terms computed beforehand.
 */
#include "stereonet/analysis/faults.h"

#include "stereonet/core/errors.h"
#include "stereonet/core/geometry.h"
#include "stereonet/core/numbers.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/diagram/directions.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

using orivex::platform::InputFile;

namespace stereonet {

namespace {

// Exact degrees, not the loader's classic constant: the axes are new
// figures with no classic bytes to match.
constexpr double radians = std::numbers::pi / 180.0;
constexpr double degrees = 180.0 / std::numbers::pi;
// A component of the slip smaller than this leaves its sense open.
constexpr double openComponent = 1e-9;

double dot(const Vector3& a, const Vector3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vector3 scaled(const Vector3& a, double k) {
    return {a[0] * k, a[1] * k, a[2] * k};
}
Vector3 sum(const Vector3& a, const Vector3& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
// A zero vector comes back unchanged instead of as NaN.
Vector3 unit(const Vector3& a) {
    const double length = std::sqrt(dot(a, a));
    return length > 0 ? scaled(a, 1.0 / length) : a;
}

// The right-hand-rule strike direction and the line of dip, downwards.
Vector3 strikeVector(double dipDirection) {
    // A plane dipping toward 90 strikes toward 0, giving (0, 1, 0): the plane falls away to the
    // right of its strike.
    const double a = (dipDirection - 90.0) * radians;
    return {std::sin(a), std::cos(a), 0.0};
}
// A unit vector at right angles to strikeVector; z points up, so a dip of 90 gives (0, 0, -1).
Vector3 dipVector(double dipDirection, double dip) {
    const double a = dipDirection * radians;
    const double d = dip * radians;
    return {std::sin(a) * std::cos(d), std::cos(a) * std::cos(d), -std::sin(d)};
}

// Shortens numbers for error messages: 30.0 becomes "30" and 12.34 becomes "12.3".
std::string shortNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string shown = text;
    if (shown.size() > 2 && shown.compare(shown.size() - 2, 2, ".0") == 0)
        shown.resize(shown.size() - 2);
    return shown;
}

// The slip's end of an axis in the plane picked by the sense.
Fault orientedFault(double dipDirection, double dip, Vector3 axis, SlipSense sense,
                    const std::string& context) {
    // Normal and reverse are told apart along the dip, dextral and sinistral along the strike, so
    // only that component of the axis counts.
    const bool bySlip = sense == SlipSense::Normal || sense == SlipSense::Reverse;
    const double component =
        bySlip ? dot(axis, dipVector(dipDirection, dip)) : dot(axis, strikeVector(dipDirection));
    // So close to zero the sign would be rounding noise, and the slip could come out reversed; the
    // row is refused instead.
    if (std::fabs(component) < openComponent)
        throw Error(context, std::string("a slip line along the ") +
                                 (bySlip ? "strike is neither normal nor reverse"
                                         : "dip is neither dextral nor sinistral") +
                                 ": the sense " + slipSenseWord(sense) +
                                 " cannot tell its direction");
    // The positive directions are down the dip, where the hanging wall of a normal fault goes, and
    // along the strike. For a plane striking north and dipping east, a hanging wall moving north
    // is on the far side seen from the footwall and moves left: sinistral.
    const bool forward = sense == SlipSense::Normal || sense == SlipSense::Sinistral;
    // Turns the axis over when it points against the sense: an axis straight down the dip with
    // Reverse has component 1, forward is false, and the slip becomes the up-dip end.
    if ((component > 0) != forward)
        axis = scaled(axis, -1.0);
    // offPlane and line are left for the callers to fill, in faultOfAxis and readFaultTable.
    Fault fault;
    fault.dipDirection = dipDirection;
    fault.dip = dip;
    fault.slip = axis;
    return fault;
}

// The stress tensor as five unknowns (tension positive, trace 0): s11,
// s12, s13, s22, s23, with s33 = -s11 - s22. Column k of a fault's 3 x 5
// matrix is the shear traction on its plane of the k-th basis tensor.
using FaultRows = Eigen::Matrix<double, 3, 5>;

// The order of the cases is the order of the unknowns that stressOfTerms unpacks into its matrix.
// The two diagonal cases put -1 at s33 to keep the trace 0.
Eigen::Matrix3d basisTensor(int k) {
    Eigen::Matrix3d e = Eigen::Matrix3d::Zero();
    switch (k) {
    case 0:
        e(0, 0) = 1;
        e(2, 2) = -1;
        break;
    case 1:
        e(0, 1) = e(1, 0) = 1;
        break;
    case 2:
        e(0, 2) = e(2, 0) = 1;
        break;
    case 3:
        e(1, 1) = 1;
        e(2, 2) = -1;
        break;
    default:
        e(1, 2) = e(2, 1) = 1;
        break;
    }
    return e;
}

Eigen::Vector3d eigenOf(const Vector3& v) {
    return {v[0], v[1], v[2]};
}
Vector3 vectorOfEigen(const Eigen::Vector3d& v) {
    return {v[0], v[1], v[2]};
}

// The shear traction on a plane of normal n of a tensor.
Eigen::Vector3d shearTraction(const Eigen::Matrix3d& stress, const Eigen::Vector3d& n) {
    // Taking away the part along n leaves the part in the plane; this holds only for an n of unit
    // length.
    const Eigen::Vector3d traction = stress * n;
    return traction - traction.dot(n) * n;
}

// Shear traction is linear in the tensor, so these rows times the five unknowns give the traction
// on this plane. The fit equates it with the unit slip, which assumes shear of equal size on the
// planes and thereby fixes the scale of the solution.
FaultRows faultRows(const Fault& fault) {
    const Eigen::Vector3d n = eigenOf(hangingWallNormal(fault.dipDirection, fault.dip));
    FaultRows rows;
    for (int k = 0; k < 5; ++k)
        rows.col(k) = shearTraction(basisTensor(k), n);
    return rows;
}

// One fault's part of the normal equations: the 15 entries of the upper
// triangle of A^T A, then the 5 of A^T s.
constexpr int termCount = 20;
using FaultTerms = std::array<double, termCount>;

FaultTerms faultTerms(const Fault& fault) {
    const FaultRows a = faultRows(fault);
    const Eigen::Matrix<double, 5, 5> ata = a.transpose() * a;
    const Eigen::Matrix<double, 5, 1> ats = a.transpose() * eigenOf(fault.slip);
    FaultTerms terms{};
    int t = 0;
    // Packs row by row: (0,0) to (0,4), then (1,1) to (1,4) and so on, 5+4+3+2+1 = 15 entries.
    // stressOfTerms reads them back in this order.
    for (int i = 0; i < 5; ++i)
        for (int j = i; j < 5; ++j)
            terms[t++] = ata(i, j);
    for (int i = 0; i < 5; ++i)
        terms[t++] = ats(i);
    return terms;
}

// Solves for the five unknowns and takes the principal axes of the resulting tensor. It accepts
// the terms of one fault set or the sum of several, since only the totals matter.
StressAxes stressOfTerms(const FaultTerms& terms) {
    Eigen::Matrix<double, 5, 5> ata;
    Eigen::Matrix<double, 5, 1> ats;
    int t = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = i; j < 5; ++j)
            ata(i, j) = ata(j, i) = terms[t++];
    for (int i = 0; i < 5; ++i)
        ats(i) = terms[t++];
    // A sum of A^T A products is symmetric and has no negative eigenvalues, the kind of matrix
    // LDLT is meant for.
    const Eigen::Matrix<double, 5, 1> x = ata.ldlt().solve(ats);
    Eigen::Matrix3d stress;
    // Filled row by row: s11 s12 s13, s12 s22 s23, s13 s23 s33, the last from the zero trace.
    stress << x(0), x(1), x(2), x(1), x(3), x(4), x(2), x(4), -x(0) - x(3);
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(stress);
    // Ascending in tension: the first is the most compressive.
    const Eigen::Vector3d e = solver.eigenvalues();
    StressAxes axes;
    axes.sigma1 = vectorOfEigen(solver.eigenvectors().col(0));
    axes.sigma2 = vectorOfEigen(solver.eigenvectors().col(1));
    axes.sigma3 = vectorOfEigen(solver.eigenvectors().col(2));
    // With tension positive this equals (sigma2 - sigma3) / (sigma1 - sigma3): eigenvalues -3, 1,
    // 2 give (2 - 1) / (2 + 3) = 0.2. It runs from 0, where sigma2 equals sigma3, to 1, where
    // sigma2 equals sigma1. Three equal eigenvalues give 0 instead of 0/0.
    axes.r = e(2) - e(0) > 0 ? (e(2) - e(1)) / (e(2) - e(0)) : 0.0;
    return axes;
}

// The reduced tensor of the axes, tension positive: -(s1 v1 v1^T + R v2
// v2^T) with s1 = 1, s3 = 0; its shear directions are those of the stress.
Eigen::Matrix3d tensorOf(const StressAxes& stress) {
    // sigma3 has no term because its value is set to 0. Leaving out an equal pressure and a
    // positive scale changes no shear direction, and misfitAngles compares directions only.
    const Eigen::Vector3d v1 = eigenOf(stress.sigma1);
    const Eigen::Vector3d v2 = eigenOf(stress.sigma2);
    return -(v1 * v1.transpose() + stress.r * v2 * v2.transpose());
}

// The SplitMix64 generator. Each call advances the caller's state and returns 64 mixed bits; the
// wraparound of unsigned arithmetic is part of the method.
std::uint64_t splitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Takes its own copy because it sorts. Interpolates between neighbours: five values at 0.95 give
// place 3.8, so the fourth value plus 0.8 of the step to the fifth.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const double place = fraction * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(place));
    // Keeps fraction 1 on the last value instead of reading past it.
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (place - static_cast<double>(below));
}

} // namespace

// Plunge counts downwards, hence the negative z: 90/30 gives (0.866, 0, -0.5).
Vector3 vectorOfLine(double trend, double plunge) {
    const double t = trend * radians;
    const double p = plunge * radians;
    return {std::sin(t) * std::cos(p), std::cos(t) * std::cos(p), -std::sin(p)};
}

// Flips an upward vector first, so opposite vectors give the same line: (0.866, 0, 0.5) becomes
// 270/30. Code that needs the direction of a slip must look at the vector itself.
TrendPlunge lineOfVector(const Vector3& v) {
    Vector3 down = unit(v);
    if (down[2] > 0)
        down = scaled(down, -1.0);
    double trend = std::atan2(down[0], down[1]) * degrees;
    if (trend < 0)
        trend += 360.0;
    // A tiny negative trend can round to exactly 360 when 360 is added; this brings it back to 0
    // and keeps the trend below 360.
    if (trend >= 360.0)
        trend -= 360.0;
    // max: a horizontal line plunges 0, not -0.
    const double plunge = std::max(0.0, std::asin(std::clamp(-down[2], -1.0, 1.0)) * degrees);
    return {trend, plunge};
}

const char* slipSenseWord(SlipSense sense) {
    switch (sense) {
    case SlipSense::Normal:
        return "normal";
    case SlipSense::Reverse:
        return "reverse";
    case SlipSense::Dextral:
        return "dextral";
    case SlipSense::Sinistral:
        return "sinistral";
    }
    // Reached only by a value outside the four enumerators.
    return "normal";
}

// Takes the whole word or its first letter in either case; the four first letters differ, so one
// letter is enough. Other shortenings such as "norm" give nullopt, and so do surrounding blanks,
// which readFaultTable trims beforehand.
std::optional<SlipSense> slipSenseOfText(std::string_view text) {
    std::string word(text);
    // tolower is undefined for negative values other than EOF, so the character goes through
    // unsigned char.
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (SlipSense sense :
         {SlipSense::Normal, SlipSense::Reverse, SlipSense::Dextral, SlipSense::Sinistral}) {
        const std::string name = slipSenseWord(sense);
        if (word == name || (word.size() == 1 && word[0] == name[0]))
            return sense;
    }
    return std::nullopt;
}

// The unit normal pointing into the hanging wall, upwards for a dip below 90: a level plane gives
// (0, 0, 1). The signs of the kinematic axes and the shear tractions rest on this choice.
Vector3 hangingWallNormal(double dipDirection, double dip) {
    const double a = dipDirection * radians;
    const double d = dip * radians;
    return {std::sin(a) * std::sin(d), std::cos(a) * std::sin(d), std::cos(d)};
}

// Accepts a measured line that misses its plane by up to the tolerance and moves it into the
// plane. Which end of the line was measured makes no difference, as the sense picks the end.
Fault faultOfAxis(double dipDirection, double dip, double trend, double plunge, SlipSense sense,
                  double tolerance, const std::string& context) {
    const Vector3 n = hangingWallNormal(dipDirection, dip);
    const Vector3 line = vectorOfLine(trend, plunge);
    // The dot product with the normal is the sine of the angle between line and plane; min keeps a
    // rounding excess over 1 from turning asin into NaN.
    const double off = std::asin(std::min(1.0, std::fabs(dot(line, n)))) * degrees;
    if (off > tolerance)
        throw Error(context, "the slip line " + shortNumber(trend) + "/" + shortNumber(plunge) +
                                 " is " + shortNumber(off) + " degrees off its plane " +
                                 shortNumber(dipDirection) + "/" + shortNumber(dip) +
                                 ", more than " + shortNumber(tolerance) +
                                 " (--slip-tolerance DEG)");
    // Removing the part along the normal and scaling back to length 1 gives the unit slip at right
    // angles to n that kinematicAxes and the inversion assume.
    const Vector3 inPlane = unit(sum(line, scaled(n, -dot(line, n))));
    Fault fault = orientedFault(dipDirection, dip, inPlane, sense, context);
    // Keeps the angle measured before the line was moved, which the slip no longer shows.
    fault.offPlane = off;
    return fault;
}

// Rake 0 is the strike direction and 90 is straight down the dip; 180 is the opposite end of the
// strike.
Vector3 rakeDirection(double dipDirection, double dip, double rake) {
    const double r = rake * radians;
    return unit(sum(scaled(strikeVector(dipDirection), std::cos(r)),
                    scaled(dipVector(dipDirection, dip), std::sin(r))));
}

// The sign of the rake carries the sense here: 90 is up the dip (reverse), -90 down it (normal), 0
// sinistral and 180 dextral.
Fault faultOfSignedRake(double dipDirection, double dip, double rake) {
    Fault fault;
    fault.dipDirection = dipDirection;
    fault.dip = dip;
    // Measured up the plane: the rake's direction of the negative angle.
    fault.slip = rakeDirection(dipDirection, dip, -rake);
    return fault;
}

// Reads each row as a plane plus its slip line, given by trend and plunge or by a rake. What the
// columns must provide is checked once against the header; what depends on the form of a rake is
// checked per row. Bad input throws Error with the file and the line.
std::vector<Fault> readFaultTable(InputFile& file, const FaultTableOptions& options) {
    TableOptions tableOptions = options.table;
    tableOptions.planesOnly = true;
    TableReader reader(file, tableOptions);
    const std::vector<std::string>& header = reader.columnNames();
    int trend = -1;
    int plunge = -1;
    // The first column of each role wins if the header repeats it.
    for (int i = 0; i < static_cast<int>(header.size()); ++i) {
        const auto role = columnRoleOfName(header[static_cast<std::size_t>(i)]);
        if (role == ColumnRole::Trend && trend < 0)
            trend = i;
        if (role == ColumnRole::Plunge && plunge < 0)
            plunge = i;
    }
    // Tries the names in the order listed; -1 stands for an absent column, as with trend and
    // plunge.
    auto indexOf = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (const auto index = reader.columnIndex(name))
                return static_cast<int>(*index);
        return -1;
    };
    const int rake = indexOf({"rake", "pitch"});
    const int sense = indexOf({"sense", "slip sense", "sense of slip", "movement"});
    // Taken before the first row is read, so that errors about the columns point at the header.
    const long headerLine = reader.linesRead();
    if ((trend < 0 || plunge < 0) && rake < 0)
        throw Error(file.path(), headerLine,
                    "a fault-slip table needs the slip line: trend and plunge columns, or a "
                    "rake column");
    // A rake column takes precedence over trend and plunge when the table has both.
    const bool byAxis = trend >= 0 && plunge >= 0 && rake < 0;
    // A trend and plunge describe a line with two possible ends, so only a sense can orient it. A
    // rake column can do without, because a signed rake carries its own direction.
    if (byAxis && sense < 0)
        throw Error(file.path(), headerLine,
                    "a slip line by trend and plunge needs a sense column (N, R, D, S)");

    std::vector<Fault> faults;
    DataLine datum;
    long line = 0;
    while (reader.next(datum, line)) {
        const std::span<const std::string_view> cells = reader.rowCells();
        // The row arrives as the pole of its plane, and the plane is recovered from it: pole
        // 270/30 gives dip direction 450 - 360 = 90 and dip 90 - 30 = 60.
        const DatumAxis pole = axisOfDatum(datum, Hemisphere::Lower);
        double dipDirection = pole.trend + 180.0;
        if (dipDirection >= 360.0)
            dipDirection -= 360.0;
        const double dip = 90.0 - pole.plunge;
        auto cellOf = [&](int column) {
            std::string_view cell = cells[static_cast<std::size_t>(column)];
            while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t'))
                cell.remove_prefix(1);
            while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t'))
                cell.remove_suffix(1);
            return cell;
        };
        auto columnText = [&](int column) {
            return "column " + std::to_string(column + 1) + " (" +
                   header[static_cast<std::size_t>(column)] + ")";
        };
        // Does not return: it throws with the cell's content, or "empty". The code after a call
        // relies on that, for instance when numberIn dereferences its value.
        auto refuse = [&](int column, const std::string& what) {
            const std::string_view cell = cellOf(column);
            throw Error(
                file.path(), line,
                columnText(column) + ": " +
                    (cell.empty() ? std::string("empty") : "\"" + std::string(cell) + "\"") + " " +
                    what);
        };
        // Both bounds are allowed. isfinite is needed because NaN would pass the two comparisons.
        auto numberIn = [&](int column, double low, double high, const std::string& what) {
            const auto value = parseNumberToken(cellOf(column));
            if (!value || !std::isfinite(*value) || *value < low || *value > high)
                refuse(column, "is not " + what);
            return *value;
        };
        // An empty sense cell leaves the sense open, and the branches below decide whether the row
        // can do without it; a filled one must be readable.
        std::optional<SlipSense> slipSense;
        if (sense >= 0 && !cellOf(sense).empty()) {
            slipSense = slipSenseOfText(cellOf(sense));
            if (!slipSense)
                refuse(sense, "is not a sense of slip: N, R, D, S, normal, reverse, dextral or "
                              "sinistral");
        }
        Fault fault;
        try {
            if (byAxis) {
                if (!slipSense)
                    refuse(sense, "is not a sense of slip: N, R, D, S, normal, reverse, dextral "
                                  "or sinistral");
                const double t = numberIn(trend, 0.0, 360.0, "a trend of 0 to 360");
                const double p = numberIn(plunge, 0.0, 90.0, "a plunge of 0 to 90");
                fault = faultOfAxis(dipDirection, dip, t, p, *slipSense, options.slipTolerance,
                                    columnText(trend));
            } else {
                const std::string_view cell = cellOf(rake);
                // Upper case lets "30n" work like "30N"; an empty cell gives '\0' and falls
                // through to the signed rake.
                const char last =
                    cell.empty()
                        ? '\0'
                        : static_cast<char>(std::toupper(static_cast<unsigned char>(cell.back())));
                if (last == 'N' || last == 'E' || last == 'S' || last == 'W') {
                    // The rake from the end of the strike toward the letter.
                    const auto angle = parseNumberToken(cell.substr(0, cell.size() - 1));
                    // Written as a negated range so that NaN is refused too.
                    if (!angle || !(*angle >= 0.0 && *angle <= 90.0))
                        refuse(rake, "is not a rake with its quadrant: 0 to 90 and the end of "
                                     "the strike it is measured from, N, E, S or W (30N)");
                    if (!slipSense)
                        refuse(rake, "is a rake with its quadrant, which needs a sense column "
                                     "(N, R, D, S)");
                    // The cosine between the strike and the letter's azimuth: positive when the
                    // strike direction points toward the letter, negative when its other end does.
                    const double between =
                        std::cos((dipDirection - 90.0 - compassAzimuth(last)) * radians);
                    // A strike at right angles to the letter has no end nearer to it, so the angle
                    // has no starting point.
                    if (std::fabs(between) < openComponent)
                        refuse(rake, std::string("is measured from the end of the strike toward ") +
                                         last + ", and the strike runs across it");
                    // For a plane dipping toward 90 the strike points north: 30N stays 30, while
                    // 30S is counted from the other end and becomes 150. orientedFault then picks
                    // the end by the sense.
                    const double fromStrike = between > 0 ? *angle : 180.0 - *angle;
                    fault = orientedFault(dipDirection, dip,
                                          rakeDirection(dipDirection, dip, fromStrike), *slipSense,
                                          columnText(rake));
                } else {
                    // With a sense the angle counts down the plane and only fixes the line, so the
                    // sense decides the direction. Without one the sign decides, counted up the
                    // plane: a plain 90 is reverse, but 90 with N is normal.
                    const double angle = numberIn(rake, -180.0, 180.0, "a rake of -180 to 180");
                    fault = slipSense ? orientedFault(dipDirection, dip,
                                                      rakeDirection(dipDirection, dip, angle),
                                                      *slipSense, columnText(rake))
                                      : faultOfSignedRake(dipDirection, dip, angle);
                }
            }
        } catch (const Error& error) {
            // Errors from refuse already name the file and pass through. Those from faultOfAxis
            // and orientedFault carry just the column as context, so the file and line are added
            // here.
            if (!error.file().empty())
                throw;
            throw Error(file.path(), line, error.context() + ": " + error.reason());
        }
        fault.line = line;
        faults.push_back(fault);
    }
    return faults;
}

// P is (n - s) / √2, T is (n + s) / √2 and B is at right angles to both. The factor gives unit
// length only because n and s are perpendicular unit vectors. A normal fault dipping 45 toward 90
// has n = (0.707, 0, 0.707) and s = (0.707, 0, -0.707), so P is vertical and T points east.
KinematicAxes kinematicAxes(const Fault& fault) {
    const Vector3 n = hangingWallNormal(fault.dipDirection, fault.dip);
    const Vector3& s = fault.slip;
    const double half = std::sqrt(0.5);
    return {scaled(sum(n, scaled(s, -1.0)), half), scaled(sum(n, s), half), unit(cross(n, s))};
}

// Averages the symmetric moment tensors, with equal weight per fault, and takes the principal
// axes. A single fault gives the eigenvalues -0.5, 0 and 0.5; faults that disagree pull the values
// toward 0.
PopulationAxes momentTensorAxes(std::span<const Fault> faults) {
    Eigen::Matrix3d moment = Eigen::Matrix3d::Zero();
    for (const Fault& fault : faults) {
        const Eigen::Vector3d n = eigenOf(hangingWallNormal(fault.dipDirection, fault.dip));
        const Eigen::Vector3d s = eigenOf(fault.slip);
        moment += 0.5 * (n * s.transpose() + s * n.transpose());
    }
    // An empty population keeps the zero tensor instead of dividing by 0.
    if (!faults.empty())
        moment /= static_cast<double>(faults.size());
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(moment);
    PopulationAxes axes;
    // The solver sorts eigenvalues in ascending order, so the first column is the strongest
    // shortening (P) and the last the strongest extension (T).
    axes.p = {vectorOfEigen(solver.eigenvectors().col(0)), solver.eigenvalues()(0)};
    axes.b = {vectorOfEigen(solver.eigenvectors().col(1)), solver.eigenvalues()(1)};
    axes.t = {vectorOfEigen(solver.eigenvectors().col(2)), solver.eigenvalues()(2)};
    return axes;
}

// Negative when x lies on opposite sides of the fault plane and of the plane normal to the slip,
// as the P axis does. Reversing x changes both signs, so it works for axes; a direction exactly on
// either plane gives 0 and does not count.
bool inCompressionalQuadrant(const Fault& fault, const Vector3& x) {
    return dot(x, hangingWallNormal(fault.dipDirection, fault.dip)) * dot(x, fault.slip) < 0.0;
}

double rightDihedraPercent(std::span<const Fault> faults, const Vector3& x) {
    if (faults.empty())
        return 0.0;
    std::size_t inside = 0;
    for (const Fault& fault : faults)
        inside += inCompressionalQuadrant(fault, x) ? 1 : 0;
    return 100.0 * static_cast<double>(inside) / static_cast<double>(faults.size());
}

// Weights say how often each fault counts: none means once each, otherwise there must be one per
// fault. Repeats count toward the minimum, so three faults with weights 2, 1, 1 count as 4.
StressAxes invertStress(std::span<const Fault> faults, std::span<const std::uint32_t> weights) {
    std::size_t counted = 0;
    FaultTerms total{};
    for (std::size_t i = 0; i < faults.size(); ++i) {
        const double weight = weights.empty() ? 1.0 : static_cast<double>(weights[i]);
        // Skips the work of building terms that would add nothing.
        if (weight == 0.0)
            continue;
        counted += weights.empty() ? 1 : weights[i];
        const FaultTerms terms = faultTerms(faults[i]);
        for (int t = 0; t < termCount; ++t)
            total[static_cast<std::size_t>(t)] += weight * terms[static_cast<std::size_t>(t)];
    }
    if (counted < fewestFaultsForInversion)
        throw Error("stress", "the inversion needs at least " +
                                  std::to_string(fewestFaultsForInversion) + " faults, there are " +
                                  std::to_string(counted));
    return stressOfTerms(total);
}

// Gives, in the order of the faults, the angle between the slip and the shear traction the stress
// predicts on its plane: 0 for agreement, 180 for slip the opposite way. A plane without shear has
// no predicted direction and gets 90.
std::vector<double> misfitAngles(std::span<const Fault> faults, const StressAxes& stress) {
    const Eigen::Matrix3d tensor = tensorOf(stress);
    std::vector<double> angles;
    angles.reserve(faults.size());
    for (const Fault& fault : faults) {
        const Eigen::Vector3d n = eigenOf(hangingWallNormal(fault.dipDirection, fault.dip));
        const Eigen::Vector3d shear = shearTraction(tensor, n);
        const double length = shear.norm();
        angles.push_back(
            length > 0 ? std::acos(std::clamp(shear.dot(eigenOf(fault.slip)) / length, -1.0, 1.0)) *
                             degrees
                       : 90.0);
    }
    return angles;
}

// Keeps the direction of sigma1 and turns sigma3 to a right angle with it, so slightly skewed
// input still gives perpendicular axes. The two must not be parallel, or nothing is left of
// sigma3.
StressAxes stressOfAxes(const Vector3& sigma1, const Vector3& sigma3, double r) {
    StressAxes axes;
    axes.sigma1 = unit(sigma1);
    axes.sigma3 = unit(sum(sigma3, scaled(axes.sigma1, -dot(sigma3, axes.sigma1))));
    axes.sigma2 = cross(axes.sigma3, axes.sigma1);
    axes.r = r;
    return axes;
}

std::vector<Fault> syntheticFaults(const StressAxes& stress, std::size_t count, double noiseDegrees,
                                   std::uint64_t seed) {
    const Eigen::Matrix3d tensor = tensorOf(stress);
    // The same seed repeats the same faults with the same standard library; the algorithm of
    // normal_distribution is left to the library.
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<Fault> faults;
    while (faults.size() < count) {
        // Normalised Gaussian triples are spread evenly over all directions; fabs keeps the normal
        // on the upper side, as hangingWallNormal has it.
        Vector3 n = unit({gauss(random), gauss(random), std::fabs(gauss(random))});
        const double dip = std::acos(std::clamp(n[2], -1.0, 1.0)) * degrees;
        double dipDirection = std::atan2(n[0], n[1]) * degrees;
        if (dipDirection < 0)
            dipDirection += 360.0;
        const Eigen::Vector3d normal = eigenOf(hangingWallNormal(dipDirection, dip));
        const Eigen::Vector3d shear = shearTraction(tensor, normal);
        // The largest shear traction of a reduced tensor of s1 - s3 = 1 is 1/2.
        if (shear.norm() < 0.05 * 0.5)
            continue;
        const Eigen::Vector3d along = shear.normalized();
        // Perpendicular to both the normal and the shear, so the turn below stays in the plane and
        // keeps the slip at unit length. noiseDegrees is the standard deviation of that turn.
        const Eigen::Vector3d across = normal.cross(along);
        const double turn = gauss(random) * noiseDegrees * radians;
        Fault fault;
        fault.dipDirection = dipDirection;
        fault.dip = dip;
        fault.slip = vectorOfEigen(std::cos(turn) * along + std::sin(turn) * across);
        faults.push_back(fault);
    }
    return faults;
}

// Gives 0 to 90 degrees. The absolute value ignores which end a vector points to, which matters
// because the sign of an eigenvector is arbitrary.
double axisAngle(const Vector3& a, const Vector3& b) {
    const double c = std::fabs(dot(unit(a), unit(b)));
    return std::acos(std::min(1.0, c)) * degrees;
}

// Redraws the faults with replacement, solves each resample and measures the spread of its axes
// around best. With too few faults or no resamples, the result carries just the settings.
StressBootstrap bootstrapStress(std::span<const Fault> faults, const StressAxes& best,
                                std::uint32_t resamples, std::uint64_t seed, int threads) {
    StressBootstrap result;
    result.resamples = resamples;
    result.seed = seed;
    if (faults.size() < fewestFaultsForInversion || resamples == 0)
        return result;
    const std::size_t n = faults.size();
    // Computed once per fault, since the resamples pick the same faults again and again. Each
    // chunk writes only its own elements, so no lock is needed.
    std::vector<FaultTerms> terms(n);
    WorkerPool pool(threadCountOf(threads));
    pool.start(n, 1024, [&](int, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            terms[i] = faultTerms(faults[i]);
    });
    // The resamples read any of the terms, so all of them must be finished first.
    pool.wait();
    result.samples.resize(resamples);
    pool.start(resamples, 4, [&](int, std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) {
            // The state depends on the seed and k alone, so the result is the same for any number
            // of threads or division into chunks.
            std::uint64_t state = seed ^ (0xD1B54A32D192ED03ull * (k + 1));
            FaultTerms total{};
            for (std::size_t draw = 0; draw < n; ++draw) {
                // Lemire's multiply-shift: an index below n from 32 random bits.
                const std::uint64_t bits = splitMix(state) >> 32;
                // bits is below 2^32, so the index is below n: with n = 10 and bits = 2^31 it is
                // 5.
                const FaultTerms& picked = terms[static_cast<std::size_t>((bits * n) >> 32)];
                for (int t = 0; t < termCount; ++t)
                    total[static_cast<std::size_t>(t)] += picked[static_cast<std::size_t>(t)];
            }
            result.samples[k] = stressOfTerms(total);
        }
    });
    pool.wait();
    std::array<std::vector<double>, 3> angles;
    std::vector<double> ratios;
    for (const StressAxes& sample : result.samples) {
        angles[0].push_back(axisAngle(sample.sigma1, best.sigma1));
        angles[1].push_back(axisAngle(sample.sigma2, best.sigma2));
        angles[2].push_back(axisAngle(sample.sigma3, best.sigma3));
        ratios.push_back(sample.r);
    }
    // The 95th percentile is the angle from the best axis within which 95 % of the resampled axes
    // lie.
    for (int i = 0; i < 3; ++i)
        result.confidence95[static_cast<std::size_t>(i)] =
            percentile(angles[static_cast<std::size_t>(i)], 0.95);
    // The middle 95 % of the ratios; with 1000 resamples the places are 24.975 and 974.025 in the
    // sorted list.
    result.rLow = percentile(ratios, 0.025);
    result.rHigh = percentile(ratios, 0.975);
    return result;
}

} // namespace stereonet
