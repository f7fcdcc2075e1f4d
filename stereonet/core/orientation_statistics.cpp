#include "stereonet/core/orientation_statistics.h"

#include "stereonet/core/records.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/SpecialFunctions>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace stereonet {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double infinity = std::numeric_limits<double>::infinity();

Eigen::Vector3d unitVector(const Direction& direction) {
    const std::array<double, 3> x = statisticsVector(direction);
    return {x[0], x[1], x[2]};
}

// The lower end of an axis; of a horizontal one, the end of trend below 180.
Eigen::Vector3d lowerEnd(Eigen::Vector3d v) {
    const double horizontal = 1e-12 * v.norm();
    if (v.z() < -horizontal)
        return -v;
    if (std::fabs(v.z()) <= horizontal) {
        v.z() = 0.0;
        const double trend = std::atan2(v.y(), v.x());
        if (trend < 0.0 || trend >= pi - 1e-15)
            return -v;
    }
    return v;
}

Axis axisOf(const Eigen::Vector3d& vector) {
    const Eigen::Vector3d v = lowerEnd(vector);
    const double horizontalLength = std::hypot(v.x(), v.y());
    double trend = std::atan2(v.y(), v.x()) * degreesPerRadian;
    if (trend < 0.0)
        trend += 360.0;
    if (trend >= 360.0)
        trend -= 360.0;
    if (horizontalLength == 0.0)
        trend = 0.0;
    // + 0.0 turns a negative zero (atan2 of -0.0) into 0.
    return {trend + 0.0, std::atan2(v.z(), horizontalLength) * degreesPerRadian + 0.0};
}

// The integrands of F, dF/dk1, dF/dk2 and of the second derivatives
// d2F/dk1^2, d2F/dk2^2, d2F/dk1dk2 at a point, or their integrals. Only the
// first three steer the quadrature: the second derivatives give Newton's
// method its Hessian, whose precision sets how fast it converges, not
// where.
struct Integrands {
    static constexpr int steering = 3;
    std::array<double, 6> values{};
};

// I2e(x) = exp(-x) I2(x) from I2 = I0 - 2 I1 / x, or from its series
// (x / 2)^2 / 2 (1 + x^2 / 12) near 0, where that difference cancels.
double besselI2e(double x, double i0, double i1) {
    if (x < 1e-3)
        return std::exp(-x) * x * x / 8.0 * (1.0 + x * x / 12.0);
    return i0 - 2.0 * i1 / x;
}

class BinghamIntegrand {
  public:
    BinghamIntegrand(double k1, double k2)
        : larger_(std::max(k1, k2)), halfDifference_(std::fabs(k2 - k1) / 2.0),
          sign_(k2 >= k1 ? 1.0 : -1.0) {}

    // At v = 1 - u: the integrands of F, dF/dk1 and dF/dk2.
    Integrands operator()(double v) const {
        const double s = v * (2.0 - v);
        const double scale = std::exp(larger_ * s);
        const double x = halfDifference_ * s;
        const double i0 = Eigen::numext::bessel_i0e(x);
        const double i1 = Eigen::numext::bessel_i1e(x);
        const double i2 = besselI2e(x, i0, i1);
        // With (x . e3)^2 = s cos^2 p and (x . e2)^2 = s sin^2 p about e1,
        // the powers of cos^2 p and sin^2 p are sums of cos 2np, whose
        // means against exp(a cos 2p) are In(a).
        const double s2 = s * s * scale;
        return {{scale * i0, 0.5 * s * scale * (i0 - sign_ * i1),
                 0.5 * s * scale * (i0 + sign_ * i1),
                 0.25 * s2 * (1.5 * i0 - 2.0 * sign_ * i1 + 0.5 * i2),
                 0.25 * s2 * (1.5 * i0 + 2.0 * sign_ * i1 + 0.5 * i2), 0.125 * s2 * (i0 - i2)}};
    }

  private:
    double larger_;
    double halfDifference_;
    double sign_;
};

using GaussRule = GaussLegendreRule;

Integrands gauss(const BinghamIntegrand& f, const GaussRule& rule, double left, double right) {
    Integrands result;
    const double half = (right - left) / 2.0;
    const double middle = (left + right) / 2.0;
    for (int i = 0; i < GaussRule::size; ++i) {
        const Integrands value = f(middle + half * rule.nodes[i]);
        for (std::size_t k = 0; k < value.values.size(); ++k)
            result.values[k] += half * rule.weights[i] * value.values[k];
    }
    return result;
}

