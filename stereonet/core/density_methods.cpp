#include "stereonet/core/density_methods.h"

#include "stereonet/core/counting.h"
#include "stereonet/core/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace stereonet {

namespace {

constexpr double pi = std::numbers::pi;

// From this colatitude on a node may be found quicker in the list of the
// nodes by colatitude than in a square.
constexpr double farColatitude = 110.0 / 180.0 * pi;

int nodeIndex(int i, int j) {
    return (j - 1) * densityMatrixSide + (i - 1);
}

double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The direction x of a datum or of its antipode, as the square of
// candidates needs it: its projection (east, north) at the radius
// scale sin(colatitude / 2), cos(colatitude / 2) and sin(colatitude).
struct SquareCentre {
    std::array<double, 3> x;
    double east;
    double north;
    double radius;
    double colatitude;
    double cosHalf;
    double sinColatitude;
};

// Calls visit(node index, u . x) for every node inside the projection that
// can lie within the angle reach of the direction x. Two bounds on the
// distance in the plane from x to such a node, the smaller taken:
//  - the equal-area projection stretches no length by more than
//    scale / (2 cos(theta / 2)) at colatitude theta, and every point of the
//    arc from x to the node lies at a colatitude below colatitude + reach,
//    where cos(theta / 2) is at least cos(colatitude / 2) - reach / 2;
//  - the node's radius differs from x's by at most scale * reach / 2 (the
//    radius scale sin(theta / 2) changes by at most scale / 2 a radian),
//    and its azimuth by at most asin(v), v = sin(reach) / sin(colatitude)
//    (the widest azimuth of a small circle seen from the pole; asin v is at
//    most v / sqrt(1 - v^2)), an arc of at most the largest radius times
//    that angle.
// visit is called for the listed nodes near the far pole; the rows of the
// square go to visitRow(first node, last node), the nodes of one row of the
// matrix, for a caller that takes a row at a time.
template <typename Visit, typename VisitRow>
void visitSquare(const NodeVectors& nodes, const DiagramGeometry& geometry,
                 const SquareCentre& centre, double reach, double sinReach, Visit&& visit,
                 VisitRow&& visitRow) {
    if (centre.colatitude - reach > nodes.largestColatitude + 1e-9)
        return;
    const int last = geometry.lastIndex;
    const int c = geometry.centreIndex;
    const double s = geometry.nodeSpacing;
    const double scale = geometry.equalAreaScale;
    const double largestRadius = std::min(scale, centre.radius + scale * reach / 2.0);
    double h = largestRadius + centre.radius;
    const double leastCosHalf = centre.cosHalf - reach / 2.0;
    if (leastCosHalf > 0.17)
        h = std::min(h, reach * scale / (2.0 * leastCosHalf));
    if (centre.sinColatitude > 2.0 * sinReach) {
        const double v = sinReach / centre.sinColatitude;
        h = std::min(h, scale * reach / 2.0 + largestRadius * v / std::sqrt(1.0 - v * v));
    }
    h = h * (1.0 + 1e-9) + 1e-9 * s;
    const double east = centre.east;
    const double north = centre.north;
    const std::array<double, 3>& x = centre.x;
    const int firstColumn = std::max(1, static_cast<int>(std::ceil((east - h) / s)) + c);
    const int lastColumn = std::min(last, static_cast<int>(std::floor((east + h) / s)) + c);
    const int firstRow = std::max(1, static_cast<int>(std::ceil((north - h) / s)) + c);
    const int lastRow = std::min(last, static_cast<int>(std::floor((north + h) / s)) + c);
    // Near the far pole the projection stretches without bound (the pole
    // itself is the whole outer circle), but the nodes there are few: those
    // of colatitude at least colatitude - reach, when fewer than the
    // square's, are taken from the list in order of colatitude instead.
    const long squared = static_cast<long>(std::max(0, lastRow - firstRow + 1)) *
                         std::max(0, lastColumn - firstColumn + 1);
    // A small square is taken as it is, without looking into the list.
    constexpr long smallSquare = 64;
    if (centre.colatitude + reach > farColatitude && squared > smallSquare) {
        const double lowest = centre.colatitude - reach - 1e-9;
        const auto& list = nodes.byColatitude;
        const auto end = std::partition_point(
            list.begin(), list.end(),
            [lowest](const std::pair<double, int>& node) { return node.first >= lowest; });
        const long listed = end - list.begin();
        if (listed < squared) {
            for (auto node = list.begin(); node != end; ++node)
                visit(node->second, dot(nodes.unit[node->second], x));
            return;
        }
    }
    if (firstColumn > lastColumn)
        return;
    for (int j = firstRow; j <= lastRow; ++j)
        visitRow(nodeIndex(firstColumn, j), nodeIndex(lastColumn, j));
}

// rowsOf(x) gives what takes the rows of the square around x; by default
// they are visited a node at a time.
template <typename Visit, typename RowsOf>
void visitReachedNodes(const NodeVectors& nodes, const DiagramGeometry& geometry,
                       const MethodConstants& constants, double azimuth, double colatitude,
                       Visit&& visit, RowsOf&& rowsOf) {
    const double t = constants.threshold;
    if (constants.reachBound <= nodes.nearReach && !constants.squaresOnly) {
        // A small cap: most data reach no node at all, which their cell of
        // colatitude and azimuth tells; the others are decided at the few
        // nodes listed for the cells of the datum and of its antipode, by
        // the same cosine as in a square.
        const ReachedCells* reached = nodes.reachedCells(constants.reachBound);
        if (reached && !reached->mayReach(azimuth, colatitude))
            return;
        const NearNodeCells& near = nodes.nearNodeCells();
        const std::array<double, 3> x = unitVector(azimuth, colatitude);
        const auto visitCell = [&](const std::array<double, 3>& v) {
            const int cell = near.cellOf(v);
            const std::int32_t* node = near.nodes.data() + near.first[cell];
            const std::int32_t* end = near.nodes.data() + near.first[cell + 1];
            for (; node != end; ++node) {
                const double cosine = dot(nodes.unit[*node], v);
                if (cosine >= t)
                    visit(*node, cosine);
            }
        };
        visitCell(x);
        visitCell({-x[0], -x[1], -x[2]});
        return;
    }
    const std::array<double, 3> x = unitVector(azimuth, colatitude);
    if (t <= 0.5) {
        for (int k = 0; k < densityMatrixSide * densityMatrixSide; ++k)
            if (nodes.inside[k]) {
                const double cosine = std::fabs(dot(nodes.unit[k], x));
                if (cosine >= t)
                    visit(k, cosine);
            }
        return;
    }
    const double scale = geometry.equalAreaScale;
    const double sinColatitude = std::sqrt(x[0] * x[0] + x[1] * x[1]);
    const double sinHalf = std::sqrt(std::max(0.0, (1.0 - x[2]) / 2.0));
    const double cosHalf = std::sqrt(std::max(0.0, (1.0 + x[2]) / 2.0));
    // The azimuth's sine and cosine from the unit vector: x = sin(colatitude)
    // (sin azimuth, cos azimuth); at the centre any azimuth does.
    const double sinAz = sinColatitude > 0.0 ? x[0] / sinColatitude : 0.0;
    const double cosAz = sinColatitude > 0.0 ? x[1] / sinColatitude : 1.0;
    const double r = scale * sinHalf;
    const double rAntipode = scale * cosHalf;
    const auto reached = [&](int k, double cosine) {
        if (cosine >= t)
            visit(k, cosine);
    };
    const std::array<double, 3> antipode{-x[0], -x[1], -x[2]};
    visitSquare(nodes, geometry, {x, r * sinAz, r * cosAz, r, colatitude, cosHalf, sinColatitude},
                constants.reach, constants.sinReach, reached, rowsOf(x));
    visitSquare(nodes, geometry,
                {antipode, -rAntipode * sinAz, -rAntipode * cosAz, rAntipode, pi - colatitude,
                 sinHalf, sinColatitude},
                constants.reach, constants.sinReach, reached, rowsOf(antipode));
}

} // namespace

