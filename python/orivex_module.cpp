// The Python module orivex: the library's loading, projection, density,
// statistics and plotting on numpy arrays of degrees. Arrays of any real
// dtype and of shapes that broadcast together are taken; the work runs
// without the interpreter lock, so other Python threads go on meanwhile.

#include "devices/byte_sink.h"
#include "platform/files.h"
#include "platform/process.h"
#include "python/module_arguments.h"
#include "requests/figure_request.h"
#include "requests/plot_arguments.h"
#include "requests/plot_config.h"
#include "requests/plot_request.h"
#include "requests/refusal.h"
#include "requests/sets_request.h"
#include "stereonet/analysis/fault_report.h"
#include "stereonet/analysis/faults.h"
#include "stereonet/analysis/kinematic.h"
#include "stereonet/analysis/kinematic_report.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/geometry.h"
#include "stereonet/core/numbers.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/diagram/data_statistics.h"
#include "stereonet/diagram/density.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/directions.h"
#include "stereonet/diagram/load_data.h"
#include "stereonet/diagram/option_ranges.h"
#include "stereonet/diagram/statistics_json.h"
#include "stereonet/figure/figure_data.h"
#include "stereonet/figure/figure_file.h"
#include "stereonet/formats/orx_format.h"
#include "stereonet/formats/tables.h"
#include "stereonet/render/render_figure.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

using orivex::devices::FigureCanvas;
using orivex::devices::FigureFormat;
using orivex::devices::ReplacementSink;
using orivex::devices::figureFormatOfName;

using orivex::platform::FileError;
using orivex::platform::InputFile;
using orivex::platform::ReplacementFile;
using orivex::platform::printableText;

namespace py = pybind11;
using namespace stereonet;

namespace {

using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Arguments broadcast together, each made a contiguous array of doubles.
struct Columns {
    // Held in the order the arguments were named to broadcastColumns, so at(0) is the trend,
    // strike or dip direction and at(1) the plunge or dip. Callers index by that order, so a
    // changed argument list changes what they read.
    std::vector<Array> arrays;
    // The common shape after broadcasting. Results are allocated in it, and a flat index is turned
    // back into the caller's index with it.
    std::vector<py::ssize_t> shape;
    // The number of elements of that shape: 1 for plain numbers, whose shape is empty, and 0 when
    // a dimension is 0, in which case the loops over k do nothing.
    py::ssize_t size = 0;
    // A borrowed pointer that is valid while this Columns lives. It is a plain read of memory, so
    // the loops can use it while the interpreter lock is released.
    const double* at(std::size_t k) const { return arrays[k].data(); }
};

// Declared ahead because refuseMasked needs it before its definition further down.
std::string indexText(const std::vector<py::ssize_t>& shape, py::ssize_t flat);

// A masked array's data under its mask are no data: numpy.asarray would
// take them as they are, so an argument with a masked element is refused,
// naming the first.
void refuseMasked(const char* name, const py::object& value) {
    py::module_ masked = py::module_::import("numpy.ma");
    // Lists, numbers and ordinary arrays leave here, before a mask is built for them.
    if (!masked.attr("isMaskedArray")(value).cast<bool>())
        return;
    // getmaskarray gives a full array of booleans even when no element is masked, and ravel lays
    // it out in row order, the order indexText counts in.
    py::object mask =
        py::module_::import("numpy").attr("ravel")(masked.attr("getmaskarray")(value));
    // argmax of booleans is the position of the first True: for False, False, True, True it is 2.
    // It is also 0 when no element is True, so the element found has to be looked at before it is
    // reported.
    const auto first = py::module_::import("numpy").attr("argmax")(mask).cast<py::ssize_t>();
    if (!mask[py::int_(first)].cast<bool>())
        return;
    // The shape of the argument itself, not the broadcast one, so that the index in the message
    // fits the array the caller passed.
    const auto shape = value.attr("shape").cast<std::vector<py::ssize_t>>();
    throw py::value_error(std::string(name) + "[" + indexText(shape, first) +
                          "]: is masked; fill or compress the masked array first");
}

// Brings several arguments to one shape as contiguous doubles. The list must name at least one
// argument, since the shape is read from the first result. Shapes that do not broadcast together
// are refused by numpy itself. It calls Python throughout, so the interpreter lock must be held.
Columns broadcastColumns(const std::vector<std::pair<const char*, py::object>>& arguments) {
    py::module_ numpy = py::module_::import("numpy");
    py::list converted;
    for (const auto& [name, value] : arguments) {
        refuseMasked(name, value);
        py::object array = numpy.attr("asarray")(value);
        // Floats, signed and unsigned integers and booleans pass. The conversion below would also
        // take a text such as "12" or drop the imaginary part of a complex number, so other kinds
        // are refused by name first.
        const char kind = array.attr("dtype").attr("kind").cast<std::string>().front();
        if (kind != 'f' && kind != 'i' && kind != 'u' && kind != 'b')
            throw py::value_error(std::string(name) + ": must be numbers (degrees), not dtype " +
                                  py::str(array.attr("dtype")).cast<std::string>());
        // With copy false an array that is float64 already goes on as it is, without being
        // duplicated.
        converted.append(array.attr("astype")("float64", py::arg("copy") = false));
    }
    // A trend of shape (3, 1) and a plunge of shape (4,) both become (3, 4), and a single number
    // is repeated for each element. The repeats are views on the same memory, not yet the
    // contiguous data that the loops step through.
    py::list broadcast = numpy.attr("broadcast_arrays")(*converted);
    Columns columns;
    // Arrays a process receives from another (pickled, as Dask's workers
    // do) may lie at any byte of their buffer: those not aligned to a
    // double, and the broadcasts' views, become contiguous aligned copies.
    for (py::handle array : broadcast)
        columns.arrays.push_back(Array::ensure(numpy.attr("require")(
            array, "float64", py::make_tuple("C_CONTIGUOUS", "ALIGNED"))));
    // After broadcasting the arrays share one shape, so the first speaks for the rest.
    const Array& first = columns.arrays.front();
    columns.shape.assign(first.shape(), first.shape() + first.ndim());
    columns.size = first.size();
    return columns;
}

// The position of the flat index in an array of the shape, as numpy
// writes an index: "7" for one dimension, "(1, 3)" for more.
std::string indexText(const std::vector<py::ssize_t>& shape, py::ssize_t flat) {
    // One dimension needs no splitting. A single number, whose shape is empty, also ends here and
    // is reported as index 0.
    if (shape.size() <= 1)
        return std::to_string(flat);
    std::vector<py::ssize_t> index(shape.size());
    // The last dimension varies fastest, so it is split off first. For shape (2, 4) and flat index
    // 7, 7 % 4 gives 3 and 7 / 4 leaves 1, then 1 % 2 gives 1: the text is "(1, 3)".
    for (std::size_t d = shape.size(); d-- > 0;) {
        index[d] = flat % shape[d];
        flat /= shape[d];
    }
    std::string text = "(";
    for (std::size_t d = 0; d < index.size(); ++d)
        text += (d ? ", " : "") + std::to_string(index[d]);
    return text + ")";
}

// Python's own writing of a float, so messages show a value as the caller knows it: 45 becomes
// "45.0". levelsArgument relies on that ending when it shortens its labels. It makes Python
// objects and therefore needs the interpreter lock.
std::string number(double value) {
    return py::str(py::float_(value)).cast<std::string>();
}

// A text as a message shows it: in quotes, a byte outside printable ASCII
// as \xNN, so that no control character reaches the terminal.
std::string shownText(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string shown = "\"";
    for (char c : text) {
        // As a signed char a byte from 128 up would be negative, and the shift below would index
        // outside the digits.
        const auto byte = static_cast<unsigned char>(c);
        // The quote and the backslash are escaped too, so a quote inside the text cannot be taken
        // for its end, nor a backslash in it for the start of an escape. A line feed, byte 10, is
        // written as \x0a.
        if (byte >= 32 && byte < 127 && c != '"' && c != '\\') {
            shown += c;
        } else {
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 15];
        }
    }
    return shown + "\"";
}

// A bad element: the argument, its index and what is wrong with it. Made
// without the interpreter lock; raised as ValueError once it is back.
struct BadElement {
    // The argument's name as the Python caller writes it.
    std::string argument;
    // The flat position in row order. It is turned into an index of the caller's shape when the
    // error is raised.
    py::ssize_t index = 0;
    double value = 0.0;
    // The end of the sentence that begins with the value, such as "is outside -90 to 90".
    std::string rule;
};

// Builds the message from Python texts, so the interpreter lock must be held. A plunge of 95 at
// flat index 7 of a (2, 4) array reads "plunge[(1, 3)]: 95.0 is outside -90 to 90".
[[noreturn]] void raise(const BadElement& bad, const std::vector<py::ssize_t>& shape) {
    throw py::value_error(bad.argument + "[" + indexText(shape, bad.index) + "]: " +
                          (std::isnan(bad.value) ? "nan" : number(bad.value)) + " " + bad.rule);
}

// Runs work without the interpreter lock; a bad element it finds is raised
// as ValueError naming its index.
void computeReleased(const std::vector<py::ssize_t>& shape,
                     const std::function<std::optional<BadElement>()>& work) {
    // Declared outside the block so that it outlives the release. The finding is made without the
    // lock and reported with it.
    std::optional<BadElement> bad;
    {
        // Its destructor takes the lock back at the end of the block, also when work throws, so an
        // exception reaches Python with the lock held. Inside work no Python object may be created
        // or touched, which is why a bad element comes back as plain data.
        py::gil_scoped_release released;
        bad = work();
    }
    if (bad)
        raise(*bad, shape);
}

// Returns nothing for a good value. Plain conversions such as plane and project allow NaN and let
// it run through to a NaN result, while loading for counting or writing refuses it, since a datum
// without a direction cannot be counted.
std::optional<BadElement> checkPlunge(double plunge, py::ssize_t k, bool nanAllowed) {
    if (std::isnan(plunge))
        return nanAllowed ? std::nullopt
                          : std::optional<BadElement>({"plunge", k, plunge, "is not a number"});
    // Both limits are allowed. An infinite value fails the comparison as well, so no separate test
    // is needed for it.
    if (!(plunge >= -90.0 && plunge <= 90.0))
        return BadElement{"plunge", k, plunge, "is outside -90 to 90"};
    return std::nullopt;
}

// The counterpart of checkPlunge for trends. The value is checked but not reduced: -30 passes and
// goes on as -30, and both limits are allowed.
std::optional<BadElement> checkTrend(double trend, py::ssize_t k, bool nanAllowed) {
    if (std::isnan(trend))
        return nanAllowed ? std::nullopt
                          : std::optional<BadElement>({"trend", k, trend, "is not a number"});
    if (!std::isfinite(trend) || std::fabs(trend) > largestDataAngle)
        return BadElement{"trend", k, trend, "is outside -360 to 360"};
    return std::nullopt;
}

// Brings an angle into one turn. fmod keeps the sign of its argument, so -30 stays -30 and the
// added turn makes it 330, while 540 becomes 180. NaN fails the comparison and is returned as NaN.
double reduced(double degrees) {
    double value = std::fmod(degrees, 360.0);
    if (value < 0.0)
        value += 360.0;
    return value;
}

// An axis given by trend and plunge as the direction the library counts:
// of the lower hemisphere, a line given upwards turned over (sense -1).
// For a downward plunge and a trend of 0 to under 360 this is exactly the
// direction loading gives the same degrees (axisOfDatum).
LoadedDirection lowerDirection(double trend, double plunge) {
    // The sense stays 1 for a line that points downwards or lies flat, and its trend is then
    // passed on without being reduced.
    int sense = 1;
    // Turning a line over reverses it: trend 30 with plunge -20 becomes trend 210 with plunge 20
    // and sense -1. The sense lets later steps know which end was given.
    if (plunge < 0.0) {
        plunge = -plunge;
        trend = reduced(trend + 180.0);
        sense = -1;
    }
    // The library's form is in radians, with the colatitude measured from the vertical: a plunge
    // of 90 gives 0, a plunge of 0 a quarter turn, and the plunge of 20 above gives 70 degrees.
    return {trend / degreesPerRadian, (90.0 - plunge) / degreesPerRadian, sense};
}

// The degrees of a direction of the library, turned back over when its
// sense says it was turned over to reach the lower hemisphere.
std::pair<double, double> degreesOf(const DatumAxis& axis) {
    // Undoes the turning in lowerDirection: trend 210, plunge 20 and sense -1 give reduced(390),
    // which is 30, and plunge -20.
    if (axis.sense < 0)
        return {reduced(axis.trend + 180.0), -axis.plunge};
    return {axis.trend, axis.plunge};
}