// Bisects until the rule on the halves agrees with the rule on the whole to
// the tolerance of each integrand.
void integrate(const BinghamIntegrand& f, const GaussRule& rule, double left, double right,
               const Integrands& whole, const std::array<double, 3>& tolerance, int depth,
               Integrands& sum) {
    const double middle = (left + right) / 2.0;
    const Integrands leftPart = gauss(f, rule, left, middle);
    const Integrands rightPart = gauss(f, rule, middle, right);
    bool converged = depth <= 0;
    if (!converged) {
        converged = true;
        for (int k = 0; k < Integrands::steering; ++k)
            if (std::fabs(leftPart.values[k] + rightPart.values[k] - whole.values[k]) >
                tolerance[k])
                converged = false;
    }
    if (converged) {
        for (std::size_t k = 0; k < sum.values.size(); ++k)
            sum.values[k] += leftPart.values[k] + rightPart.values[k];
        return;
    }
    integrate(f, rule, left, middle, leftPart, tolerance, depth - 1, sum);
    integrate(f, rule, middle, right, rightPart, tolerance, depth - 1, sum);
}

// The concave log-likelihood per datum, less a constant: k1 S3 + k2 S2 - ln F.
double logLikelihood(double k1, double k2, double s2, double s3, const BinghamMoments& m) {
    return k1 * s3 + k2 * s2 - std::log(m.normalisingConstant);
}

// The Kent ellipse of data of second moments tensor (T / N) and mean
// resultant mean (sum / N, not zero), N the sum of the weights.
KentEllipse kentEllipse(const Eigen::Matrix3d& tensor, const Eigen::Vector3d& mean, double n,
                        double level) {
    KentEllipse ellipse;
    ellipse.level = level;
    const double r = mean.norm();
    const Eigen::Vector3d g1 = mean / r;
    // Any two unit vectors normal to gamma1, then turned to the principal
    // axes of the tensor in that plane.
    Eigen::Vector3d helper = Eigen::Vector3d::UnitX();
    if (std::fabs(g1.x()) > 0.6)
        helper = Eigen::Vector3d::UnitY();
    const Eigen::Vector3d u = g1.cross(helper).normalized();
    const Eigen::Vector3d v = g1.cross(u);
    Eigen::Matrix2d plane;
    plane << u.dot(tensor * u), u.dot(tensor * v), v.dot(tensor * u), v.dot(tensor * v);
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix2d> solver(plane);
    const double l2 = std::max(0.0, solver.eigenvalues()[1]);
    const double l3 = std::max(0.0, solver.eigenvalues()[0]);
    const Eigen::Vector3d g2 =
        (solver.eigenvectors()(0, 1) * u + solver.eigenvectors()(1, 1) * v).normalized();
    const Eigen::Vector3d g3 = g1.cross(g2);
    ellipse.mean = axisOf(g1);
    ellipse.majorAxis = axisOf(g2);
    ellipse.minorAxis = axisOf(g3);
    ellipse.meanVector = {g1.x(), g1.y(), g1.z()};
    ellipse.majorVector = {g2.x(), g2.y(), g2.z()};
    ellipse.minorVector = {g3.x(), g3.y(), g3.z()};
    const double g = -2.0 * std::log(1.0 - level) / (n * r * r);
    auto semiAxis = [g](double l) -> StatisticFigure {
        const double sine = std::sqrt(l * g);
        if (!(sine <= 1.0))
            return std::nullopt;
        return std::asin(sine) * degreesPerRadian;
    };
    ellipse.majorSemiAxis = semiAxis(l2);
    ellipse.minorSemiAxis = semiAxis(l3);
    const double r2 = l2 - l3;
    const double low = 2.0 - 2.0 * r - r2;
    const double high = 2.0 - 2.0 * r + r2;
    if (low > 0.0 && high > 0.0) {
        ellipse.kappa = 1.0 / low + 1.0 / high;
        ellipse.beta = (1.0 / low - 1.0 / high) / 2.0;
    }
    return ellipse;
}

} // namespace

Axis axisOfDirection(double azimuth, double colatitude) {
    return axisOf(unitVector({azimuth, colatitude}));
}

