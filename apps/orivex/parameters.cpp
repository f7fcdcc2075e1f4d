/*
 * Keeps the form's settings in step with the values derived from them. Texts come first:
 * applyDefaultParameters fills them, deriveNumericParameters turns the number texts into numbers,
 * and diagramSettings reads those numbers, so a changed diameter text, say, has no effect there
 * until it has been derived again.
 */
#include "apps/orivex/parameters.h"

#include "stereonet/core/numbers.h"

#include <algorithm>

namespace orivex::app {

using namespace stereonet;

void applyDefaultParameters(DiagramParameters& p) {
    p.printerPort = "LPT1";
    p.horizontalPitch = 60;
    p.verticalPitch = 72;
    p.horizontalPitchReal = 60.0;
    p.verticalPitchReal = 72.0;
    p.plotterPort = "COM2";
    p.plotterModel = "HP7475";
    p.plotHemisphere = "Upper";
    p.outputDevice = OutputDevice::Screen;
    p.outputDeviceText = "Screen";
    p.diameterText = "100.0";
    p.figure = "Contoured";
    p.gridSizeText = "50";
    // Padded to three characters; diagramSettings compares with "Yes" exactly, so other spellings
    // count as no.
    p.rotate = "No ";
    p.rotationAzimuthText = "0";
    p.rotationPlungeText = "0";
    p.rotationAngleText = "0";
    p.keepAsDefaults = "No ";
    p.contourCount = maxContourLevels;
    for (int i = 0; i < maxContourLevels; ++i)
        p.contourLevelText[i] = std::to_string(i + 1);
    p.average = "Yes";
}

void deriveNumericParameters(DiagramParameters& p) {
    p.saveRotated = "No ";
    p.diameter = numberFromText(p.diameterText);
    p.rotationAzimuth = numberFromText(p.rotationAzimuthText);
    p.rotationPlunge = numberFromText(p.rotationPlungeText);
    p.rotationAngle = numberFromText(p.rotationAngleText);
    p.gridSize = static_cast<int>(integerFromText(p.gridSizeText));
    // The second bound keeps a large contourCount inside the arrays; levels past the count keep
    // their old values.
    for (int i = 0; i < p.contourCount && i < maxContourLevels; ++i)
        p.contourLevel[i] = numberFromText(p.contourLevelText[i]);
}

stereonet::DiagramSettings diagramSettings(const DiagramParameters& p) {

    DiagramSettings settings;
    settings.title = p.title;
    settings.dataFileName = p.dataFileName;
    // Words other than these two, an empty one included, give great circles.
    if (p.figure == "Contoured")
        settings.figure = Figure::Contoured;
    else if (p.figure == "Scatter")
        settings.figure = Figure::Scatter;
    else
        settings.figure = Figure::GreatCircles;
    // An unknown word falls back to Upper.
    settings.hemisphere = hemisphereOfWord(p.plotHemisphere).value_or(Hemisphere::Upper);
    settings.diameter = p.diameter;
    settings.gridSize = p.gridSize;
    // A negative count gives no levels, and one above maxContourLevels is cut to the arrays' size.
    const int levels = std::clamp(p.contourCount, 0, maxContourLevels);
    for (int i = 0; i < levels; ++i)
        settings.contourLevels.push_back({p.contourLevel[i], p.contourLevelText[i]});
    settings.average = p.average == "Yes";
    if (p.rotate == "Yes")
        settings.rotation = Rotation{p.rotationAzimuth, p.rotationPlunge, p.rotationAngle};
    // The interactive program keeps its files byte for byte.
    settings.classicCone = true;
    return settings;
}

} // namespace orivex::app
