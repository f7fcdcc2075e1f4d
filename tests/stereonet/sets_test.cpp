/*
 * Checks set finding on synthetic mixtures whose axes and memberships are known, and on small
 * hand-placed groups of axes. A sample's truth and a finding's assignment run parallel to its
 * axes: an index from 0 names a set, a negative value scatter or a datum in no set. Found sets
 * come in their own order, so matchSets first pairs them with the true ones, and worstRecovery
 * then counts data through that pairing. The last test compares the Watson distribution's moments
 * with direct numerical integration.
 */
#include "stereonet/analysis/sets.h"
#include "stereonet/core/errors.h"
#include "support/mixture_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace stereonet;

namespace {

double axialAngleDegrees(const UnitVector& a, const UnitVector& b) {
    // The absolute value makes an axis and its opposite equal, so the result runs from 0 to 90:
    // horizontal axes at 000 and 194 have cosine -0.970 and come out 14 degrees apart. Both
    // vectors must be of unit length.
    const double d = std::abs(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
    // Rounding can bring the cosine of two equal axes just above 1, where acos would return NaN.
    return std::acos(std::min(1.0, d)) * 180 / std::numbers::pi;
}

// The found set nearest each true axis: its index, or -1 if none within 10
// degrees.
std::vector<int> matchSets(const SetFinding& finding, const std::vector<MixturePart>& parts) {
    std::vector<int> match;
    for (const MixturePart& part : parts) {
        int best = -1;
        double nearest = 10;
        for (std::size_t s = 0; s < finding.sets.size(); ++s) {
            const double angle =
                axialAngleDegrees(finding.sets[s].centre, axisVector(part.trend, part.plunge));
            // The comparison is strict, so a set exactly 10 degrees away is no match, and of two
            // equally near the lower index stays.
            if (angle < nearest) {
                nearest = angle;
                best = static_cast<int>(s);
            }
        }
        match.push_back(best);
    }
    return match;
}

// The share of each true set's data assigned to its found set.
double worstRecovery(const SetFinding& finding, const MixtureSample& sample,
                     const std::vector<int>& match) {
    // Returns the lowest share over the true sets, so one badly recovered set can't hide behind
    // the others. A match of -1 would count data left unassigned as right, which is why the caller
    // asserts the matches first. Scatter has a negative truth and enters no share.
    double worst = 1;
    for (std::size_t s = 0; s < match.size(); ++s) {
        std::size_t of = 0, right = 0;
        for (std::size_t i = 0; i < sample.truth.size(); ++i)
            if (sample.truth[i] == static_cast<int>(s)) {
                ++of;
                right += finding.assignment[i] == match[s] ? 1 : 0;
            }
        worst = std::min(worst, static_cast<double>(right) / static_cast<double>(of));
    }
    return worst;
}

// Three sets of kappa 20 to 50 and 10 % uniform scatter, as a joint survey.
const std::vector<MixturePart> threeSets = {
    {315, 10, 40, 900}, {225, 5, 20, 720}, {80, 70, 50, 540}};

// The same, smaller, where a test fits mixtures several times.
const std::vector<MixturePart> threeSmallSets = {
    {315, 10, 40, 200}, {225, 5, 20, 160}, {80, 70, 50, 120}};

TEST(SetFinding, RecoversTheAxesAndTheDataOfAMixtureWithScatter) {
    const MixtureSample sample = mixtureSample(threeSets, 240, 7);
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "-k auto" : "-k 3");
        SetFindingRequest request;
        if (automatic)
            request.automatic = true;
        else
            request.k = 3;
        const SetFinding finding = findSets(sample.axes, {}, request);
        ASSERT_EQ(finding.sets.size(), 3u);
        const std::vector<int> match = matchSets(finding, threeSets);
        for (std::size_t s = 0; s < threeSets.size(); ++s) {
            ASSERT_GE(match[s], 0);
            EXPECT_LT(axialAngleDegrees(finding.sets[static_cast<std::size_t>(match[s])].centre,
                                        axisVector(threeSets[s].trend, threeSets[s].plunge)),
                      2.0);
        }
        EXPECT_GE(worstRecovery(finding, sample, match), 0.95);
        // The largest set first.
        EXPECT_EQ(finding.sets[0].name, "S1");
        // Sets are ordered by size, so the part with 900 data has to be found set 0.
        EXPECT_EQ(match[0], 0);
        if (automatic) {
            EXPECT_EQ(finding.chosenK, 3);
            ASSERT_EQ(finding.criteria.size(), 8u);
            // BIC is the parameter count times the log of the data count, less twice the log
            // likelihood. Here that means 4 parameters per set and 900 + 720 + 540 + 240 = 2400
            // data: three sets carry a penalty of 12 * 7.783, about 93.4.
            for (const SetCountCriterion& c : finding.criteria)
                EXPECT_NEAR(c.bic, -2 * c.logLikelihood + 4 * c.k * std::log(2400.0), 1e-6);
            // Much of the scatter is left to the background (scatter near a
            // set is likelier of the set).
            std::size_t left = 0, scatter = 0;
            for (std::size_t i = 0; i < sample.truth.size(); ++i)
                if (sample.truth[i] < 0) {
                    ++scatter;
                    left += finding.assignment[i] < 0 ? 1 : 0;
                }
            EXPECT_GT(static_cast<double>(left) / static_cast<double>(scatter), 0.4);
            // The true proportion is 240 / 2400 = 0.1. The dereference needs automatic finding to
            // have filled in the value.
            EXPECT_NEAR(*finding.backgroundProportion, 0.1, 0.04);
        }
    }
}

