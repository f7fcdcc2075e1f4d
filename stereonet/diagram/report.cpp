#include "stereonet/diagram/report.h"

#include "stereonet/core/numbers.h"

namespace stereonet {

std::string areaLine(int multiple, double percent, std::string_view unit) {
    return formatInteger(multiple, 3) + " " + std::string(unit) + " occupies " +
           formatReal(percent, 5, 2) + " % of the area";
}

std::string_view concentrationUnit(const DiagramSettings& settings) {
    return isSigmaMethod(settings.densityMethod) ? "sigma" : "times uniform";
}

int lastConcentrationClass(const ConcentrationStatistics& statistics) {
    int maximum = statistics.maxConcentration;
    if (maximum < 0)
        return 0;
    return maximum < concentrationClasses ? maximum : concentrationClasses - 1;
}

std::vector<std::string> concentrationReport(const Diagram& diagram) {
    const ConcentrationStatistics& statistics = diagram.statistics;
    std::vector<std::string> lines;
    lines.push_back(" Sample size = " + formatInteger(diagram.data.sampleSize, 4));
    lines.push_back(" The Maximum Concentration =" + formatInteger(statistics.maxConcentration, 3) +
                    " " + std::string(concentrationUnit(diagram.settings)) + ".");
    if (statistics.matrixNotNormalised)
        lines.push_back(" The averaged matrix is 0 inside the circle and was not normalised.");
    lines.push_back("");
    const int last = lastConcentrationClass(statistics);
    for (int i = 0; i <= last; ++i)
        lines.push_back(
            areaLine(i, statistics.areaPercent[i], concentrationUnit(diagram.settings)));
    lines.push_back("");
    lines.push_back(padLeft(diagram.data.dataHemisphere, 10) + " Hemisphere Input Data");
    lines.push_back(padLeft(std::string(hemisphereWord(diagram.settings.hemisphere)), 10) +
                    " Hemisphere Plot");
    return lines;
}

} // namespace stereonet
