#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace stereonet {

// A rose diagram's counts: bins of binWidth degrees from north, bin k
// holding the directions d with k w <= d < (k + 1) w. Directions are
// brought into 0 to under 360 first, after rounding to a millionth of a
// degree, so that an angle read as 10 and carried through radians still
// counts from 10. A bidirectional rose counts each direction also at
// d + 180 (strikes, axes).
struct RoseHistogram {
    int binWidth = 10;
    bool bidirectional = false;
    // The directions counted (each once, however many bins it fills).
    int count = 0;
    std::vector<int> bins;
    // Weighted data: each bin holds the sum of its data's weights, N is the
    // sum of all the weights (a datum of weight w stands for w of them).
    bool weighted = false;
    std::vector<double> weights;
    double weightTotal = 0.0;
    // A bin's height: its weight, else its count.
    double binValue(std::size_t k) const { return weighted ? weights[k] : bins[k]; }
};

// Whether a bin width fits: whole degrees dividing 360, at most 90; for a
// bidirectional rose dividing 180, so that the two halves mirror.
bool roseBinWidthFits(int binWidth, bool bidirectional);

RoseHistogram roseHistogram(const std::vector<double>& directions, int binWidth,
                            bool bidirectional);

// The vector mean of directions in degrees (Mardia 1972, "Statistics of
// Directional Data", chapter 2; Fisher 1993, "Statistical Analysis of
// Circular Data", chapter 2): with C = sum cos d, S = sum sin d, the mean
// direction atan2(S, C) and the mean resultant length
// Rbar = sqrt(C^2 + S^2) / n; the circular standard deviation
// sqrt(-2 ln Rbar) radians, given in degrees. Axial data (a bidirectional
// rose) are taken by their doubled angles and the mean and deviation halved
// (Krumbein 1939; Mardia 1972), the mean then given between 0 and under 180.
struct CircularMean {
    // Undefined without data or where the resultant vanishes.
    std::optional<double> direction;
    double meanResultant = 0.0;
    // Undefined without data; +infinity where Rbar = 0.
    std::optional<double> standardDeviation;
};

CircularMean circularMean(const std::vector<double>& directions, bool axial);

// The rose and the mean of directions handed over one at a time, as they
// stream by: the same counts and the same sums, in the same order, as
// roseHistogram and circularMean of them all.
class RoseCounter {
  public:
    RoseCounter(int binWidth, bool bidirectional, bool weighted = false);
    // Of a weighted rose, weight is the datum's; else it counts once.
    void add(double direction, float weight = 1.0f);
    RoseHistogram histogram() const;
    CircularMean mean() const;

  private:
    RoseHistogram rose_;
    double cosines_ = 0.0;
    double sines_ = 0.0;
    int directions_ = 0;
    // A weighted rose's sums, in the loader's fixed point of weights, so
    // that a whole weight w is w data exactly.
    std::vector<std::int64_t> fixedBins_;
    std::int64_t fixedTotal_ = 0;
};

} // namespace stereonet
