#pragma once

#include <array>
#include <cstdint>

namespace stereonet {

constexpr int concentrationClasses = 101;

// The closing figures of a contoured diagram: the highest whole multiple of
// the uniform density inside the primitive circle, and for each multiple k
// the percentage of the circle's nodes whose density lies from k up to
// k + 1 times uniform. Entries 0 ... maxConcentration are meaningful.
struct ConcentrationStatistics {
    // 32-bit: a tight cluster of many data piles far more than 32,767 of
    // them into one counting cone.
    std::int32_t maxConcentration = 0;
    std::array<double, concentrationClasses> areaPercent{};
    // Set when averaging found nothing inside the circle to divide by.
    bool matrixNotNormalised = false;
};

} // namespace stereonet