// The parts are cut to their first k. The first three axes are mutually perpendicular and the
// fourth lies about 55 degrees from each of them, so the sets are well apart. The 60 scattered
// data must not be taken for a further set.
TEST(SetFinding, ChoosesTheNumberOfSetsOfTheData) {
    for (const std::size_t k : {1u, 2u, 4u}) {
        const std::vector<MixturePart> parts = {
            {0, 0, 60, 300}, {90, 0, 60, 300}, {0, 90, 60, 300}, {45, 35, 60, 300}};
        const std::vector<MixturePart> used(parts.begin(), parts.begin() + k);
        const MixtureSample sample = mixtureSample(used, 60, 11);
        SetFindingRequest request;
        request.automatic = true;
        EXPECT_EQ(findSets(sample.axes, {}, request).chosenK, static_cast<int>(k)) << k;
    }
}

TEST(SetFinding, TakesAnAxisByBothEnds) {
    // A set of horizontal axes about 090/00: half the data point east and
    // half west, at opposite ends of the net's diameter; a second set
    // beside it.
    const std::vector<MixturePart> parts = {{90, 0, 30, 400}, {0, 60, 30, 300}};
    const MixtureSample sample = mixtureSample(parts, 0, 3);
    std::size_t east = 0;
    for (std::size_t i = 0; i < sample.axes.size(); ++i)
        if (sample.truth[i] == 0 && sample.axes[i][1] > 0)
            ++east;
    // The test means something only if the first set really is split between both ends, so about
    // 200 of its 400 data must point east.
    ASSERT_GT(east, 150u);
    ASSERT_LT(east, 250u);
    SetFindingRequest request;
    request.k = 2;
    const SetFinding finding = findSets(sample.axes, {}, request);
    ASSERT_EQ(finding.sets.size(), 2u);
    EXPECT_EQ(finding.sets[0].count, 400u);
    EXPECT_LT(axialAngleDegrees(finding.sets[0].centre, axisVector(90, 0)), 2.0);
    // Found indices can be compared with the truth directly, without matchSets, because the larger
    // set comes first in both: 400 data, then 300.
    for (std::size_t i = 0; i < sample.axes.size(); ++i)
        EXPECT_EQ(finding.assignment[i], sample.truth[i]) << i;
}

