#pragma once

// Discontinuity sets found from orientation data: axial spherical k-means,
// a mixture of Watson distributions with a uniform background chosen by its
// BIC, and windows drawn by hand. Every datum is an axis (a line, or the
// pole of a plane): x and -x are the same datum. Vectors are unit vectors
// (north, east, down), as statisticsVector gives them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stereonet {

using UnitVector = std::array<double, 3>;

// The range of K of every front end, and the K tried by the automatic choice.
constexpr int fewestSets = 1;
constexpr int mostSets = 20;
constexpr int mostAutomaticSets = 8;
// The seed of a run that names none, so that a run is reproducible.
constexpr std::uint64_t defaultSetSeed = 1;
// The k-means restarts from new k-means++ seeds; the best is kept.
constexpr int setRestarts = 8;
// A Watson concentration above this is taken as this: data rounded to whole
// degrees put several equal axes together, whose likelihood would otherwise
// grow without bound (a kappa of 2000 is a spread of about 1.3 degrees).
constexpr double largestWatsonKappa = 2000.0;

// A window a user draws: the data within angle (degrees, axially) of the
// axis trend/plunge (degrees) are set name.
struct SetWindow {
    std::string name;
    double trend = 0.0;
    double plunge = 0.0;
    double angle = 0.0;
};

// The refusals every front end gives, in the same words; nothing for a
// value that is taken.
std::optional<std::string> setCountRefusal(long k, std::string_view option = "-k");
std::optional<std::string> windowRefusal(const SetWindow& window);
std::optional<std::string> maxAngleRefusal(double degrees);
// A window's text NAME=TREND/PLUNGE/ANGLE; a bad text throws
// stereonet::Error("--window", what it must be).
SetWindow windowOfText(const std::string& text);

// What to find. Without k and without automatic, only the windows assign.
struct SetFindingRequest {
    std::optional<int> k;
    bool automatic = false;
    std::uint64_t seed = defaultSetSeed;
    int restarts = setRestarts;
    // Data in a window go to it (the nearest axis of those that hold it);
    // the others are clustered, or left unassigned without k.
    std::vector<SetWindow> windows;
    // Data farther than this (degrees) from the centre of the set they
    // would join are left unassigned.
    std::optional<double> maxAngle;
    int threads = 0;
};

// One set: its name ("S1", ... by decreasing size for found sets; a
// window's own name), the axis it was found about (a k-means centre, a
// Watson mean axis, a window's axis), and what the method fitted.
struct FoundSet {
    std::string name;
    UnitVector centre{};
    // The sum of the weights of the data assigned (their count without
    // weights).
    double weight = 0.0;
    std::size_t count = 0;
    // The Watson mixture: the component's concentration and proportion.
    std::optional<double> watsonKappa;
    std::optional<double> proportion;
    // A window: its half-angle in degrees.
    std::optional<double> windowAngle;
};

// The automatic choice's figures of one K.
struct SetCountCriterion {
    int k = 0;
    double logLikelihood = 0.0;
    int parameters = 0;
    double bic = 0.0;
};

struct SetFinding {
    // "k-means", "watson-mixture", "windows" (windows alone).
    std::string method;
    std::vector<FoundSet> sets;
    // For every datum in order: the index of its set, or -1 (unassigned).
    std::vector<int> assignment;
    // -k auto: every K tried, the one chosen, the background's proportion.
    std::vector<SetCountCriterion> criteria;
    std::optional<int> chosenK;
    std::optional<double> backgroundProportion;
    // The data the criteria are of: all those clustered, or every stride-th
    // of them above 50,000 (the chosen K is then fitted to all).
    std::size_t criteriaData = 0;
    bool criteriaSampled = false;
};

// The sets of the axes. weights is empty (every datum weighs 1) or holds a
// positive weight for every datum: a datum of weight 2 counts as that datum
// twice, in the k-means sums, the mixture's likelihood and the BIC's sample
// size (the sum of the weights). The same seed gives the same sets, on any
// number of threads.
SetFinding findSets(std::span<const UnitVector> axes, std::span<const double> weights,
                    const SetFindingRequest& request);

// Axial spherical k-means: the centres c_j minimise the weighted sum of
// 1 - (x . c_j)^2 over the data, each datum taken by its nearest centre
// (the axial form of the spherical k-means of Dhillon & Modha 2001; the
// centre of a cluster is the first eigenvector of its orientation tensor).
// Seeded by k-means++ (Arthur & Vassilvitskii 2007) with 1 - (x . c)^2 as
// the squared distance, restarts times, the lowest sum kept.
struct AxialClusters {
    std::vector<UnitVector> centres;
    std::vector<int> assignment;
    double cost = 0.0;
};
AxialClusters axialKMeans(std::span<const UnitVector> axes, std::span<const double> weights, int k,
                          std::uint64_t seed, int restarts, int threads = 0);

// A mixture of k Watson distributions, f(x) = exp(kappa (mu . x)^2) /
// (4 pi M(1/2, 3/2, kappa)) (Watson 1965; Mardia & Jupp 2000, 9.4.2), and
// a uniform background 1 / (4 pi), fitted by expectation-maximisation from
// the k-means clusters: each step's mean axis is the first eigenvector of
// the component's weighted orientation tensor and its kappa solves
// A(kappa) = the first eigenvalue (Sra & Karp 2013), A the mean of
// (mu . x)^2 under the distribution (0 <= kappa <= largestWatsonKappa).
struct WatsonComponent {
    UnitVector axis{};
    double kappa = 0.0;
    double proportion = 0.0;
};
struct WatsonMixture {
    std::vector<WatsonComponent> components;
    double backgroundProportion = 0.0;
    double logLikelihood = 0.0;
    // For every datum the component of the highest posterior, -1 for the
    // background.
    std::vector<int> assignment;
};
WatsonMixture fitWatsonMixture(std::span<const UnitVector> axes, std::span<const double> weights,
                               int k, std::uint64_t seed, int restarts, int threads = 0);

// log M(1/2, 3/2, kappa) - kappa and A(kappa) = d log M / d kappa, by the
// Bingham quadrature (the Watson distribution is the Bingham one with
// k1 = k2 = -kappa about its axis).
struct WatsonMoments {
    double logScaledNormaliser = 0.0;
    double meanSquaredCosine = 1.0 / 3.0;
};
WatsonMoments watsonMoments(double kappa);
// The kappa of a mean squared cosine (1/3 or less: 0).
double watsonKappaOf(double meanSquaredCosine);

} // namespace stereonet