const GaussLegendreRule& gaussLegendreRule() {
    static const GaussLegendreRule rule = [] {
        constexpr int size = GaussLegendreRule::size;
        GaussLegendreRule made;
        Eigen::MatrixXd jacobi = Eigen::MatrixXd::Zero(size, size);
        for (int i = 1; i < size; ++i) {
            const double b = i / std::sqrt(4.0 * i * i - 1.0);
            jacobi(i, i - 1) = b;
            jacobi(i - 1, i) = b;
        }
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(jacobi);
        for (int i = 0; i < size; ++i) {
            made.nodes[i] = solver.eigenvalues()[i];
            made.weights[i] = 2.0 * solver.eigenvectors()(0, i) * solver.eigenvectors()(0, i);
        }
        return made;
    }();
    return rule;
}

double axialAngle(const Direction& a, const Direction& b) {
    const double cosine = std::fabs(unitVector(a).dot(unitVector(b)));
    return std::acos(std::min(1.0, cosine));
}

namespace {

// The moments and the covariance of ((x . e3)^2, (x . e2)^2), which is
// minus the Hessian of the log-likelihood in (k1, k2).
struct MomentsAndCovariance {
    BinghamMoments moments;
    Eigen::Matrix2d covariance;
};

MomentsAndCovariance binghamMomentsAndCovariance(double k1, double k2) {
    const GaussRule& rule = gaussLegendreRule();
    const BinghamIntegrand f(k1, k2);
    // The integrands gather near v = 0 (the first eigenvector) within about
    // 1 / |k|: pieces of every decimal scale keep each one resolved. A first
    // pass gives the totals that the tolerances are relative to.
    std::vector<std::pair<double, double>> pieces;
    for (double left = 0.0, right = 1e-15; left < 1.0; right = std::min(1.0, right * 10.0)) {
        pieces.emplace_back(left, right);
        left = right;
    }
    std::vector<Integrands> first;
    Integrands estimate;
    for (const auto& [left, right] : pieces) {
        first.push_back(gauss(f, rule, left, right));
        for (int k = 0; k < 3; ++k)
            estimate.values[k] += first.back().values[k];
    }
    std::array<double, 3> tolerance{};
    for (int k = 0; k < 3; ++k)
        tolerance[k] = 1e-13 * estimate.values[k];
    Integrands sum;
    for (std::size_t p = 0; p < pieces.size(); ++p)
        integrate(f, rule, pieces[p].first, pieces[p].second, first[p], tolerance, 30, sum);
    const double normalising = sum.values[0];
    const BinghamMoments moments{normalising, sum.values[1] / normalising,
                                 sum.values[2] / normalising};
    Eigen::Matrix2d covariance;
    covariance(0, 0) = sum.values[3] / normalising - moments.third * moments.third;
    covariance(1, 1) = sum.values[4] / normalising - moments.second * moments.second;
    covariance(0, 1) = sum.values[5] / normalising - moments.third * moments.second;
    covariance(1, 0) = covariance(0, 1);
    return {moments, covariance};
}

} // namespace

BinghamMoments binghamMoments(double k1, double k2) {
    return binghamMomentsAndCovariance(k1, k2).moments;
}

BinghamConcentration binghamConcentration(double s2, double s3) {
    if (s2 <= eigenvalueTolerance)
        return {-infinity, -infinity};
    if (s3 <= eigenvalueTolerance)
        return {-infinity, std::nullopt};
    // Newton's method on the gradient of the concave log-likelihood, whose
    // Hessian is minus the covariance of ((x . e3)^2, (x . e2)^2), taken
    // from the fourth moments with the second. The start is the
    // concentrated limit E[(x . e)^2] = -1 / (2 k), moved to give 0 for the
    // uniform distribution.
    Eigen::Vector2d k(std::min(0.0, 1.5 - 0.5 / s3), std::min(0.0, 1.5 - 0.5 / s2));
    const Eigen::Vector2d target(s3, s2);
    MomentsAndCovariance mc = binghamMomentsAndCovariance(k[0], k[1]);
    for (int iteration = 0; iteration < 100; ++iteration) {
        const BinghamMoments& m = mc.moments;
        const Eigen::Vector2d gradient = target - Eigen::Vector2d(m.third, m.second);
        if ((gradient.array().abs() <= 1e-10 * target.array()).all())
            break;
        Eigen::Vector2d step = mc.covariance.ldlt().solve(gradient);
        if (!step.allFinite())
            step = gradient;
        // Backtracking keeps the likelihood rising and the parameters at
        // most 0, where the maximum lies.
        const double before = logLikelihood(k[0], k[1], s2, s3, m);
        double length = 1.0;
        for (int halving = 0; halving < 60; ++halving, length /= 2.0) {
            const Eigen::Vector2d trial = k + length * step;
            if (trial[0] > 1e-9 || trial[1] > 1e-9)
                continue;
            MomentsAndCovariance mt = binghamMomentsAndCovariance(trial[0], trial[1]);
            if (logLikelihood(trial[0], trial[1], s2, s3, mt.moments) >= before - 1e-15 ||
                halving == 59) {
                const bool settled = (trial - k).lpNorm<Eigen::Infinity>() <=
                                     1e-11 * std::max(1.0, k.lpNorm<Eigen::Infinity>());
                k = trial;
                mc = mt;
                if (settled)
                    iteration = 100;
                break;
            }
        }
    }
    return {std::min(0.0, k[0]), std::min(0.0, k[1])};
}