namespace {

void kambConstants(MethodConstants& constants, double n, double s2) {
    const double p = s2 / (n + s2);
    constants.threshold = 1.0 - p;
    constants.divisor = std::sqrt(n * p * (1.0 - p));
    constants.characteristicAngle = std::acos(constants.threshold);
}

void coneConstants(MethodConstants& constants, double n, double) {
    const double cosine = 1.0 - 1.0 / n;
    constants.coneCosine = cosine;
    constants.threshold = std::max(-1.0, cosine - coneTieMargin);
    constants.characteristicAngle = arcCosine(cosine);
}

void schmidtConstants(MethodConstants& constants, double n, double) {
    constants.threshold = 0.99;
    constants.divisor = n / 100.0;
    constants.characteristicAngle = std::acos(constants.threshold);
}

void fisherKernelConstants(MethodConstants& constants, double n, double s2) {
    const double k = 2.0 * (1.0 + n / s2);
    constants.kappa = k;
    constants.threshold = std::max(-1.0, 1.0 + std::log(smallestKernelWeight) / k);
    constants.divisor = std::sqrt(n * (k / 2.0 - 1.0) / (k * k));
    constants.characteristicAngle = std::acos(std::max(-1.0, 1.0 - 1.0 / k));
}

constexpr std::array<DensityMethodDescriptor, 4> methodRows{{
    {DensityMethod::Cone, "cone", "multiples of uniform density", "", "uniform density",
     "counting cone", "", "cone_angle", false, DensityKernel::Cone, true, coneConstants},
    {DensityMethod::Kamb, "kamb", "sigma", "sigma (Kamb)", "(Kamb)", "Kamb cap", "", "cap_angle",
     true, DensityKernel::Cap, false, kambConstants},
    {DensityMethod::Schmidt, "schmidt", "multiples of uniform density",
     "times uniform (Schmidt 1 %)", "uniform (Schmidt)", "Schmidt cap", " (1 % of the hemisphere)",
     "cap_angle", false, DensityKernel::Cap, false, schmidtConstants},
    {DensityMethod::FisherKernel, "fisher-kernel", "sigma", "sigma (Fisher kernel)",
     "(Fisher kernel)", "Fisher kernel", "", "kernel_angle", true, DensityKernel::Fisher, false,
     fisherKernelConstants},
}};

// The row of a method is found by its value.
constexpr bool rowsInOrder() {
    for (std::size_t k = 0; k < methodRows.size(); ++k)
        if (static_cast<std::size_t>(methodRows[k].method) != k)
            return false;
    return true;
}
static_assert(rowsInOrder(), "the rows of densityMethods() follow the enumeration");

} // namespace

