/*
 * Checks the two steps that prepare a diagram's parameters: applyDefaultParameters fills the
 * fields, with numbers that the user edits held as text, and deriveNumericParameters then turns
 * those texts into values. The second step reads what the first or a later edit left in the texts,
 * so it has to run again after a text changes. It also puts saveRotated back to "No ".
 */
#include "apps/orivex/parameters.h"

#include <gtest/gtest.h>

#include <string>

using orivex::app::DiagramParameters;
using orivex::app::OutputDevice;
using orivex::app::applyDefaultParameters;
using orivex::app::deriveNumericParameters;

using namespace stereonet;

TEST(DiagramParameterDefaults, FillEveryFieldOfTheTable) {
    DiagramParameters p;
    // Whatever a former diagram left behind is overwritten.
    p.printerPort = "COM1";
    p.plotHemisphere = "Both ";
    p.outputDevice = OutputDevice::Plotter;
    p.contourCount = 3;
    p.keepAsDefaults = "Yes";
    applyDefaultParameters(p);
    EXPECT_EQ(p.printerPort, "LPT1");
    EXPECT_EQ(p.horizontalPitch, 60);
    EXPECT_EQ(p.verticalPitch, 72);
    // The pitches are held both as integers and as reals, and the two forms must agree.
    EXPECT_EQ(p.horizontalPitchReal, 60.0);
    EXPECT_EQ(p.verticalPitchReal, 72.0);
    EXPECT_EQ(p.plotterPort, "COM2");
    EXPECT_EQ(p.plotterModel, "HP7475");
    EXPECT_EQ(p.plotHemisphere, "Upper");
    EXPECT_EQ(p.outputDevice, OutputDevice::Screen);
    // Pins the number behind the enumerator, as the checks at the end do for the other two, so
    // reordering the enumeration makes this test fail.
    EXPECT_EQ(static_cast<int>(p.outputDevice), 1);
    EXPECT_EQ(p.outputDeviceText, "Screen");
    EXPECT_EQ(p.diameterText, "100.0");
    EXPECT_EQ(p.figure, "Contoured");
    EXPECT_EQ(p.gridSizeText, "50");
    EXPECT_EQ(p.rotate, "No ");
    EXPECT_EQ(p.rotationAzimuthText, "0");
    EXPECT_EQ(p.rotationPlungeText, "0");
    EXPECT_EQ(p.rotationAngleText, "0");
    EXPECT_EQ(p.keepAsDefaults, "No ");
    EXPECT_EQ(p.contourCount, 10);
    // Index 0 holds level "1" and index 9 holds "10".
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p.contourLevelText[i], std::to_string(i + 1)) << i;
    EXPECT_EQ(p.average, "Yes");
    EXPECT_EQ(static_cast<int>(OutputDevice::Printer), 2);
    EXPECT_EQ(static_cast<int>(OutputDevice::Plotter), 3);
}

TEST(DiagramParameterDefaults, NumberTextsBecomeTheirValues) {
    DiagramParameters p;
    applyDefaultParameters(p);
    // Set after the defaults so that the "No " expected below can only come from the conversion
    // step.
    p.saveRotated = "Yes";
    deriveNumericParameters(p);
    EXPECT_EQ(p.diameter, 100.0);
    EXPECT_EQ(p.gridSize, 50);
    EXPECT_EQ(p.rotationAzimuth, 0.0);
    EXPECT_EQ(p.rotationPlunge, 0.0);
    EXPECT_EQ(p.rotationAngle, 0.0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p.contourLevel[i], i + 1.0) << i;
    EXPECT_EQ(p.saveRotated, "No ");

    // Texts as a configuration file may hold them; what is no number gives 0.
    p.diameterText = "55.5";
    // The second point makes the whole text invalid, so the result is 0 and not the 1 that reading
    // only the leading digits would give.
    p.gridSizeText = "1.2.";
    // A digit before the point is not required, with or without a sign, but a point alone has no
    // digits and gives 0.
    p.rotationAzimuthText = ".5";
    p.rotationPlungeText = "-.5";
    p.rotationAngleText = ".";
    p.contourCount = 2;
    p.contourLevelText = {"3", "x", "7"};
    // A marker value: with contourCount at 2, only indexes 0 and 1 are converted, so 99.0 must
    // survive even though the text "7" is a valid number.
    p.contourLevel[2] = 99.0;
    p.saveRotated = "Yes";
    deriveNumericParameters(p);
    // Exact comparison works because 55.5, 0.5 and -0.5 have exact binary representations.
    EXPECT_EQ(p.diameter, 55.5);
    EXPECT_EQ(p.gridSize, 0);
    EXPECT_EQ(p.rotationAzimuth, 0.5);
    EXPECT_EQ(p.rotationPlunge, -0.5);
    EXPECT_EQ(p.rotationAngle, 0.0);
    EXPECT_EQ(p.contourLevel[0], 3.0);
    EXPECT_EQ(p.contourLevel[1], 0.0);
    // Levels above contourCount are not converted.
    EXPECT_EQ(p.contourLevel[2], 99.0);
    EXPECT_EQ(p.saveRotated, "No ");
}
