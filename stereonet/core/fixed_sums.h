#pragma once

#include <cstdint>

namespace stereonet {

// Sums over the data in fixed point: each term of magnitude at most 1 taken
// as an integer multiple of 2^-62, added in 128 bits. Integer addition does
// not depend on order, so the sums of any parts of the data, made on any
// threads or machines and added in any order, give the bits of one pass.
// 10^10 terms of at most 2^62 stay far inside the range (2^127).
__extension__ using FixedSum = __int128;
constexpr double fixedSumScale = 4611686018427387904.0; // 2^62

// A term in [-1, 1] in fixed point, cut towards zero (so that a term and its
// negative cancel exactly).
inline FixedSum fixedTerm(double value) {
    return static_cast<std::int64_t>(value * fixedSumScale);
}

// The value of a sum, rounded once to the nearest double.
inline double fixedSumValue(FixedSum sum) {
    return static_cast<double>(sum) / fixedSumScale;
}

} // namespace stereonet