std::span<const DensityMethodDescriptor> densityMethods() {
    return methodRows;
}

const DensityMethodDescriptor& describeDensityMethod(DensityMethod method) {
    const auto index = static_cast<std::size_t>(method);
    if (index >= methodRows.size())
        throw std::logic_error("density method " + std::to_string(index) +
                               " has no row in densityMethods()");
    return methodRows[index];
}

std::string densityMethodNamesWhere(bool DensityMethodDescriptor::*flag) {
    std::vector<std::string_view> names;
    for (const DensityMethodDescriptor& row : methodRows)
        if (row.*flag)
            names.push_back(row.name);
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k)
        text += std::string(k == 0                  ? ""
                            : k + 1 == names.size() ? " and "
                                                    : ", ") +
                std::string(names[k]);
    return text;
}

std::string_view densityMethodName(DensityMethod method) {
    return describeDensityMethod(method).name;
}

std::optional<DensityMethod> densityMethodOfName(std::string_view name) {
    for (const DensityMethodDescriptor& row : methodRows)
        if (row.name == name)
            return row.method;
    return std::nullopt;
}

bool isSigmaMethod(DensityMethod method) {
    return describeDensityMethod(method).sigma;
}

std::string_view densityMethodUnit(DensityMethod method) {
    return describeDensityMethod(method).unit;
}

