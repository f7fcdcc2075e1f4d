#include "stereonet/diagram/settings.h"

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

} // namespace stereonet
