#include "stereonet/analysis/sets.h"

#include "stereonet/core/errors.h"
#include "stereonet/core/geometry.h"
#include "stereonet/core/numbers.h"
#include "stereonet/core/orientation_statistics.h"
#include "stereonet/core/worker_pool.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace stereonet {

namespace {

// The data are summed in pieces of this many at fixed places, the pieces
// added in order: the same bits for any number of threads.
constexpr std::size_t piece = 8192;
constexpr int mostIterations = 300;
// The most data the k-means restarts run on.
constexpr std::size_t sampleForRestarts = 50000;
const double logFourPi = std::log(4.0 * std::numbers::pi);

double dot(const UnitVector& a, const UnitVector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The axis of a vector, its lower end (of a horizontal one, the end first
// met turning clockwise from north): a centre's sign is arbitrary.
UnitVector lowerEnd(UnitVector v) {
    if (v[2] < 0 || (v[2] == 0 && (v[1] < 0 || (v[1] == 0 && v[0] < 0))))
        for (double& c : v)
            c = -c;
    return v;
}

// The tensor sums of a cluster: xx, xy, xz, yy, yz, zz and the weight.
using ClusterSum = std::array<double, 7>;

void addTerm(ClusterSum& sum, const UnitVector& x, double w) {
    sum[0] += w * x[0] * x[0];
    sum[1] += w * x[0] * x[1];
    sum[2] += w * x[0] * x[2];
    sum[3] += w * x[1] * x[1];
    sum[4] += w * x[1] * x[2];
    sum[5] += w * x[2] * x[2];
    sum[6] += w;
}

// The first eigenvector and eigenvalue of a tensor sum, normalised by its
// weight.
std::pair<UnitVector, double> firstEigen(const ClusterSum& sum) {
    Eigen::Matrix3d t;
    t << sum[0], sum[1], sum[2], sum[1], sum[3], sum[4], sum[2], sum[4], sum[5];
    t /= sum[6];
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(t);
    const Eigen::Vector3d v = solver.eigenvectors().col(2).normalized();
    return {lowerEnd({v[0], v[1], v[2]}), solver.eigenvalues()[2]};
}

// The generator's numbers as uniform reals in [0, 1), the same on every
// library (std::uniform_real_distribution is not).
double uniform(std::mt19937_64& generator) {
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

std::size_t pieceCount(std::size_t n) {
    return (n + piece - 1) / piece;
}

// Runs body(first, last, pieceIndex) over the data in fixed pieces.
// The pieces handed to a worker at a time: eight, so that a worker's wake
// is worth its while.
constexpr std::size_t dispatch = 8 * piece;

template <class Body> void forEachPiece(WorkerPool& pool, std::size_t n, Body body) {
    if (n == 0)
        return;
    pool.start(n, dispatch, [&](int, std::size_t first, std::size_t last) {
        for (std::size_t start = first; start < last; start += piece)
            body(start, std::min(last, start + piece), start / piece);
    });
    pool.wait();
}

struct Data {
    std::span<const UnitVector> axes;
    std::span<const double> weights;
    double weight(std::size_t i) const { return weights.empty() ? 1.0 : weights[i]; }
    std::size_t size() const { return axes.size(); }
};

// A datum drawn with probability proportional to its weight times
// score[i], through the pieces' totals.
std::size_t drawDatum(const Data& data, const std::vector<double>& score,
                      const std::vector<double>& pieceTotals, std::mt19937_64& generator) {
    double total = 0.0;
    for (double t : pieceTotals)
        total += t;
    const double u = uniform(generator);
    if (!(total > 0.0))
        return static_cast<std::size_t>(u * static_cast<double>(data.size()));
    double target = u * total;
    std::size_t p = 0;
    while (p + 1 < pieceTotals.size() && target >= pieceTotals[p]) {
        target -= pieceTotals[p];
        ++p;
    }
    const std::size_t last = std::min(data.size(), (p + 1) * piece);
    std::size_t chosen = p * piece;
    for (std::size_t i = p * piece; i < last; ++i) {
        const double s = data.weight(i) * score[i];
        if (s > 0.0)
            chosen = i;
        if (target < s)
            return i;
        target -= s;
    }
    return chosen;
}

// Every stride-th datum of data larger than sampleForRestarts (with its
// weight), stride the least that leaves at most that many; false (and
// nothing taken) for smaller data.
bool sampleOf(const Data& data, std::vector<UnitVector>& axes, std::vector<double>& weights) {
    const std::size_t stride = (data.size() + sampleForRestarts - 1) / sampleForRestarts;
    if (stride <= 1)
        return false;
    for (std::size_t i = 0; i < data.size(); i += stride) {
        axes.push_back(data.axes[i]);
        if (!data.weights.empty())
            weights.push_back(data.weights[i]);
    }
    return true;
}

std::vector<UnitVector> kMeansPlusPlus(const Data& data, int k, std::mt19937_64& generator,
                                       WorkerPool& pool, std::vector<double>& score) {
    const std::size_t n = data.size();
    std::vector<double> totals(pieceCount(n));
    score.assign(n, 1.0);
    std::vector<UnitVector> centres;
    forEachPiece(pool, n, [&](std::size_t first, std::size_t last, std::size_t p) {
        double t = 0.0;
        for (std::size_t i = first; i < last; ++i)
            t += data.weight(i);
        totals[p] = t;
    });
    for (int j = 0; j < k; ++j) {
        const UnitVector c = data.axes[drawDatum(data, score, totals, generator)];
        centres.push_back(lowerEnd(c));
        forEachPiece(pool, n, [&](std::size_t first, std::size_t last, std::size_t p) {
            double t = 0.0;
            for (std::size_t i = first; i < last; ++i) {
                const double d = dot(data.axes[i], c);
                score[i] = std::min(score[i], std::max(0.0, 1.0 - d * d));
                t += data.weight(i) * score[i];
            }
            totals[p] = t;
        });
    }
    return centres;
}

// Lloyd's iterations from the centres given, to a fixed assignment.
AxialClusters lloyd(const Data& data, std::vector<UnitVector> centres, WorkerPool& pool) {
    const std::size_t n = data.size();
    const std::size_t k = centres.size();
    AxialClusters result;
    result.assignment.assign(n, -1);
    struct Partial {
        std::vector<ClusterSum> sums;
        double cost = 0.0;
        std::size_t changed = 0;
    };
    std::vector<Partial> partials(pieceCount(n));
    for (int iteration = 0; iteration < mostIterations; ++iteration) {
        forEachPiece(pool, n, [&](std::size_t first, std::size_t last, std::size_t p) {
            Partial& partial = partials[p];
            partial.sums.assign(k, ClusterSum{});
            partial.cost = 0.0;
            partial.changed = 0;
            for (std::size_t i = first; i < last; ++i) {
                const UnitVector& x = data.axes[i];
                int best = 0;
                double bestSquare = -1.0;
                for (std::size_t j = 0; j < k; ++j) {
                    const double d = dot(x, centres[j]);
                    if (d * d > bestSquare) {
                        bestSquare = d * d;
                        best = static_cast<int>(j);
                    }
                }
                const double w = data.weight(i);
                addTerm(partial.sums[static_cast<std::size_t>(best)], x, w);
                partial.cost += w * std::max(0.0, 1.0 - bestSquare);
                if (result.assignment[i] != best) {
                    result.assignment[i] = best;
                    ++partial.changed;
                }
            }
        });
        std::vector<ClusterSum> sums(k, ClusterSum{});
        double cost = 0.0;
        std::size_t changed = 0;
        for (const Partial& partial : partials) {
            for (std::size_t j = 0; j < k; ++j)
                for (std::size_t m = 0; m < 7; ++m)
                    sums[j][m] += partial.sums[j][m];
            cost += partial.cost;
            changed += partial.changed;
        }
        // A run whose cost falls by less than this has found its clusters
        // (a last few data moving between them for many steps are no
        // better clusters, and a poor start drifts so for hundreds of steps).
        const bool settled = iteration > 0 && result.cost - cost <= 1e-7 * cost;
        result.cost = cost;
        if (changed == 0 || settled)
            break;
        for (std::size_t j = 0; j < k; ++j)
            if (sums[j][6] > 0.0)
                centres[j] = firstEigen(sums[j]).first;
    }
    result.centres = std::move(centres);
    return result;
}

double logSumExp(const double* values, std::size_t count) {
    double top = -std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < count; ++j)
        top = std::max(top, values[j]);
    if (!std::isfinite(top))
        return top;
    double sum = 0.0;
    for (std::size_t j = 0; j < count; ++j)
        sum += std::exp(values[j] - top);
    return top + std::log(sum);
}

// The mixture's log density of each part at x: the background first, then
// the components.
struct MixtureTerms {
    std::vector<double> logProportion;
    std::vector<double> logNormaliser;
    void of(const WatsonMixture& mixture) {
        const std::size_t k = mixture.components.size();
        logProportion.assign(k + 1, 0.0);
        logNormaliser.assign(k + 1, 0.0);
        logProportion[0] = std::log(mixture.backgroundProportion);
        for (std::size_t j = 0; j < k; ++j) {
            logProportion[j + 1] = std::log(mixture.components[j].proportion);
            logNormaliser[j + 1] = watsonMoments(mixture.components[j].kappa).logScaledNormaliser;
        }
    }
    void logTerms(const WatsonMixture& mixture, const UnitVector& x, double* terms) const {
        terms[0] = logProportion[0] - logFourPi;
        for (std::size_t j = 0; j < mixture.components.size(); ++j) {
            const WatsonComponent& c = mixture.components[j];
            const double d = dot(x, c.axis);
            terms[j + 1] =
                logProportion[j + 1] + c.kappa * (d * d - 1.0) - logNormaliser[j + 1] - logFourPi;
        }
    }
};

double angleBetweenAxes(const UnitVector& a, const UnitVector& b) {
    return std::acos(std::min(1.0, std::abs(dot(a, b)))) * degreesPerRadian;
}

UnitVector vectorOfAxis(double trend, double plunge) {
    const double t = trend / degreesPerRadian;
    const double p = plunge / degreesPerRadian;
    return {std::cos(p) * std::cos(t), std::cos(p) * std::sin(t), std::sin(p)};
}

} // namespace

std::optional<std::string> setCountRefusal(long k, std::string_view option) {
    if (k < fewestSets || k > mostSets)
        return std::string(option) + ": must be a whole number of sets, " +
               std::to_string(fewestSets) + " to " + std::to_string(mostSets) + ", or auto";
    return std::nullopt;
}

std::optional<std::string> windowRefusal(const SetWindow& window) {
    if (window.name.empty())
        return "--window: needs a NAME before =";
    if (!(window.trend >= 0 && window.trend < 360) ||
        !(window.plunge >= -90 && window.plunge <= 90))
        return "--window " + window.name +
               ": the trend must be 0 to under 360 and the plunge -90 to 90 degrees";
    if (!(window.angle >= 0 && window.angle <= 90))
        return "--window " + window.name + ": the angle must be 0 to 90 degrees";
    return std::nullopt;
}

std::optional<std::string> maxAngleRefusal(double degrees) {
    if (!(degrees >= 0 && degrees <= 90))
        return "--max-angle: must be 0 to 90 degrees";
    return std::nullopt;
}

SetWindow windowOfText(const std::string& text) {
    const char* form = "must be NAME=TREND/PLUNGE/ANGLE in degrees (J1=135/10/20)";
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos)
        throw Error("--window", form);
    SetWindow window;
    window.name = text.substr(0, equals);
    while (!window.name.empty() && window.name.back() == ' ')
        window.name.pop_back();
    while (!window.name.empty() && window.name.front() == ' ')
        window.name.erase(0, 1);
    std::array<double, 3> values{};
    std::size_t start = equals + 1;
    for (int k = 0; k < 3; ++k) {
        const std::size_t slash = k < 2 ? text.find('/', start) : text.size();
        if (slash == std::string::npos)
            throw Error("--window", form);
        std::string token = text.substr(start, slash - start);
        token.erase(0, token.find_first_not_of(' '));
        token.erase(token.find_last_not_of(' ') + 1);
        const auto value = parseNumberToken(token);
        if (!value || !std::isfinite(*value))
            throw Error("--window", form);
        values[static_cast<std::size_t>(k)] = *value;
        start = slash + 1;
    }
    window.trend = values[0];
    window.plunge = values[1];
    window.angle = values[2];
    return window;
}

WatsonMoments watsonMoments(double kappa) {
    if (kappa <= 0.0)
        return {0.0, 1.0 / 3.0};
    // I = M(1/2, 3/2, kappa) exp(-kappa) = integral from 0 to 1 of
    // exp(kappa (t^2 - 1)) dt, and by parts A = (1 / I - 1) / (2 kappa).
    // Above kappa = 1, t = 1 - s / kappa: I = (1 / kappa) integral from 0 to
    // kappa of exp(-s (2 - s / kappa)) ds, an integrand below exp(-s),
    // taken by the 20-node rule on [0, 1/2], [1/2, 1], [1, 2], ... up to
    // s = 64 (beyond, under exp(-64)).
    const GaussLegendreRule& rule = gaussLegendreRule();
    auto gauss = [&](auto f, double left, double right) {
        const double half = (right - left) / 2.0, middle = (left + right) / 2.0;
        double sum = 0.0;
        for (int i = 0; i < GaussLegendreRule::size; ++i)
            sum += rule.weights[static_cast<std::size_t>(i)] *
                   f(middle + half * rule.nodes[static_cast<std::size_t>(i)]);
        return half * sum;
    };
    double integral = 0.0;
    if (kappa <= 1.0) {
        integral = gauss([kappa](double t) { return std::exp(kappa * (t * t - 1.0)); }, 0.0, 1.0);
    } else {
        const double end = std::min(kappa, 64.0);
        auto f = [kappa](double s) { return std::exp(-s * (2.0 - s / kappa)); };
        for (double left = 0.0, right = 0.5; left < end; left = right, right *= 2.0)
            integral += gauss(f, left, std::min(right, end));
        integral /= kappa;
    }
    // Near 0, A = 1/3 + 2 kappa / 45 + ... keeps its digits where 1 / I - 1
    // would lose them.
    const double mean =
        kappa < 1e-4 ? 1.0 / 3.0 + 2.0 * kappa / 45.0 : (1.0 / integral - 1.0) / (2.0 * kappa);
    return {std::log(integral), mean};
}

double watsonKappaOf(double meanSquaredCosine) {
    if (!(meanSquaredCosine > 1.0 / 3.0 + 1e-12))
        return 0.0;
    if (watsonMoments(largestWatsonKappa).meanSquaredCosine <= meanSquaredCosine)
        return largestWatsonKappa;
    // A rises from 1/3 to 1 with kappa: bisection on log kappa.
    double low = std::log(1e-6);
    double high = std::log(largestWatsonKappa);
    for (int step = 0; step < 60; ++step) {
        const double middle = 0.5 * (low + high);
        (watsonMoments(std::exp(middle)).meanSquaredCosine < meanSquaredCosine ? low : high) =
            middle;
    }
    return std::exp(0.5 * (low + high));
}

AxialClusters axialKMeans(std::span<const UnitVector> axes, std::span<const double> weights, int k,
                          std::uint64_t seed, int restarts, int threads) {
    const Data data{axes, weights};
    WorkerPool pool(workersFor(threadCountOf(threads), axes.size(), dispatch));
    std::mt19937_64 generator(seed);
    // The restarts run on every stride-th datum of a large data set, the
    // best of them then refined on all (a start found on a sample, as
    // Bradley & Fayyad 1998 refine k-means starts): the sample's clusters
    // are those of the whole to well within the data's spread.
    std::vector<UnitVector> sampleAxes;
    std::vector<double> sampleWeights;
    const bool sampled = sampleOf(data, sampleAxes, sampleWeights);
    const Data sample = sampled ? Data{sampleAxes, sampleWeights} : data;
    std::vector<double> score;
    AxialClusters best;
    bool found = false;
    for (int run = 0; run < std::max(1, restarts); ++run) {
        AxialClusters clusters =
            lloyd(sample, kMeansPlusPlus(sample, k, generator, pool, score), pool);
        if (!found || clusters.cost < best.cost) {
            best = std::move(clusters);
            found = true;
        }
    }
    if (sampled)
        best = lloyd(data, std::move(best.centres), pool);
    return best;
}

WatsonMixture fitWatsonMixture(std::span<const UnitVector> axes, std::span<const double> weights,
                               int k, std::uint64_t seed, int restarts, int threads) {
    const Data data{axes, weights};
    const std::size_t n = axes.size();
    const AxialClusters start = axialKMeans(axes, weights, k, seed, restarts, threads);
    WorkerPool pool(workersFor(threadCountOf(threads), n, dispatch));
    const std::size_t parts = static_cast<std::size_t>(k) + 1;

    // The start: each cluster's axis and kappa, a tenth of the data in the
    // background.
    WatsonMixture mixture;
    std::vector<ClusterSum> sums(static_cast<std::size_t>(k), ClusterSum{});
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        addTerm(sums[static_cast<std::size_t>(start.assignment[i])], axes[i], data.weight(i));
        total += data.weight(i);
    }
    mixture.backgroundProportion = 0.1;
    for (std::size_t j = 0; j < static_cast<std::size_t>(k); ++j) {
        WatsonComponent component;
        component.axis = start.centres[j];
        if (sums[j][6] > 0.0) {
            const auto [axis, eigenvalue] = firstEigen(sums[j]);
            component.axis = axis;
            component.kappa = watsonKappaOf(eigenvalue);
        }
        component.proportion = std::max(1e-6, 0.9 * sums[j][6] / total);
        mixture.components.push_back(component);
    }

