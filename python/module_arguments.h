#pragma once

// What the module's source files share of its argument handling and its
// results (defined in orivex_module.cpp).

#include "stereonet/core/density_matrix.h"
#include "stereonet/core/density_methods.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/record_source.h"

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

namespace orivex_python {

// The ordinary data of trend and plunge (and kind, None for lines) as
// orivex.statistics loads them, each bad element a ValueError with its index.
void loadAxes(const pybind11::object& trend, const pybind11::object& plunge,
              const pybind11::object& kind, stereonet::LoadedData& data,
              stereonet::MemoryRecords& records);

// The checks of orivex.density's keywords, each refusal a ValueError naming
// the keyword.
int gridArgument(int grid);
stereonet::DensityMethod densityMethodArgument(const std::string& name);
double sigmaArgument(double sigma);
// 0 (every core) for None.
int threadsArgument(const std::optional<int>& threads);

// The dict orivex.density returns of a counted and prepared matrix.
pybind11::dict densityDict(const stereonet::Diagram& diagram, const stereonet::DensityMatrix& matrix,
                           const std::string& methodName);

// The partial densities and statistics (partials.cpp).
void addPartials(pybind11::module_& module);

} // namespace orivex_python