MethodConstants methodConstants(DensityMethod method, double sampleSize, double sigma) {
    MethodConstants constants;
    constants.method = method;
    describeDensityMethod(method).constants(constants, sampleSize,
                                            sigma * sigma);
    constants.reach = std::acos(constants.threshold);
    constants.sinReach = std::sin(constants.reach);
    // The cosine of two unit vectors of doubles is within a few 1e-16 of
    // the exact one; 4e-15 is ample.
    constants.reachBound = std::acos(std::max(-1.0, constants.threshold - 4e-15));
    return constants;
}

namespace {

// The face of v (2 a for v_a > 0, 2 a + 1 below, a the axis of the largest
// |v_a|) and its place (u, w) on the face.
struct CubePlace {
    int face;
    double u;
    double w;
};

CubePlace cubePlaceOnFace(const std::array<double, 3>& v, int axis) {
    const double inverse = 1.0 / std::fabs(v[axis]);
    return {2 * axis + (v[axis] < 0.0 ? 1 : 0), v[(axis + 1) % 3] * inverse,
            v[(axis + 2) % 3] * inverse};
}

// The column (or row) of the cells of a face at u, limited to the face.
int cellColumn(double u, int cellsPerSide) {
    const double place = (u + 1.0) * (0.5 * cellsPerSide);
    if (!(place > 0.0))
        return 0;
    return std::min(cellsPerSide - 1, static_cast<int>(place));
}

std::unique_ptr<NearNodeCells> madeNearNodeCells(const NodeVectors& nodes, int cellsPerSide,
                                                 double reach) {
    auto cells = std::make_unique<NearNodeCells>();
    cells->cellsPerSide = cellsPerSide;
    cells->reach = reach;
    const int m = cellsPerSide;
    // The half side of the square of cells of a node on a face, widened by
    // more than any rounding of the places.
    const double half = 3.5 * reach * (1.0 + 1e-6) + 1e-9;
    std::vector<std::pair<std::int32_t, std::int32_t>> listed;
    for (int k = 0; k < densityMatrixSide * densityMatrixSide; ++k) {
        if (!nodes.inside[k])
            continue;
        for (int axis = 0; axis < 3; ++axis) {
            for (const double side : {1.0, -1.0}) {
                if (!(side * nodes.unit[k][axis] > 0.0))
                    continue;
                const CubePlace place = cubePlaceOnFace(nodes.unit[k], axis);
                if (std::fabs(place.u) > 1.0 + half || std::fabs(place.w) > 1.0 + half)
                    continue;
                const int firstColumn = cellColumn(place.u - half, m);
                const int lastColumn = cellColumn(place.u + half, m);
                const int firstRow = cellColumn(place.w - half, m);
                const int lastRow = cellColumn(place.w + half, m);
                for (int row = firstRow; row <= lastRow; ++row)
                    for (int column = firstColumn; column <= lastColumn; ++column)
                        listed.emplace_back((place.face * m + row) * m + column, k);
            }
        }
    }
    const std::size_t cellCount = static_cast<std::size_t>(6 * m * m);
    cells->first.assign(cellCount + 1, 0);
    for (const auto& entry : listed)
        ++cells->first[static_cast<std::size_t>(entry.first) + 1];
    for (std::size_t c = 0; c < cellCount; ++c)
        cells->first[c + 1] += cells->first[c];
    cells->nodes.resize(listed.size());
    std::vector<std::int32_t> next(cells->first.begin(), cells->first.end() - 1);
    for (const auto& entry : listed)
        cells->nodes[static_cast<std::size_t>(next[static_cast<std::size_t>(entry.first)]++)] =
            entry.second;
    return cells;
}

// Marks the cells that meet the cap of reach about (colatitude, azimuth).
void markCap(ReachedCells& cells, double colatitude, double azimuth, double reach) {
    const double inverse = 1.0 / cells.cellAngle;
    const auto rowOf = [&](double angle) {
        return std::clamp(static_cast<int>(std::floor(angle * inverse)), 0, cells.rows - 1);
    };
    const int firstRow = rowOf(colatitude - reach);
    const int lastRow = rowOf(colatitude + reach);
    int firstColumn = 0;
    int lastColumn = cells.columns - 1;
    if (colatitude > reach && colatitude < pi - reach) {
        const double half =
            std::asin(std::min(1.0, std::sin(reach) / std::sin(colatitude))) * (1.0 + 1e-6) +
            1e-9;
        if (half < pi) {
            firstColumn = static_cast<int>(std::floor((azimuth - half) * inverse));
            lastColumn = static_cast<int>(std::floor((azimuth + half) * inverse));
            lastColumn = std::min(lastColumn, firstColumn + cells.columns - 1);
        }
    }
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const int wrapped = ((column % cells.columns) + cells.columns) % cells.columns;
            const std::size_t bit = static_cast<std::size_t>(row) * cells.columns + wrapped;
            cells.marked[bit / 64] |= std::uint64_t{1} << (bit % 64);
        }
}

