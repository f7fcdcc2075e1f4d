// Fault-slip data: the three ways of writing a rake read as the same
// faults, the refusals of bad rows with their line and column, and the
// stress inversion recovering a known stress from noisy synthetic faults.

#include "stereonet/analysis/faults.h"
#include "stereonet/core/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using orivex::platform::InputFile;

using namespace stereonet;

namespace {

std::vector<Fault> faultsOfText(const std::string& text, double tolerance = 10.0) {
    InputFile file;
    file.openBytes(text, "faults.csv", 1);
    FaultTableOptions options;
    options.slipTolerance = tolerance;
    return readFaultTable(file, options);
}

double angleBetween(const Vector3& a, const Vector3& b) {
    const double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / M_PI;
}

// Five faults, one of each sense and an oblique one, each written as a
// right-hand-rule rake with a sense, a rake with its quadrant, a signed
// rake, and as trend and plunge with a sense.
TEST(FaultTable, RakeConventionsGiveTheSameFaults) {
    const std::string rightHandRule = "strike,dip,rake,sense\n"
                                      "000,60,90,N\n" // dips east, down dip
                                      "000,60,90,R\n" // up dip
                                      "090,90,0,D\n"  // vertical, dips south
                                      "090,90,0,S\n"
                                      "045,40,30,N\n"; // oblique, from the NE end
    const std::string quadrant = "strike,dip,rake,sense\n"
                                 "000,60,90N,normal\n"
                                 "000,60,90S,Reverse\n"
                                 "090,90,0E,dextral\n"
                                 "090,90,0W,SINISTRAL\n"
                                 "225,40SE,30N,n\n";
    // Aki and Richards: positive reverse, 0 sinistral, 180 dextral.
    const std::string signedRake = "strike,dip,rake\n"
                                   "000,60,-90\n"
                                   "000,60,90\n"
                                   "090,90,180\n"
                                   "090,90,0\n"
                                   "045,40,-30\n";
    const std::string axes = "dip direction,dip,trend,plunge,sense\n"
                             "090,60,090,60,N\n"
                             "090,60,090,60,R\n"
                             "180,90,270,0,D\n"
                             "180,90,090,0,S\n"
                             "135,40,068.9,18.7,N\n";
    const auto a = faultsOfText(rightHandRule);
    const auto b = faultsOfText(quadrant);
    const auto c = faultsOfText(signedRake);
    const auto d = faultsOfText(axes);
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(b.size(), 5u);
    ASSERT_EQ(c.size(), 5u);
    ASSERT_EQ(d.size(), 5u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(angleBetween(a[i].slip, b[i].slip), 0.0, 1e-6);
        EXPECT_NEAR(angleBetween(a[i].slip, c[i].slip), 0.0, 1e-6);
        // The trends and plunges of the last row are given to 0.1 degree.
        EXPECT_NEAR(angleBetween(a[i].slip, d[i].slip), 0.0, 0.1);
        EXPECT_NEAR(a[i].dipDirection, d[i].dipDirection, 1e-9);
        EXPECT_EQ(a[i].line, static_cast<long>(i) + 2);
    }
    // Normal: the hanging wall (east) moves down to the east.
    EXPECT_LT(a[0].slip[2], 0.0);
    EXPECT_GT(a[0].slip[0], 0.0);
    // Dextral on a vertical plane dipping south (strike 090): the southern
    // block moves west.
    EXPECT_NEAR(a[2].slip[0], -1.0, 1e-12);
}

TEST(FaultTable, RefusesBadRowsByLineAndColumn) {
    const std::string axesHeader = "dip direction,dip,trend,plunge,sense\n";
    const std::string rakeHeader = "strike,dip,rake,sense\n";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {axesHeader + "090,60,090,60,N\n090,60,000,30,N\n",
         "faults.csv, line 3: column 3 (trend): the slip line 0/30 is 14.5 degrees off its plane "
         "90/60, more than 10 (--slip-tolerance DEG)"},
        {rakeHeader + "000,60,190,N\n", "faults.csv, line 2: column 3 (rake): \"190\" is not a "
                                        "rake of -180 to 180"},
        {rakeHeader + "000,60,90,up\n",
         "faults.csv, line 2: column 4 (sense): \"up\" is not a sense of slip: N, R, D, S, "
         "normal, reverse, dextral or sinistral"},
        {rakeHeader + "000,60,95N,N\n",
         "faults.csv, line 2: column 3 (rake): \"95N\" is not a rake with its quadrant"},
        {rakeHeader + "000,60,0,N\n",
         "faults.csv, line 2: column 3 (rake): a slip line along the strike is neither normal "
         "nor reverse"},
        {"strike,dip,rake\n000,60,30N\n",
         "faults.csv, line 2: column 3 (rake): \"30N\" is a rake with its quadrant, which needs "
         "a sense column"},
        {axesHeader + "090,60,090,60,\n", "faults.csv, line 2: column 5 (sense): empty is not a "
                                          "sense of slip"},
        {"dip direction,dip\n090,60\n",
         "faults.csv, line 1: a fault-slip table needs the slip line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            faultsOfText(c.text);
            ADD_FAILURE() << "no refusal";
        } catch (const Error& error) {
            const std::string told =
                error.file() + ", line " + std::to_string(error.line()) + ": " + error.reason();
            EXPECT_EQ(told.substr(0, c.message.size()), c.message) << told;
        }
    }
    // Within the tolerance the line is projected onto the plane.
    const auto faults = faultsOfText(axesHeader + "090,60,090,55,N\n");
    EXPECT_NEAR(faults[0].offPlane, 5.0, 1e-9);
    EXPECT_NEAR(angleBetween(faults[0].slip, vectorOfLine(90, 60)), 0.0, 1e-9);
}

