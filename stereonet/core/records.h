#pragma once

#include <array>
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
};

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
    int specialCount = 0;
    // Special data past the table's room, left out of the diagram.
    std::int32_t specialLeftOut = 0;
    std::array<SpecialDatum, maxSpecialData> specialData{};
    std::string dataHemisphere;
    std::string headerMark;
    std::string header;
};

} // namespace stereonet