std::unique_ptr<ReachedCells> madeReachedCells(const NodeVectors& nodes, double reach,
                                               double cellAngle) {
    auto cells = std::make_unique<ReachedCells>();
    cells->reach = reach;
    cells->rows = static_cast<int>(std::ceil(pi / cellAngle));
    cells->columns = static_cast<int>(std::ceil(2.0 * pi / cellAngle));
    cells->cellAngle = std::max(pi / cells->rows, 2.0 * pi / cells->columns);
    cells->marked.assign(
        (static_cast<std::size_t>(cells->rows) * cells->columns + 63) / 64, 0);
    // Wider than any rounding of the angles of a node or a datum.
    const double wide = reach * (1.0 + 1e-6) + 1e-9;
    for (int k = 0; k < densityMatrixSide * densityMatrixSide; ++k) {
        if (!nodes.inside[k])
            continue;
        const auto& u = nodes.unit[k];
        const double colatitude = std::acos(std::clamp(u[2], -1.0, 1.0));
        double azimuth = std::atan2(u[0], u[1]);
        if (azimuth < 0.0)
            azimuth += 2.0 * pi;
        markCap(*cells, colatitude, azimuth, wide);
        markCap(*cells, pi - colatitude, azimuth + pi, wide);
    }
    return cells;
}

} // namespace

bool ReachedCells::mayReach(double azimuth, double colatitude) const {
    if (!(colatitude >= 0.0 && colatitude <= pi && std::fabs(azimuth) <= 16.0 * pi))
        return true;
    const double turns = std::floor(azimuth * (0.5 / pi));
    const double inverse = 1.0 / cellAngle;
    const int row = std::min(rows - 1, static_cast<int>(colatitude * inverse));
    const double reduced = azimuth - turns * (2.0 * pi);
    const int column = std::clamp(static_cast<int>(reduced * inverse), 0, columns - 1);
    const std::size_t bit = static_cast<std::size_t>(row) * columns + column;
    return (marked[bit / 64] >> (bit % 64)) & 1;
}

const ReachedCells* NodeVectors::reachedCells(double reach) const {
    const ReachedCells* made = reachedCells_.load(std::memory_order_acquire);
    if (!made) {
        const std::lock_guard<std::mutex> making(nearMaking_);
        if (!reachedOwned_)
            reachedOwned_ = madeReachedCells(*this, reach, nearReach * 16.0 / 6.0);
        reachedCells_.store(reachedOwned_.get(), std::memory_order_release);
        made = reachedOwned_.get();
    }
    return made->reach == reach ? made : nullptr;
}

int NearNodeCells::cellOf(const std::array<double, 3>& v) const {
    const double a = std::fabs(v[0]);
    const double b = std::fabs(v[1]);
    const double c = std::fabs(v[2]);
    const int axis = a >= b && a >= c ? 0 : (b >= c ? 1 : 2);
    const CubePlace place = cubePlaceOnFace(v, axis);
    const int m = cellsPerSide;
    return (place.face * m + cellColumn(place.w, m)) * m + cellColumn(place.u, m);
}

