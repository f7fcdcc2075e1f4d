#pragma once

#include <array>
#include <cstdint>

constexpr int concentrationClasses = 101;

// The closing figures of a contoured diagram: the highest whole multiple of
// the uniform density inside the primitive circle, and for each multiple k
// the percentage of the circle's nodes whose density lies from k up to
// k + 1 times uniform. Entries 0 ... maxConcentration are meaningful.
struct ConcentrationStatistics {
    std::int16_t maxConcentration = 0;
    std::array<double, concentrationClasses> areaPercent{};
};
