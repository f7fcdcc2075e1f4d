#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace stereonet {

// One ordinary datum after loading.
struct OrientationRecord {
    double azimuth = 0.0;
    double colatitude = 0.0;
    std::int8_t sense = 1;
    // The pole of a plane rather than a line: only a figure draws them apart.
    bool pole = false;
    // How many data this one stands for (a table's weight column, or the
    // Terzaghi weight of a plane met along a sampling line); 1 unweighted.
    // A float fits beside the flags without making the record larger.
    float weight = 1.0f;
};

// Weights as the sums take them: whole multiples of 2^-24 (every float
// weight of 1 or more is one exactly), so that sums of weights, and of
// weighted counts, are integers that add up to the same bits in any order
// and over any split of the data; a weight w that is a whole number counts
// exactly as w copies of its datum.
constexpr double weightUnit = 16777216.0; // 2^24
inline std::int64_t fixedWeight(float weight) {
    return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(weight) * weightUnit));
}
// The weights the readers take: from smallestWeight to largestWeight, so
// that every weight is resolved to 0.02 % at worst and the kernel's
// fixed-point sums of 2^31 data of the largest weight stay within 127 bits.
constexpr double smallestWeight = 1e-4;
constexpr double largestWeight = 1000.0;
__extension__ using WeightTotal = __int128;

// One special datum: drawn apart from the figure.
struct SpecialDatum {
    double azimuth = 0.0;
    double colatitude = 0.0;
    char symbolLetter = ' ';
    std::int16_t sense = 1;
};

constexpr int maxSpecialData = 300;

// What loading the data file leaves for the later stages of one diagram.
struct LoadedData {
    std::int32_t sampleSize = 0;
    // Of the ordinary data, those given as planes (counted by their poles).
    std::int32_t planeCount = 0;
    // Whether the data carry weights, and the sum of their fixedWeight: N
    // of the estimates is then that sum over weightUnit.
    bool weighted = false;
    WeightTotal weightTotal = 0;
    int specialCount = 0;
    // Special data past the table's room, left out of the diagram.
    std::int32_t specialLeftOut = 0;
    std::array<SpecialDatum, maxSpecialData> specialData{};
    std::string dataHemisphere;
    std::string headerMark;
    std::string header;
};

// N as the density estimates and statistics take it: the number of ordinary
// data, or the sum of their weights (frequency weights: a datum of weight w
// stands for w observations of it, as Terzaghi 1965 weights poles).
inline double effectiveSampleSize(const LoadedData& data) {
    return data.weighted ? static_cast<double>(data.weightTotal) / weightUnit
                         : static_cast<double>(data.sampleSize);
}

} // namespace stereonet
