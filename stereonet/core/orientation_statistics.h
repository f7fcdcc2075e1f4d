#pragma once

#include "stereonet/core/fixed_sums.h"
#include "stereonet/core/geometry.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace stereonet {

// Figures of a set of axes (lines, or poles to planes), each a unit vector
// x = (north, east, down). A figure that the data leave undefined is
// std::nullopt; one that is infinite for the data (Woodcock's K when
// S2 = S3, a concentration of perfectly parallel data) holds +infinity or
// -infinity.
using StatisticFigure = std::optional<double>;

// An axis in degrees: trend clockwise from north (0 to under 360), plunge
// downwards from the horizontal (0 to 90). Of the two ends of an axis the
// lower one is taken; of a horizontal axis, the end whose trend is below 180.
struct Axis {
    double trend = 0.0;
    double plunge = 0.0;
};

// Eigenvalues below this are taken as 0, and two
// eigenvalues closer than it as equal: rounding leaves about 1e-16 where the
// exact figure is 0, and angles read in degrees carry relative errors of about
// 1e-10.
constexpr double eigenvalueTolerance = 1e-9;

// The axis of the direction (azimuth clockwise from north, colatitude from
// the downward vertical, both in radians).
Axis axisOfDirection(double azimuth, double colatitude);
// The smaller angle between two axes, in radians (0 to pi/2).
double axialAngle(const Direction& a, const Direction& b);

// Fisher (1953) statistics of vectors, each turned to the side of a
// reference axis first, so that an axial datum counts by its end nearer the
// reference.
struct FisherStatistics {
    // The mean direction, as an axis.
    std::optional<Axis> mean;
    // The resultant length R and R / N.
    StatisticFigure resultant;
    StatisticFigure resultantOverN;
    // Precision k = (N - 1) / (N - R): undefined below N = 2, +infinity for
    // R = N.
    StatisticFigure precision;
    // The semi-angle of the 95 % cone of confidence in degrees,
    // arccos(1 - (N - R) / R ((1 / 0.05)^(1 / (N - 1)) - 1)): undefined
    // below N = 2, and where the cosine falls below -1 (data too dispersed).
    StatisticFigure alpha95;
    // 1 - R / N (Mardia 1972).
    StatisticFigure sphericalVariance;
};

// The confidence region of the mean direction of an elliptical (Kent 1982,
// FB5) distribution, from the moment estimates of that paper: with the mean
// resultant x = (1/N) sum x_i of length R (the data turned as for the
// Fisher figures), gamma1 = x / R, and l2 >= l3 the eigenvalues of the
// orientation tensor T = (1/N) sum x_i x_i^T restricted to the plane normal
// to gamma1 (their eigenvectors gamma2, gamma3: the major and minor axes),
// the tangent part of x is asymptotically normal with covariance
// diag(l2, l3) / N, so the region of level 1 - a is the ellipse
//   N R^2 ((g . gamma2)^2 / l2 + (g . gamma3)^2 / l3) <= -2 ln a
// (the chi-square quantile of 2 degrees of freedom) about gamma1, of
// semi-axes asin(sqrt(-2 ln a l_j / (N R^2))) along gamma2 and gamma3. The
// moment estimates of the concentration and the ovalness, with
// r2 = l2 - l3: kappa = 1 / (2 - 2R - r2) + 1 / (2 - 2R + r2),
// beta = (1 / (2 - 2R - r2) - 1 / (2 - 2R + r2)) / 2.
struct KentEllipse {
    // The confidence level, 0 to 1 (0.95).
    double level = 0.95;
    Axis mean;
    Axis majorAxis;
    Axis minorAxis;
    // The semi-axes in degrees; undefined when the sine would pass 1 (data
    // too dispersed for the approximation).
    StatisticFigure majorSemiAxis;
    StatisticFigure minorSemiAxis;
    StatisticFigure kappa;
    StatisticFigure beta;
    // gamma1, gamma2, gamma3 as unit vectors (north, east, down), the mean
    // turned as the data were, for drawing the ellipse.
    std::array<double, 3> meanVector{};
    std::array<double, 3> majorVector{};
    std::array<double, 3> minorVector{};
};
// The directions of the ellipse's boundary: at angle t about the mean,
// sqrt(1 - u^2 - v^2) gamma1 + u gamma2 + v gamma3 with u = sin(a2) cos t,
// v = sin(a3) sin t; nothing when a semi-axis is undefined.
std::vector<std::array<double, 3>> kentEllipseBoundary(const KentEllipse& ellipse, int steps);