    struct Partial {
        std::vector<ClusterSum> sums;
        double background = 0.0;
        double logLikelihood = 0.0;
    };
    std::vector<Partial> partials(pieceCount(n));
    MixtureTerms terms;
    double previous = -std::numeric_limits<double>::infinity();
    for (int iteration = 0; iteration <= mostIterations; ++iteration) {
        terms.of(mixture);
        forEachPiece(pool, n, [&](std::size_t first, std::size_t last, std::size_t p) {
            Partial& partial = partials[p];
            partial.sums.assign(static_cast<std::size_t>(k), ClusterSum{});
            partial.background = 0.0;
            partial.logLikelihood = 0.0;
            std::vector<double> logTerms(parts);
            for (std::size_t i = first; i < last; ++i) {
                terms.logTerms(mixture, axes[i], logTerms.data());
                const double logDensity = logSumExp(logTerms.data(), parts);
                const double w = data.weight(i);
                partial.logLikelihood += w * logDensity;
                partial.background += w * std::exp(logTerms[0] - logDensity);
                for (std::size_t j = 0; j + 1 < parts; ++j)
                    addTerm(partial.sums[j], axes[i], w * std::exp(logTerms[j + 1] - logDensity));
            }
        });
        std::vector<ClusterSum> componentSums(static_cast<std::size_t>(k), ClusterSum{});
        double background = 0.0;
        double logLikelihood = 0.0;
        for (const Partial& partial : partials) {
            for (std::size_t j = 0; j < componentSums.size(); ++j)
                for (std::size_t m = 0; m < 7; ++m)
                    componentSums[j][m] += partial.sums[j][m];
            background += partial.background;
            logLikelihood += partial.logLikelihood;
        }
        mixture.logLikelihood = logLikelihood;
        // EM never lowers the likelihood: a step that gains less than this
        // has converged.
        if (iteration == mostIterations ||
            std::abs(logLikelihood - previous) <= 1e-8 * std::abs(logLikelihood) + 1e-12)
            break;
        previous = logLikelihood;
        mixture.backgroundProportion = std::max(1e-300, background / total);
        for (std::size_t j = 0; j < componentSums.size(); ++j) {
            WatsonComponent& component = mixture.components[j];
            component.proportion = std::max(1e-300, componentSums[j][6] / total);
            if (componentSums[j][6] > 1e-9 * total) {
                const auto [axis, eigenvalue] = firstEigen(componentSums[j]);
                component.axis = axis;
                component.kappa = watsonKappaOf(eigenvalue);
            }
        }
    }

