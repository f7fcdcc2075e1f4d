#include "stereonet/diagram/partial_sums.h"

#include "stereonet/core/counting_grid.h"
#include "stereonet/core/errors.h"
#include "stereonet/diagram/option_ranges.h"
#include "stereonet/diagram/settings.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace stereonet {

namespace {

constexpr const char* adding = "adding partial sums";

std::string numberText(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.'))
        text.pop_back();
    return text;
}

std::string totalText(const std::optional<std::int64_t>& total) {
    return total ? std::to_string(*total) : "none";
}

// The bytes of a part: a mark and version, then fixed-size fields, each
// little-endian whatever the machine, so that a part pickled on one
// machine is read on any other.
class ByteWriter {
  public:
    explicit ByteWriter(std::string_view mark) : bytes_(mark) {}
    void word(std::uint64_t value) {
        for (int k = 0; k < 8; ++k)
            bytes_.push_back(static_cast<char>((value >> (8 * k)) & 0xff));
    }
    void integer(std::int64_t value) { word(static_cast<std::uint64_t>(value)); }
    void real(double value) { word(std::bit_cast<std::uint64_t>(value)); }
    void sum(FixedSum value) {
        const auto bits = static_cast<unsigned __int128>(value);
        word(static_cast<std::uint64_t>(bits));
        word(static_cast<std::uint64_t>(bits >> 64));
    }
    std::string take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

class ByteReader {
  public:
    ByteReader(std::string_view bytes, std::string_view mark, const char* what)
        : bytes_(bytes), what_(what) {
        if (!bytes_.starts_with(mark))
            fail("not the bytes of one");
        bytes_.remove_prefix(mark.size());
    }
    std::uint64_t word() {
        if (bytes_.size() < 8)
            fail("cut short");
        std::uint64_t value = 0;
        for (int k = 0; k < 8; ++k)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[k])) << (8 * k);
        bytes_.remove_prefix(8);
        return value;
    }
    std::int64_t integer() { return static_cast<std::int64_t>(word()); }
    double real() { return std::bit_cast<double>(word()); }
    FixedSum sum() {
        const unsigned __int128 low = word();
        const unsigned __int128 high = word();
        return static_cast<FixedSum>(low | (high << 64));
    }
    void end() const {
        if (!bytes_.empty())
            fail("bytes left over");
    }
    [[noreturn]] void fail(const std::string& reason) const {
        throw Error(std::string("reading ") + what_, reason);
    }

  private:
    std::string_view bytes_;
    const char* what_;
};

constexpr std::string_view densityMark = "orivex partial density 1\n";
constexpr std::string_view statisticsMark = "orivex partial statistics 1\n";

bool dependsOnTotal(DensityMethod method) {
    return method != DensityMethod::Schmidt;
}

DiagramSettings diagramSettingsOf(const PartialDensitySettings& settings) {
    DiagramSettings diagram;
    diagram.gridSize = settings.gridSize;
    diagram.average = settings.average;
    diagram.densityMethod = settings.method;
    diagram.sigma = settings.sigma;
    return diagram;
}

} // namespace

PartialDensity::PartialDensity(const PartialDensitySettings& settings)
    : settings_(settings), sums_(std::make_unique<DensitySums>()) {}

PartialDensity::PartialDensity(const PartialDensity& other)
    : settings_(other.settings_), count_(other.count_),
      sums_(std::make_unique<DensitySums>(*other.sums_)) {}

PartialDensity& PartialDensity::operator=(const PartialDensity& other) {
    if (this != &other)
        *this = PartialDensity(other);
    return *this;
}

PartialDensity::~PartialDensity() = default;

PartialDensity PartialDensity::ofRecords(PartialDensitySettings settings, RecordSource& records,
                                         std::int64_t recordCount, int threads) {
    constexpr const char* counting = "counting a partial density";
    if (settings.total && *settings.total < 1)
        throw Error(counting, "total: must be 1 or more, not " + std::to_string(*settings.total));
    if (settings.total && recordCount > *settings.total)
        throw Error(counting, "total: " + std::to_string(recordCount) +
                                  " data counted, more than the total " +
                                  std::to_string(*settings.total));
    if (!settings.total && dependsOnTotal(settings.method) && recordCount > 0)
        settings.total = recordCount;
    PartialDensity part(settings);
    part.count_ = recordCount;
    if (recordCount == 0)
        return part;
    const Diagram diagram = prepareDiagram(diagramSettingsOf(settings));
    const MethodConstants constants =
        methodConstants(settings.method, settings.total.value_or(recordCount), settings.sigma);
    addDensitySums(diagram.geometry, constants, records, static_cast<std::uint64_t>(recordCount),
                   threads, *part.sums_);
    return part;
}