// Bingham (1974) concentration parameters of the axial distribution with
// density proportional to exp(k1 (x . e3)^2 + k2 (x . e2)^2), e1..e3 the
// eigenvectors of the orientation tensor, k1 <= k2 <= 0: the maximum
// likelihood estimate, for which the expectations of (x . e3)^2 and
// (x . e2)^2 equal S3 and S2 (Bingham 1974; Mardia & Jupp 2000, 10.3.4).
// Both are -infinity when S2 = 0 (all data parallel); k1 is -infinity and
// k2 undefined when only S3 = 0 (data on one great circle).
struct BinghamConcentration {
    StatisticFigure k1;
    StatisticFigure k2;
};

// The expectations E[(x . e3)^2] and E[(x . e2)^2] of the Bingham
// distribution with parameters k1, k2, and its normalising constant: the
// mean over the sphere of exp(k1 (x . e3)^2 + k2 (x . e2)^2), computed by
// adaptive quadrature of the Bessel-function form
//   F = integral from 0 to 1 of exp(k s) I0e(d s) du,  s = 1 - u^2,
// with k the larger parameter, d = |k1 - k2| / 2, I0e the exponentially
// scaled modified Bessel function: Gauss-Legendre rules of 20 nodes on
// pieces of every decimal scale in 1 - u, bisected to 1e-13 of the total.
struct BinghamMoments {
    double normalisingConstant = 0.0;
    double third = 0.0;
    double second = 0.0;
};
BinghamMoments binghamMoments(double k1, double k2);

// The Gauss-Legendre rule of 20 nodes on [-1, 1]: nodes and weights as the
// eigenvalues and the first eigenvector components of the Jacobi matrix
// (Golub & Welsch 1969).
struct GaussLegendreRule {
    static constexpr int size = 20;
    std::array<double, size> nodes{};
    std::array<double, size> weights{};
};
const GaussLegendreRule& gaussLegendreRule();
BinghamConcentration binghamConcentration(double s2, double s3);

// Everything computed from the orientation tensor T = (1/N) sum x x^T of N
// unit vectors (Scheidegger 1965; Woodcock 1977).
struct OrientationStatistics {
    std::int64_t count = 0;
    // S1 >= S2 >= S3, summing to 1, and their eigenvectors as axes; empty
    // without data. The eigenvector of an eigenvalue equal to another
    // (within eigenvalueTolerance) is any axis of a plane or of the whole
    // sphere: undefined, as are the first two when S1 = S2 and the last two
    // when S2 = S3 (one datum, data in a circular cone).
    std::optional<std::array<double, 3>> eigenvalues;
    std::optional<std::array<std::optional<Axis>, 3>> eigenvectors;
    // Woodcock (1977): shape K = ln(S1/S2) / ln(S2/S3), strength
    // C = ln(S1/S3). K is +infinity when S2 = S3 < S1, undefined when all
    // three are equal or S3 = 0 (then C is +infinity).
    StatisticFigure woodcockK;
    StatisticFigure woodcockC;
    // The best-fit great circle, normal to the third eigenvector, in
    // degrees: its dip direction and dip, and its strike by the right-hand
    // rule (dip direction - 90). Its pole is the third eigenvector. Both
    // undefined when the third eigenvector is (S2 = S3).
    struct Girdle {
        double dipDirection = 0.0;
        double dip = 0.0;
        double strike = 0.0;
    };
    std::optional<Girdle> girdle;
    std::optional<Axis> girdlePole;
    BinghamConcentration bingham;
    // Undefined when the first eigenvector is (S1 = S2): the side each
    // datum is turned to would be arbitrary.
    FisherStatistics fisher;
    // With the Fisher figures, from two data on.
    std::optional<KentEllipse> kent;
    // The first eigenvector's unit vector (x, y, z as statisticsVector), the
    // axis the Fisher sums turn every datum to; empty when S1 = S2.
    std::optional<std::array<double, 3>> firstVector;
};

// The statistics of the directions (azimuth, colatitude in radians). Each
// datum is an axis: its sense plays no part except in the Fisher figures,
// where every datum is first turned to the side of the first eigenvector.
OrientationStatistics orientationStatistics(const std::vector<Direction>& directions);

// The same for directions each of the weight given (N the sum of the
// weights, the terms times fixedWeight); weights all 1 give the bits of the
// unweighted figures. The Kent ellipse at the level confidence.
OrientationStatistics weightedOrientationStatistics(const std::vector<Direction>& directions,
                                                    const std::vector<float>& weights,
                                                    double confidence = 0.95);

