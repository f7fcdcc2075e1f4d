#include "stereonet/diagram/settings.h"

#include <cmath>

namespace stereonet {

std::string_view hemisphereWord(Hemisphere hemisphere) {
    switch (hemisphere) {
    case Hemisphere::Upper:
        return "Upper";
    case Hemisphere::Lower:
        return "Lower";
    case Hemisphere::Both:
        break;
    }
    return "Both ";
}

std::optional<Hemisphere> hemisphereOfWord(std::string_view word) {
    if (word == "Upper")
        return Hemisphere::Upper;
    if (word == "Lower")
        return Hemisphere::Lower;
    if (word == "Both ")
        return Hemisphere::Both;
    return std::nullopt;
}

std::optional<Hemisphere> hemisphereOfName(std::string_view name) {
    if (name == "lower")
        return Hemisphere::Lower;
    if (name == "upper")
        return Hemisphere::Upper;
    if (name == "both")
        return Hemisphere::Both;
    return std::nullopt;
}

std::vector<ContourLevel> defaultContourLevels() {
    std::vector<ContourLevel> levels;
    for (int i = 1; i <= maxContourLevels; ++i)
        levels.push_back({static_cast<double>(i), std::to_string(i)});
    return levels;
}

std::string densityLegend(const DiagramSettings& settings) {
    return std::string(describeDensityMethod(settings.densityMethod).legend);
}

std::vector<ContourLevel> defaultSigmaLevels() {
    std::vector<ContourLevel> levels;
    for (int i = 2; i <= 10; i += 2)
        levels.push_back({static_cast<double>(i), std::to_string(i)});
    return levels;
}

double terzaghiWeight(const SamplingLine& line, const std::array<double, 3>& pole) {
    const double radiansPerDegree = 1.0 / degreesPerRadian;
    const std::array<double, 3> axis =
        unitVector(line.trend * radiansPerDegree, (90.0 - line.plunge) * radiansPerDegree);
    const double cosine = std::fabs(axis[0] * pole[0] + axis[1] * pole[1] + axis[2] * pole[2]);
    if (cosine * line.largestWeight <= 1.0)
        return line.largestWeight;
    return 1.0 / cosine;
}

} // namespace stereonet