// Makes the two result arrays of a conversion and has fill write them. fill has no way to report a
// bad element, so callers check their input first, while errors can still name an index.
py::tuple arrayPair(const std::vector<py::ssize_t>& shape,
                    const std::function<void(double*, double*)>& fill) {
    Array first(shape);
    Array second(shape);
    // The arrays and their pointers are made while the lock is held. fill then sees bare memory
    // and must not touch Python objects.
    double* a = first.mutable_data();
    double* b = second.mutable_data();
    {
        py::gil_scoped_release released;
        fill(a, b);
    }
    return py::make_tuple(first, second);
}

// The letters of a data file's direction column and symbol column: one
// letter for all, or one per element.
std::vector<char> letterColumn(const char* argument, const py::object& value, py::ssize_t size,
                               const std::function<bool(char)>& acceptable,
                               const std::string& rule) {
    // Gives exactly size letters, in the row order of the data. The letters are matched to the
    // data by count and not broadcast, so a list of one letter is refused for several data, while
    // a plain text of one letter serves for all.
    std::vector<char> letters;
    // Small letters count as capitals, so "p" is taken as P. A text that is empty or longer than
    // one byte becomes a zero character, which acceptable must refuse; the message still shows the
    // text as it was given.
    auto take = [&](const std::string& text, py::ssize_t k) {
        const char letter =
            text.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])))
                             : '\0';
        if (!acceptable(letter))
            throw py::value_error(std::string(argument) + "[" + std::to_string(k) + "]: \"" + text +
                                  "\" " + rule);
        letters.push_back(letter);
    };
    // A plain text is tried before the sequence, since it would otherwise be taken apart as one.
    // "LP" is therefore refused as a whole and not read as two letters.
    if (py::isinstance<py::str>(value)) {
        take(value.cast<std::string>(), 0);
        // With no data this leaves an empty column, though the letter itself has been checked.
        letters.resize(static_cast<std::size_t>(size), letters.front());
        return letters;
    }
    // ravel takes a list or an array of whatever shape and gives its elements in row order,
    // matching the flat positions of the broadcast angles.
    py::object flat = py::module_::import("numpy").attr("ravel")(value);
    py::ssize_t k = 0;
    for (py::handle item : flat)
        take(py::str(item).cast<std::string>(), k++);
    // The count is known only once the items have been run through, so a bad letter is reported
    // before a wrong count.
    if (k != size)
        throw py::value_error(std::string(argument) + ": " + std::to_string(k) + " letters for " +
                              std::to_string(size) + " data");
    return letters;
}

// Accepts the printable characters after the blank, up to "~", without small letters. letterColumn
// has already made capitals of those, so a caller's "n" arrives here as N. The zero character that
// stands for a text of the wrong length fails the first test.
bool ordinaryLetter(char letter) {
    return letter > ' ' && letter < 127 && !std::islower(static_cast<unsigned char>(letter));
}

Hemisphere hemisphereArgument(const std::string& word, bool bothAllowed) {
    // Data files write "Both " with its blank; the word alone counts.
    std::string lower = word.substr(0, word.find_last_not_of(' ') + 1);
    // The name is compared in small letters, so "Lower" and "LOWER" serve as well. For an empty or
    // blank word the search above finds nothing, and its result plus 1 wraps round to 0, which
    // leaves an empty name.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::optional<Hemisphere> named = hemisphereOfName(lower);
    // "both" can describe the data of a file but not a side to project on or to write for, so such
    // callers pass bothAllowed as false. The message then leaves the word out of the choices.
    if (named && (bothAllowed || *named != Hemisphere::Both))
        return *named;
    throw py::value_error(std::string("hemisphere: must be lower") +
                          (bothAllowed ? ", upper or both" : " or upper") + ", not \"" + word +
                          "\"");
}

// Hands the grid back unchanged, so that the check can stand where the value is used. The limits
// and their wording both come from the library.
int gridArgument(int grid) {
    if (!acceptableGridSize(grid))
        throw py::value_error("grid: must be " + std::string(gridSizeRange) + ", not " +
                              std::to_string(grid));
    return grid;
}

// None stands for the library's default levels. An empty list is not None and goes through the
// check like other lists.
std::vector<ContourLevel> levelsArgument(const std::optional<std::vector<double>>& values) {
    if (!values)
        return defaultContourLevels();
    std::vector<ContourLevel> levels;
    for (double value : *values) {
        // The header shows a level as the command line's user would type it.
        std::string label = number(value);
        // A whole level comes from number as "5.0" and is shown as "5", while "2.5" stays as it
        // is. The length test keeps at least one character before the ending.
        if (label.size() > 2 && label.ends_with(".0"))
            label.resize(label.size() - 2);
        levels.push_back({value, label});
    }
    // The levels are checked together once the list is complete. The position returned is the one
    // in the caller's list, because the loop adds one level for each value.
    if (const auto bad = firstUnacceptableLevel(levels))
        throw py::value_error("levels[" + std::to_string(*bad) + "]: " + levelsRule());
    return levels;
}

// The density methods by name, as the command line's --method names them.
stereonet::DensityMethod densityMethodArgument(const std::string& name) {
    // Shared by density and, through the wrapper of the same name below, by the module's other
    // source files.
    if (const auto method = stereonet::densityMethodOfName(name))
        return *method;
    // The choices in the message are read from the library's own table, so a method added there is
    // offered here without a change.
    std::string names;
    for (const stereonet::DensityMethodDescriptor& row : stereonet::densityMethods())
        names += (names.empty() ? "" : ", ") + std::string(row.name);
    throw py::value_error("method: must be one of " + names + ", not \"" + name + "\"");
}

// The ordinary data of trend and plunge as a loaded diagram holds them.
struct LoadedArrays {
    std::vector<py::ssize_t> shape;
    MemoryRecords records;
    LoadedData data;
};

// Loads the data into records as loadOrientationData would from a file of
// the same data: NaN refused with its index, the plot's hemisphere
// applied, data of a symbol other than "N" kept apart as special data.
void loadArrays(const Columns& columns, const std::vector<char>& kinds,
                const std::vector<char>& symbols, Hemisphere plotHemisphere, LoadedData& data,
                MemoryRecords& records, const std::optional<RotationAxis>& rotation = {}) {
    // Columns 0 and 1 must be trend and plunge. An empty kinds means that the data are all lines,
    // and an empty symbols that they are all ordinary data.
    const double* trend = columns.at(0);
    const double* plunge = columns.at(1);
    // Records are added in the order of the data, and statistics pairs its weights with them by
    // that order. When a bad element ends the loop, data and records are left partly filled, but
    // the error raised from computeReleased makes the caller abandon them.
    computeReleased(columns.shape, [&]() -> std::optional<BadElement> {
        for (py::ssize_t k = 0; k < columns.size; ++k) {
            if (auto bad = checkTrend(trend[k], k, false))
                return bad;
            if (auto bad = checkPlunge(plunge[k], k, false))
                return bad;
            // The direction is first brought to the lower hemisphere. The rotation that may follow
            // works on this form and gets the sense by its own argument, so that it can change it
            // too.
            LoadedDirection direction = lowerDirection(trend[k], plunge[k]);
            // Rotated as the loader rotates a data file's directions.
            if (rotation)
                rotateDirection(direction.azimuth, direction.colatitude, direction.sense,
                                *rotation);
            // An axis reaches the upper hemisphere at the end opposite its lower one, half a turn
            // round at the same colatitude: 30 degrees becomes 210. This follows the rotation,
            // which is applied to the direction in the lower hemisphere. The sum is not reduced.
            if (plotHemisphere == Hemisphere::Upper)
                direction.azimuth += std::numbers::pi;
            const char symbol = symbols.empty() ? 'N' : symbols[k];
            // Ordinary data alone enter the sample size and the records. planeCount counts those
            // of them whose letter is not L; the other letters all mark planes, given here by
            // their poles.
            if (symbol == 'N') {
                ++data.sampleSize;
                if (!kinds.empty() && kinds[k] != 'L')
                    ++data.planeCount;
                // The last member marks the record as the pole of a plane. statistics reads it
                // when it refuses the Terzaghi weight for lines.
                records.add({direction.azimuth, direction.colatitude,
                             static_cast<std::int8_t>(direction.sense),
                             !kinds.empty() && kinds[k] != 'L'});
            } else if (data.specialCount < maxSpecialData) {
                // Special data go into an array of fixed size, with specialCount as both the count
                // and the next free place. The test above keeps it below maxSpecialData.
                data.specialData[data.specialCount++] = {
                    direction.azimuth, direction.colatitude, symbol,
                    static_cast<std::int16_t>(direction.sense)};
            } else {
                // Once the array is full, further special data are counted here instead of being
                // stored. They are not an error.
                ++data.specialLeftOut;
            }
        }
        return std::nullopt;
    });
}

// None gives an empty list, which loadArrays and the figure's sets read as lines throughout, so no
// column of letters is made for the usual case.
std::vector<char> kindsArgument(const py::object& kind, py::ssize_t size) {
    if (kind.is_none())
        return {};
    return letterColumn("kind", kind, size, isDirectionLetter,
                        "is not a direction letter (L, P, N, E, S or W)");
}

// As for kinds, None gives an empty list, and loadArrays then treats the data as ordinary.
std::vector<char> symbolsArgument(const py::object& symbol, py::ssize_t size) {
    if (symbol.is_none())
        return {};
    return letterColumn("symbol", symbol, size, ordinaryLetter,
                        "is not a symbol letter (one capital or sign, \"N\" for ordinary data)");
}

// A data file's header, as write_orx writes it and plot shows it: the
// reader takes up to 80 bytes of it, and a control character would reach
// a printer's stream as a command.
const std::string& headerArgument(const std::string& header) {
    // The limit counts bytes, not characters: 41 letters of two bytes each make 82 and are
    // refused. The text is returned as it came, so the call can stand where the header is stored,
    // or be made for its check alone as in writeOrx.
    if (!utf8CharacterCount(header) || header.size() > 80 || holdsControlCharacter(header))
        throw py::value_error("header: must be UTF-8 text of at most 80 bytes, none of them a "
                              "control character");
    return header;
}

// A path as text: a str, or any os.PathLike.
std::string pathArgument(const py::object& path) {
    // fspath leaves a text as it is, asks a path object for its own form and raises TypeError for
    // things that are no path. It is a call into Python, so paths are converted before the
    // interpreter lock is released.
    return py::str(py::module_::import("os").attr("fspath")(path)).cast<std::string>();
}

// --- the functions of the module ---------------------------------------

// The data of read_orx and read_table: the header's texts and every data
// line as read.
struct ReadData {
    // The word as the header gives it, or the one the caller chose instead. It is handed back to
    // Python as text.
    std::string hemisphere;
    std::string headerMark;
    std::string header;
    // The same hemisphere as a value, by which axisOfDatum reads the data lines.
    Hemisphere dataHemisphere = Hemisphere::Lower;
    std::vector<DataLine> lines;
};

// The way in for rows that readTable takes one at a time. The line number goes into the error, so
// that a bad letter can be found in the file.
void addDatum(ReadData& data, const DataLine& datum, const std::string& path, long line) {
    if (!isDirectionLetter(datum.directionLetter))
        throw Error(path, line, "not a direction letter (L, P, N, E, S or W)");
    data.lines.push_back(datum);
}