// The same for count directions handed over by forEachDirection, which is
// called twice (the tensor, then the Fisher sums about its first
// eigenvector), in the same order each time: so that data read again from a
// file give the same figures as data held in memory.
using DirectionVisit = std::function<void(const Direction&)>;
using DirectionPass = std::function<void(const DirectionVisit&)>;
OrientationStatistics orientationStatistics(std::int64_t count,
                                            const DirectionPass& forEachDirection);

// The two sums over the data that the statistics are made of, for a caller
// that makes them itself (on several threads, say) from the terms below:
// tensor, the sum of x x^T over the data's unit vectors x (xx, xy, xz, yy,
// yz, zz); turned, given the first eigenvector, the sum of the vectors each
// turned to its side. Both in fixed point (fixed_sums.h), so that the sums
// of parts of the data add up to the bits of one pass.
using TensorSum = std::array<FixedSum, 6>;
using TurnedSum = std::array<FixedSum, 3>;
struct DirectionSums {
    std::function<TensorSum()> tensor;
    // Empty leaves the Fisher figures undefined.
    std::function<TurnedSum(const std::array<double, 3>& first)> turned;
    // False leaves the Bingham figures to the caller (binghamConcentration
    // of S2 and S3), which may find them while it does other work.
    bool bingham = true;
    // Told S1, S2 and S3 as soon as they are known, before turned is asked.
    std::function<void(const std::array<double, 3>& eigenvalues)> eigenvaluesFound;
    // Weighted data: the sums are of the terms times fixedWeight (in units
    // of 2^-62 / weightUnit), and N of the figures is totalWeight, the sum
    // of the weights.
    bool weighted = false;
    double totalWeight = 0.0;
    // The level of the Kent ellipse, 0 to 1.
    double confidence = 0.95;
};
OrientationStatistics orientationStatistics(std::int64_t count, const DirectionSums& sums);

// A direction's unit vector as the statistics take it: x towards azimuth 0,
// y towards azimuth 90 degrees, z down.
inline std::array<double, 3> statisticsVector(const Direction& direction) {
    const double s = std::sin(direction.colatitude);
    return {s * std::cos(direction.azimuth), s * std::sin(direction.azimuth),
            std::cos(direction.colatitude)};
}
inline void addTensorTerm(TensorSum& sum, const std::array<double, 3>& x) {
    sum[0] += fixedTerm(x[0] * x[0]);
    sum[1] += fixedTerm(x[0] * x[1]);
    sum[2] += fixedTerm(x[0] * x[2]);
    sum[3] += fixedTerm(x[1] * x[1]);
    sum[4] += fixedTerm(x[1] * x[2]);
    sum[5] += fixedTerm(x[2] * x[2]);
}
inline void addTurnedTerm(TurnedSum& sum, const std::array<double, 3>& x,
                          const std::array<double, 3>& first) {
    const bool away = x[0] * first[0] + x[1] * first[1] + x[2] * first[2] < 0.0;
    for (std::size_t k = 0; k < 3; ++k)
        sum[k] += fixedTerm(away ? -x[k] : x[k]);
}
// The terms of a datum of weight fixedWeight(w): an integer weight w gives
// exactly w times the term, so that the sums are those of w copies.
inline void addTensorTerm(TensorSum& sum, const std::array<double, 3>& x, std::int64_t weight) {
    sum[0] += fixedTerm(x[0] * x[0]) * weight;
    sum[1] += fixedTerm(x[0] * x[1]) * weight;
    sum[2] += fixedTerm(x[0] * x[2]) * weight;
    sum[3] += fixedTerm(x[1] * x[1]) * weight;
    sum[4] += fixedTerm(x[1] * x[2]) * weight;
    sum[5] += fixedTerm(x[2] * x[2]) * weight;
}
inline void addTurnedTerm(TurnedSum& sum, const std::array<double, 3>& x,
                          const std::array<double, 3>& first, std::int64_t weight) {
    const bool away = x[0] * first[0] + x[1] * first[1] + x[2] * first[2] < 0.0;
    for (std::size_t k = 0; k < 3; ++k)
        sum[k] += fixedTerm(away ? -x[k] : x[k]) * weight;
}
template <std::size_t Size>
void addSums(std::array<FixedSum, Size>& total, const std::array<FixedSum, Size>& part) {
    for (std::size_t k = 0; k < Size; ++k)
        total[k] += part[k];
}

} // namespace stereonet