const NearNodeCells& NodeVectors::nearNodeCells() const {
    if (const NearNodeCells* made = nearCells_.load(std::memory_order_acquire))
        return *made;
    const std::lock_guard<std::mutex> making(nearMaking_);
    if (!nearOwned_)
        nearOwned_ = madeNearNodeCells(*this, nearCellsPerSide_, nearReach);
    nearCells_.store(nearOwned_.get(), std::memory_order_release);
    return *nearOwned_;
}

std::array<double, 3> unitVector(double azimuth, double colatitude) {
    const double sinColatitude = std::sin(colatitude);
    return {sinColatitude * std::sin(azimuth), sinColatitude * std::cos(azimuth),
            std::cos(colatitude)};
}

void prepareNodeVectors(NodeVectors& nodes, const DiagramGeometry& geometry, WorkerPool* pool) {
    const double s = geometry.nodeSpacing;
    const int c = geometry.centreIndex;
    const double scale = geometry.equalAreaScale;
    nodes.inside.fill(false);
    nodes.x.fill(0.0);
    nodes.y.fill(0.0);
    nodes.z.fill(0.0);
    nodes.largestColatitude = 0.0;
    nodes.byColatitude.clear();
    // Cells about as wide as the angle between neighbouring nodes at the
    // centre of the net, 2 s / equalAreaScale (the projection's scale there
    // is equalAreaScale / 2 a radian).
    const double nodeAngle = scale > 0.0 ? 2.0 * s / scale : 0.0;
    nodes.nearReach = nodeAngle > 0.0 ? std::min(0.02, nodeAngle / 16.0) : 0.0;
    nodes.nearCellsPerSide_ =
        nodeAngle > 0.0 ? static_cast<int>(std::clamp(std::ceil(2.0 / nodeAngle), 4.0, 512.0)) : 4;
    nodes.nearCells_.store(nullptr, std::memory_order_release);
    nodes.nearOwned_.reset();
    nodes.reachedCells_.store(nullptr, std::memory_order_release);
    nodes.reachedOwned_.reset();
    // A row's nodes are its own: rows are made on the pool, each listing
    // its nodes by colatitude, and the lists joined in row order, as one
    // pass through the rows would list them.
    const int rows = geometry.lastIndex;
    std::vector<std::vector<std::pair<double, int>>> listed(static_cast<std::size_t>(rows));
    auto makeRows = [&](int, std::size_t first, std::size_t last) {
        for (std::size_t row = first; row < last; ++row) {
            const int j = static_cast<int>(row) + 1;
            auto& list = listed[row];
            for (int i = 1; i <= geometry.lastIndex; ++i) {
                const double dx = (i - c) * s;
                const double dy = (j - c) * s;
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d > scale)
                    continue;
                const int k = nodeIndex(i, j);
                const double colatitude = 2.0 * std::asin(std::min(1.0, d / scale));
                const double azimuth = d > 0.0 ? std::atan2(dx, dy) : 0.0;
                nodes.unit[k] = unitVector(azimuth, colatitude);
                nodes.x[k] = nodes.unit[k][0];
                nodes.y[k] = nodes.unit[k][1];
                nodes.z[k] = nodes.unit[k][2];
                nodes.inside[k] = true;
                list.emplace_back(colatitude, k);
            }
        }
    };
    if (pool && rows > 0) {
        pool->start(static_cast<std::size_t>(rows), 4, makeRows);
        pool->wait();
    } else {
        makeRows(0, 0, static_cast<std::size_t>(rows));
    }
    // The colatitude grows with the distance from the centre, so the nodes
    // go in order of (i - c)^2 + (j - c)^2, placed by a count of each sum
    // (sums apart by 1 or more are never close enough to swap their
    // colatitudes); only the few of one sum, whose colatitudes may differ
    // in the last bit, are sorted among themselves.
    auto squaredOf = [c](int k) {
        const int i = k % densityMatrixSide + 1 - c;
        const int j = k / densityMatrixSide + 1 - c;
        return i * i + j * j;
    };
    const int reach = std::max(geometry.lastIndex - c, c - 1);
    std::vector<int> firstOfSum(static_cast<std::size_t>(2 * reach * reach + 2), 0);
    std::size_t inside = 0;
    for (const auto& list : listed)
        for (const auto& node : list) {
            nodes.largestColatitude = std::max(nodes.largestColatitude, node.first);
            ++firstOfSum[static_cast<std::size_t>(squaredOf(node.second))];
            ++inside;
        }
    std::size_t start = 0;
    for (std::size_t q = firstOfSum.size(); q-- > 0;) {
        const auto count = static_cast<std::size_t>(firstOfSum[q]);
        firstOfSum[q] = static_cast<int>(start);
        start += count;
    }
    nodes.byColatitude.resize(inside);
    std::vector<int> sumAt(inside);
    for (const auto& list : listed)
        for (const auto& node : list) {
            const int q = squaredOf(node.second);
            const auto place = static_cast<std::size_t>(firstOfSum[static_cast<std::size_t>(q)]++);
            nodes.byColatitude[place] = node;
            sumAt[place] = q;
        }
    for (std::size_t first = 0; first < inside;) {
        std::size_t last = first + 1;
        while (last < inside && sumAt[last] == sumAt[first])
            ++last;
        std::sort(nodes.byColatitude.begin() + static_cast<std::ptrdiff_t>(first),
                  nodes.byColatitude.begin() + static_cast<std::ptrdiff_t>(last),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        first = last;
    }
}