// The dict of the data: its columns made on every core, without the
// interpreter lock.
py::dict readDataDict(const ReadData& data) {
    // Turns the lines into equally long columns. The arrays are allocated with the interpreter
    // lock held, then filled through bare pointers without it, and the lock is back before the
    // dict is built.
    const auto n = static_cast<py::ssize_t>(data.lines.size());
    Array trend(n), plunge(n), dipDirection(n), dip(n);
    py::module_ numpy = py::module_::import("numpy");
    // Letters as numpy's one-character texts: UCS-4 code points.
    auto letters = [&] { return py::array(numpy.attr("empty")(n, py::arg("dtype") = "<U1")); };
    py::array kind = letters();
    py::array symbol = letters();
    double* t = trend.mutable_data();
    double* p = plunge.mutable_data();
    double* dd = dipDirection.mutable_data();
    double* d = dip.mutable_data();
    // An element of the letter arrays is one code point of four bytes, so it can be written as a
    // 32-bit number.
    auto* kinds = static_cast<std::uint32_t*>(kind.mutable_data());
    auto* symbols = static_cast<std::uint32_t*>(symbol.mutable_data());
    {
        py::gil_scoped_release released;
        // Work is shared out in pieces of 65536 lines. A line k writes just element k of the six
        // arrays, so workers on different pieces do not need to lock against one another.
        constexpr std::size_t piece = 1 << 16;
        const auto count = static_cast<std::size_t>(n);
        WorkerPool pool(workersFor(threadCountOf(0), count, piece));
        pool.start(count, piece, [&](int, std::size_t first, std::size_t last) {
            for (std::size_t k = first; k < last; ++k) {
                const DataLine& line = data.lines[k];
                const DatumAxis axis = axisOfDatum(line, data.dataHemisphere);
                // trend and plunge come back the way the datum pointed, with a negative plunge for
                // an upward one. The plane's columns below use axis itself, which stays in the
                // lower hemisphere.
                const auto [trendOf, plungeOf] = degreesOf(axis);
                t[k] = trendOf;
                p[k] = plungeOf;
                const bool plane = line.directionLetter != 'L';
                // The plane of a pole: dip direction opposite the pole's
                // trend, dip the complement of its plunge (from the pole in
                // the lower hemisphere).
                dd[k] =
                    plane ? reduced(axis.trend + 180.0) : std::numeric_limits<double>::quiet_NaN();
                // A pole of trend 210 and plunge 60 belongs to a plane with dip direction 30 and
                // dip 30. A line has no plane, hence NaN in both columns.
                d[k] = plane ? 90.0 - axis.plunge : std::numeric_limits<double>::quiet_NaN();
                // By way of unsigned char, so that a byte from 128 up becomes its own number and
                // not a huge one through sign extension.
                kinds[k] = static_cast<unsigned char>(line.directionLetter);
                symbols[k] = static_cast<unsigned char>(line.symbolLetter);
            }
        });
        // The workers write into arrays and read lines that belong to this function, so they must
        // be done before the lock is taken back and the arrays are handed on.
        pool.wait();
    }
    // These names are set before readTable adds a table's other columns, and a column of the same
    // name does not replace them.
    py::dict result;
    result["kind"] = kind;
    result["trend"] = trend;
    result["plunge"] = plunge;
    result["dip_direction"] = dipDirection;
    result["dip"] = dip;
    result["symbol"] = symbol;
    result["hemisphere"] = data.hemisphere;
    result["header_mark"] = data.headerMark;
    result["header"] = data.header;
    return result;
}

// Called without the interpreter lock, so it throws the library's Error, which the module's
// translator later makes a ValueError. The line is given as 1, where an .ORX header stands.
Hemisphere hemisphereOfHeader(const HeaderLine& line, const std::string& path) {
    const std::optional<Hemisphere> hemisphere = hemisphereOfWord(line.hemisphere);
    if (!hemisphere)
        throw Error(path, 1,
                    "\"" + line.hemisphere + "\" is not a hemisphere (Upper, Lower or Both)");
    return *hemisphere;
}

// The path is converted first, then the file is read without the lock, and the dict is made once
// the lock is back. A failure to open or read passes through the release and is translated
// afterwards.
py::dict readOrx(const py::object& pathObject) {
    const std::string path = pathArgument(pathObject);
    ReadData data;
    {
        py::gil_scoped_release released;
        InputFile file(path);
        // The header has to be taken before the data lines, since both are read on from the same
        // open file. The limit of 80 is the one headerArgument keeps for files written here.
        const HeaderLine line = readHeaderLine(file, 80);
        data.dataHemisphere = hemisphereOfHeader(line, path);
        data.hemisphere = line.hemisphere;
        data.headerMark = line.headerMark;
        data.header = line.header;
        // On every core, as orivex plot reads a data file; room for lines
        // of 12 bytes or more, untouched memory costing nothing.
        std::error_code unknown;
        // With an error code instead of an exception, a path whose size cannot be told just goes
        // without the reservation. A file of 1.2 million bytes reserves room for 100000 lines;
        // longer lists still grow as needed.
        const std::uintmax_t size = std::filesystem::file_size(path, unknown);
        if (!unknown)
            data.lines.reserve(static_cast<std::size_t>(size / 12));
        // The lines arrive in batches and are appended, so the order of the batches is the order
        // of the data in the result.
        readOrxDataLines(file, 0, [&data](std::vector<DataLine>& lines) {
            data.lines.insert(data.lines.end(), lines.begin(), lines.end());
        });
    }
    return readDataDict(data);
}

// A table as orivex plot reads it: the same columns as read_orx, the
// header line of the table's comment line or, without one, of its name.
py::dict readTable(const py::object& pathObject, const std::optional<std::string>& delimiter,
                   bool decimalComma, const std::optional<std::string>& columns,
                   const std::optional<std::string>& convention,
                   const std::optional<std::string>& hemisphereName,
                   const std::optional<double>& tolerance,
                   const std::optional<std::string>& normalAxes, const py::object& where) {
    // Options are turned into the library's form and checked before the file is opened. Several of
    // these steps handle Python objects, so they come before the lock is released.
    const std::string path = pathArgument(pathObject);
    TableOptions options = tableOptionsOfText(delimiter, decimalComma, columns, convention);
    if (tolerance) {
        // Written as a negated range so that NaN, which fails both comparisons, is refused with
        // the rest.
        if (!(*tolerance >= 0.0 && *tolerance <= 90.0))
            throw Error("tolerance", "must be degrees of 0 to 90");
        options.tolerance = *tolerance;
    }
    if (normalAxes) {
        // An unreadable text gives no value and is refused in the library's own words, under the
        // name of the keyword.
        const auto axes = normalAxesOfText(*normalAxes);
        if (!axes)
            throw Error("normal_axes", normalAxesRefusal);
        options.normalAxes = *axes;
    }
    // where: {column: value or [values]}, the rows --where keeps.
    if (!where.is_none()) {
        if (!py::isinstance<py::dict>(where))
            throw Error("where", "must be a dict of a column and its value or values");
        // A column and its values make one condition. Names and values are taken as texts, so a
        // number 3 is compared as "3".
        for (const auto& [key, value] : where.cast<py::dict>()) {
            RowCondition condition{py::str(key).cast<std::string>(), {}};
            // A single text is taken whole. It is iterable in Python, and without this case
            // "joint" would become five values of one letter.
            if (py::isinstance<py::str>(value))
                condition.values.push_back(value.cast<std::string>());
            else
                for (const py::handle item : value)
                    condition.values.push_back(py::str(item).cast<std::string>());
            // An empty list is refused here, while the column's name is still at hand for the
            // message.
            if (condition.values.empty())
                throw Error("where", "the column " + condition.column + " has no values");
            options.where.push_back(std::move(condition));
        }
    }
    // Settled before the release, because a bad word is raised as a Python error. Left empty, the
    // table's own header line decides.
    std::optional<Hemisphere> chosen;
    if (hemisphereName)
        chosen = hemisphereArgument(*hemisphereName, true);
    ReadData data;
    // A column of the table that the reader does not use for the orientation. Its cells are
    // gathered row by row, one for each line in data.lines, so that the arrays match in length.
    struct ExtraColumn {
        std::string name;
        // The column's position in the table, used to pick its cell from each row.
        std::size_t index;
        std::vector<std::string> cells;
    };
    std::vector<ExtraColumn> extra;
    {
        py::gil_scoped_release released;
        InputFile file(path);
        // The reader is made with the finished options, and the header line is taken from it
        // before rows are read.
        TableReader table(file, options);
        HeaderLine line = tableHeaderLine(table, path);
        // The caller's choice replaces the word before it is used, so that the reader, the parsed
        // value and the returned text all agree.
        if (chosen)
            line.hemisphere = std::string(hemisphereWord(*chosen));
        // The reader is told the hemisphere before the first row is taken, while the conversion of
        // rows still lies ahead.
        table.setHemisphere(line.hemisphere);
        data.dataHemisphere = hemisphereOfHeader(line, path);
        data.hemisphere = line.hemisphere;
        data.headerMark = line.headerMark;
        data.header = line.header;
        // Every other column (a set's name, a weight, an identifier) kept
        // as it is written.
        for (std::size_t i = 0; i < table.columnNames().size(); ++i)
            if (!table.readsColumn(i))
                extra.push_back({table.columnNames()[i], i, {}});
        DataLine datum;
        long lineNumber = 0;
        // Without other columns, on every core as orivex plot reads a table.
        std::error_code unknown;
        // Again a size that cannot be read is no error. A table of 800000 bytes reserves room for
        // 100000 lines.
        const std::uintmax_t size = std::filesystem::file_size(path, unknown);
        // Room is reserved for the quick way alone; with other columns the rows are added one at a
        // time and the list grows.
        if (extra.empty() && !unknown)
            data.lines.reserve(static_cast<std::size_t>(size / 8));
        // There are two ways through the rows. Without other columns the lines come in batches
        // from readTableDataLines. With them each row is needed together with its cells, so the
        // loop below takes the rows in turn.
        if (extra.empty())
            readTableDataLines(file, table, 0, [&data](std::vector<DataLine>& lines) {
                data.lines.insert(data.lines.end(), lines.begin(), lines.end());
            });
        // The first test keeps the loop from running when the batches have already taken the rows.
        // Both ways fill the same data.lines.
        while (extra.size() > 0 && table.next(datum, lineNumber)) {
            addDatum(data, datum, path, lineNumber);
            // The cells belong to the row just read and are copied before the next one is asked
            // for. A row shorter than the header gives an empty cell, so a column does not fall
            // behind the data lines.
            const auto cells = table.rowCells();
            for (ExtraColumn& column : extra)
                column.cells.emplace_back(column.index < cells.size() ? cells[column.index]
                                                                      : std::string_view());
        }
    }
    // The lock is held again from here on, as dicts and arrays are Python objects.
    py::dict result = readDataDict(data);
    py::module_ numpy = py::module_::import("numpy");
    for (ExtraColumn& column : extra) {
        // Numbers when every cell is one (an empty cell is NaN), else texts.
        std::vector<double> numbers;
        // A table without rows gives an empty column, which is made an array of texts since
        // nothing shows it to be numbers.
        bool numeric = !column.cells.empty();
        for (const std::string& cell : column.cells) {
            // Blanks round a cell do not count. The cells "12", "" and "7.5" become 12, NaN and
            // 7.5, whereas "12" and "A3" make the whole column texts.
            const std::string trimmed = trimmedCell(cell);
            if (trimmed.empty()) {
                numbers.push_back(std::numeric_limits<double>::quiet_NaN());
                continue;
            }
            const auto value = parseNumberToken(trimmed);
            if (!value) {
                // One cell that is no number decides for the column. The numbers gathered so far
                // are dropped and the texts are built from the cells again.
                numeric = false;
                break;
            }
            numbers.push_back(*value);
        }
        // A table column called "dip" or "symbol" must not overwrite the array made from the data.
        // For the same reason the first of two columns with one name is kept.
        if (result.contains(column.name.c_str()))
            continue;
        if (numeric)
            result[column.name.c_str()] = numpy.attr("array")(py::cast(numbers));
        else {
            // The texts are trimmed as well, so a cell " A3 " is returned as "A3".
            py::list texts;
            for (const std::string& cell : column.cells)
                texts.append(py::str(trimmedCell(cell)));
            result[column.name.c_str()] = numpy.attr("array")(texts, py::arg("dtype") = "str");
        }
    }
    return result;
}

// Checks the arguments and each datum before the file is opened, so a refused call writes nothing.
void writeOrx(const py::object& pathObject, const py::object& trendValues,
              const py::object& plungeValues, const py::object& kind, const py::object& symbol,
              const std::string& header, const std::string& hemisphere,
              const std::string& headerMark) {
    const std::string path = pathArgument(pathObject);
    const Columns columns = broadcastColumns({{"trend", trendValues}, {"plunge", plungeValues}});
    // A line of the file carries its own letters, so full columns are needed here, unlike in
    // loadArrays. The module's defaults "L" and "N" are single texts and are spread over the data.
    const std::vector<char> kinds = letterColumn("kind", kind, columns.size, isDirectionLetter,
                                                 "is not a direction letter (L, P, N, E, S or W)");
    const std::vector<char> symbols =
        letterColumn("symbol", symbol, columns.size, ordinaryLetter,
                     "is not a symbol letter (one capital or sign, \"N\" for ordinary data)");
    // The file is written for one side, so "both" is refused here although readOrx can return it
    // for a file it read.
    const Hemisphere fileHemisphere = hemisphereArgument(hemisphere, false);
    // The reader takes the mark as the three bytes after the hemisphere's
    // word and stops a field at a line end or a character 26: any other
    // mark would read back differently, or end the file's data.
    if (headerMark.size() != 3 || std::any_of(headerMark.begin(), headerMark.end(), [](char c) {
            return static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126;
        }))
        throw py::value_error("header_mark: must be 3 characters of printable ASCII (a blank to "
                              "\"~\", no control character or line end), not " +
                              shownText(headerMark));
    // Called for its check; the header is written below in the form it was given.
    headerArgument(header);
    const double* trend = columns.at(0);
    const double* plunge = columns.at(1);
    // Two passes over the data: the first checks them all, the second writes. The writing is done
    // without the lock as well, since it needs no Python object.
    computeReleased(columns.shape, [&]() -> std::optional<BadElement> {
        for (py::ssize_t k = 0; k < columns.size; ++k) {
            if (auto bad = checkTrend(trend[k], k, false))
                return bad;
            if (auto bad = checkPlunge(plunge[k], k, false))
                return bad;
        }
        // Written in full first, put in place only when complete.
        ReplacementFile file(path);
        file.write(
            headerLineText({std::string(hemisphereWord(fileHemisphere)), headerMark, header}));
        // Angles are written with two decimals in a width of seven, so a value read back can
        // differ from the array by up to half a hundredth of a degree. lowerDirection first turns
        // upward lines over and keeps that in the sense.
        for (py::ssize_t k = 0; k < columns.size; ++k)
            file.write(
                dataLineText(rotatedDataLine(kinds[k], symbols[k],
                                             lowerDirection(trend[k], plunge[k]), fileHemisphere),
                             7, 2, ' '));
        file.commit();
        return std::nullopt;
    });
}