OrientationStatistics weightedOrientationStatistics(const std::vector<Direction>& directions,
                                                    const std::vector<float>& weights,
                                                    double confidence) {
    std::vector<std::pair<std::array<double, 3>, std::int64_t>> data;
    WeightTotal total = 0;
    bool weighted = false;
    for (std::size_t k = 0; k < directions.size(); ++k) {
        const float weight = k < weights.size() ? weights[k] : 1.0f;
        data.emplace_back(statisticsVector(directions[k]), fixedWeight(weight));
        total += data.back().second;
        weighted = weighted || weight != 1.0f;
    }
    DirectionSums sums;
    sums.tensor = [&data, weighted] {
        TensorSum sum{};
        for (const auto& [x, weight] : data)
            if (weighted)
                addTensorTerm(sum, x, weight);
            else
                addTensorTerm(sum, x);
        return sum;
    };
    sums.turned = [&data, weighted](const std::array<double, 3>& first) {
        TurnedSum sum{};
        for (const auto& [x, weight] : data)
            if (weighted)
                addTurnedTerm(sum, x, first, weight);
            else
                addTurnedTerm(sum, x, first);
        return sum;
    };
    sums.weighted = weighted;
    if (weighted)
        sums.totalWeight = static_cast<double>(total) / weightUnit;
    sums.confidence = confidence;
    return orientationStatistics(static_cast<std::int64_t>(data.size()), sums);
}

OrientationStatistics orientationStatistics(const std::vector<Direction>& directions) {
    return orientationStatistics(static_cast<std::int64_t>(directions.size()),
                                 [&directions](const DirectionVisit& visit) {
                                     for (const Direction& direction : directions)
                                         visit(direction);
                                 });
}

OrientationStatistics orientationStatistics(std::int64_t count,
                                            const DirectionPass& forEachDirection) {
    DirectionSums sums;
    sums.tensor = [&forEachDirection] {
        TensorSum sum{};
        forEachDirection([&sum](const Direction& direction) {
            addTensorTerm(sum, statisticsVector(direction));
        });
        return sum;
    };
    sums.turned = [&forEachDirection](const std::array<double, 3>& first) {
        TurnedSum sum{};
        forEachDirection([&sum, &first](const Direction& direction) {
            addTurnedTerm(sum, statisticsVector(direction), first);
        });
        return sum;
    };
    return orientationStatistics(count, sums);
}

