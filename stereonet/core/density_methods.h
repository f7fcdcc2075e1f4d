#pragma once

#include "stereonet/core/density_matrix.h"
#include "stereonet/core/fixed_sums.h"
#include "stereonet/core/geometry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace stereonet {

class WorkerPool;

// How the density at a node is estimated from N axial unit vectors x_i, for
// the node's direction u and c_i = |u . x_i|:
//   Cone          the count in the cone of 1/N of the hemisphere: every datum
//                 counted at every node within the cone of it or of its
//                 antipode, then the 8-neighbour smoothing; the interactive
//                 program takes its candidates from a square that misses
//                 some nodes next to the primitive (DiagramSettings::
//                 classicCone)
//   Kamb          the number of c_i >= 1 - p, p = S^2 / (N + S^2), in units of
//                 sigma = sqrt(N p (1 - p)) (Kamb 1959; S = 3 by default, so
//                 the uniform expectation is 3 sigma)
//   Schmidt       the number of c_i >= 0.99 (a cap of 1 % of the hemisphere)
//                 as per cent of N, multiples of the uniform density
//   FisherKernel  the sum of exp(k (c_i - 1)), k = 2 (1 + N / S^2), in units
//                 of sqrt(N (k/2 - 1) / k^2), the same sigma as Kamb's for a
//                 uniform spread
// Weighted data (frequency weights: a datum of weight w_i stands for w_i
// observations of it, as Terzaghi's 1965 correction weights poles) count
// w_i where they counted 1, and N is the sum of the weights: the counts, N
// and every constant above are those of the data repeated w_i times, so
// that sigma = sqrt(N p (1 - p)) is the binomial deviation of the count of
// N such observations.
enum class DensityMethod { Cone, Kamb, Schmidt, FisherKernel };

// How a method's count reaches the nodes: the loop that counts it.
enum class DensityKernel {
    // Integer counts of every node within the cone of a datum or of its
    // antipode (addToConeCounts).
    Cone,
    // Integer counts of every node within a cap (addToCounts).
    Cap,
    // Kernel weights summed in fixed point (addToSums).
    Fisher,
};

struct MethodConstants;

// One density method: every word, unit, default and step that depends on
// it. A method is one row of densityMethods() (and its constants); what
// reads the method reads its row.
struct DensityMethodDescriptor {
    DensityMethod method;
    // The word of --method, the figure file, Python and the JSON.
    std::string_view name;
    // The unit of its values: "sigma" or "multiples of uniform density".
    std::string_view unit;
    // The classic devices' legend after the levels; "" for the cone, whose
    // diagram is the interactive program's.
    std::string_view legend;
    // The figure legend's second line, under "sigma" or "multiples of".
    std::string_view figureLegend;
    // The estimate as the statistics report names it ("Kamb cap"), and
    // what it adds after the angle (" (1 % of the hemisphere)").
    std::string_view estimate;
    std::string_view estimateNote;
    // The JSON key of MethodConstants::characteristicAngle.
    std::string_view angleKey;
    // In units of sigma: it takes a sigma (S) and contours 2, 4, ..., 10
    // sigma by default; otherwise multiples of the uniform density, 1 to 10.
    bool sigma;
    DensityKernel kernel;
    // The 8-neighbour smoothing of the classic count applies.
    bool smooths;
    // The constants for n data and S^2 (see methodConstants).
    void (*constants)(MethodConstants& constants, double n, double s2);
};

// Every density method, in the order of the enumeration, which --help and
// the choice table follow.
std::span<const DensityMethodDescriptor> densityMethods();
// The row of a method; a method without one throws std::logic_error rather
// than being counted as some other method.
const DensityMethodDescriptor& describeDensityMethod(DensityMethod method);

// The names of the methods of which flag holds, as a refusal lists them:
// "cone", "kamb and fisher-kernel".
std::string densityMethodNamesWhere(bool DensityMethodDescriptor::*flag);

std::string_view densityMethodName(DensityMethod method);
std::optional<DensityMethod> densityMethodOfName(std::string_view name);
// "multiples of uniform density" or "sigma".
std::string_view densityMethodUnit(DensityMethod method);
bool isSigmaMethod(DensityMethod method);

