#pragma once

#include "stereonet/core/density_matrix.h"
#include "stereonet/core/density_methods.h"
#include "stereonet/core/orientation_statistics.h"
#include "stereonet/diagram/data_statistics.h"
#include "stereonet/diagram/density.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/record_source.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace stereonet {

// What a partial density is counted by. Parts of one count must agree on
// all of it.
struct PartialDensitySettings {
    DensityMethod method = DensityMethod::Cone;
    int gridSize = 50;
    double sigma = 3.0;
    bool average = true;
    // The number of data of the whole count, which the cone, Kamb's cap and
    // the kernel depend on; empty for Schmidt's cap (fixed) until known, and
    // for a part without data.
    std::optional<std::int64_t> total;
};

// The exact sums of a density over a part of the data (integer counts, or
// the kernel's fixed-point sums) and the number of data in it. Parts of any
// split of the data, counted with the same settings and added in any order,
// finish to the bits of one countDensity of all of it. An empty part adds
// nothing and takes on the total of the other.
class PartialDensity {
  public:
    explicit PartialDensity(const PartialDensitySettings& settings);
    PartialDensity(const PartialDensity& other);
    PartialDensity& operator=(const PartialDensity& other);
    PartialDensity(PartialDensity&&) noexcept = default;
    PartialDensity& operator=(PartialDensity&&) noexcept = default;
    ~PartialDensity();

    // A part of recordCount records counted on up to threads workers (0:
    // every core). Without a total, a method that depends on it takes the
    // records as the whole. Throws Error when the records exceed the total,
    // GridSpacingTooLarge for a grid too coarse.
    static PartialDensity ofRecords(PartialDensitySettings settings, RecordSource& records,
                                    std::int64_t recordCount, int threads);

    // Throws Error naming what differs: method, grid, sigma, averaging or
    // total.
    PartialDensity& operator+=(const PartialDensity& other);

    const PartialDensitySettings& settings() const { return settings_; }
    std::int64_t count() const { return count_; }

    // The density of all the data, as countDensity and then
    // prepareDensityForContouring give it, into matrix; the diagram it is
    // drawn for is returned. Throws Error without data, or when the parts
    // hold other than the total.
    Diagram finish(DensityMatrix& matrix) const;

    // The part as bytes, and back (Error for bytes that are not one).
    std::string bytes() const;
    static PartialDensity ofBytes(std::string_view bytes);

  private:
    PartialDensitySettings settings_;
    std::int64_t count_ = 0;
    std::unique_ptr<DensitySums> sums_;
};

// The exact sums of the orientation statistics over a part of the data: the
// tensor, and when an axis is given (the first eigenvector of all the data,
// from a first pass) the vectors turned to its side, which the Fisher
// figures are made of. Parts add up as PartialDensity's do.
class PartialStatistics {
  public:
    explicit PartialStatistics(std::optional<std::array<double, 3>> axis = std::nullopt);

    // recordCount records, planes of them poles of planes.
    static PartialStatistics ofRecords(std::optional<std::array<double, 3>> axis,
                                       RecordSource& records, std::int64_t recordCount,
                                       std::int64_t planes, int threads);

    // Throws Error when the parts' axes differ.
    PartialStatistics& operator+=(const PartialStatistics& other);

    std::int64_t count() const { return count_; }
    const std::optional<std::array<double, 3>>& axis() const { return axis_; }

    // The figures dataStatistics gives of all the data, without the density;
    // the Fisher figures only with an axis, which must be the first
    // eigenvector of the data (Error otherwise).
    DataStatistics finish() const;
    // The unit vector of the first eigenvector of the data, as the Fisher
    // sums take it (the axis of a second pass); empty when S1 = S2.
    std::optional<std::array<double, 3>> firstEigenvector() const;

    std::string bytes() const;
    static PartialStatistics ofBytes(std::string_view bytes);

  private:
    std::optional<std::array<double, 3>> axis_;
    std::int64_t count_ = 0;
    std::int64_t planes_ = 0;
    TensorSum tensor_{};
    TurnedSum turned_{};
};

} // namespace stereonet