OrientationStatistics orientationStatistics(std::int64_t count, const DirectionSums& sums) {
    OrientationStatistics result;
    result.count = count;
    if (count <= 0)
        return result;
    const double n = sums.totalWeight > 0.0 ? sums.totalWeight : static_cast<double>(count);

    // Weighted sums are in units of 1 / weightUnit of the unweighted ones:
    // a power of two, so an integer weight's sums divide back to the bits
    // of its copies.
    const double scale = sums.weighted ? weightUnit : 1.0;
    const TensorSum fixed = sums.tensor();
    std::array<double, 6> t{};
    for (std::size_t k = 0; k < 6; ++k)
        t[k] = fixedSumValue(fixed[k]) / scale;
    Eigen::Matrix3d tensor;
    tensor << t[0], t[1], t[2], t[1], t[3], t[4], t[2], t[4], t[5];
    tensor /= n;
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(tensor);
    // Ascending from the solver; S1 is the largest.
    std::array<double, 3> s{};
    std::array<Eigen::Vector3d, 3> e;
    for (int k = 0; k < 3; ++k) {
        s[k] = std::max(0.0, solver.eigenvalues()[2 - k]);
        e[k] = lowerEnd(solver.eigenvectors().col(2 - k));
    }
    result.eigenvalues = s;
    if (sums.eigenvaluesFound)
        sums.eigenvaluesFound(s);

    const bool s3Zero = s[2] <= eigenvalueTolerance;
    const bool s2EqualsS3 = s[1] - s[2] <= eigenvalueTolerance;
    const bool s1EqualsS2 = s[0] - s[1] <= eigenvalueTolerance;
    std::array<std::optional<Axis>, 3> axes;
    if (!s1EqualsS2)
        axes[0] = axisOf(e[0]);
    if (!s1EqualsS2 && !s2EqualsS3)
        axes[1] = axisOf(e[1]);
    if (!s2EqualsS3)
        axes[2] = axisOf(e[2]);
    result.eigenvectors = axes;
    if (s3Zero) {
        result.woodcockC = infinity;
    } else {
        result.woodcockC = std::log(s[0] / s[2]);
        if (s2EqualsS3)
            result.woodcockK = s1EqualsS2 ? StatisticFigure{} : StatisticFigure{infinity};
        else
            result.woodcockK = std::log(s[0] / s[1]) / std::log(s[1] / s[2]);
    }

    // The girdle's pole is the third eigenvector; the plane dips away from
    // it by its complement.
    if (axes[2]) {
        const Axis pole = *axes[2];
        OrientationStatistics::Girdle girdle;
        girdle.dipDirection = pole.trend + 180.0 >= 360.0 ? pole.trend - 180.0 : pole.trend + 180.0;
        girdle.dip = 90.0 - pole.plunge;
        girdle.strike =
            girdle.dipDirection >= 90.0 ? girdle.dipDirection - 90.0 : girdle.dipDirection + 270.0;
        result.girdle = girdle;
        result.girdlePole = pole;
    }
    if (sums.bingham)
        result.bingham = binghamConcentration(s[1], s[2]);
    if (s1EqualsS2)
        return result;

    result.firstVector = std::array<double, 3>{e[0].x(), e[0].y(), e[0].z()};
    if (!sums.turned)
        return result;
    const TurnedSum turned = sums.turned(*result.firstVector);
    const Eigen::Vector3d sum(fixedSumValue(turned[0]) / scale, fixedSumValue(turned[1]) / scale,
                              fixedSumValue(turned[2]) / scale);
    FisherStatistics& fisher = result.fisher;
    const double r = sum.norm();
    fisher.resultant = r;
    fisher.resultantOverN = r / n;
    fisher.sphericalVariance = 1.0 - r / n;
    if (r > 0.0)
        fisher.mean = axisOf(sum);
    if (count >= 2 && n > 1.0) {
        // R = N up to rounding: parallel data.
        fisher.precision = n - r > 1e-12 * n ? (n - 1.0) / (n - r) : infinity;
        if (r > 0.0) {
            const double cosine = 1.0 - (n - r) / r * (std::pow(1.0 / 0.05, 1.0 / (n - 1.0)) - 1.0);
            if (cosine >= -1.0)
                fisher.alpha95 = std::acos(std::min(1.0, cosine)) * degreesPerRadian;
        }
        if (r > 0.0)
            result.kent = kentEllipse(tensor, sum / n, n, sums.confidence);
    }
    return result;
}

std::vector<std::array<double, 3>> kentEllipseBoundary(const KentEllipse& ellipse, int steps) {
    std::vector<std::array<double, 3>> boundary;
    if (!ellipse.majorSemiAxis || !ellipse.minorSemiAxis || steps < 3)
        return boundary;
    const double a = std::sin(*ellipse.majorSemiAxis / degreesPerRadian);
    const double b = std::sin(*ellipse.minorSemiAxis / degreesPerRadian);
    for (int k = 0; k <= steps; ++k) {
        const double t = 2.0 * pi * k / steps;
        const double u = a * std::cos(t);
        const double v = b * std::sin(t);
        const double w = std::sqrt(std::max(0.0, 1.0 - u * u - v * v));
        std::array<double, 3> x{};
        for (std::size_t c = 0; c < 3; ++c)
            x[c] =
                w * ellipse.meanVector[c] + u * ellipse.majorVector[c] + v * ellipse.minorVector[c];
        boundary.push_back(x);
    }
    return boundary;
}

} // namespace stereonet