// A kernel weight below this is left out: it changes no figure the diagram
// shows, and it bounds the nodes a datum reaches.
constexpr double smallestKernelWeight = 1e-12;

// The constants of one estimate for N data.
struct MethodConstants {
    DensityMethod method = DensityMethod::Kamb;
    // A node is reached when c >= threshold (the cap's cosine, or the
    // kernel's cosine at smallestKernelWeight).
    double threshold = 0.0;
    // The angle of that cap, in radians.
    double reach = 0.0;
    double sinReach = 0.0;
    // The cone's cosine 1 - 1/N (Cone).
    double coneCosine = 0.0;
    // The kernel's concentration k (FisherKernel).
    double kappa = 0.0;
    // The raw count or sum at a node divided by this is the value.
    double divisor = 1.0;
    // The angle that characterises the estimate, in radians: the counting
    // cap, or for the kernel the angle where the weight falls to 1/e.
    double characteristicAngle = 0.0;
    // An angle no node reached lies beyond: that of the cosine threshold less
    // the rounding of a cosine computed from two unit vectors.
    double reachBound = 0.0;
    // The candidate nodes of every datum taken from its squares (the
    // general search), even where the cap is small enough for the cells of
    // NearNodeCells; the two give the same counts, which this lets one show.
    bool squaresOnly = false;
};

// For sampleSize >= 1 (N, the number of data or the sum of their weights)
// and sigma > 0. For Cone, the exact cone of the modern
// tools (addToConeCounts): threshold lies coneTieMargin below the cone's
// cosine 1 - 1/N, so that every node the decision may take is reached, and
// characteristicAngle is the counting angle arcCosine(1 - 1/N).
MethodConstants methodConstants(DensityMethod method, double sampleSize, double sigma);

// A node whose cosine to a datum lies within this of the cone's cosine is
// decided as the classic count decides it (nodeWithinCountingAngle), so
// that the exact cone counts every node the classic count counts, and no
// other, wherever the classic square of candidates holds the whole cone.
// The two ways agree far from the edge: they differ by a few units in the
// last place of a cosine.
constexpr double coneTieMargin = 1e-12;

// The nodes near each cell of the faces of a cube around the sphere, for
// caps far smaller than the spacing of the nodes: a direction v lies on the
// face of its largest component |v_a|, at (v_b, v_c) / |v_a| in [-1, 1]^2
// (the gnomonic projection onto that face; b, c the next two axes in turn),
// in one of cellsPerSide^2 equal squares of it. A cell lists every node
// within the angle reach of some direction in it, so the nodes of the
// direction's cell are the only candidates of a cap of at most reach. Great
// circles are straight in the gnomonic projection, which stretches no
// length by more than 1 + u^2 + w^2 <= 3.5 on and next to a face, so a node
// is listed in the cells within 3.5 reach of its own place on each face.
struct NearNodeCells {
    int cellsPerSide = 0;
    double reach = 0.0;
    // The nodes of cell c are nodes[first[c]] to nodes[first[c + 1] - 1].
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> nodes;
    // The cell of a unit vector (any vector but the zero vector).
    int cellOf(const std::array<double, 3>& v) const;
};

// Which directions may lie within the angle reach of a node or of a node's
// antipode, in cells of colatitude and azimuth (cellAngle square): a datum
// (azimuth, colatitude) in a cell left clear reaches no node, and is
// passed over without its unit vector. A cell is marked when it meets the
// band of colatitudes of a node's cap (colatitude +- reach) and its
// azimuths (+- asin(sin reach / sin colatitude), every azimuth for a cap
// over a pole).
struct ReachedCells {
    double reach = 0.0;
    double cellAngle = 0.0;
    int rows = 0;
    int columns = 0;
    std::vector<std::uint64_t> marked;
    // False only when no node lies within reach of the direction or of its
    // antipode; true for any direction outside colatitude 0 to pi.
    bool mayReach(double azimuth, double colatitude) const;
};