py::tuple pole(const py::object& strikeValues, const py::object& dipValues) {
    const Columns columns = broadcastColumns({{"strike", strikeValues}, {"dip", dipValues}});
    const double* strike = columns.at(0);
    const double* dip = columns.at(1);
    // A missing dip is let through and gives NaN. The strike is not limited, since it is an angle
    // that may run past a full turn.
    for (py::ssize_t k = 0; k < columns.size; ++k)
        if (!(dip[k] >= 0.0 && dip[k] <= 90.0) && !std::isnan(dip[k]))
            raise({"dip", k, dip[k], "is outside 0 to 90"}, columns.shape);
    // For strike 0 and dip 30 the datum has dip direction 90, and its pole comes out as trend 270
    // and plunge 60.
    return arrayPair(columns.shape, [&](double* trend, double* plunge) {
        for (py::ssize_t k = 0; k < columns.size; ++k) {
            // Right-hand rule: the dip points to strike + 90, the pole opposite.
            const DatumAxis axis =
                axisOfDatum({strike[k] + 90.0, dip[k], 'P', 'N'}, Hemisphere::Lower);
            // A strike of 350 enters as a dip direction of 440, so the trend is brought back into
            // one turn here.
            trend[k] = reduced(axis.trend);
            plunge[k] = axis.plunge;
        }
    });
}

// The reverse of pole: trend 270 and plunge 60 give strike reduced(360), which is 0, and dip 30.
py::tuple plane(const py::object& trendValues, const py::object& plungeValues) {
    const Columns columns = broadcastColumns({{"trend", trendValues}, {"plunge", plungeValues}});
    const double* trend = columns.at(0);
    const double* plunge = columns.at(1);
    // Checked ahead of arrayPair, whose fill cannot report an element. NaN is allowed and comes
    // out as NaN.
    for (py::ssize_t k = 0; k < columns.size; ++k)
        if (auto bad = checkPlunge(plunge[k], k, true))
            raise(*bad, columns.shape);
    return arrayPair(columns.shape, [&](double* strike, double* dip) {
        for (py::ssize_t k = 0; k < columns.size; ++k) {
            // The pole's lower end lies opposite the dip direction, the dip
            // is the complement of its plunge, and the strike (right-hand
            // rule) 90 degrees before the dip direction.
            const double t = plunge[k] < 0.0 ? trend[k] + 180.0 : trend[k];
            // The dip direction is t + 180 and the strike 90 before it, which leaves t + 90. A
            // pole given upwards, trend 90 with plunge -60, has t = 270 and so yields the same
            // plane as its lower end, with strike 0.
            strike[k] = reduced(t + 90.0);
            // The absolute value makes both ends of the pole give one dip.
            dip[k] = 90.0 - std::fabs(plunge[k]);
        }
    });
}

// Gives directions and not axes: a line with a negative plunge keeps its upward sense and gets a
// negative third component, without being turned over as in project.
py::array lineDirection(const py::object& trendValues, const py::object& plungeValues) {
    const Columns columns = broadcastColumns({{"trend", trendValues}, {"plunge", plungeValues}});
    const double* trend = columns.at(0);
    const double* plunge = columns.at(1);
    // A copy, because the shape without the last axis is still needed to name a bad element.
    std::vector<py::ssize_t> shape = columns.shape;
    // Three components are added as the last axis, so an input of shape (2, 4) gives (2, 4, 3) and
    // vector k lies at places 3k to 3k + 2.
    shape.push_back(3);
    Array vectors(shape);
    double* out = vectors.mutable_data();
    computeReleased(columns.shape, [&]() -> std::optional<BadElement> {
        for (py::ssize_t k = 0; k < columns.size; ++k) {
            if (auto bad = checkPlunge(plunge[k], k, true))
                return bad;
            const double t = trend[k] / degreesPerRadian;
            const double p = plunge[k] / degreesPerRadian;
            // The order is north, east, down. Trend 90 with plunge 30 gives about (0, 0.866, 0.5),
            // and a trend of 0 with plunge 0 gives (1, 0, 0).
            out[3 * k] = std::cos(p) * std::cos(t);
            out[3 * k + 1] = std::cos(p) * std::sin(t);
            out[3 * k + 2] = std::sin(p);
        }
        return std::nullopt;
    });
    return vectors;
}

// Projects one point for each axis. The hemisphere is checked before the arrays are converted, and
// a NaN angle passes and gives a NaN point.
py::tuple project(const py::object& trendValues, const py::object& plungeValues,
                  const std::string& hemisphere) {
    const Hemisphere side = hemisphereArgument(hemisphere, false);
    const Columns columns = broadcastColumns({{"trend", trendValues}, {"plunge", plungeValues}});
    const double* trend = columns.at(0);
    const double* plunge = columns.at(1);
    for (py::ssize_t k = 0; k < columns.size; ++k)
        if (auto bad = checkPlunge(plunge[k], k, true))
            raise(*bad, columns.shape);
    // A diagram of diameter 2: the primitive circle has radius 1.
    const DiagramGeometry geometry = prepareDiagramGeometry(2.0, minGridSize);
    // A horizontal line falls on the circle and a vertical one at its centre. In between, trend 0
    // and plunge 45 lie at x = 0 and y of about 0.541 in the lower hemisphere, which is the square
    // root of 2 times the sine of 22.5 degrees.
    return arrayPair(columns.shape, [&](double* x, double* y) {
        for (py::ssize_t k = 0; k < columns.size; ++k) {
            // Lines pointing upwards are plotted by their lower end, so trend 30 with plunge -20
            // falls where trend 210 with plunge 20 does.
            LoadedDirection direction = lowerDirection(trend[k], plunge[k]);
            // The same half turn as in loadArrays, so points computed here lie where a plot of the
            // upper hemisphere shows them.
            if (side == Hemisphere::Upper)
                direction.azimuth += std::numbers::pi;
            const ProjectedPoint point =
                projectEqualArea(geometry, direction.azimuth, direction.colatitude);
            x[k] = point.east;
            y[k] = point.north;
        }
    });
}

// The rule and its wording are the library's. density and sigmaArgument share this check, so both
// refuse the same values.
void checkSigma(double sigma) {
    if (!acceptableSigma(sigma))
        throw py::value_error("sigma: " + sigmaRule() + ", not " + number(sigma));
}

// Inside the library 0 stands for all processors, but a caller says so with None. A given 0 is
// therefore refused and not quietly taken as that.
void checkThreads(const std::optional<int>& threads) {
    if (threads && *threads < 1)
        throw py::value_error("threads: must be 1 or more, or None for all processors");
}

// Declared ahead so that density can call it. densityDict gives it to the module's other source
// files, which keeps the two kinds of result alike.
py::dict densityResult(const Diagram& diagram, const DensityMatrix& matrix,
                       const std::string& methodName);

// Settings are checked first, then the data are loaded into a prepared diagram, counted and turned
// into arrays. Nothing is loaded when a keyword is refused.
py::dict density(const py::object& trendValues, const py::object& plungeValues,
                 const std::string& methodName, int grid, double sigma, bool average,
                 const std::optional<int>& threads, bool classic) {
    const stereonet::DensityMethod method = densityMethodArgument(methodName);
    checkSigma(sigma);
    checkThreads(threads);
    DiagramSettings settings;
    settings.gridSize = gridArgument(grid);
    settings.average = average;
    settings.densityMethod = method;
    settings.sigma = sigma;
    // The classic count is a variant of the cone alone, so with another method it is refused and
    // not ignored.
    if (classic && method != stereonet::DensityMethod::Cone)
        throw py::value_error("classic: the interactive program counts with method \"cone\" only");
    settings.classicCone = classic;
    const Columns columns = broadcastColumns({{"trend", trendValues}, {"plunge", plungeValues}});
    // Arrays of length 0 convert without an error, so the empty case is caught here, before the
    // counting.
    if (columns.size == 0)
        throw py::value_error("trend, plunge: no data to count");

    // The diagram has to be prepared from the settings first, since loadArrays then adds to its
    // data.
    Diagram diagram = prepareDiagram(settings);
    MemoryRecords records;
    // No kinds are passed: the density is counted from the axes, whether they are lines or poles.
    loadArrays(columns, {}, {}, Hemisphere::Lower, diagram.data, records);
    auto matrix = std::make_unique<DensityMatrix>();
    {
        py::gil_scoped_release released;
        // Holds the number of threads for the length of this block, so it has to stand before both
        // calls. None becomes 0, all processors.
        const stereonet::ScopedExecution execution(threads.value_or(0));
        // Counting fills the matrix and the preparation then works on those counts, so the two
        // calls cannot change places.
        countDensity(diagram, records, *matrix);
        prepareDensityForContouring(diagram, *matrix);
    }
    return densityResult(diagram, *matrix, methodName);
}

py::dict densityResult(const Diagram& diagram, const DensityMatrix& matrix,
                       const std::string& methodName) {
    const stereonet::DensityMethod method = diagram.settings.densityMethod;
    // The nodes of rows and columns 3 to n + 3, from the south-west corner
    // of the square round the primitive circle; values outside it are NaN.
    const DiagramGeometry& g = diagram.geometry;
    // Both end indices are included, so a grid of 50, with indices 3 to 53, gives 51 nodes a side.
    const int side = g.lastCircleIndex - g.firstCircleIndex + 1;
    Array x({side, side}), y({side, side}), values({side, side});
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            // Columns run east and rows run north, so row 0 of the arrays is the southern edge.
            const int i = g.firstCircleIndex + c;
            const int j = g.firstCircleIndex + r;
            // Offsets from the centre are divided by the radius, so the result does not depend on
            // the diagram's diameter. With a grid of 50 the first node lies 25 spacings west of
            // the centre, which is x = -1.
            x.mutable_at(r, c) = (i - g.centreIndex) * g.nodeSpacing / g.radius;
            y.mutable_at(r, c) = (j - g.centreIndex) * g.nodeSpacing / g.radius;
            // The column range of row j marks the nodes within the circle. Note the order: the
            // matrix takes the column first, the numpy arrays the row first.
            const bool inside = i >= g.firstColumn[j] && i <= g.lastColumn[j];
            values.mutable_at(r, c) =
                inside ? matrix.at(i, j) : std::numeric_limits<double>::quiet_NaN();
        }
    py::dict result;
    result["x"] = x;
    result["y"] = y;
    result["values"] = values;
    result["unit"] = std::string(stereonet::densityMethodUnit(method));
    // The name as the caller gave it, whereas the unit is looked up from the method in the
    // diagram's settings.
    result["method"] = methodName;
    return result;
}

