#pragma once

#include "stereonet/diagram/diagram.h"

#include <string>
#include <string_view>
#include <vector>

namespace stereonet {

// The texts of a contoured diagram's closing report, shared by the devices
// that show it and the command line.

// "  k times uniform occupies pp.pp % of the area", for the class of k.
std::string areaLine(int multiple, double percent, std::string_view unit = "times uniform");
// "times uniform", or "sigma" for the sigma methods.
std::string_view concentrationUnit(const DiagramSettings& settings);
// The last class the report lists: the maximum concentration, at most the
// table's last class, 0 when there is none.
int lastConcentrationClass(const ConcentrationStatistics& statistics);
// The report as the screen's statistics page shows it, a line each (without
// the closing key prompt).
std::vector<std::string> concentrationReport(const Diagram& diagram);

} // namespace stereonet
