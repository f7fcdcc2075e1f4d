#pragma once

#include "stereonet/analysis/faults.h"

#include <optional>
#include <string>
#include <vector>

namespace stereonet {

// What the analysis of a fault-slip population found, as `orivex faults`
// prints it and Python returns it.
struct FaultReport {
    std::vector<Fault> faults;
    std::vector<KinematicAxes> axes;
    PopulationAxes population;
    // With at least fewestFaultsForInversion faults.
    std::optional<StressAxes> stress;
    StressBootstrap bootstrap;
    std::vector<double> misfits;
    // Faults whose misfit is above it are listed.
    std::optional<double> maxMisfit;
};

// The settings of one analysis.
struct FaultAnalysisSettings {
    std::uint32_t resamples = 1000;
    std::uint64_t seed = 1;
    std::optional<double> maxMisfit;
    // The inversion is asked for: fewer than 4 faults is then a fault
    // (Error("stress")), not a report without it.
    bool stressNeeded = false;
    int threads = 0;
};

// The axes of every fault, their sum and, with enough faults, the stress,
// its bootstrap and misfits.
FaultReport analyseFaults(std::vector<Fault> faults, const FaultAnalysisSettings& settings);

// One JSON object, ended by a line end: "faults" (the count), "kinematic"
// {"p", "b", "t": {"trend", "plunge", "eigenvalue"}} (the moment-tensor
// summation), "axes": [{"line", "p", "t", "b": {"trend", "plunge"},
// "slip": {"trend", "plunge", "upward"}, "misfit"}], "stress": null or
// {"sigma1", "sigma2", "sigma3": {"trend", "plunge"}, "r", "bootstrap":
// {"resamples", "seed", "sigma1_95", "sigma2_95", "sigma3_95", "r_low",
// "r_high"}, "mean_misfit", "max_misfit", "misfits_over": [lines]}.
std::string faultJson(const FaultReport& report);

// The same as aligned text.
std::string faultText(const FaultReport& report);

// The table of --axes-out: one row per fault, line, the plane, the slip,
// the P, T and B axes and the misfit, CR LF line ends.
std::string faultAxesTable(const FaultReport& report);

} // namespace stereonet