py::object statistics(const py::object& trendValues, const py::object& plungeValues,
                      const py::object& kind, int grid,
                      const std::optional<std::vector<double>>& levels, bool average, int maxima,
                      const py::object& weight, const std::optional<std::vector<double>>& terzaghi,
                      double confidence) {
    DiagramSettings settings;
    // A negated range, so that NaN is refused too.
    if (!(confidence >= 50.0 && confidence <= 99.9))
        throw py::value_error("confidence: must be a level in per cent, 50 to 99.9");
    // The caller speaks in per cent and the settings hold a fraction: 95 becomes 0.95.
    settings.confidence = confidence / 100.0;
    // Both are ways to weight the same records, and only one weight can be stored for each.
    if (!weight.is_none() && terzaghi)
        throw py::value_error("weight, terzaghi: one or the other");
    std::optional<SamplingLine> line;
    if (terzaghi) {
        const std::vector<double>& t = *terzaghi;
        // The length is tested first, so the elements are not read from a list that is too short.
        // The trend must lie below 360 here, unlike the trends of the data.
        if ((t.size() != 2 && t.size() != 3) || !(t[0] >= 0.0 && t[0] < 360.0) ||
            !(t[1] >= -90.0 && t[1] <= 90.0) ||
            (t.size() == 3 && !(t[2] >= 1.0 && t[2] <= stereonet::largestWeight)))
            throw py::value_error("terzaghi: must be (TREND, PLUNGE) or (TREND, PLUNGE, MAX) of "
                                  "the sampling line in degrees, the largest weight MAX 1 to 1000");
        // Without a third value the largest weight is 10.
        line = SamplingLine{t[0], t[1], t.size() == 3 ? t[2] : 10.0};
    }
    settings.gridSize = gridArgument(grid);
    settings.contourLevels = levelsArgument(levels);
    settings.average = average;
    if (maxima < 0 || maxima > maxDensityMaxima)
        throw py::value_error("maxima: must be 0 to " + std::to_string(maxDensityMaxima));
    const Columns columns = broadcastColumns({{"trend", trendValues}, {"plunge", plungeValues}});
    // The letters are needed even without weights, since the planes are counted by them while
    // loading.
    const std::vector<char> kinds = kindsArgument(kind, columns.size);
    Diagram diagram = prepareDiagram(settings);
    MemoryRecords records;
    loadArrays(columns, kinds, {}, Hemisphere::Lower, diagram.data, records);
    // The weights of the records, in the order of the data: a weight array
    // broadcast with the angles, or the Terzaghi weight of each plane.
    MemoryRecords weighted;
    // Weights go into copies of the loaded records, so the loading is the same with and without
    // them. With neither weight nor terzaghi this step is skipped and records is used directly.
    if (!weight.is_none() || line) {
        std::optional<Columns> weights;
        if (!weight.is_none())
            weights = broadcastColumns(
                {{"trend", trendValues}, {"plunge", plungeValues}, {"weight", weight}});
        // The weight may repeat over the angles but must not enlarge them. For angles of shape
        // (3,), a single weight or three of them fit, while a shape of (2, 3) would make six
        // elements out of three data.
        if (weights && weights->size != columns.size)
            throw py::value_error("weight: must broadcast with trend and plunge");
        py::ssize_t k = 0;
        WeightTotal total = 0;
        // The interpreter lock is held here, so the errors inside may use Python texts. k follows
        // the records one by one, which works because no symbols were passed: each datum became a
        // record, in order.
        records.forEachRecord([&](const OrientationRecord& record) {
            OrientationRecord copy = record;
            // The Terzaghi weight is that of a plane's pole against the sampling line. Without
            // kind the data count as lines, so a call with terzaghi must also say which data are
            // planes.
            if (line && !record.pole)
                throw py::value_error(std::string("kind[") + indexText(columns.shape, k) +
                                      "]: " + terzaghiLineRefusal);
            // Either the weight computed from the record's own direction, or the third broadcast
            // column at the same position.
            const double w =
                line ? terzaghiWeight(*line, unitVector(record.azimuth, record.colatitude))
                     : weights->at(2)[k];
            // Zero, negative and NaN weights all fail this test, and the index in the message is
            // that of the angles.
            if (!(w >= stereonet::smallestWeight && w <= stereonet::largestWeight))
                throw py::value_error("weight[" + indexText(columns.shape, k) +
                                      "]: must be a positive number from 0.0001 to 1000");
            // The total is taken from the weight after it was narrowed to a float, so it is the
            // sum of what the records hold and not of slightly different doubles.
            copy.weight = static_cast<float>(w);
            total += fixedWeight(copy.weight);
            weighted.add(copy);
            ++k;
        });
        // The flag and the total are set together, once the weights are complete. The flag also
        // chooses the list of records below.
        diagram.data.weighted = true;
        diagram.data.weightTotal = total;
    }
    std::string text;
    {
        py::gil_scoped_release released;
        const stereonet::ScopedExecution execution(0);
        // The figures are made as JSON text without the lock and then parsed by Python, so this
        // function needs no list of its own of the members.
        text = statisticsJsonObject(
                   dataStatistics(diagram, diagram.data.weighted ? weighted : records, maxima),
                   settings)
                   .dump();
    }
    return py::module_::import("json").attr("loads")(text);
}

// orivex kinematic of the planes given by dip direction and dip: the dict
// of --json, from the same library text.
py::object
kinematic(const py::object& dipDirectionValues, const py::object& dipValues,
          const std::pair<double, double>& slope, double friction,
          const std::optional<double>& lateral,
          const std::optional<std::variant<std::string, std::vector<std::string>>>& modes,
          const std::optional<double>& topplingLateral, const std::optional<int>& threads) {
    // The report carries the settings, the modes and later the counts, and kinematicJson reads the
    // result from it.
    KinematicReport report;
    report.slope.dipDirection = slope.first;
    report.slope.dip = slope.second;
    report.slope.friction = friction;
    // Limits that were not given are 20 and 30 degrees. They are filled in first, so that the
    // check below sees the values that will be used.
    report.slope.lateral = lateral.value_or(20.0);
    report.slope.topplingLateral = topplingLateral.value_or(30.0);
    // The library's check is told the names of the keywords, so its refusal speaks of
    // "toppling_lateral" as Python does.
    if (const auto refusal = kinematicSlopeRefusal(
            report.slope, {"slope", "friction", "lateral", "toppling_lateral"}))
        throw py::value_error(*refusal);
    if (threads && *threads < 1)
        throw py::value_error("threads: must be 1 or more, or None for all processors");
    // None keeps the modes that the report starts with. A given value replaces them.
    if (modes) {
        std::vector<std::string> words;
        // A text is cut at its commas: "planar,wedge" gives two words. Blanks are not removed, and
        // an empty word between two commas is kept for the check below.
        if (const auto* text = std::get_if<std::string>(&*modes)) {
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = text->find(',', start);
                // At the last word no comma is found, and that same value, passed as the length,
                // takes the rest of the text.
                words.push_back(
                    text->substr(start, comma == std::string::npos ? comma : comma - start));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else {
            words = std::get<std::vector<std::string>>(*modes);
        }
        // The starting modes are removed before the named ones are added, so the result holds just
        // what was asked for.
        report.modes.clear();
        for (const std::string& word : words) {
            const auto mode = kinematicModeOfWord(word);
            if (!mode)
                throw py::value_error("modes: must be planar, wedge, flexural or direct, not " +
                                      shownText(word));
            // A mode named twice is counted once, and the order of the first naming is kept.
            if (std::find(report.modes.begin(), report.modes.end(), *mode) == report.modes.end())
                report.modes.push_back(*mode);
        }
        // This concerns an empty list: splitting a text yields at least one word, which has by
        // then been accepted or refused.
        if (report.modes.empty())
            throw py::value_error("modes: must name at least one mode");
    }
    const Columns columns =
        broadcastColumns({{"dip_direction", dipDirectionValues}, {"dip", dipValues}});
    std::vector<KinematicPlane> planes(static_cast<std::size_t>(columns.size));
    // Checked while the interpreter lock is held, so a bad plane is raised directly.
    for (std::size_t k = 0; k < planes.size(); ++k) {
        const double dipDirection = columns.at(0)[k];
        const double dip = columns.at(1)[k];
        // NaN fails the comparison and is refused, unlike in pole, since a plane without a
        // direction cannot be counted.
        if (!(dipDirection >= 0.0 && dipDirection <= 360.0))
            raise({"dip_direction", static_cast<py::ssize_t>(k), dipDirection,
                   "must be 0 to 360 degrees"},
                  columns.shape);
        if (!(dip >= 0.0 && dip <= 90.0))
            raise({"dip", static_cast<py::ssize_t>(k), dip, "must be 0 to 90 degrees"},
                  columns.shape);
        // 360 is accepted as another way to write north and stored as 0, so the counting meets one
        // value for that direction.
        planes[k] = {dipDirection == 360.0 ? 0.0 : dipDirection, dip};
    }
    std::string text;
    {
        py::gil_scoped_release released;
        report.all = kinematicCounts(planes, report.slope, threads.value_or(0));
        text = kinematicJson(report);
    }
    return py::module_::import("json").attr("loads")(text);
}

// How faults() and right_dihedra() read a fault-slip table.
FaultTableOptions faultTableOptionsOf(double slipTolerance,
                                      const std::optional<std::string>& delimiter,
                                      bool decimalComma, const std::optional<std::string>& columns,
                                      const std::optional<std::string>& convention) {
    // Both functions build their options here, so one table is read alike by each, with the same
    // limits on the tolerance.
    FaultTableOptions options;
    options.table = tableOptionsOfText(delimiter, decimalComma, columns, convention);
    if (!(slipTolerance >= 0.0 && slipTolerance <= 90.0))
        throw Error("slip_tolerance", "must be degrees of 0 to 90");
    options.slipTolerance = slipTolerance;
    return options;
}

// orivex faults of a fault-slip table: the dict of --json, from the same
// library text.
py::object faults(const py::object& pathObject, double slipTolerance,
                  const std::optional<long>& bootstrap, long seed,
                  const std::optional<double>& maxMisfit, const std::optional<int>& threads,
                  const std::optional<std::string>& delimiter, bool decimalComma,
                  const std::optional<std::string>& columns,
                  const std::optional<std::string>& convention) {
    const std::string path = pathArgument(pathObject);
    const FaultTableOptions options =
        faultTableOptionsOf(slipTolerance, delimiter, decimalComma, columns, convention);
    FaultAnalysisSettings settings;
    // Zero is allowed. As a negated range the test also serves for the conversion to an unsigned
    // 32-bit number further down, which needs a value that is not negative and not too large.
    if (bootstrap && !(*bootstrap >= 0 && *bootstrap <= 1000000))
        throw Error("bootstrap", "must be a whole number, 0 to 1000000");
    // Refused before the seed is made unsigned, where -1 would turn into a very large number.
    if (seed < 0)
        throw Error("seed", "must be a whole number, 0 or more");
    if (maxMisfit && !(*maxMisfit >= 0.0 && *maxMisfit <= 180.0))
        throw Error("max_misfit", "must be degrees of 0 to 180");
    if (threads && *threads < 1)
        throw py::value_error("threads: must be 1 or more, or None for all processors");
    // Without a request 1000 resamples are used, so None and 1000 differ only in what the next
    // settings make of them.
    settings.resamples = static_cast<std::uint32_t>(bootstrap.value_or(1000));
    settings.seed = static_cast<std::uint64_t>(seed);
    settings.maxMisfit = maxMisfit;
    settings.threads = threads.value_or(0);
    // Asking for resamples or for a largest misfit is asking for the stress, so too few faults are
    // then an error and not a result without it. A bootstrap of 0 was also given and counts as
    // asking.
    settings.stressNeeded = bootstrap.has_value() || maxMisfit.has_value();
    std::string text;
    {
        py::gil_scoped_release released;
        InputFile file(path);
        // A failure of the stress is reported under the keyword that required it. bootstrap is
        // named when both were given. Other errors, such as those of the table, go on unchanged.
        try {
            text = faultJson(analyseFaults(readFaultTable(file, options), settings));
        } catch (const Error& error) {
            if (error.context() != "stress")
                throw;
            throw Error(bootstrap ? "bootstrap" : "max_misfit", error.reason());
        }
    }
    return py::module_::import("json").attr("loads")(text);
}

// orivex sets of data files: the dict of --json, from the same request and
// text; output writes the table of every row with its set.
py::object sets(const py::object& paths, const py::object& k, long seed,
                const std::vector<std::string>& windows, const std::optional<double>& maxAngle,
                const std::optional<py::object>& output, const std::optional<int>& threads,
                const std::optional<std::string>& delimiter, bool decimalComma,
                const std::optional<std::string>& columns,
                const std::optional<std::string>& convention) {
    SetsRequest request;
    // One path or several. A text or a path object is recognised first, since running through a
    // text would take each of its letters for a path.
    if (py::isinstance<py::str>(paths) || py::hasattr(paths, "__fspath__"))
        request.dataPaths.push_back(pathArgument(paths));
    else
        for (const py::handle path : paths)
            request.dataPaths.push_back(pathArgument(py::reinterpret_borrow<py::object>(path)));
    request.table = tableOptionsOfText(delimiter, decimalComma, columns, convention);
    if (seed < 0)
        throw py::value_error("--seed: must be a whole number, 0 or more");
    request.finding.seed = static_cast<std::uint64_t>(seed);
    if (threads && *threads < 1)
        throw py::value_error("threads: must be 1 or more, or None for all processors");
    request.finding.threads = threads.value_or(0);
    std::string text;
    // The set count, the windows and the finding itself refuse with the command line's Refusal, so
    // all three lie within this block and come out as ValueError.
    try {
        // The count goes on as text, so the number 3, the text "3" and "auto" are read by the same
        // rule as on the command line.
        if (!k.is_none())
            applySetCount(request.finding, py::str(k).cast<std::string>());
        for (const std::string& window : windows)
            request.finding.windows.push_back(windowOfText(window));
        request.finding.maxAngle = maxAngle;
        // Converted before the lock is released, because pathArgument calls Python.
        const std::optional<std::string> outputPath =
            output ? std::optional(pathArgument(*output)) : std::nullopt;
        // Released inside the try block, so that on a Refusal the lock is taken back before the
        // handler runs.
        py::gil_scoped_release released;
        const SetsOutcome outcome = findDataSets(request);
        text = setsJson(outcome);
        // The table is written once the finding has succeeded and its text is made, so a refused
        // request does not touch an existing file.
        if (outputPath) {
            ReplacementFile table(*outputPath);
            table.write(setsTableText(outcome));
            table.commit();
        }
    } catch (const Refusal& refusal) {
        throw py::value_error(refusal.line);
    }
    return py::module_::import("json").attr("loads")(text);
}

// The right dihedra of a fault-slip table at the directions given (trend,
// plunge in degrees): the percentage of the faults whose compressional
// quadrants hold each.
py::array_t<double> rightDihedra(const py::object& pathObject, const py::object& trend,
                                 const py::object& plunge, double slipTolerance,
                                 const std::optional<std::string>& delimiter, bool decimalComma,
                                 const std::optional<std::string>& columns,
                                 const std::optional<std::string>& convention) {
    const std::string path = pathArgument(pathObject);
    const FaultTableOptions options =
        faultTableOptionsOf(slipTolerance, delimiter, decimalComma, columns, convention);
    // The directions are broadcast before the release, which lets one trend serve for many
    // plunges.
    const Columns lines = broadcastColumns({{"trend", trend}, {"plunge", plunge}});
    // The percentages take the shape of the broadcast directions, and element k belongs to
    // direction k.
    py::array_t<double> percent(lines.shape);
    double* out = percent.mutable_data();
    {
        py::gil_scoped_release released;
        InputFile file(path);
        // The table is read once and its faults are used again for each direction, so the work
        // grows with the product of the two counts.
        const std::vector<Fault> faults = readFaultTable(file, options);
        for (py::ssize_t k = 0; k < lines.size; ++k)
            out[k] = rightDihedraPercent(faults, vectorOfLine(lines.at(0)[k], lines.at(1)[k]));
    }
    return percent;
}

// A refusal of the command line in Python's words: the option's name as
// the keyword ("--symbol-size: ..." becomes "symbol_size: ...").
std::string keywordLine(const std::string& line) {
    // Every option the line names, as its keyword.
    std::string text;
    // There is no step in the loop head, because an option moves i by its whole length and another
    // character by one.
    for (std::size_t i = 0; i < line.size();) {
        // An option begins at the start of the line or after a blank, so two hyphens within a word
        // are left alone.
        const bool wordStart = i == 0 || line[i - 1] == ' ';
        // A letter must follow the hyphens, so a lone "--" or a "--5" stays as written.
        if (wordStart && line.compare(i, 2, "--") == 0 && i + 2 < line.size() &&
            std::isalpha(static_cast<unsigned char>(line[i + 2]))) {
            i += 2;
            // Copies the name with underscores for hyphens and stops at the first other character.
            // For "--symbol-size: must be" that is the colon, and the text goes on from there
            // unchanged.
            while (i < line.size() &&
                   (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '-')) {
                text += line[i] == '-' ? '_' : line[i];
                ++i;
            }
            continue;
        }
        text += line[i++];
    }
    return text;
}

// A keyword argument's value as the command line would be given it: a
// number as Python writes it, a sequence joined by commas.
std::string optionText(const py::handle& value) {
    // Text is tried first and passed on without quotes or changes.
    if (py::isinstance<py::str>(value))
        return value.cast<std::string>();
    // Bytes as they are, as a command line's argument comes.
    if (py::isinstance<py::bytes>(value))
        return value.cast<std::string>();
    if (py::hasattr(value, "__fspath__"))
        return pathArgument(py::reinterpret_borrow<py::object>(value));
    // Sequences are joined by commas, with their items written by this same function: (120, 30,
    // 15) becomes "120,30,15". Nested ones run together, so [[1, 2], [3, 4]] becomes "1,2,3,4".
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value) ||
        py::hasattr(value, "tolist")) {
        // numpy's arrays and its single numbers both offer tolist, which turns them into Python's
        // own values.
        py::object items = py::hasattr(value, "tolist") && !py::isinstance<py::list>(value)
                               ? value.attr("tolist")()
                               : py::reinterpret_borrow<py::object>(value);
        // For a single numpy number the result is no list but a plain number, which is written as
        // such.
        if (!py::isinstance<py::list>(items) && !py::isinstance<py::tuple>(items))
            return py::str(items).cast<std::string>();
        std::string text;
        for (const py::handle& item : items)
            text += (text.empty() ? "" : ",") + optionText(item);
        return text;
    }
    return py::str(value).cast<std::string>();
}