TEST(SetFinding, TheSameSeedGivesTheSameSetsOnAnyNumberOfThreads) {
    const MixtureSample sample = mixtureSample(threeSmallSets, 50, 5);
    for (const bool automatic : {false, true}) {
        SetFindingRequest request;
        request.automatic = automatic;
        if (!automatic)
            request.k = 5;
        request.threads = 1;
        const SetFinding one = findSets(sample.axes, {}, request);
        request.threads = 7;
        const SetFinding seven = findSets(sample.axes, {}, request);
        EXPECT_EQ(one.assignment, seven.assignment);
        ASSERT_EQ(one.sets.size(), seven.sets.size());
        // The centres are compared exactly, not within a tolerance. Floating-point sums depend on
        // the order of addition, so that order must not vary with the number of threads.
        for (std::size_t s = 0; s < one.sets.size(); ++s)
            EXPECT_EQ(one.sets[s].centre, seven.sets[s].centre);
    }
    // Past 50,000 data the restarts run on a sample, the best refined on all.
    const MixtureSample large =
        mixtureSample({{315, 10, 40, 25000}, {225, 5, 20, 20000}, {80, 70, 50, 15000}}, 6000, 13);
    SetFindingRequest kMeans;
    kMeans.k = 3;
    kMeans.threads = 1;
    const SetFinding oneLarge = findSets(large.axes, {}, kMeans);
    kMeans.threads = 7;
    EXPECT_EQ(oneLarge.assignment, findSets(large.axes, {}, kMeans).assignment);
    const std::vector<int> match =
        matchSets(oneLarge, {{315, 10, 40, 0}, {225, 5, 20, 0}, {80, 70, 50, 0}});
    for (int m : match)
        EXPECT_GE(m, 0);

    // Another seed starts elsewhere; five clusters of three sets are not
    // all the same from every start.
    SetFindingRequest request;
    request.k = 5;
    // With a single restart the outcome rests on one start; choosing the best of several could
    // hide the effect of the seed.
    request.restarts = 1;
    const SetFinding first = findSets(sample.axes, {}, request);
    bool differs = false;
    for (std::uint64_t seed = 2; seed < 12 && !differs; ++seed) {
        request.seed = seed;
        differs = findSets(sample.axes, {}, request).assignment != first.assignment;
    }
    EXPECT_TRUE(differs);
}

TEST(SetFinding, IntegerWeightsCountAsRepeatedData) {
    const MixtureSample sample = mixtureSample(threeSmallSets, 50, 9);
    std::vector<UnitVector> repeated;
    std::vector<double> weights;
    for (std::size_t i = 0; i < sample.axes.size(); ++i) {
        // The weights run 1, 2, 3, 1 and so on: datum 4 has weight 2 and is copied twice. The 530
        // data thus become 1059 copies.
        const int w = 1 + static_cast<int>(i % 3);
        weights.push_back(w);
        for (int k = 0; k < w; ++k)
            repeated.push_back(sample.axes[i]);
    }
    for (const bool automatic : {false, true}) {
        SetFindingRequest request;
        request.automatic = automatic;
        if (!automatic)
            request.k = 3;
        const SetFinding weighted = findSets(sample.axes, weights, request);
        const SetFinding copies = findSets(repeated, {}, request);
        ASSERT_EQ(weighted.sets.size(), copies.sets.size());
        for (std::size_t s = 0; s < weighted.sets.size(); ++s) {
            EXPECT_LT(axialAngleDegrees(weighted.sets[s].centre, copies.sets[s].centre), 1e-6);
            // Each copy counts as one datum, so the total weight of a set must equal the number of
            // its copies.
            EXPECT_DOUBLE_EQ(weighted.sets[s].weight, static_cast<double>(copies.sets[s].count));
        }
        // The tolerance is relative to the size of the BIC. Agreement needs the total weight,
        // 1059, to serve as the number of data in the penalty, not the 530 entries.
        for (std::size_t c = 0; c < weighted.criteria.size(); ++c)
            EXPECT_NEAR(weighted.criteria[c].bic, copies.criteria[c].bic,
                        1e-6 * std::abs(copies.criteria[c].bic));
        EXPECT_EQ(weighted.chosenK, copies.chosenK);
    }
}