namespace {

// The counts of one datum of weight amount (1, or a fixedWeight) into values
// of the layout of NodeCounts.
template <typename Value, typename Amount>
void addCountsOf(Value* values, Amount amount, const NodeVectors& nodes,
                 const DiagramGeometry& geometry, const MethodConstants& constants, double azimuth,
                 double colatitude) {
    auto add = [values, amount](int k, double) { values[k] += amount; };
    const double t = constants.threshold;
    // A row at a time without a branch, so that the compiler may take
    // several nodes at once: a node outside the projection has the zero
    // vector, below every threshold of the squares (above 0.5). The sum is
    // the one dot makes, term by term in the same order.
    auto rowsOf = [values, amount, &nodes, t](const std::array<double, 3>& x) {
        return [values, amount, &nodes, t, x](int first, int last) {
            const double* ux = nodes.x.data();
            const double* uy = nodes.y.data();
            const double* uz = nodes.z.data();
            for (int k = first; k <= last; ++k)
                values[k] +=
                    static_cast<Value>((ux[k] * x[0] + uy[k] * x[1] + uz[k] * x[2]) >= t) * amount;
        };
    };
    visitReachedNodes(nodes, geometry, constants, azimuth, colatitude, add, rowsOf);
}

template <typename Value, typename Amount>
void addConeCountsOf(Value* values, Amount amount, const NodeVectors& nodes,
                     const DiagramGeometry& geometry, const MethodConstants& constants,
                     double azimuth, double colatitude) {
    if (azimuth >= 2.0 * pi)
        azimuth -= 2.0 * pi;
    const double alpha = constants.characteristicAngle;
    const double low = constants.threshold;
    const double high = constants.coneCosine + coneTieMargin;
    // The antipode as the classic count turns it.
    double antipodeAzimuth = azimuth + pi;
    if (antipodeAzimuth >= 2.0 * pi)
        antipodeAzimuth -= 2.0 * pi;
    const int side = densityMatrixSide;
    // A node near the cone's edge: within the angle of the datum or of its
    // antipode as the classic count finds it.
    auto decided = [&](int k) -> Value {
        const int i = k % side + 1;
        const int j = k / side + 1;
        return static_cast<Value>(
            nodeWithinCountingAngle(geometry, alpha, azimuth, colatitude, i, j) ||
            nodeWithinCountingAngle(geometry, alpha, antipodeAzimuth, pi - colatitude, i, j));
    };
    auto add = [&](int k, double cosine) {
        values[k] += (cosine >= high ? Value{1} : decided(k)) * amount;
    };
    // A row at a time, as addCountsOf; a node outside the projection has the
    // zero vector, below the threshold of the squares (above 0.5).
    auto rowsOf = [&](const std::array<double, 3>& centre) {
        return [values, amount, &nodes, &decided, low, high, centre](int first, int last) {
            const double* ux = nodes.x.data();
            const double* uy = nodes.y.data();
            const double* uz = nodes.z.data();
            for (int k = first; k <= last; ++k) {
                const double cosine = ux[k] * centre[0] + uy[k] * centre[1] + uz[k] * centre[2];
                values[k] += static_cast<Value>(cosine >= high) * amount;
                if (cosine >= low && cosine < high) [[unlikely]]
                    values[k] += decided(k) * amount;
            }
        };
    };
    visitReachedNodes(nodes, geometry, constants, azimuth, colatitude, add, rowsOf);
}

template <typename Amount>
void addSumsOf(NodeSums& sums, Amount amount, const NodeVectors& nodes,
               const DiagramGeometry& geometry, const MethodConstants& constants, double azimuth,
               double colatitude) {
    const double k = constants.kappa;
    auto add = [&](int node, double c) {
        const double weight = std::exp(k * (c - 1.0));
        sums.values[node] +=
            static_cast<KernelFixed>(static_cast<std::int64_t>(weight * kernelFixedScale + 0.5)) *
            amount;
    };
    const double t = constants.threshold;
    auto rowsOf = [&nodes, &add, t](const std::array<double, 3>& x) {
        return [&nodes, &add, t, x](int first, int last) {
            for (int node = first; node <= last; ++node)
                if (nodes.inside[node]) {
                    const double c = dot(nodes.unit[node], x);
                    if (c >= t)
                        add(node, c);
                }
        };
    };
    visitReachedNodes(nodes, geometry, constants, azimuth, colatitude, add, rowsOf);
}

using One = std::integral_constant<std::int32_t, 1>;

} // namespace