// The options of orivex plot that may be given more than once.
bool repeatedOption(const std::string& name) {
    // For other options a list is one value joined by commas. For these two a list can mean that
    // the option is given several times.
    return name == "cone" || name == "where";
}

py::object plot(const py::object& trendValues, const py::object& plungeValues,
                const py::object& outputObject, const py::object& kind, const py::object& symbol,
                const std::string& header, const std::string& dataHemisphere,
                const py::kwargs& options) {
    const std::string output = pathArgument(outputObject);
    // Every option of orivex plot by its name, checked by the command
    // line's own rules, so both take and refuse the same values in the
    // same words.
    std::vector<std::string> arguments{"-o", output};
    // Turns the keywords into the arguments of a command line. Nothing is judged here except
    // whether a keyword exists and how its Python value is written.
    for (const auto& [key, value] : options) {
        const std::string name = key.cast<std::string>();
        std::string option = "--" + name;
        // symbol_size becomes --symbol-size, the name the command line's parser knows.
        std::replace(option.begin(), option.end(), '_', '-');
        // average has no option of that name and is handled apart. output and no_average are
        // options, but Python already expresses them by the output argument and by average=False,
        // so they are refused as keywords.
        const bool known =
            name == "average" || (isPlotOption(option) && name != "output" && name != "no_average");
        // A hyphen can come in through an unpacked dict, as in {"symbol-size": 5}. It is refused,
        // so that an option has one spelling in Python.
        if (!known || name.find('-') != std::string::npos)
            throw py::type_error("plot() got an unexpected keyword argument '" + name + "'");
        // None means not given, and the command line's default holds.
        if (value.is_none())
            continue;
        if (name == "average") {
            // The command line's --no-average.
            if (!value.cast<bool>())
                arguments.push_back("--no-average");
            continue;
        }
        // A switch: True adds the option without a value and False leaves it out. Otherwise the
        // text "True" would follow as its value.
        if (py::isinstance<py::bool_>(value)) {
            if (value.cast<bool>())
                arguments.push_back(option);
            continue;
        }
        if (repeatedOption(name) &&
            (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value))) {
            const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
            // One cone as a tuple of numbers, or several.
            const bool several = py::len(items) > 0 && !py::isinstance<py::float_>(items[0]) &&
                                 !py::isinstance<py::int_>(items[0]);
            if (!several) {
                arguments.insert(arguments.end(), {option, optionText(value)});
                continue;
            }
            for (const py::handle& item : items)
                arguments.insert(arguments.end(), {option, optionText(item)});
            continue;
        }
        arguments.insert(arguments.end(), {option, optionText(value)});
    }
    // Declared before the try block because the parsed request ends with it, while its settings
    // are needed for the rest of the function.
    BatchPlot batch;
    int threads = 0;
    try {
        const orivex::commands::PlotRequest request = plotOfArguments(arguments, "-");
        batch = request.common;
        threads = request.threads;
    } catch (const Refusal& refusal) {
        // The command line's refusal is kept in its own words, with the option's name turned into
        // the keyword.
        throw py::value_error(keywordLine(refusal.line));
    }
    // The data come from arrays, so no file name is carried into the diagram.
    batch.settings.dataFileName.clear();
    if (batch.rotatedPath)
        throw py::value_error("rotated: takes a data file, as orivex plot --rotated does; "
                              "plot() draws arrays");
    const DiagramSettings& settings = batch.settings;

    const Columns columns = broadcastColumns({{"trend", trendValues}, {"plunge", plungeValues}});
    const std::vector<char> kinds = kindsArgument(kind, columns.size);
    const std::vector<char> symbols = symbolsArgument(symbol, columns.size);
    Diagram diagram = prepareDiagram(settings);
    // Kept as text with the header. The side that the data are turned to comes from the plot's own
    // hemisphere setting, passed to loadArrays below.
    diagram.data.dataHemisphere =
        std::string(hemisphereWord(hemisphereArgument(dataHemisphere, true)));
    // The same mark that write_orx uses by default.
    diagram.data.headerMark = " * ";
    diagram.data.header = headerArgument(header);
    MemoryRecords records;
    // The rotation was worked out by prepareDiagram from the settings, so the diagram must exist
    // before the data are loaded.
    loadArrays(columns, kinds, symbols, settings.hemisphere, diagram.data, records,
               diagram.rotation);
    std::vector<std::string> report;
    {
        py::gil_scoped_release released;
        // Here the number of threads comes from the parsed options, and it holds while the diagram
        // is drawn.
        const stereonet::ScopedExecution execution(threads);
        report = plotLoadedDiagram(batch, diagram, records);
    }
    // The lines become a Python list of texts, made after the lock is back.
    return py::cast(report);
}

// A Python value as a figure file writes it: the keywords of Figure and
// its layers are the figure file's keys, checked by the file's own reader.
std::string tomlValue(const py::handle& value) {
    // Before the integers, because Python's bool is a kind of int and would be written as "True",
    // which TOML does not know.
    if (py::isinstance<py::bool_>(value))
        return value.cast<bool>() ? "true" : "false";
    if (py::isinstance<py::int_>(value))
        return py::str(value).cast<std::string>();
    if (py::isinstance<py::float_>(value))
        return py::repr(value).cast<std::string>();
    if (py::isinstance<py::str>(value))
        // JSON's escapes are a TOML basic string's.
        return py::module_::import("json").attr("dumps")(value).cast<std::string>();
    if (py::hasattr(value, "__fspath__"))
        return tomlValue(py::str(pathArgument(py::reinterpret_borrow<py::object>(value))));
    // numpy's values are turned into plain lists and numbers and written by another round of this
    // function.
    if (py::hasattr(value, "tolist") && !py::isinstance<py::list>(value))
        return tomlValue(value.attr("tolist")());
    // The opening bracket is there from the start, so a length above 1 tells that an item came
    // before and a comma is due: 1 and 2 give "[1, 2]".
    if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
        std::string text = "[";
        for (const py::handle& item : value)
            text += (text.size() > 1 ? ", " : "") + tomlValue(item);
        return text + "]";
    }
    // Reached by objects that are neither lists nor offer tolist but hold a single value.
    if (py::hasattr(value, "item"))
        return tomlValue(value.attr("item")());
    throw py::type_error("cannot take a " +
                         py::str(value.get_type().attr("__name__")).cast<std::string>() +
                         " here: numbers, texts, True or False, or lists of them");
}

// Writes one line for each key, in the order of the dict, without a table's heading, which the
// caller puts in front.
std::string tomlLines(const py::dict& options) {
    std::string text;
    for (const auto& [key, value] : options) {
        // A key with None is left out, so the reader's default for it applies, as if the keyword
        // had not been given.
        if (value.is_none())
            continue;
        const std::string name = key.cast<std::string>();
        text += name + " = " + tomlValue(value) + "\n";
    }
    return text;
}

// A refusal of the figure file's reader in Python's words: the keyword
// alone ("layer[1].method: ..." becomes "method: ...").
[[noreturn]] void refuseFigureKeyword(const Error& error, std::string_view kind) {
    std::string reason = error.reason();
    // The key ends at the first colon followed by a blank. A reason without one names no key and
    // is passed on as it is.
    const std::size_t colon = reason.find(": ");
    if (colon != std::string::npos) {
        // Two forms are shortened. "net.grid: ..." loses all before its last dot and becomes
        // "grid: ...", and "layer[1]: ..." has no dot and takes the kind instead, as in "points:
        // ...".
        const std::string key = reason.substr(0, colon);
        const std::size_t dot = key.rfind('.');
        if (dot != std::string::npos)
            reason = key.substr(dot + 1) + reason.substr(colon);
        else if (key.rfind("layer[", 0) == 0)
            reason = std::string(kind) + reason.substr(colon);
    }
    throw py::value_error(reason);
}

// The data set of one call with arrays. The three lists have equal length and hold the degrees as
// given, not directions of the library: rotation and hemisphere are applied in save.
struct ArraySet {
    std::string name;
    std::vector<double> trend;
    std::vector<double> plunge;
    std::vector<char> kinds;
};