// The node directions of a grid as unit vectors, and which nodes lie within
// the projection of the sphere (the nodes the classic count reaches).
struct NodeVectors {
    std::array<std::array<double, 3>, densityMatrixSide * densityMatrixSide> unit{};
    std::array<bool, densityMatrixSide * densityMatrixSide> inside{};
    // The same vectors by component, zero outside the projection, for the
    // counting that takes a row of nodes at a time.
    std::array<double, densityMatrixSide * densityMatrixSide> x{};
    std::array<double, densityMatrixSide * densityMatrixSide> y{};
    std::array<double, densityMatrixSide * densityMatrixSide> z{};
    double largestColatitude = 0.0;
    // (colatitude, node index) of every node inside, highest colatitude
    // first.
    std::vector<std::pair<double, int>> byColatitude;
    // A cap whose reachBound is at most this takes its candidates from the
    // near-node cells (a sixteenth of the angle between neighbouring nodes
    // at the centre of the net); the cells are made when first needed,
    // once, by whichever counting thread needs them first.
    double nearReach = 0.0;
    const NearNodeCells& nearNodeCells() const;
    // The reached cells of caps of reach (at most nearReach), made for the
    // first reach asked for; null for any other.
    const ReachedCells* reachedCells(double reach) const;

  private:
    friend void prepareNodeVectors(NodeVectors&, const DiagramGeometry&, WorkerPool*);
    int nearCellsPerSide_ = 0;
    mutable std::mutex nearMaking_;
    mutable std::atomic<const NearNodeCells*> nearCells_{nullptr};
    mutable std::unique_ptr<NearNodeCells> nearOwned_;
    mutable std::atomic<const ReachedCells*> reachedCells_{nullptr};
    mutable std::unique_ptr<ReachedCells> reachedOwned_;
};
// Made on the pool when one is given; the same vectors either way.
void prepareNodeVectors(NodeVectors& nodes, const DiagramGeometry& geometry,
                        WorkerPool* pool = nullptr);

// The unit vector of a direction (azimuth, colatitude), as NodeVectors has it.
std::array<double, 3> unitVector(double azimuth, double colatitude);

// Integer counts of one worker at every node (the layout of DensityMatrix).
struct NodeCounts {
    std::array<std::int32_t, densityMatrixSide * densityMatrixSide> values{};
};

// Kernel sums of one worker in fixed point (weight times 2^62), so that
// adding them up in any order, over any number of threads, gives the same
// bits.
using KernelFixed = FixedSum;
constexpr double kernelFixedScale = fixedSumScale;
struct NodeSums {
    std::array<KernelFixed, densityMatrixSide * densityMatrixSide> values{};
};

// One datum (azimuth, colatitude) added at every node it reaches, visiting
// only the nodes in the square of candidates around its projection and
// around its antipode's.
void addToCounts(NodeCounts& counts, const NodeVectors& nodes, const DiagramGeometry& geometry,
                 const MethodConstants& constants, double azimuth, double colatitude);
// The exact cone: one datum counted once at every node within the counting
// angle of it or of its antipode, inside or outside the primitive circle,
// the candidate nodes taken from a region that holds the whole projected
// cone (where the classic square misses the nodes along the circle).
void addToConeCounts(NodeCounts& counts, const NodeVectors& nodes, const DiagramGeometry& geometry,
                     const MethodConstants& constants, double azimuth, double colatitude);
void addToSums(NodeSums& sums, const NodeVectors& nodes, const DiagramGeometry& geometry,
               const MethodConstants& constants, double azimuth, double colatitude);
// The same for a datum of weight fixedWeight(w): the counts summed in units
// of 1 / weightUnit (an exact integer, whatever the order), the kernel in
// units of 1 / (weightUnit kernelFixedScale).
void addToCounts(NodeSums& counts, std::int64_t weight, const NodeVectors& nodes,
                 const DiagramGeometry& geometry, const MethodConstants& constants, double azimuth,
                 double colatitude);
void addToConeCounts(NodeSums& counts, std::int64_t weight, const NodeVectors& nodes,
                     const DiagramGeometry& geometry, const MethodConstants& constants,
                     double azimuth, double colatitude);
void addToSums(NodeSums& sums, std::int64_t weight, const NodeVectors& nodes,
               const DiagramGeometry& geometry, const MethodConstants& constants, double azimuth,
               double colatitude);

} // namespace stereonet