// Faults of a known stress slipping along its resolved shear, their slips
// turned in their planes by 10 degrees of Gaussian noise.
TEST(StressInversion, RecoversAKnownStressFromNoisySyntheticFaults) {
    const Vector3 sigma1 = vectorOfLine(30, 60);
    const Vector3 sigma3 = vectorOfLine(120, 0);
    const double ratio = 0.4;
    const StressAxes known = stressOfAxes(sigma1, sigma3, ratio);
    EXPECT_NEAR(axisAngle(known.sigma2, vectorOfLine(210, 30)), 0.0, 1e-9);
    const std::vector<Fault> faults = syntheticFaults(known, 200, 10.0, 7);
    ASSERT_EQ(faults.size(), 200u);
    // Each fault slips within its plane.
    for (const Fault& fault : faults) {
        const Vector3 n = hangingWallNormal(fault.dipDirection, fault.dip);
        EXPECT_NEAR(n[0] * fault.slip[0] + n[1] * fault.slip[1] + n[2] * fault.slip[2], 0.0, 1e-12);
    }
    const StressAxes found = invertStress(faults);
    EXPECT_LT(axisAngle(found.sigma1, sigma1), 5.0);
    EXPECT_LT(axisAngle(found.sigma3, sigma3), 5.0);
    EXPECT_NEAR(found.r, ratio, 0.1);
    const auto misfits = misfitAngles(faults, found);
    double mean = 0;
    for (double m : misfits)
        mean += m / misfits.size();
    EXPECT_LT(mean, 15.0);

    // The bootstrap: the same for any number of threads, its regions
    // holding the stress it was drawn from.
    const StressBootstrap one = bootstrapStress(faults, found, 200, 11, 1);
    const StressBootstrap many = bootstrapStress(faults, found, 200, 11, 4);
    ASSERT_EQ(one.samples.size(), 200u);
    for (std::size_t k = 0; k < one.samples.size(); ++k)
        EXPECT_EQ(one.samples[k].r, many.samples[k].r);
    EXPECT_GT(one.confidence95[0], 0.0);
    EXPECT_LT(one.confidence95[0], 15.0);
    EXPECT_LE(one.rLow, found.r);
    EXPECT_GE(one.rHigh, found.r);

    // Under a vertical sigma 1 every fault is normal: its hanging wall
    // moves down, and the inversion of them finds sigma 1 near vertical
    // (Michael's method takes every shear as of one magnitude, so even
    // exact slips leave it a little off).
    const StressAxes vertical = stressOfAxes(vectorOfLine(0, 90), vectorOfLine(75, 0), 0.5);
    const std::vector<Fault> normal = syntheticFaults(vertical, 50, 0.0, 3);
    for (const Fault& fault : normal)
        EXPECT_LT(fault.slip[2], 0.0);
    EXPECT_LT(axisAngle(invertStress(normal).sigma1, vectorOfLine(0, 90)), 3.0);

    // Too few faults.
    EXPECT_THROW(invertStress(std::span(faults).first(3)), Error);
}

} // namespace
