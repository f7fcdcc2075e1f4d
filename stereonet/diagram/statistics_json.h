#pragma once

#include "stereonet/diagram/data_statistics.h"
#include "stereonet/diagram/settings.h"

#include <nlohmann/json.hpp>

namespace stereonet {

// The unit of the cone method's averaged density.
inline constexpr const char* coneDensityUnit = "multiples of uniform density";

// The figures of one data set as a JSON object, keys in a fixed order:
// counts, the optional rotation, the orientation tensor, Woodcock, the
// girdle, Bingham, Fisher and the density (null without ordinary data).
// Numbers unrounded; null for figures that are undefined or infinite. The
// settings give the rotation, the grid, the averaging and the levels.
nlohmann::ordered_json statisticsJsonObject(const DataStatistics& statistics,
                                            const DiagramSettings& settings);

} // namespace stereonet