// orivex.Figure: the figure description of the command line and the figure
// files, built in Python, with data sets of arrays beside those of files.
class PyFigure {
  public:
    explicit PyFigure(const py::kwargs& options) {
        py::dict net;
        py::dict page;
        for (const auto& [key, value] : options) {
            const std::string name = key.cast<std::string>();
            // These four are keys of the [page] table. The rest go to [net], where the reader
            // refuses a key it does not know, so keywords need no list of their own here.
            if (name == "width" || name == "dpi" || name == "transparent" || name == "symbol_size")
                page[key] = value;
            else
                net[key] = value;
        }
        try {
            // The keywords are written as a figure file's text and read back, which gives them the
            // file's checks and defaults.
            description_ = readFigureText("[net]\n" + tomlLines(net) + "[page]\n" + tomlLines(page),
                                          "Figure", false);
        } catch (const Error& error) {
            refuseFigureKeyword(error, "Figure");
        }
    }
    // Takes a finished description as it is; fromFile uses it. No array sets exist yet in that
    // case.
    explicit PyFigure(FigureDescription description) : description_(std::move(description)) {}

    static PyFigure fromFile(const py::object& path) {
        // Errors of a file keep the file's own wording, since here the caller did write tables and
        // keys.
        return PyFigure(readFigureFile(pathArgument(path)));
    }

    // One layer of the kind, from the arrays given (nothing for a small
    // circle), its options checked as a figure file's [[layer]].
    PyFigure& layer(const char* kind, const py::object& trend, const py::object& plunge,
                    const py::object& kinds, const py::dict& options) {
        // A new dict is filled so that keys can be added and replaced without changing the
        // caller's.
        py::dict keys;
        std::optional<std::string> label;
        for (const auto& [key, value] : options) {
            const std::string name = key.cast<std::string>();
            // The label serves twice: it names the data set and, since it stays among the keys, it
            // also reaches the layer.
            if (name == "label" && !value.is_none())
                label = value.cast<std::string>();
            if (name == "fill" && !value.is_none()) {
                // As orivex plot --fill: the bands under the lines.
                if (value.cast<bool>())
                    keys["draw"] = "both";
                // fill is not passed on under its own name. False adds nothing, so the layer's
                // default drawing stays.
                continue;
            }
            keys[key] = value;
        }
        // Without arrays no set is made and the layer keeps whatever the options say about its
        // data. With arrays the set's name is written as the data key, replacing one given in the
        // options.
        if (!trend.is_none()) {
            const std::string set = addSet(trend, plunge, kinds, label);
            keys["data"] = set;
        }
        // A description of its own with just this layer, so the reader can check it apart from the
        // figure. Its one layer is then taken over.
        FigureDescription piece;
        try {
            piece = readFigureText("[[layer]]\nkind = \"" + std::string(kind) + "\"\n" +
                                       tomlLines(keys),
                                   "Figure", false);
        } catch (const Error& error) {
            refuseFigureKeyword(error, kind);
        }
        // A layer can be sound by itself and still not fit the figure's net, which the separate
        // description does not know.
        if (const auto refusal = layerOnNetRefusal(description_.net, piece.layers.front()))
            throw py::value_error(std::string(kind) + ": " + *refusal);
        // Added after both checks, so a refused layer is not drawn when the caller catches the
        // error and goes on.
        description_.layers.push_back(piece.layers.front());
        // Returns the figure itself, so that calls can be chained.
        return *this;
    }

    // Writes the figure, its format by format or the path's extension.
    void save(const py::object& pathObject, const std::optional<std::string>& format) const {
        const std::string path = pathArgument(pathObject);
        // A given format wins over the path's ending, so a figure can be saved under a name with
        // some other extension.
        std::optional<FigureFormat> chosen =
            format ? figureFormatOfName(*format) : figureFormatOfPath(path);
        if (!chosen)
            throw py::value_error(
                format ? "format: must be svg, pdf or png, not \"" + *format + "\""
                       : "path: " + path + " must end in .svg, .pdf or .png, or give format");
        if (description_.layers.empty())
            throw py::value_error("Figure: has no layer to draw (density, points, great_circles, "
                                  "small_circle, eigen, mean)");
        // From here on no Python object is used: the sets hold plain numbers and the path is
        // already text. The refusals above are made before it.
        py::gil_scoped_release released;
        // The sets of files come first and those of arrays are added behind them. save leaves the
        // figure as it was, so it can be called again after further layers.
        std::vector<std::unique_ptr<LoadedFigureSet>> loaded = loadFigureData(description_);
        const DiagramSettings settings = figureLoadSettings(description_);
        // The settings are the same for the array sets, so the diagram is prepared once and copied
        // into each.
        const Diagram prepared = prepareDiagram(settings);
        for (const ArraySet& set : sets_) {
            auto entry = std::make_unique<LoadedFigureSet>();
            entry->name = set.name;
            // The colour follows from the position among the sets loaded so far, so array sets
            // carry on where those of files end.
            entry->colour = setColour(loaded.size());
            entry->diagram = prepared;
            LoadedData& data = entry->diagram.data;
            for (std::size_t k = 0; k < set.trend.size(); ++k) {
                const bool pole = set.kinds[k] != 'L';
                LoadedDirection direction = lowerDirection(set.trend[k], set.plunge[k]);
                // The same order as in loadArrays: lower hemisphere, rotation, then the half turn
                // for the upper one. Array sets have no symbols, so their data all count as
                // ordinary.
                if (prepared.rotation)
                    rotateDirection(direction.azimuth, direction.colatitude, direction.sense,
                                    *prepared.rotation);
                if (settings.hemisphere == Hemisphere::Upper)
                    direction.azimuth += std::numbers::pi;
                ++data.sampleSize;
                if (pole)
                    ++data.planeCount;
                entry->records.add({direction.azimuth, direction.colatitude,
                                    static_cast<std::int8_t>(direction.sense), pole});
            }
            loaded.push_back(std::move(entry));
        }
        // Colours given to sets by name replace the ones given by position. This comes before the
        // layers' own colours, which in turn replace these.
        for (const auto& [name, colour] : description_.setColours)
            for (auto& set : loaded)
                if (set->name == name)
                    set->colour = colour;
        // A layer's own colour is its set's, so that points and their
        // density agree.
        for (const FigureLayer& layer : description_.layers)
            if (layer.colour && !layer.data.empty())
                for (auto& set : loaded)
                    if (set->name == layer.data && layer.kind != LayerKind::Density)
                        set->colour = *layer.colour;
        // The names are gathered after the array sets were added, since layers may refer to those
        // and the description alone does not hold them.
        std::vector<std::string> names;
        for (const auto& set : loaded)
            names.push_back(set->name);
        // The whole description is checked against the sets that exist, before the output is
        // opened, so a refusal leaves a file at that path alone.
        checkFigureDescription(description_, names);
        std::vector<FigureSet> sets = figureSetsOf(loaded);
        // The drawing goes through the sink into a replacement of the file. An error while
        // rendering skips the commit below, so the figure is not put in place half drawn.
        ReplacementFile output(path);
        ReplacementSink sink(output);
        FigureCanvas canvas(sink, figureOptionsOf(description_, *chosen), path);
        renderFigure(description_, sets, canvas);
        output.commit();
    }

    // The description as a figure file holds it (its array data sets, which
    // a file cannot name, left out).
    std::string fileText(const py::object& pathObject) const {
        // The path is used in making the text. Nothing is written here.
        return figureFileText(description_, pathArgument(pathObject));
    }

    // Serves as Python's len. A figure without layers therefore has length 0 and counts as false
    // in a condition.
    std::size_t layerCount() const { return description_.layers.size(); }

  private:
    // The data set of the arrays: one already given with the same values
    // is the same set, so that poles over their density count once.
    std::string addSet(const py::object& trend, const py::object& plunge, const py::object& kinds,
                       const std::optional<std::string>& label) {
        // The values are compared and stored after broadcasting, so a single trend with many
        // plunges is the same set as the written-out list.
        const Columns columns = broadcastColumns({{"trend", trend}, {"plunge", plunge}});
        std::vector<char> letters = kindsArgument(kinds, columns.size);
        ArraySet set;
        for (py::ssize_t k = 0; k < columns.size; ++k) {
            // The checks run with the interpreter lock held, so a bad element is raised at once.
            // NaN is refused, which also lets the comparison below find equal sets, as NaN equals
            // nothing.
            if (auto bad = checkTrend(columns.at(0)[k], k, false))
                raise(*bad, columns.shape);
            if (auto bad = checkPlunge(columns.at(1)[k], k, false))
                raise(*bad, columns.shape);
            set.trend.push_back(columns.at(0)[k]);
            set.plunge.push_back(columns.at(1)[k]);
            // Without kinds the data are lines. The letter is stored for each datum, so a set of
            // lines and one of planes with equal angles stay apart.
            set.kinds.push_back(letters.empty() ? 'L' : letters[static_cast<std::size_t>(k)]);
        }
        // The match is exact, value by value and in order. The name already in use is returned, so
        // a new label given with known data does not rename the set.
        for (const ArraySet& known : sets_)
            if (known.trend == set.trend && known.plunge == set.plunge && known.kinds == set.kinds)
                return known.name;
        // Without a label the set is numbered by its place among the array sets: the second is
        // "set 2".
        set.name = label.value_or("set " + std::to_string(sets_.size() + 1));
        // Layers find their data by name, so one name for two different sets would leave it open
        // which is meant.
        for (const ArraySet& known : sets_)
            if (known.name == set.name)
                throw py::value_error("label: " + set.name +
                                      " already names other data; give each data set its own "
                                      "label");
        sets_.push_back(std::move(set));
        // Read from the list, because the local set has been moved from.
        return sets_.back().name;
    }

    // The net, the page and the layers in the order they are drawn. Layers refer to data by name.
    FigureDescription description_;
    // The array sets in the order they were given, with names that differ from one another. They
    // are kept apart from the description, which cannot hold them.
    std::vector<ArraySet> sets_;
};

} // namespace

namespace orivex_python {

// Gives the other source files the same loading that density and statistics use: lower hemisphere,
// no symbols and no rotation. data and records are added to, so they should be fresh. The
// interpreter lock must be held on entry.
void loadAxes(const py::object& trend, const py::object& plunge, const py::object& kind,
              LoadedData& data, MemoryRecords& records) {
    const Columns columns = broadcastColumns({{"trend", trend}, {"plunge", plunge}});
    loadArrays(columns, kindsArgument(kind, columns.size), {}, Hemisphere::Lower, data, records);
}

int gridArgument(int grid) {
    // The leading colons choose the function of the unnamed namespace. Without them the call would
    // find this function and recurse without end.
    return ::gridArgument(grid);
}

stereonet::DensityMethod densityMethodArgument(const std::string& name) {
    return ::densityMethodArgument(name);
}

double sigmaArgument(double sigma) {
    checkSigma(sigma);
    // Handed back unchanged, so the check can stand in an expression.
    return sigma;
}

int threadsArgument(const std::optional<int>& threads) {
    checkThreads(threads);
    // checkThreads has refused values below 1, so 0 can come from None alone.
    return threads ? *threads : 0;
}

py::dict densityDict(const Diagram& diagram, const DensityMatrix& matrix,
                     const std::string& methodName) {
    return densityResult(diagram, matrix, methodName);
}

} // namespace orivex_python