PartialDensity& PartialDensity::operator+=(const PartialDensity& other) {
    const PartialDensitySettings& a = settings_;
    const PartialDensitySettings& b = other.settings_;
    if (a.method != b.method)
        throw Error(adding, "the methods differ: " + std::string(densityMethodName(a.method)) +
                                " and " + std::string(densityMethodName(b.method)));
    if (a.gridSize != b.gridSize)
        throw Error(adding, "the grids differ: " + std::to_string(a.gridSize) + " and " +
                                std::to_string(b.gridSize));
    if (isSigmaMethod(a.method) && std::bit_cast<std::uint64_t>(a.sigma) !=
                                       std::bit_cast<std::uint64_t>(b.sigma))
        throw Error(adding, "the sigmas differ: " + numberText(a.sigma) + " and " +
                                numberText(b.sigma));
    if (a.average != b.average)
        throw Error(adding, std::string("the averaging differs: ") +
                                (a.average ? "averaged" : "not averaged") + " and " +
                                (b.average ? "averaged" : "not averaged"));
    if (a.total && b.total && *a.total != *b.total)
        throw Error(adding, "the totals differ: " + totalText(a.total) + " and " +
                                totalText(b.total) +
                                " (parts of one count take the total of all its data)");
    if (a.total && !b.total && other.count_ > 0 && dependsOnTotal(a.method))
        throw Error(adding, "the totals differ: " + totalText(a.total) + " and none");
    if (!settings_.total)
        settings_.total = b.total;
    count_ += other.count_;
    for (std::size_t k = 0; k < sums_->values.size(); ++k)
        sums_->values[k] += other.sums_->values[k];
    return *this;
}

Diagram PartialDensity::finish(DensityMatrix& matrix) const {
    constexpr const char* finishing = "finishing a partial density";
    if (count_ == 0)
        throw Error(finishing, "no data counted");
    if (settings_.total && *settings_.total != count_)
        throw Error(finishing, "total: the parts hold " + std::to_string(count_) +
                                   " data, counted for a total of " +
                                   std::to_string(*settings_.total));
    Diagram diagram = prepareDiagram(diagramSettingsOf(settings_));
    const MethodConstants constants = methodConstants(settings_.method, count_, settings_.sigma);
    densityOfSums(*sums_, diagram.geometry, constants, matrix);
    prepareDensityForContouring(diagram, matrix);
    return diagram;
}

std::string PartialDensity::bytes() const {
    ByteWriter out(densityMark);
    out.integer(static_cast<std::int64_t>(settings_.method));
    out.integer(settings_.gridSize);
    out.real(settings_.sigma);
    out.integer(settings_.average ? 1 : 0);
    out.integer(settings_.total.value_or(-1));
    out.integer(count_);
    for (const FixedSum value : sums_->values)
        out.sum(value);
    return out.take();
}

PartialDensity PartialDensity::ofBytes(std::string_view bytes) {
    ByteReader in(bytes, densityMark, "a partial density");
    PartialDensitySettings settings;
    const std::int64_t method = in.integer();
    if (method < 0 || method >= static_cast<std::int64_t>(densityMethods().size()))
        in.fail("no such method");
    settings.method = static_cast<DensityMethod>(method);
    const std::int64_t grid = in.integer();
    if (grid < minGridSize || grid > maxGridSize || grid % 2 != 0)
        in.fail("no such grid");
    settings.gridSize = static_cast<int>(grid);
    settings.sigma = in.real();
    if (!acceptableSigma(settings.sigma))
        in.fail("no such sigma");
    const std::int64_t average = in.integer();
    if (average != 0 && average != 1)
        in.fail("no such averaging");
    settings.average = average == 1;
    const std::int64_t total = in.integer();
    if (total < -1 || total == 0)
        in.fail("no such total");
    if (total > 0)
        settings.total = total;
    PartialDensity part(settings);
    part.count_ = in.integer();
    if (part.count_ < 0 || (settings.total && part.count_ > *settings.total))
        in.fail("no such count");
    for (FixedSum& value : part.sums_->values)
        value = in.sum();
    in.end();
    return part;
}