TEST(SetFinding, WindowsTakeTheirDataAndLeaveTheRest) {
    // Axes at known angles from 000/00 along the horizontal, one at
    // 000/80 far from both windows.
    const std::vector<UnitVector> axes = {axisVector(5, 0),  axisVector(194, 0),
                                          axisVector(60, 0), axisVector(268, 0),
                                          axisVector(42, 0), axisVector(0, 80)};
    SetFindingRequest request;
    request.windows = {{"north", 0, 0, 50}, {"east", 90, 0, 50}};
    SetFinding finding = findSets(axes, {}, request);
    EXPECT_EQ(finding.method, "windows");
    ASSERT_EQ(finding.sets.size(), 2u);
    // 194/00 is 14 degrees from north by its other end; 042/00 is in both
    // windows, nearer north; 000/80 is in neither.
    EXPECT_EQ(finding.assignment, (std::vector<int>{0, 0, 1, 1, 0, -1}));
    EXPECT_EQ(finding.sets[0].count, 3u);
    EXPECT_EQ(finding.sets[1].count, 2u);

    // With -k the rest is clustered; --max-angle then leaves out the data
    // far from their set's centre, a window's too.
    request.k = 1;
    // Datum 042/00 is 42 degrees from the window's axis and drops out. Measured from the mean of
    // its set's data, near 020, it would be only about 22 away and stay, so the window's own axis
    // is what counts. Datum 000/80, alone in the cluster, gets index 2, after the two windows.
    request.maxAngle = 40;
    finding = findSets(axes, {}, request);
    ASSERT_EQ(finding.sets.size(), 3u);
    EXPECT_EQ(finding.sets[2].name, "S1");
    EXPECT_EQ(finding.assignment, (std::vector<int>{0, 0, 1, 1, -1, 2}));
    request.windows.clear();
    request.k = 1;
    // The first two axes are 10 degrees apart and the third at least 80 from either, so no single
    // centre could keep all three within 30.
    request.maxAngle = 30;
    const std::vector<UnitVector> three = {axisVector(0, 0), axisVector(10, 0), axisVector(90, 0)};
    finding = findSets(three, {}, request);
    EXPECT_EQ(finding.assignment, (std::vector<int>{0, 0, -1}));
}

TEST(SetFinding, RefusesWhatTheFrontEndsRefuse) {
    // A refusal tests as true when the value is not allowed. Set counts from 1 to 20 pass, and a
    // window angle of exactly 90 is still accepted.
    EXPECT_TRUE(setCountRefusal(0));
    EXPECT_FALSE(setCountRefusal(1));
    EXPECT_FALSE(setCountRefusal(20));
    EXPECT_TRUE(setCountRefusal(21));
    EXPECT_TRUE(windowRefusal({"J", 10, 10, -1}));
    EXPECT_TRUE(windowRefusal({"J", 10, 10, 90.5}));
    EXPECT_FALSE(windowRefusal({"J", 10, 10, 90}));
    EXPECT_TRUE(windowRefusal({"", 10, 10, 9}));
    EXPECT_TRUE(maxAngleRefusal(91));
    // Spaces around the equals sign are dropped, but the one inside the name is kept. Exactly
    // three numbers must follow, so two or four fields, a missing equals sign or a non-number
    // throw.
    const SetWindow window = windowOfText("J 1 = 135/-10/20.5");
    EXPECT_EQ(window.name, "J 1");
    EXPECT_EQ(window.trend, 135);
    EXPECT_EQ(window.plunge, -10);
    EXPECT_EQ(window.angle, 20.5);
    for (const char* bad : {"J=1/2", "J1", "J=1/2/x", "J=1/2/3/4"})
        EXPECT_THROW(windowOfText(bad), Error) << bad;
}

TEST(WatsonMoments, MatchAFineQuadrature) {
    for (const double kappa : {0.01, 0.5, 1.0, 3.0, 20.0, 150.0, 2000.0}) {
        // The trapezoid rule on 2 * 10^6 steps of t in [0, 1] (its error near
        // 1e-6 at kappa = 2000).
        const int steps = 2'000'000;
        double integral = 0, moment = 0;
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            // Subtracting 1 from the squared cosine scales the integrand to a peak of 1 at t = 1;
            // exp(2000) itself would overflow a double. The trapezoid rule gives both end points
            // half weight.
            const double f = std::exp(kappa * (t * t - 1)) * (i == 0 || i == steps ? 0.5 : 1.0);
            integral += f / steps;
            moment += t * t * f / steps;
        }
        const WatsonMoments m = watsonMoments(kappa);
        EXPECT_NEAR(m.logScaledNormaliser, std::log(integral), 1e-6) << kappa;
        EXPECT_NEAR(m.meanSquaredCosine, moment / integral, 1e-6) << kappa;
        // For large kappa the mean squared cosine is about 1 - 1/kappa, so the inverse magnifies
        // errors by kappa squared. At 2000 an error of 1e-8 would shift kappa by about 0.04, twice
        // the tolerance of 0.02.
        if (kappa <= 1000) {
            EXPECT_NEAR(watsonKappaOf(moment / integral), kappa, 1e-5 * kappa) << kappa;
        }
    }
}

} // namespace