PYBIND11_MODULE(_orivex, module) {
    module.doc() = "Equal-area stereonets of orientation data: the ORIVEX library on numpy "
                   "arrays of degrees.";

    // A failed file operation reaches here as the file layer's FileError.
    py::register_exception_translator([](std::exception_ptr failure) {
        // The exception is thrown again to find its type. One that matches neither case leaves
        // this function, and pybind11 goes on to its other translators, such as those for
        // ValueError and TypeError.
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const FileError& file) {
            // A failed file operation becomes OSError, which Python code expects from reading and
            // writing.
            PyErr_SetString(PyExc_OSError, file.what());
        } catch (const Error& error) {
            // The message may quote text from a data file, so it is made printable before Python
            // shows it.
            PyErr_SetString(PyExc_ValueError, printableText(error.what()).c_str());
        }
    });

    // The layer methods give back the figure they were called on, and the return policy ties that
    // reference to the existing object instead of copying it.
    py::class_<PyFigure>(module, "Figure",
                         "A figure: one net, the data sets drawn on it and its layers in turn, "
                         "as orivex plot and orivex figure draw them. Figure(projection, "
                         "hemisphere, grid, ticks, title, header, rotate, width, dpi, "
                         "transparent, symbol_size) takes the keys of a figure file's [net] "
                         "and [page]; each layer method the keys of its [[layer]].")
        .def(py::init([](const py::kwargs& options) { return PyFigure(options); }))
        .def_static("from_file", &PyFigure::fromFile, py::arg("path"),
                    "The figure a figure file (TOML) describes.")
        .def(
            "density",
            [](PyFigure& figure, const py::object& trend, const py::object& plunge,
               const py::object& kind, const py::kwargs& options) -> PyFigure& {
                // The name is the kind as the figure file spells it. Both arrays may be left out,
                // in which case the layer gets no data key.
                return figure.layer("density", trend, plunge, kind, options);
            },
            py::arg("trend") = py::none(), py::arg("plunge") = py::none(), py::kw_only(),
            py::arg("kind") = py::none(), py::return_value_policy::reference_internal,
            "A contoured density of the axes (of every data set together without them): method, "
            "sigma, grid, average, levels (\"auto\" or "
            "a list), fill (bands under the lines) or draw (lines, filled, both), colormap, "
            "contour_labels, label, color.")
        .def(
            "points",
            [](PyFigure& figure, const py::object& trend, const py::object& plunge,
               const py::object& kind, const py::kwargs& options) -> PyFigure& {
                // Trend and plunge have no default in this method, as symbols need data of their
                // own.
                return figure.layer("points", trend, plunge, kind, options);
            },
            py::arg("trend"), py::arg("plunge"), py::kw_only(), py::arg("kind") = py::none(),
            py::return_value_policy::reference_internal,
            "The axes as symbols: label, color, symbol (circle, triangle, square, diamond, "
            "cross, plus, star; by default poles triangles and lines circles), size, filled.")
        .def(
            "great_circles",
            [](PyFigure& figure, const py::object& strike, const py::object& dip,
               const py::kwargs& options) -> PyFigure& {
                // The planes are turned into poles, since the figure's data sets hold trend and
                // plunge. A dip outside 0 to 90 is refused by pole, under the name the caller
                // used.
                py::object poles = py::module_::import("orivex").attr("pole")(strike, dip);
                py::tuple pair = poles.cast<py::tuple>();
                // Marks each pole as a plane with the letter P. The shape is that of the result,
                // so strike and dip may have been broadcast and the letters still match in number.
                py::object kinds = py::module_::import("numpy").attr("full")(
                    py::module_::import("numpy").attr("shape")(pair[0]), "P");
                // The kind has a hyphen in the figure file although the Python method has an
                // underscore.
                return figure.layer("great-circles", pair[0], pair[1], kinds, options);
            },
            py::arg("strike"), py::arg("dip"), py::return_value_policy::reference_internal,
            "The planes of strike (right-hand rule) and dip as great circles: label, color, "
            "width, dash (solid, dashed, dotted).")
        .def(
            "small_circle",
            [](PyFigure& figure, const py::object& axis, double angle,
               const py::kwargs& options) -> PyFigure& {
                py::dict keys = options;
                py::list cone;
                // The axis and the angle are joined into one list, and that is put into a list of
                // cones: axis (120, 30) with angle 15 becomes [[120, 30, 15]], the form the key
                // takes for one cone or several.
                for (const py::handle& value : axis)
                    cone.append(value);
                cone.append(angle);
                py::list cones;
                cones.append(cone);
                keys["cones"] = cones;
                // A small circle needs no data, so no set is made for it.
                return figure.layer("small-circles", py::none(), py::none(), py::none(), keys);
            },
            py::arg("axis"), py::arg("angle"), py::return_value_policy::reference_internal,
            "The cone of angle degrees about the axis (trend, plunge): color, width, dash.")
        .def(
            "eigen",
            [](PyFigure& figure, const py::object& trend, const py::object& plunge,
               const py::object& kind, const py::kwargs& options) -> PyFigure& {
                return figure.layer("eigen", trend, plunge, kind, options);
            },
            py::arg("trend") = py::none(), py::arg("plunge") = py::none(), py::kw_only(),
            py::arg("kind") = py::none(), py::return_value_policy::reference_internal,
            "The eigenvectors of the axes' orientation tensor and the best-fit great circle.")
        .def(
            "mean",
            [](PyFigure& figure, const py::object& trend, const py::object& plunge,
               const py::object& kind, const py::kwargs& options) -> PyFigure& {
                return figure.layer("mean", trend, plunge, kind, options);
            },
            py::arg("trend") = py::none(), py::arg("plunge") = py::none(), py::kw_only(),
            py::arg("kind") = py::none(), py::return_value_policy::reference_internal,
            "The Fisher mean of the axes with its alpha95 cone.")
        .def("save", &PyFigure::save, py::arg("path"), py::kw_only(),
             py::arg("format") = py::none(),
             "Writes the figure: svg, pdf or png by format or the path's extension.")
        .def("figure_file", &PyFigure::fileText, py::arg("path"),
             "The figure file (TOML) of the description, as it would be written at path (the "
             "data sets of arrays, which a file cannot name, left out).")
        .def("__len__", &PyFigure::layerCount);

    module.def("read_table", &readTable, py::arg("path"), py::kw_only(),
               py::arg("delimiter") = py::none(), py::arg("decimal_comma") = false,
               py::arg("columns") = py::none(), py::arg("convention") = py::none(),
               py::arg("hemisphere") = py::none(), py::arg("tolerance") = py::none(),
               py::arg("normal_axes") = py::none(), py::arg("where") = py::none(),
               "The data of a table (CSV, TSV) as orivex plot and oriconv import read it: the "
               "dict of read_orx, with every other column of the table by its name. delimiter "
               "(',', ';', '|', 'tab' or 'space'), decimal_comma, columns ('A,B' or one "
               "'DIRECTION/DIP' column) and convention ('rhr', 'dipdir', 'trend-plunge') "
               "override what the header suggests; hemisphere ('lower', 'upper', 'both') the "
               "table's comment line; tolerance the degrees a strike beside a dip direction may "
               "be off (10); normal_axes where nx, ny, nz point ('ENU'); where a dict of a "
               "column and its value or values, the rows kept.");
    module.def("read_orx", &readOrx, py::arg("path"),
               "The data of an .ORX file: a dict of arrays kind (the direction letter: L a line, "
               "P, N, E, S, W a plane), trend and plunge (the line, or the plane's pole; a "
               "negative plunge points upwards), dip_direction and dip (planes; NaN for lines), "
               "symbol (N for ordinary data), and the texts hemisphere, header_mark, header.");
    // The defaults of kind and symbol are single letters, which writeOrx spreads over all the
    // data.
    module.def("write_orx", &writeOrx, py::arg("path"), py::arg("trend"), py::arg("plunge"),
               py::kw_only(), py::arg("kind") = "L", py::arg("symbol") = "N",
               py::arg("header") = "", py::arg("hemisphere") = "lower",
               py::arg("header_mark") = " * ",
               "Writes an .ORX file of the axes (lines, or the poles of planes of kind P, N, E, "
               "S or W), as the command line writes its rotated data: 7.2 columns, CR LF.");
    module.def("pole", &pole, py::arg("strike"), py::arg("dip"),
               "The trend and plunge of the poles of planes given by strike (right-hand rule) "
               "and dip.");
    module.def("plane", &plane, py::arg("trend"), py::arg("plunge"),
               "The strike (right-hand rule) and dip of the planes of the poles.");
    module.def("line_direction", &lineDirection, py::arg("trend"), py::arg("plunge"),
               "Unit vectors (north, east, down) of the lines, shape (..., 3).");
    module.def("project", &project, py::arg("trend"), py::arg("plunge"),
               py::arg("hemisphere") = "lower",
               "Lambert equal-area x (east) and y (north) on the primitive circle of radius 1.");
    module.def("density", &density, py::arg("trend"), py::arg("plunge"), py::kw_only(),
               py::arg("method") = "cone", py::arg("grid") = 50, py::arg("sigma") = 3.0,
               py::arg("average") = true, py::arg("threads") = py::none(),
               py::arg("classic") = false,
               "The density of the axes on the counting grid: a dict of x, y (2-D, east and "
               "north, primitive circle of radius 1), values (2-D, NaN outside the circle), "
               "unit and method. classic counts the cone as the interactive program does.");
    module.def("statistics", &statistics, py::arg("trend"), py::arg("plunge"), py::kw_only(),
               py::arg("kind") = py::none(), py::arg("grid") = 50, py::arg("levels") = py::none(),
               py::arg("average") = true, py::arg("maxima") = 3, py::arg("weight") = py::none(),
               py::arg("terzaghi") = py::none(), py::arg("confidence") = 95.0,
               "The figures of orivex stats --json as a dict; weight= an array of weights "
               "(0.0001 to 1000) or terzaghi=(TREND, PLUNGE[, MAX]) of the sampling line of "
               "planes, as --weight and --terzaghi; confidence= the level of the Kent "
               "ellipse in per cent.");
    // slope and friction have no default, and as keywords they must be named in the call. The two
    // limits are None here and get their values in the function.
    module.def("kinematic", &kinematic, py::arg("dip_direction"), py::arg("dip"), py::kw_only(),
               py::arg("slope"), py::arg("friction"), py::arg("lateral") = py::none(),
               py::arg("modes") = py::none(), py::arg("toppling_lateral") = py::none(),
               py::arg("threads") = py::none(),
               "The kinematic analysis of a rock slope of the planes (dip directions and dips "
               "in degrees), as orivex kinematic --json gives it: a dict with a member for each "
               "mode (planar, wedge, flexural, direct) holding total, primary, secondary and "
               "percent_primary. slope=(DIPDIR, DIP) of the face, friction in degrees, lateral "
               "(default 20) and toppling_lateral (default 30) limits, modes a list or a "
               "comma-separated text of the modes (default all four).");
    // bootstrap is None and not 1000 by default, because the function treats a given number as a
    // demand for the stress.
    module.def("faults", &faults, py::arg("path"), py::kw_only(), py::arg("slip_tolerance") = 10.0,
               py::arg("bootstrap") = py::none(), py::arg("seed") = 1,
               py::arg("max_misfit") = py::none(), py::arg("threads") = py::none(),
               py::arg("delimiter") = py::none(), py::arg("decimal_comma") = false,
               py::arg("columns") = py::none(), py::arg("convention") = py::none(),
               "The fault-slip analysis of a table (a plane, its slip line by trend and plunge "
               "or rake, the sense), as orivex faults --json gives it: a dict of faults, "
               "kinematic (the moment-tensor P, B, T), axes (each fault's P, T, B, slip and "
               "misfit) and stress (sigma1, sigma2, sigma3, r, bootstrap; None under 4 "
               "faults). bootstrap resamples (default 1000; given, fewer than 4 faults is an "
               "error), seed, max_misfit in degrees.");
    module.def("sets", &sets, py::arg("data"), py::kw_only(), py::arg("k") = py::none(),
               py::arg("seed") = 1, py::arg("windows") = std::vector<std::string>{},
               py::arg("max_angle") = py::none(), py::arg("output") = py::none(),
               py::arg("threads") = py::none(), py::arg("delimiter") = py::none(),
               py::arg("decimal_comma") = false, py::arg("columns") = py::none(),
               py::arg("convention") = py::none(),
               "The discontinuity sets of data files (a path or a list of paths), as orivex "
               "sets --json gives them: k a number of sets (1 to 20, axial k-means) or "
               "'auto' (a Watson mixture with a uniform background, K by the lowest BIC), "
               "windows a list of 'NAME=TREND/PLUNGE/ANGLE', max_angle in degrees; output "
               "writes the table of every row with its set column.");
    module.def("right_dihedra", &rightDihedra, py::arg("path"), py::arg("trend"), py::arg("plunge"),
               py::kw_only(), py::arg("slip_tolerance") = 10.0, py::arg("delimiter") = py::none(),
               py::arg("decimal_comma") = false, py::arg("columns") = py::none(),
               py::arg("convention") = py::none(),
               "The right dihedra of the faults of a table at the lines given (trend, plunge "
               "in degrees): the percentage of the faults whose compressional quadrants hold "
               "each, an array of their shape.");
    // Options not named here arrive as a dict of keywords and are checked in the function, so a
    // new option of the command line needs no change to this signature.
    module.def("plot", &plot, py::arg("trend"), py::arg("plunge"), py::arg("output"), py::kw_only(),
               py::arg("kind") = py::none(), py::arg("symbol") = py::none(), py::arg("header") = "",
               py::arg("data_hemisphere") = "lower",
               "Writes the diagram as orivex plot does (an svg, pdf or png figure, a plt or prn "
               "stream, by format or the output's extension); returns the lines of the "
               "concentration statistics. Every option of orivex plot is a keyword of the same "
               "name (underscores for hyphens: symbol_size, no_header, grid_out), with the "
               "same defaults and refusals: figure, hemisphere, title, diameter, grid, levels "
               "(a list, or \"auto\"), average (False for --no-average), rotate, method, sigma, "
               "threads, matrix, rotated, grid_out, plotter, format, fill, net, colormap, size, "
               "dpi, transparent, symbol_size, no_header, ticks, projection, cone (one or a "
               "list of (trend, plunge, angle)), eigen, mean, points, contour_labels, ...");
    // Adds the functions for partial densities and statistics to this same module. They use the
    // wrappers in orivex_python above for their arguments.
    orivex_python::addPartials(module);
}