PartialStatistics::PartialStatistics(std::optional<std::array<double, 3>> axis)
    : axis_(axis) {}

PartialStatistics PartialStatistics::ofRecords(std::optional<std::array<double, 3>> axis,
                                               RecordSource& records, std::int64_t recordCount,
                                               std::int64_t planes, int threads) {
    PartialStatistics part(axis);
    part.count_ = recordCount;
    part.planes_ = planes;
    if (recordCount == 0)
        return part;
    part.tensor_ = tensorSums(records, threads);
    if (axis)
        part.turned_ = turnedSums(records, *axis, threads);
    return part;
}

PartialStatistics& PartialStatistics::operator+=(const PartialStatistics& other) {
    const auto text = [](const std::optional<std::array<double, 3>>& axis) {
        if (!axis)
            return std::string("none");
        std::string shown = "(";
        for (std::size_t k = 0; k < 3; ++k)
            shown += (k ? ", " : "") + numberText((*axis)[k]);
        return shown + ")";
    };
    const bool bothAxes = axis_ && other.axis_;
    const auto bits = [](const std::array<double, 3>& axis) {
        return std::array<std::uint64_t, 3>{std::bit_cast<std::uint64_t>(axis[0]),
                                            std::bit_cast<std::uint64_t>(axis[1]),
                                            std::bit_cast<std::uint64_t>(axis[2])};
    };
    // A part without data has no Fisher sums to disagree.
    if ((bothAxes && bits(*axis_) != bits(*other.axis_)) ||
        (!bothAxes && (axis_ || other.axis_) && count_ > 0 && other.count_ > 0))
        throw Error(adding, "the axes of the Fisher sums differ: " + text(axis_) + " and " +
                                text(other.axis_));
    if (!axis_ && count_ == 0)
        axis_ = other.axis_;
    count_ += other.count_;
    planes_ += other.planes_;
    addSums(tensor_, other.tensor_);
    addSums(turned_, other.turned_);
    return *this;
}

DataStatistics PartialStatistics::finish() const {
    DataStatistics result;
    result.planes = planes_;
    result.lines = count_ - planes_;
    DirectionSums sums;
    sums.tensor = [this] { return tensor_; };
    if (axis_)
        sums.turned = [this](const std::array<double, 3>& first) {
            if (first != *axis_)
                throw Error("finishing partial statistics",
                            "axis: not the first eigenvector of these data (take it from the "
                            "finished tensor of all of them)");
            return turned_;
        };
    result.orientation = orientationStatistics(count_, sums);
    return result;
}

std::optional<std::array<double, 3>> PartialStatistics::firstEigenvector() const {
    DirectionSums sums;
    sums.tensor = [this] { return tensor_; };
    sums.bingham = false;
    return orientationStatistics(count_, sums).firstVector;
}

std::string PartialStatistics::bytes() const {
    ByteWriter out(statisticsMark);
    out.integer(axis_ ? 1 : 0);
    for (std::size_t k = 0; k < 3; ++k)
        out.real(axis_ ? (*axis_)[k] : 0.0);
    out.integer(count_);
    out.integer(planes_);
    for (const FixedSum value : tensor_)
        out.sum(value);
    for (const FixedSum value : turned_)
        out.sum(value);
    return out.take();
}

PartialStatistics PartialStatistics::ofBytes(std::string_view bytes) {
    ByteReader in(bytes, statisticsMark, "partial statistics");
    const std::int64_t hasAxis = in.integer();
    if (hasAxis != 0 && hasAxis != 1)
        in.fail("no such axis");
    std::array<double, 3> axis{};
    for (double& value : axis)
        value = in.real();
    PartialStatistics part(hasAxis ? std::optional(axis) : std::nullopt);
    part.count_ = in.integer();
    part.planes_ = in.integer();
    if (part.count_ < 0 || part.planes_ < 0 || part.planes_ > part.count_)
        in.fail("no such count");
    for (FixedSum& value : part.tensor_)
        value = in.sum();
    for (FixedSum& value : part.turned_)
        value = in.sum();
    in.end();
    return part;
}

} // namespace stereonet
