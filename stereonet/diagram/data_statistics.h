#pragma once

#include "stereonet/core/density_peaks.h"
#include "stereonet/core/orientation_statistics.h"
#include "stereonet/diagram/density.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/record_source.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace stereonet {

// The contoured density of a data set, in the unit of its method (for the
// classic cone, which holds 1/N of the hemisphere, multiples of the uniform
// density): what the screen's
// statistics page shows, with the true maximum, its axis and the local
// maxima.
struct DensitySummary {
    DensityMethod method = DensityMethod::Cone;
    // The counting cone's (or cap's) semi-angle, in degrees; for the kernel
    // the angle at which the weight falls to 1/e.
    double coneAngle = 0.0;
    // The kernel's concentration k (fisher-kernel only).
    double kappa = 0.0;
    DensityPeak maximum;
    ConcentrationStatistics concentration;
    // For every contour level, the share of the circle's nodes at or above
    // it, in per cent.
    std::vector<double> levelAreaPercent;
    std::vector<DensityPeak> peaks;
};

// The figures of one data file, loaded as a diagram loads it: ordinary data
// (lines as lines, planes as their poles, in the lower hemisphere, rotated
// when the diagram asks for it); special data counted and left out.
struct DataStatistics {
    std::int64_t lines = 0;
    std::int64_t planes = 0;
    std::int64_t specialLeftOut = 0;
    // Weighted data: the sum of the weights, N of every figure.
    std::optional<double> weightTotal;
    OrientationStatistics orientation;
    // Without ordinary data there is no density.
    std::optional<DensitySummary> density;
};

// The passes over the records that dataStatistics makes: the orientation
// tensor, then the density and the Fisher sums (about the first
// eigenvector) together; one, the second, when the tensor is given.
constexpr int dataStatisticsPasses = 2;

// A sink that sums the orientation tensor of the records as they are
// loaded, in the chunks and order dataStatistics sums them (the same bits),
// and hands them on to next when there is one: so that a file read again
// at every pass is read twice in all, the loading and one pass.
class TensorSumSink : public RecordSink {
  public:
    // weighted: the records' weights count (as dataStatistics counts them
    // for data.weighted).
    explicit TensorSumSink(RecordSink* next, int threads = 0, bool weighted = false);
    ~TensorSumSink() override;
    void add(const OrientationRecord& record) override;
    void addBlock(RecordBlock records) override;
    void addRecords(std::vector<OrientationRecord>& records) override;
    // The sum of x x^T (xx, xy, xz, yy, yz, zz), once every record is in.
    TensorSum tensor();

  private:
    struct Sums;
    RecordSink* next_;
    std::unique_ptr<Sums> sums_;
};

// The statistics of the diagram's ordinary data in records, after loading
// into diagram (its grid, levels and averaging decide the density), with up
// to maxima local maxima more than one counting cone apart. Throws
// GridSpacingTooLarge as the counting does.
// The density as contoured goes to contoured when given. progress is told
// the records gone through in all passes together, as countDensity tells
// them: dataStatisticsPasses times the sample size at the end.
DataStatistics dataStatistics(Diagram& diagram, const MemoryRecords& records, int maxima,
                              DensityMatrix* contoured = nullptr,
                              const CountProgress& progress = {});
// The same for records handed over by any source, which is read in every
// pass; with tensor (a TensorSumSink's, of the same records), in one.
DataStatistics dataStatistics(Diagram& diagram, RecordSource& records, int maxima,
                              DensityMatrix* contoured = nullptr,
                              const CountProgress& progress = {},
                              const std::optional<TensorSum>& tensor = std::nullopt);

// The exact sums the statistics are made of, of the records of any source
// on threads workers (0: every core): the orientation tensor, and the
// vectors turned to the side of the first eigenvector first. The sums of
// parts of the records add up to those of the whole, bit for bit.
TensorSum tensorSums(RecordSource& records, int threads);
TurnedSum turnedSums(RecordSource& records, const std::array<double, 3>& first, int threads);

} // namespace stereonet