    // Each datum to the part of the highest posterior.
    mixture.assignment.assign(n, -1);
    terms.of(mixture);
    forEachPiece(pool, n, [&](std::size_t first, std::size_t last, std::size_t) {
        std::vector<double> logTerms(parts);
        for (std::size_t i = first; i < last; ++i) {
            terms.logTerms(mixture, axes[i], logTerms.data());
            const auto top = std::max_element(logTerms.begin(), logTerms.end()) - logTerms.begin();
            mixture.assignment[i] = static_cast<int>(top) - 1;
        }
    });
    return mixture;
}

SetFinding findSets(std::span<const UnitVector> axes, std::span<const double> weights,
                    const SetFindingRequest& request) {
    const Data data{axes, weights};
    const std::size_t n = axes.size();
    SetFinding finding;
    finding.assignment.assign(n, -1);
    const bool clustering = request.k || request.automatic;
    finding.method = !clustering ? "windows" : request.automatic ? "watson-mixture" : "k-means";

    // The windows first: each datum to the nearest axis of the windows
    // holding it.
    std::vector<UnitVector> windowAxes;
    for (const SetWindow& window : request.windows) {
        FoundSet set;
        set.name = window.name;
        set.centre = lowerEnd(vectorOfAxis(window.trend, window.plunge));
        set.windowAngle = window.angle;
        windowAxes.push_back(set.centre);
        finding.sets.push_back(set);
    }
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < n; ++i) {
        double nearest = 91.0;
        for (std::size_t w = 0; w < windowAxes.size(); ++w) {
            const double angle = angleBetweenAxes(axes[i], windowAxes[w]);
            if (angle <= request.windows[w].angle && angle < nearest) {
                nearest = angle;
                finding.assignment[i] = static_cast<int>(w);
            }
        }
        if (finding.assignment[i] < 0)
            rest.push_back(i);
    }

    // The others clustered: copied out when windows took some.
    std::vector<UnitVector> restAxes;
    std::vector<double> restWeights;
    std::span<const UnitVector> clusterAxes = axes;
    std::span<const double> clusterWeights = weights;
    if (rest.size() != n) {
        for (std::size_t i : rest) {
            restAxes.push_back(axes[i]);
            if (!weights.empty())
                restWeights.push_back(weights[i]);
        }
        clusterAxes = restAxes;
        clusterWeights = restWeights;
    }
    std::vector<int> clusterOf;
    std::vector<FoundSet> found;
    if (clustering && !clusterAxes.empty()) {
        if (request.automatic) {
            // K is chosen on a sample of large data (as the k-means starts
            // are), and the chosen mixture then fitted to all of them.
            std::vector<UnitVector> sampleAxes;
            std::vector<double> sampleWeights;
            const Data all{clusterAxes, clusterWeights};
            const bool sampled = sampleOf(all, sampleAxes, sampleWeights);
            const Data sample = sampled ? Data{sampleAxes, sampleWeights} : all;
            double sampleSize = 0.0;
            for (std::size_t i = 0; i < sample.size(); ++i)
                sampleSize += sample.weight(i);
            finding.criteriaData = sample.size();
            finding.criteriaSampled = sampled;
            std::optional<WatsonMixture> chosen;
            double bestBic = std::numeric_limits<double>::infinity();
            for (int k = fewestSets; k <= mostAutomaticSets; ++k) {
                // Each component has 4 free parameters: its axis (2), its
                // kappa and its proportion (the background's is what the
                // proportions leave).
                const int parameters = 4 * k;
                if (static_cast<double>(parameters) >= sampleSize)
                    break;
                WatsonMixture mixture =
                    fitWatsonMixture(sample.axes, sample.weights, k, request.seed, request.restarts,
                                     request.threads);
                const double bic = -2.0 * mixture.logLikelihood + parameters * std::log(sampleSize);
                finding.criteria.push_back({k, mixture.logLikelihood, parameters, bic});
                if (bic < bestBic) {
                    bestBic = bic;
                    finding.chosenK = k;
                    chosen = std::move(mixture);
                }
            }
            if (chosen && sampled)
                chosen = fitWatsonMixture(clusterAxes, clusterWeights, *finding.chosenK,
                                          request.seed, request.restarts, request.threads);
            if (chosen) {
                finding.backgroundProportion = chosen->backgroundProportion;
                for (const WatsonComponent& component : chosen->components) {
                    FoundSet set;
                    set.centre = component.axis;
                    set.watsonKappa = component.kappa;
                    set.proportion = component.proportion;
                    found.push_back(set);
                }
                clusterOf = std::move(chosen->assignment);
            }
        } else {
            AxialClusters clusters = axialKMeans(clusterAxes, clusterWeights, *request.k,
                                                 request.seed, request.restarts, request.threads);
            for (const UnitVector& centre : clusters.centres) {
                FoundSet set;
                set.centre = centre;
                found.push_back(set);
            }
            clusterOf = std::move(clusters.assignment);
        }
    }

    // The found sets by decreasing weight (the earlier on a tie), empty
    // ones dropped, named S1, S2, ... past the windows' names.
    std::vector<double> foundWeight(found.size(), 0.0);
    for (std::size_t r = 0; r < clusterOf.size(); ++r)
        if (clusterOf[r] >= 0)
            foundWeight[static_cast<std::size_t>(clusterOf[r])] += data.weight(rest[r]);
    std::vector<std::size_t> order(found.size());
    for (std::size_t j = 0; j < order.size(); ++j)
        order[j] = j;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return foundWeight[a] > foundWeight[b]; });
    std::vector<int> indexOf(found.size(), -1);
    int number = 0;
    for (std::size_t j : order) {
        if (!(foundWeight[j] > 0.0))
            continue;
        std::string name;
        do
            name = "S" + std::to_string(++number);
        while (std::any_of(request.windows.begin(), request.windows.end(),
                           [&](const SetWindow& w) { return w.name == name; }));
        found[j].name = name;
        indexOf[j] = static_cast<int>(finding.sets.size());
        finding.sets.push_back(found[j]);
    }
    for (std::size_t r = 0; r < clusterOf.size(); ++r)
        if (clusterOf[r] >= 0)
            finding.assignment[rest[r]] = indexOf[static_cast<std::size_t>(clusterOf[r])];

    for (std::size_t i = 0; i < n; ++i) {
        int& set = finding.assignment[i];
        if (set < 0)
            continue;
        FoundSet& s = finding.sets[static_cast<std::size_t>(set)];
        if (request.maxAngle && angleBetweenAxes(axes[i], s.centre) > *request.maxAngle) {
            set = -1;
            continue;
        }
        s.weight += data.weight(i);
        ++s.count;
    }
    return finding;
}

} // namespace stereonet