void addToCounts(NodeCounts& counts, const NodeVectors& nodes, const DiagramGeometry& geometry,
                 const MethodConstants& constants, double azimuth, double colatitude) {
    addCountsOf(counts.values.data(), One{}, nodes, geometry, constants, azimuth, colatitude);
}

void addToCounts(NodeSums& counts, std::int64_t weight, const NodeVectors& nodes,
                 const DiagramGeometry& geometry, const MethodConstants& constants, double azimuth,
                 double colatitude) {
    addCountsOf(counts.values.data(), static_cast<KernelFixed>(weight), nodes, geometry, constants,
                azimuth, colatitude);
}

void addToConeCounts(NodeCounts& counts, const NodeVectors& nodes, const DiagramGeometry& geometry,
                     const MethodConstants& constants, double azimuth, double colatitude) {
    addConeCountsOf(counts.values.data(), One{}, nodes, geometry, constants, azimuth, colatitude);
}

void addToConeCounts(NodeSums& counts, std::int64_t weight, const NodeVectors& nodes,
                     const DiagramGeometry& geometry, const MethodConstants& constants,
                     double azimuth, double colatitude) {
    addConeCountsOf(counts.values.data(), static_cast<KernelFixed>(weight), nodes, geometry,
                    constants, azimuth, colatitude);
}

void addToSums(NodeSums& sums, const NodeVectors& nodes, const DiagramGeometry& geometry,
               const MethodConstants& constants, double azimuth, double colatitude) {
    addSumsOf(sums, One{}, nodes, geometry, constants, azimuth, colatitude);
}

void addToSums(NodeSums& sums, std::int64_t weight, const NodeVectors& nodes,
               const DiagramGeometry& geometry, const MethodConstants& constants, double azimuth,
               double colatitude) {
    addSumsOf(sums, static_cast<KernelFixed>(weight), nodes, geometry, constants, azimuth,
              colatitude);
}

} // namespace stereonet
