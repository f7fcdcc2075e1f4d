// Partial densities and statistics: exact sums over a part of the data that
// add up, from any split and on any machine, to the bits of one pass. The
// sums are the library's (partial_sums.h); here they meet Python's +, sum()
// and pickle.

#include "python/module_arguments.h"
#include "stereonet/diagram/partial_sums.h"
#include "stereonet/diagram/statistics_json.h"

#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>

namespace py = pybind11;
using namespace stereonet;

namespace orivex_python {

namespace {

// Turns the Python arguments into a part in two phases: everything that reads a Python object or
// can reject an argument runs first, with the GIL held, and only then does the counting run
// without it. The kind passed to loadAxes is None because this function has no kind argument of
// its own.
PartialDensity partialDensity(const py::object& trend, const py::object& plunge,
                              const std::string& methodName, int grid, double sigma, bool average,
                              const std::optional<std::int64_t>& total,
                              const std::optional<int>& threads) {
    PartialDensitySettings settings;
    settings.method = densityMethodArgument(methodName);
    settings.gridSize = gridArgument(grid);
    settings.sigma = sigmaArgument(sigma);
    settings.average = average;
    settings.total = total;
    // The left side guards the dereference, so None passes through untouched. A total of 0 or -5
    // is refused here and 1 is the least accepted; whether the total agrees with the data is not
    // compared at this point.
    if (total && *total < 1)
        throw py::value_error("total: must be 1 or more, or None for the data given");
    const int workers = threadsArgument(threads);
    LoadedData data;
    MemoryRecords records;
    loadAxes(trend, plunge, py::none(), data, records);
    // No Python object may be touched from here on. Being declared last, the guard is destroyed
    // first, after the result is built, so the GIL is held again before data and records are
    // destroyed.
    py::gil_scoped_release released;
    return PartialDensity::ofRecords(settings, records, data.sampleSize, workers);
}

// None means no axis and gives an empty optional. Any other value must convert to exactly three
// doubles; the length of the vector is not examined here.
std::optional<std::array<double, 3>> axisArgument(const py::object& axis) {
    if (axis.is_none())
        return std::nullopt;
    std::array<double, 3> vector{};
    try {
        const auto values = axis.cast<std::vector<double>>();
        // Throwing the same exception as a failed conversion sends both mistakes, a wrong type and
        // a wrong length such as (0.0, 1.0), to the one ValueError below. The test also keeps the
        // copy within the three elements of the array.
        if (values.size() != 3)
            throw py::cast_error();
        std::copy(values.begin(), values.end(), vector.begin());
    } catch (const py::cast_error&) {
        throw py::value_error("axis: must be the 3 numbers first_eigenvector() gives (north, "
                              "east, down), or None");
    }
    return vector;
}

// Works as partialDensity does, with the axis read before any data are loaded so that a malformed
// one fails early. Unlike the density it passes kind on, and hands over the plane count beside the
// sample size.
PartialStatistics partialStatistics(const py::object& trend, const py::object& plunge,
                                    const py::object& kind, const py::object& axis,
                                    const std::optional<int>& threads) {
    const auto first = axisArgument(axis);
    const int workers = threadsArgument(threads);
    LoadedData data;
    MemoryRecords records;
    loadAxes(trend, plunge, kind, data, records);
    py::gil_scoped_release released;
    return PartialStatistics::ofRecords(first, records, data.sampleSize, data.planeCount, workers);
}

// a + b, and 0 + a so that sum() of parts needs no start.
template <typename Part> py::object added(const Part& part, const py::object& other) {
    // The sum is made in a copy, so neither operand changes and a part can be added again
    // elsewhere.
    if (py::isinstance<Part>(other)) {
        Part sum = part;
        sum += other.cast<const Part&>();
        return py::cast(std::move(sum));
    }
    // sum([a, b]) begins with 0 + a, which int cannot do, so Python calls a.__radd__(0) and gets a
    // copy of a; then a + b takes the branch above. Only zero is neutral: a + 1 falls through.
    if (py::isinstance<py::int_>(other) && other.cast<long long>() == 0)
        return py::cast(part);
    // NotImplemented lets Python try the other operand and raise its usual TypeError if that fails
    // too. It is a shared singleton, so it is borrowed, which takes a new reference for the
    // returned object to give up.
    return py::reinterpret_borrow<py::object>(Py_NotImplemented);
}

// The matrix and the diagram are declared outside the inner block because they are filled without
// the GIL but read after it is taken back, when the dict is built. If finish() throws, unwinding
// takes the GIL back before the exception reaches Python.
py::dict densityFinished(const PartialDensity& part) {
    auto matrix = std::make_unique<DensityMatrix>();
    std::optional<Diagram> diagram;
    {
        py::gil_scoped_release released;
        diagram = part.finish(*matrix);
    }
    return densityDict(*diagram, *matrix,
                       std::string(densityMethodName(part.settings().method)));
}

// The figures cross into Python as JSON text: it is built without the GIL, then json.loads makes
// the ordinary dicts, lists and numbers. The text keeps the doubles exactly, since dump() writes
// enough digits to read the same value back, and the ordered object keeps the order of the keys.
py::object statisticsFinished(const PartialStatistics& part) {
    std::string text;
    {
        py::gil_scoped_release released;
        nlohmann::ordered_json figures = statisticsJsonObject(part.finish(), DiagramSettings{});
        // A part of the statistics holds no density, so that entry is taken out rather than shown
        // with figures that do not come from the data.
        figures.erase("density");
        text = figures.dump();
    }
    return py::module_::import("json").attr("loads")(text);
}

// The tuple has the form axisArgument accepts, and Python floats are doubles, so the vector
// returns in a second pass without rounding. A None result can be passed on too, and then means no
// axis.
py::object firstEigenvector(const PartialStatistics& part) {
    std::optional<std::array<double, 3>> first;
    {
        py::gil_scoped_release released;
        first = part.firstEigenvector();
    }
    if (!first)
        return py::none();
    return py::make_tuple((*first)[0], (*first)[1], (*first)[2]);
}

std::string totalText(const std::optional<std::int64_t>& total) {
    return total ? std::to_string(*total) : "None";
}

} // namespace

void addPartials(py::module_& module) {
    py::class_<PartialDensity> density(
        module, "PartialDensity",
        "The exact sums of a density over a part of the data (integer counts, or the kernel's "
        "fixed-point sums) and its number of data n. Parts counted with the same method, grid, "
        "sigma, average and total add with + (and sum()); finish() gives for all of them "
        "exactly what orivex.density gives. Parts pickle, so any engine may count them.");
    density
        .def(py::init([](const py::bytes& bytes) { return PartialDensity::ofBytes(bytes); }),
             py::arg("pickled"), "A part again from the bytes it was pickled as.")
        .def_property_readonly("n", &PartialDensity::count, "The data counted.")
        .def_property_readonly(
            "total", [](const PartialDensity& part) { return part.settings().total; },
            "The number of data of the whole count that the method's constants are made for "
            "(None: not yet known, for schmidt or a part without data).")
        .def_property_readonly(
            "method",
            [](const PartialDensity& part) {
                return std::string(densityMethodName(part.settings().method));
            })
        .def_property_readonly("grid",
                               [](const PartialDensity& part) { return part.settings().gridSize; })
        .def_property_readonly("sigma",
                               [](const PartialDensity& part) { return part.settings().sigma; })
        .def_property_readonly("average",
                               [](const PartialDensity& part) { return part.settings().average; })
        .def("__add__", &added<PartialDensity>, py::is_operator())
        .def("__radd__", &added<PartialDensity>, py::is_operator())
        .def("finish", &densityFinished,
             "The density of all the data added: the dict of orivex.density, bit for bit. "
             "ValueError without data, or when the parts do not hold their total.")
        .def("__repr__",
             [](const PartialDensity& part) {
                 return "orivex.PartialDensity(method=\"" +
                        std::string(densityMethodName(part.settings().method)) +
                        "\", grid=" + std::to_string(part.settings().gridSize) +
                        ", n=" + std::to_string(part.count()) +
                        ", total=" + totalText(part.settings().total) + ")";
             })
        // Pickled as the call that makes the part of its bytes again, so
        // that every protocol takes it.
        .def("__reduce__", [module](const PartialDensity& part) {
            // The class and its bytes are the callable and arguments that unpickling calls, which
            // leads to the constructor above. The lambda holds the module by value, as the
            // reference parameter is gone once addPartials returns.
            return py::make_tuple(module.attr("PartialDensity"),
                                  py::make_tuple(py::bytes(part.bytes())));
        });
    // Pickle stores a class by module and name, so this must name the place where PartialDensity
    // can be imported when the part is loaded.
    density.attr("__module__") = "orivex";

    py::class_<PartialStatistics> statistics(
        module, "PartialStatistics",
        "The exact sums of the orientation statistics over a part of the data: the orientation "
        "tensor, and with an axis the vectors turned to its side (the Fisher sums), and n. "
        "Parts add with + (and sum()); finish() gives for all of them the figures of "
        "orivex.statistics but the density, bit for bit. The Fisher figures need the first "
        "eigenvector of all the data: first_eigenvector() of the parts of a first pass, given "
        "as axis= to the parts of a second.");
    statistics
        .def(py::init([](const py::bytes& bytes) { return PartialStatistics::ofBytes(bytes); }),
             py::arg("pickled"), "A part again from the bytes it was pickled as.")
        .def_property_readonly("n", &PartialStatistics::count, "The data summed.")
        .def_property_readonly(
            "axis",
            [](const PartialStatistics& part) -> py::object {
                if (!part.axis())
                    return py::none();
                const auto& a = *part.axis();
                return py::make_tuple(a[0], a[1], a[2]);
            },
            "The axis of the Fisher sums, or None.")
        .def("first_eigenvector", &firstEigenvector,
             "The unit vector (north, east, down) of the first eigenvector of the data summed, "
             "as the Fisher sums take it (None when S1 = S2): the axis= of a second pass.")
        .def("__add__", &added<PartialStatistics>, py::is_operator())
        .def("__radd__", &added<PartialStatistics>, py::is_operator())
        .def("finish", &statisticsFinished,
             "The figures of orivex.statistics for all the data added, without the density; "
             "the Fisher figures None without an axis. ValueError when the axis is not the "
             "first eigenvector of the data.")
        .def("__repr__",
             [](const PartialStatistics& part) {
                 return "orivex.PartialStatistics(n=" + std::to_string(part.count()) +
                        (part.axis() ? ", with the Fisher sums)" : ")");
             })
        .def("__reduce__", [module](const PartialStatistics& part) {
            return py::make_tuple(module.attr("PartialStatistics"),
                                  py::make_tuple(py::bytes(part.bytes())));
        });
    statistics.attr("__module__") = "orivex";

    // Every part of one count needs the same total: for 600 and 400 data, both calls take
    // total=1000. Left at None, each call would treat its own data as the whole.
    module.def("partial_density", &partialDensity, py::arg("trend"), py::arg("plunge"),
               py::kw_only(), py::arg("method") = "cone", py::arg("grid") = 50,
               py::arg("sigma") = 3.0, py::arg("average") = true, py::arg("total") = py::none(),
               py::arg("threads") = py::none(),
               "The PartialDensity of a part of the axes, as orivex.density counts them. total "
               "is the number of data of the whole count, which the cone, kamb and "
               "fisher-kernel depend on (None: the data given are the whole); it is checked "
               "when the parts are finished.");
    // For the Fisher figures, add the parts of the first pass before calling first_eigenvector(),
    // then give that one axis to every part of the second pass. The eigenvector of a single part
    // is in general not that of all the data.
    module.def("partial_statistics", &partialStatistics, py::arg("trend"), py::arg("plunge"),
               py::kw_only(), py::arg("kind") = py::none(), py::arg("axis") = py::none(),
               py::arg("threads") = py::none(),
               "The PartialStatistics of a part of the axes (kind as orivex.statistics takes "
               "it); with axis (first_eigenvector() of a first pass) the Fisher sums too.");
}

} // namespace orivex_python
