/*
 * Holds data files in memory and answers JSON requests about them: figures, readouts under the
 * pointer, statistics and exports. A figure request passes through State::describe, which spells
 * it as TOML for the figure file's reader and makes the tables of hand-drawn sets, then
 * State::load, which reuses the sets last loaded where it can, then State::draw. The Workbench
 * methods that touch the state hold mutex_ for their whole length, because these steps rewrite
 * shared caches. The pointer's density comes from the figure last drawn for the page, so it
 * follows that figure and not a later export.
 */
#include "apps/serve/workbench.h"

#include "devices/byte_sink.h"
#include "devices/figure_canvas.h"
#include "platform/files.h"
#include "requests/figure_request.h"
#include "stereonet/analysis/sets.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/geometry.h"
#include "stereonet/core/numbers.h"
#include "stereonet/core/orientation_statistics.h"
#include "stereonet/diagram/data_statistics.h"
#include "stereonet/diagram/directions.h"
#include "stereonet/diagram/option_ranges.h"
#include "stereonet/diagram/statistics_json.h"
#include "stereonet/figure/choices.h"
#include "stereonet/figure/figure.h"
#include "stereonet/figure/figure_data.h"
#include "stereonet/figure/figure_file.h"
#include "stereonet/formats/orx_format.h"
#include "stereonet/formats/tables.h"
#include "stereonet/render/render_figure.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <set>
#include <sstream>

using orivex::devices::FigureCanvas;
using orivex::devices::FigureFailure;
using orivex::devices::FigureFormat;
using orivex::devices::StringSink;
using orivex::devices::figureFormatOfName;
using orivex::devices::largestDpi;
using orivex::devices::largestFigureWidth;
using orivex::devices::largestSymbolSize;
using orivex::devices::smallestDpi;
using orivex::devices::smallestFigureWidth;
using orivex::devices::smallestSymbolSize;

using orivex::platform::InputFile;

using namespace stereonet;
using nlohmann::json;

namespace orivex::serve {

namespace {

// The name a figure description gives a request: its messages name the
// key, never a file of the user's.
constexpr const char* requestName = "request";
// The column the hand-drawn sets are written to.
constexpr const char* setColumn = "set";

// Refuses a request with status 400. Being noreturn, it can end functions that must otherwise
// return a value or a reference.
[[noreturn]] void badRequest(const std::string& what) {
    throw ApiRefusal(400, what);
}

// A reader's fault as the batch commands tell it: "FILE line N: reason".
std::string readerMessage(const Error& error) {
    if (error.file().empty())
        return error.reason();
    return error.file() + (error.line() > 0 ? " line " + std::to_string(error.line()) : "") + ": " +
           error.reason();
}

// The cast to unsigned char matters: a byte above 0x7f would otherwise reach tolower as a negative
// value where char is signed, which is undefined.
std::string lowerCaseAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A data file held whole in memory. Requests name it by its id, while the figure's data sets, once
// described, find it by its name.
struct Source {
    int id = 0;
    // What the page and every message name it: the path as given on the
    // command line, or the uploaded file's name.
    std::string name;
    std::string bytes;
    // Whether TableReader reads the bytes; otherwise they are read as an .ORX file.
    bool table = false;
    // Decides what exportFigureFile does with the file: an upload's bytes are handed back beside
    // the figure file, a command-line file is named by its path.
    bool commandLine = false;
};

// One row of a source as read, for the pointer and the windows.
struct IndexedRow {
    long line = 0;
    // May be shorter than the column names: rowNear shows the missing cells as empty, and setTable
    // pads them.
    std::vector<std::string> cells;
    DataLine datum;
};

// A source read whole under one choice of table options; other options give another index of the
// same bytes.
struct RowIndex {
    std::vector<std::string> columns;
    std::optional<HeaderLine> header;
    // Taken from the header's word, and lower when there is no header or its word is not a known
    // one.
    Hemisphere dataHemisphere = Hemisphere::Lower;
    std::vector<IndexedRow> rows;
};

// The columns of an .ORX's rows, as the table export names them.
std::vector<std::string> exportColumns() {
    std::vector<std::string> names;
    std::string header = tableHeaderText();
    header.erase(header.find_last_not_of("\r\n") + 1);
    std::stringstream in(header);
    for (std::string name; std::getline(in, name, ',');)
        names.push_back(name);
    return names;
}

// For a text of line ends alone, find_last_not_of gives npos; npos + 1 is 0, so the whole text is
// erased.
std::string withoutLineEnd(std::string text) {
    text.erase(text.find_last_not_of("\r\n") + 1);
    return text;
}

// Empty cells are kept: "a,,b" gives three cells and an empty row gives one. Quotes have no
// meaning here, so this is for rows the program writes itself and not for a user's table.
std::vector<std::string> splitCells(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = row.find(',', start);
        cells.push_back(row.substr(start, comma - start));
        if (comma == std::string::npos)
            return cells;
        start = comma + 1;
    }
}

// A CSV cell: quoted when it holds the delimiter, a quote, a line end or
// blanks at its ends.
std::string csvCell(const std::string& cell) {
    // A "#" calls for quotes too. The text a"b is written as "a""b", and an empty cell stays bare.
    if (cell.find_first_of(",\"\r\n#") == std::string::npos &&
        (cell.empty() || (cell.front() != ' ' && cell.back() != ' ')))
        return cell;
    std::string quoted = "\"";
    for (char c : cell)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

// Reads every row with the reader its kind of file calls for; the options have no effect on an
// .ORX file. An Error from the reader passes to the caller, which words it as a refusal.
RowIndex indexRows(const Source& source, const TableOptions& options) {
    RowIndex index;
    InputFile file;
    file.openBytes(source.bytes, source.name, 1);
    if (source.table) {
        TableReader reader(file, options);
        DataLine datum;
        long line = 0;
        bool first = true;
        while (reader.next(datum, line)) {
            // The names and the header are asked for once, after the first read; the same is done
            // after the loop when there was no row, so an empty table still has its columns.
            if (first) {
                index.columns = reader.columnNames();
                index.header = reader.headerLine();
                first = false;
            }
            IndexedRow row{line, {}, datum};
            // The reader gives views of its row, so each cell is copied into a string of its own
            // before the next row is read.
            for (std::string_view cell : reader.rowCells())
                row.cells.push_back(trimmedCell(cell));
            index.rows.push_back(std::move(row));
        }
        if (first) {
            index.columns = reader.columnNames();
            index.header = reader.headerLine();
        }
    } else {
        index.header = readHeaderLine(file, 80);
        index.columns = exportColumns();
        DataLineRead read;
        for (;;) {
            // Taken before the read, which moves the file on past the row.
            const long line = file.lineNumber();
            if (!readNextDataLine(file, read))
                break;
            // The row is written out as the table export would write it and split again, so that
            // its cells line up with the names from exportColumns.
            index.rows.push_back(
                {line, splitCells(withoutLineEnd(tableRowText(read.line))), read.line});
        }
    }
    if (index.header)
        index.dataHemisphere =
            hemisphereOfWord(index.header->hemisphere).value_or(Hemisphere::Lower);
    return index;
}

// A hand-drawn window: the data whose line or pole lies within angle of
// the axis, on the net as drawn (after its rotation), go to the set.
struct Window {
    // The id of the source it was drawn on; setTable leaves out the windows of other sources.
    int source = 0;
    std::string set;
    double trend = 0.0;
    double plunge = 0.0;
    double angle = 0.0;
};

// A datum's line or pole as the net draws it: turned by the figure's
// rotation, in the lower hemisphere.
Direction drawnDirection(const DataLine& datum, Hemisphere dataHemisphere,
                         const std::optional<RotationAxis>& rotation) {
    // rotateDirection changes the three values in place. The sense is then dropped, since the
    // callers compare axes. setTable and rowNear both come through here, so windows and pointer
    // agree with the rotated net.
    LoadedDirection direction = directionOfDatum(datum, dataHemisphere);
    if (rotation)
        rotateDirection(direction.azimuth, direction.colatitude, direction.sense, *rotation);
    return {direction.azimuth, direction.colatitude};
}

// Turns degrees into an azimuth and a colatitude in radians, the colatitude counted from straight
// down: a plunge of 90 gives 0, and a plunge of 30 gives 60 degrees, or pi/3.
Direction directionOfDegrees(double trend, double plunge) {
    return {trend / degreesPerRadian, (90.0 - plunge) / degreesPerRadian};
}

double numberOf(const json& value, const std::string& key) {
    if (!value.is_number())
        badRequest(key + ": must be a number");
    const double number = value.get<double>();
    // A json value can hold an infinity or NaN although JSON text cannot spell one; past this test
    // the callers can compute with the number.
    if (!std::isfinite(number))
        badRequest(key + ": must be a number");
    return number;
}

// Gives a reference into object, which must outlive it. where is the path put before the key in
// the message, as in "windows[2].trend: is needed"; a value that is no object is refused in the
// same words.
const json& member(const json& object, const std::string& key, const std::string& where) {
    if (!object.is_object() || !object.contains(key))
        badRequest(where + key + ": is needed");
    return object.at(key);
}

// A TOML basic string.
std::string tomlString(const std::string& text) {
    std::string quoted = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + '"';
}

std::string tomlKey(const std::string& key) {
    // The test for emptiness is needed because all_of is true of no characters at all, while TOML
    // allows an empty key only in quotes.
    const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
    return bare ? key : tomlString(key);
}

// Spells a JSON value as inline TOML, calling itself for the items of lists and objects: {"a": [1,
// 2]} becomes { a = [1, 2] }. The key serves the messages alone; items of a list are reported
// under the list's own path.
std::string tomlValue(const json& value, const std::string& key) {
    switch (value.type()) {
    case json::value_t::string:
        return tomlString(value.get<std::string>());
    case json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return value.dump();
    case json::value_t::number_float: {
        const double number = value.get<double>();
        if (!std::isfinite(number))
            badRequest(key + ": must be a number");
        // TOML floats need a point or an exponent; the shortest text that
        // reads back as the same double.
        std::string text = value.dump();
        if (text.find_first_of(".eE") == std::string::npos)
            text += ".0";
        return text;
    }
    case json::value_t::array: {
        std::string text = "[";
        for (std::size_t i = 0; i < value.size(); ++i)
            text += (i ? ", " : "") + tomlValue(value[i], key);
        return text + "]";
    }
    case json::value_t::object: {
        std::string text = "{";
        bool first = true;
        for (const auto& [name, item] : value.items()) {
            text +=
                (first ? " " : ", ") + tomlKey(name) + " = " + tomlValue(item, key + "." + name);
            first = false;
        }
        return text + " }";
    }
    // A null ends here, since TOML has no value for it.
    default:
        badRequest(key + ": has no value");
    }
}

// Writes one line for each key, to stand under a heading the caller has written. Objects inside
// the table are spelled inline, so they need no headings of their own.
std::string tomlTable(const json& table, const std::string& key) {
    if (!table.is_object())
        badRequest(key + ": must be a table of keys");
    std::string text;
    for (const auto& [name, value] : table.items())
        text += tomlKey(name) + " = " + tomlValue(value, key + "." + name) + "\n";
    return text;
}

// The grid of a density on the net: nodes on the equal-area projection at
// the geometry's spacing from the centre.
double interpolatedDensity(const DensityMatrix& matrix, const DiagramGeometry& geometry,
                           double east, double north) {
    // east and north are fractions of the net's radius. They become fractional node indexes: with
    // the centre at 11, a radius of 10 and a spacing of 1, an east of 0.25 gives 13.5, halfway
    // between nodes 13 and 14.
    const double s = geometry.nodeSpacing;
    const double c = geometry.centreIndex;
    const double fi = c + east * geometry.radius / s;
    const double fj = c + north * geometry.radius / s;
    const int i = static_cast<int>(std::floor(fi));
    const int j = static_cast<int>(std::floor(fj));
    // The nodes i, i + 1, j and j + 1 must all lie within 1 to lastIndex. A point beyond them, or
    // exactly on the last node, gives NaN, which densityAt answers as null.
    if (i < 1 || j < 1 || i + 1 > geometry.lastIndex || j + 1 > geometry.lastIndex)
        return std::nan("");
    const double u = fi - i;
    const double v = fj - j;
    // The mean of the four nodes round the point, each weighted by its nearness; the weights add
    // up to 1, so on a node its own value comes back.
    return (1 - u) * (1 - v) * matrix.at(i, j) + u * (1 - v) * matrix.at(i + 1, j) +
           (1 - u) * v * matrix.at(i, j + 1) + u * v * matrix.at(i + 1, j + 1);
}

// The figure canvas, keeping where the net lies and the first density the
// figure draws, for the pointer's readout.
class PageCanvas : public FigureCanvas {
  public:
    using FigureCanvas::FigureCanvas;

    // The frame is kept because net() needs it once the drawing is done; half the diameter times
    // the frame's scale is the radius in the canvas's units.
    DeviceFrame start(const Diagram& diagram) override {
        frame = FigureCanvas::start(diagram);
        radius = diagram.settings.diameter / 2.0 * frame.xScale;
        return frame;
    }
    bool density(const Diagram& diagram, const DeviceFrame& frame,
                 const DensityMatrix& counted) override {
        // Only the first density is kept, with its geometry, as a copy this canvas owns. Later
        // ones are drawn but not remembered, which matches draw, where the unit comes from the
        // first density layer.
        if (!matrix) {
            matrix = std::make_unique<DensityMatrix>(counted);
            geometry = diagram.geometry;
        }
        return FigureCanvas::density(diagram, frame, counted);
    }

    // The net's centre and radius in the finished figure's units.
    json net() const {
        // The centre lies one radius in from the frame's origin both ways. The radius given is the
        // distance between two points passed through figurePosition, so it is in the same units as
        // the centre. It is valid only after start has set the frame.
        const double cx = frame.originX + radius;
        const double cy = frame.originY + radius;
        const CanvasPoint centre = figurePosition(cx, cy);
        const CanvasPoint edge = figurePosition(cx + radius, cy);
        return {{"cx", centre.x}, {"cy", centre.y}, {"r", edge.x - centre.x}};
    }

    DeviceFrame frame;
    double radius = 0.0;
    // Null until a density is drawn; draw moves it into the state.
    std::unique_ptr<DensityMatrix> matrix;
    DiagramGeometry geometry;
};

} // namespace

// What is kept from one request to the next. It has no lock of its own: whoever calls into it must
// hold the workbench's mutex_.
struct Workbench::State {
    // In order of rising id. An upload may move the elements, so a reference or pointer to one
    // must not outlive the request that took it.
    std::vector<Source> sources;
    // The bytes of all the sources together, command-line files included; upload measures a new
    // file against what this leaves free.
    std::size_t heldTotal = 0;
    // Keyed by source and table options, as index() builds the key. An entry never goes stale,
    // because a source's bytes do not change once it is held.
    std::map<std::string, RowIndex> indexes;
    // The tables of sources with hand-drawn sets, made for the request at
    // hand, by the name the description gives them.
    std::map<std::string, std::string> setTables;
    // The sets last loaded and what they were loaded from.
    std::string loadedKey;
    std::vector<std::unique_ptr<LoadedFigureSet>> loaded;
    // The last statistics given and what they were of.
    std::string statisticsKey;
    json statisticsAnswer;
    // The last figure's density, for the pointer.
    std::unique_ptr<DensityMatrix> density;
    // Set together with density, and of use only while that is not null.
    DiagramGeometry densityGeometry;
    std::string densityUnit;

    Source& source(const json& id, const std::string& key) {
        if (!id.is_number_integer())
            badRequest(key + ": must be the number of a data file");
        // Read as long long so that a number too large for an int is not cut down to the id of
        // another file. A number written with a point, such as 1.0, was already refused above.
        const auto number = id.get<long long>();
        for (Source& s : sources)
            if (s.id == number)
                return s;
        badRequest(key + ": there is no data file " + std::to_string(number));
    }

    const RowIndex& index(const Source& s, const TableOptions& options) {
        // The key joins the id with each option that changes how the same bytes are read; "-"
        // stands for no convention given. A map keeps its elements in place, so the reference
        // returned outlasts later insertions, and a read that throws stores nothing.
        const std::string key =
            std::to_string(s.id) + '\n' + std::string(1, options.delimiter) +
            (options.decimalComma ? "," : ".") + '\n' +
            (options.convention ? std::to_string(static_cast<int>(*options.convention)) : "-") +
            '\n' + json(options.columns).dump();
        auto found = indexes.find(key);
        if (found == indexes.end())
            found = indexes.emplace(key, indexRows(s, options)).first;
        return found->second;
    }

    FigureDataPaths paths() const {
        // Offers the loader the sources by name and the tables of hand-drawn sets. The tables are
        // those of the last describe, so that must have run for the same request.
        FigureDataPaths held;
        // Nothing is read from standard input or a file a request names.
        held.standardInput = "/dev/null";
        for (const Source& s : sources)
            held.heldFiles.emplace(s.name, s.bytes);
        for (const auto& [name, bytes] : setTables)
            held.heldFiles.emplace(name, bytes);
        return held;
    }

    // Reads and checks the windows of a request; no "windows" key means none. The messages count
    // from 1, so the second window's angle is "windows[2].angle".
    std::vector<Window> windowsOf(const json& request) {
        std::vector<Window> windows;
        if (!request.contains("windows"))
            return windows;
        const json& list = request.at("windows");
        if (!list.is_array())
            badRequest("windows: must be a list");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string key = "windows[" + std::to_string(i + 1) + "].";
            const json& w = list[i];
            Window window;
            // Going through source() also refuses a window on a file that is not held.
            window.source = source(member(w, "source", key), key + "source").id;
            const json& set = member(w, "set", key);
            if (!set.is_string() || set.get<std::string>().empty())
                badRequest(key + "set: must be the name of a set");
            window.set = set.get<std::string>();
            if (const auto refusal = titleRefusal(window.set, 40))
                badRequest(key + "set: " + *refusal);
            window.trend = numberOf(member(w, "trend", key), key + "trend");
            window.plunge = numberOf(member(w, "plunge", key), key + "plunge");
            window.angle = numberOf(member(w, "angle", key), key + "angle");
            // The refusal of orivex sets --window, after the window's key.
            if (auto refusal =
                    windowRefusal({window.set, window.trend, window.plunge, window.angle})) {
                // The option's name is cut from the front of the message, as a request has no
                // options, and the key loses its final dot: "windows[2]." leads the message as
                // "windows[2]: ".
                const std::string option = "--window ";
                if (refusal->rfind(option, 0) == 0)
                    refusal->erase(0, option.size());
                badRequest(key.substr(0, key.size() - 1) + ": " + *refusal);
            }
            windows.push_back(window);
        }
        return windows;
    }

    // The table of a source with its set column: the rows inside a window
    // take the window's set (the last window drawn over them), the others
    // keep the cell they had, or, in a column made here, the data set's
    // own name.
    std::string setTable(const Source& s, const TableOptions& options,
                         const std::vector<Window>& windows,
                         const std::optional<RotationAxis>& rotation, const std::string& others) {
        const RowIndex& rows = index(s, options);
        std::vector<std::string> columns = rows.columns;
        std::optional<std::size_t> column;
        // The name is matched in any case, so a column "Set" is filled in place; of several such
        // columns the last is taken.
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (lowerCaseAscii(columns[i]) == setColumn)
                column = i;
        // Remembered because the rows outside the windows take the name in others only when the
        // column is new.
        const bool made = !column;
        if (made) {
            column = columns.size();
            columns.push_back(setColumn);
        }
        std::string text;
        // The header goes along into the new table, because that is where a reader of it finds the
        // hemisphere of the data.
        if (rows.header)
            text += tableCommentText(*rows.header);
        for (std::size_t i = 0; i < columns.size(); ++i)
            text += (i ? "," : "") + csvCell(columns[i]);
        text += "\r\n";
        // The windows assign as orivex sets --window does: a datum in
        // several goes to the one of the nearest axis.
        SetFindingRequest finding;
        for (const Window& window : windows)
            if (window.source == s.id)
                finding.windows.push_back({window.set, window.trend, window.plunge, window.angle});
        // One axis for each row and in the same order, since found.assignment is looked up by row
        // number below. The axes are taken as drawn, after the rotation, because the windows were
        // drawn on that net.
        std::vector<stereonet::UnitVector> axes;
        axes.reserve(rows.rows.size());
        for (const IndexedRow& row : rows.rows)
            axes.push_back(
                statisticsVector(drawnDirection(row.datum, rows.dataHemisphere, rotation)));
        const SetFinding found = findSets(axes, {}, finding);
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            std::vector<std::string> cells = rows.rows[r].cells;
            // A short row is padded so that the set column exists in it; a row longer than the
            // header keeps its extra cells.
            cells.resize(std::max(cells.size(), columns.size()));
            if (made)
                cells[*column] = others;
            // A negative assignment means no window holds the row. This comes after others is
            // written, so that a window's set replaces it.
            if (found.assignment[r] >= 0)
                cells[*column] = found.sets[found.assignment[r]].name;
            for (std::size_t i = 0; i < cells.size(); ++i)
                text += (i ? "," : "") + csvCell(cells[i]);
            text += "\r\n";
        }
        return text;
    }

    // STEM-sets.csv, unless another file held would give or has that name:
    // then STEM-ID-sets.csv.
    std::string setTableName(const Source& s) const {
        const std::string stem = std::filesystem::path(s.name).stem().string();
        const std::string name = stem + "-sets.csv";
        // Sources 1 and 2 named data.csv and data.orx share the stem "data", so their tables are
        // "data-1-sets.csv" and "data-2-sets.csv"; alone, data.csv gives "data-sets.csv". The
        // result depends on the files held, so callers ask for the name within the same request.
        const bool shared = std::any_of(sources.begin(), sources.end(), [&](const Source& other) {
            return other.id != s.id &&
                   (other.name == name || std::filesystem::path(other.name).stem() == stem);
        });
        return shared ? stem + "-" + std::to_string(s.id) + "-sets.csv" : name;
    }

    // The description of a figure request: the figure file's own keys and
    // checks, read from the TOML the request's JSON spells, its data sets
    // naming the sources held (and the tables of hand-drawn sets).
    FigureDescription describe(const json& request, bool complete = true) {
        // Besides giving the description, this fills setTables, which paths, rowNear and the
        // exports read afterwards; it therefore comes first in each request that needs them.
        if (!request.is_object())
            badRequest("the request must be a JSON object");
        static const std::set<std::string> known = {"net",  "page",  "colors",
                                                    "data", "layer", "windows"};
        // An unknown key is refused rather than passed over, so a caller with keys of its own must
        // take them out first, as rowNear does with "at".
        for (const auto& [key, value] : request.items())
            if (!known.count(key))
                badRequest(key + ": is not a key of a figure (net, page, colors, data, layer, "
                                 "windows)");
        std::string text;
        for (const char* table : {"net", "page", "colors"})
            if (request.contains(table))
                text += std::string("[") + table + "]\n" + tomlTable(request.at(table), table);
        std::vector<const Source*> dataSources;
        if (request.contains("data")) {
            const json& data = request.at("data");
            if (!data.is_array())
                badRequest("data: must be a list of data sets");
            for (std::size_t i = 0; i < data.size(); ++i) {
                const std::string key = "data[" + std::to_string(i + 1) + "]";
                json entry = data[i];
                if (!entry.is_object())
                    badRequest(key + ": must be a table of keys");
                if (entry.contains("file"))
                    badRequest(key + ".file: the page names a data file by its source");
                const Source& s = source(member(entry, "source", key + "."), key + ".source");
                // "source" is the page's word and not the figure file's: it is swapped for "file"
                // with the held name, in a copy of the entry, so the request itself stays as it
                // came.
                entry.erase("source");
                entry["file"] = s.name;
                // Kept in the order of the request, because dataSources[i] is paired with
                // figure.data[i] below.
                dataSources.push_back(&s);
                text += "[[data]]\n" + tomlTable(entry, key);
            }
        }
        if (request.contains("layer")) {
            const json& layers = request.at("layer");
            if (!layers.is_array())
                badRequest("layer: must be a list of layers");
            for (std::size_t i = 0; i < layers.size(); ++i)
                text +=
                    "[[layer]]\n" + tomlTable(layers[i], "layer[" + std::to_string(i + 1) + "]");
        }
        FigureDescription figure;
        try {
            figure = readFigureText(text, requestName, complete);
        } catch (const Error& error) {
            // The reason alone is given, without a line number, which would point into TOML text
            // the user has never seen.
            badRequest(error.reason());
        }
        const std::vector<Window> windows = windowsOf(request);
        // The former request's tables go, since they were made from its windows and rotation.
        setTables.clear();
        const std::optional<RotationAxis> rotation =
            figure.net.rotation ? std::optional(rotationAxis(*figure.net.rotation)) : std::nullopt;
        for (std::size_t i = 0; i < figure.data.size(); ++i) {
            FigureData& data = figure.data[i];
            const Source& s = *dataSources.at(i);
            // Confirms the pairing by position: the description's data set must still name the
            // source found for it above.
            if (data.path != s.name)
                badRequest("data[" + std::to_string(i + 1) + "]: names no data file held");
            if (std::none_of(windows.begin(), windows.end(),
                             [&](const Window& w) { return w.source == s.id; }))
                continue;
            try {
                const std::string name = setTableName(s);
                if (!setTables.count(name))
                    setTables[name] =
                        setTable(s, data.table, windows, rotation,
                                 data.name.empty() ? std::filesystem::path(s.name).stem().string()
                                                   : data.name);
                // From here on the data set reads the made table and is split by its set column.
                // That table is written with commas and its own header, so the user's delimiter
                // and column names no longer apply; the decimal mark and the convention stay, as a
                // table's cells are carried over as text.
                data.path = name;
                data.by = setColumn;
                data.table.delimiter = ',';
                data.table.columns.clear();
            } catch (const Error& error) {
                throw ApiRefusal(400, readerMessage(error));
            }
        }
        return figure;
    }

    // The sets of the description, loaded once for as long as the data,
    // hemisphere and rotation stay the same; each time made ready for the
    // description's density settings.
    // What the sets of a description are loaded from: its data, the set
    // colours, the hemisphere and rotation, the tables of hand-drawn sets.
    std::string loadKey(const FigureDescription& figure) const {
        // Whatever changes what loadFigureData gives must be in this key, or load would hand out
        // old sets. Layers and projection are left out because load applies the drawing settings
        // anew each time.
        json key = json::array();
        for (const FigureData& data : figure.data) {
            json entry = {data.path,
                          data.name,
                          data.by,
                          int(data.table.delimiter),
                          data.table.decimalComma,
                          data.table.columns,
                          data.colour ? colourText(*data.colour) : ""};
            // -1 stands for no convention given.
            entry.push_back(data.table.convention ? static_cast<int>(*data.table.convention) : -1);
            for (const RowCondition& condition : data.where)
                entry.push_back(json{condition.column, condition.values});
            key.push_back(entry);
        }
        for (const auto& [name, colour] : figure.setColours)
            key.push_back({name, colourText(colour)});
        key.push_back(static_cast<int>(figure.net.hemisphere));
        if (figure.net.rotation)
            key.push_back({figure.net.rotation->trend, figure.net.rotation->plunge,
                           figure.net.rotation->angle});
        // A window moved or widened changes a table's bytes but not its name, so a hash of the
        // bytes goes in. The sources need none, as theirs stay the same while held.
        for (const auto& [name, bytes] : setTables)
            key.push_back({name, std::hash<std::string>()(bytes)});
        return key.dump();
    }

    std::vector<FigureSet> load(const FigureDescription& figure) {
        const std::string keyText = loadKey(figure);
        if (keyText != loadedKey) {
            // Both are cleared before the attempt: if it throws, no old key is left to vouch for
            // sets that are gone, and the next request loads again.
            loaded.clear();
            loadedKey.clear();
            try {
                loaded = loadFigureData(figure, paths());
            } catch (const FigureDataRefusal& refusal) {
                badRequest(refusal.what());
            } catch (const Error& error) {
                badRequest(readerMessage(error));
            }
            loadedKey = keyText;
        }
        // Each set gets a fresh diagram with the present settings and its data are moved across. A
        // change of density settings thus reads no file again.
        const DiagramSettings settings = figureLoadSettings(figure);
        for (auto& set : loaded) {
            Diagram ready = prepareDiagram(settings);
            ready.data = std::move(set->diagram.data);
            set->diagram = std::move(ready);
        }
        // The sets' names are known only once the data are loaded, so the check that needs them
        // waits until here.
        std::vector<std::string> names;
        for (const auto& set : loaded)
            names.push_back(set->name);
        try {
            checkFigureDescription(figure, names);
        } catch (const Error& error) {
            badRequest(error.reason());
        }
        return figureSetsOf(loaded);
    }

    // net is null for an export. The density in the state is then left alone, and the pointer goes
    // on reading the figure the page shows.
    std::string draw(const FigureDescription& figure, FigureFormat format, json* net) {
        std::vector<FigureSet> sets = load(figure);
        StringSink sink;
        PageCanvas canvas(sink, figureOptionsOf(figure, format), "the figure");
        try {
            renderFigure(figure, sets, canvas);
        } catch (const FigureFailure& failure) {
            // A failure of the canvas is answered with 500, as the request is not at fault; an
            // Error from the figure is answered with 400.
            throw ApiRefusal(500, failure.what());
        } catch (const Error& error) {
            badRequest(error.reason());
        }
        if (net) {
            *net = canvas.net();
            (*net)["projection"] = projectionChoices().wordOf(figure.net.projection);
            (*net)["hemisphere"] = hemisphereChoices().wordOf(figure.net.hemisphere);
            // Null when the figure drew no density, which makes densityAt answer null instead of a
            // value from an earlier figure.
            density = std::move(canvas.matrix);
            densityGeometry = canvas.geometry;
            densityUnit.clear();
            for (const FigureLayer& layer : figure.layers)
                if (layer.kind == LayerKind::Density) {
                    densityUnit = densityMethodUnit(layer.method);
                    break;
                }
        }
        return sink.text();
    }
};

Workbench::Workbench() : state_(std::make_unique<State>()) {}
// Defined here, where State is complete, because unique_ptr needs the whole type to destroy it.
Workbench::~Workbench() = default;

void Workbench::addCommandLineFile(const std::string& path, std::string bytes) {
    std::lock_guard lock(mutex_);
    Source s;
    // The ids count from 1 in the order given. Nothing is read yet, so a fault in the file shows
    // only when it is used or when sources() lists it.
    s.id = static_cast<int>(state_->sources.size()) + 1;
    s.name = path;
    s.table = isTablePath(path);
    s.commandLine = true;
    // Counted before the move, after which the size of bytes can no longer be relied on.
    state_->heldTotal += bytes.size();
    s.bytes = std::move(bytes);
    state_->sources.push_back(std::move(s));
}

json Workbench::upload(const std::string& given, std::string bytes) {
    std::lock_guard lock(mutex_);
    State& st = *state_;
    // A label only: the last part of the name, printable, never a path.
    std::string name = std::filesystem::path(given).filename().string();
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](unsigned char c) { return c < 0x20 || c == 0x7f; }),
               name.end());
    const std::string extension = lowerCaseAscii(std::filesystem::path(name).extension().string());
    if (name.empty() || (extension != ".orx" && !isTablePath(name)))
        badRequest("upload: " + (name.empty() ? std::string("the file") : name) +
                   ": must end in .orx, .csv, .tsv or .txt");
    if (bytes.size() > largestUpload)
        throw ApiRefusal(413, "upload: " + name + ": is larger than " +
                                  std::to_string(largestUpload >> 20) + " MiB");
    // The name, the file's size and the total are all checked before anything is stored, so these
    // refusals have nothing to undo.
    if (st.heldTotal + bytes.size() > largestHeldTotal)
        throw ApiRefusal(413, "upload: the files held would pass " +
                                  std::to_string(largestHeldTotal >> 20) + " MiB");
    // Each source its own name: the sets and messages name it.
    const std::filesystem::path stem = std::filesystem::path(name).stem();
    // With a.csv held, another becomes a-2.csv and the next a-3.csv. The stem was taken before the
    // loop, so the numbers do not pile up as a-2-3.csv. A renamed file gets its extension in lower
    // case.
    for (int n = 2;; ++n) {
        const bool taken = std::any_of(st.sources.begin(), st.sources.end(),
                                       [&](const Source& s) { return s.name == name; });
        if (!taken)
            break;
        name = stem.string() + "-" + std::to_string(n) + extension;
    }
    Source s;
    // The sources stand in order of id, so one past the last is free.
    s.id = st.sources.empty() ? 1 : st.sources.back().id + 1;
    s.name = name;
    s.table = isTablePath(name);
    st.heldTotal += bytes.size();
    s.bytes = std::move(bytes);
    // A file the reader refuses is answered with its message and not kept;
    // the rows read are kept for the pointer and the windows.
    st.sources.push_back(std::move(s));
    try {
        // Read with the default options from the copy that is held; a later request with the same
        // options finds these rows again in the indexes.
        st.index(st.sources.back(), {});
    } catch (const Error& error) {
        // The size is taken off while the source still exists. index stores nothing when the read
        // throws, so the next upload can have this id without meeting old rows.
        st.heldTotal -= st.sources.back().bytes.size();
        st.sources.pop_back();
        badRequest(readerMessage(error));
    }
    return {{"id", st.sources.back().id}, {"name", st.sources.back().name}};
}

json Workbench::sources() {
    std::lock_guard lock(mutex_);
    json list = json::array();
    for (const Source& s : state_->sources) {
        json entry = {{"id", s.id},
                      {"name", s.name},
                      {"table", s.table},
                      {"origin", s.commandLine ? "command line" : "upload"}};
        // The columns of the header alone: a large file is read whole only
        // by the figure, the pointer and the windows that need its rows.
        try {
            // A file that cannot be read is still listed, with "error" in place of "columns", so
            // one bad file does not spoil the list.
            if (s.table) {
                InputFile file;
                file.openBytes(s.bytes, s.name, 1);
                TableReader reader(file, {});
                DataLine datum;
                long line = 0;
                // The result is not needed: a table without rows still gives its column names.
                reader.next(datum, line);
                entry["columns"] = reader.columnNames();
            } else {
                entry["columns"] = exportColumns();
            }
        } catch (const Error& error) {
            entry["error"] = readerMessage(error);
        }
        list.push_back(entry);
    }
    return list;
}

namespace {

template <class T> json choiceJson(const ChoiceTable<T>& table) {
    json words = json::array();
    // A choice whose word differs from the one wordOf gives for its value is a second spelling,
    // and is left out so that each value shows once.
    for (const auto& choice : table.choices)
        if (table.wordOf(choice.value) == choice.word)
            words.push_back(choice.word);
    return {{"words", words}, {"default", table.wordOf(table.defaultValue)}};
}

} // namespace

// Takes no lock, as it reads fixed tables and limits and nothing of the state.
json Workbench::choices() {
    return {
        {"method", choiceJson(densityMethodChoices())},
        {"projection", choiceJson(projectionChoices())},
        {"hemisphere", choiceJson(hemisphereChoices())},
        {"symbol", choiceJson(symbolChoices())},
        {"colormap", choiceJson(colourMapChoices())},
        {"dash", choiceJson(dashChoices())},
        {"kind", choiceJson(layerKindChoices())},
        {"draw", choiceJson(densityDrawingChoices())},
        {"convention", {{"words", {"rhr", "dipdir", "trend-plunge"}}, {"default", ""}}},
        {"palette",
         [] {
             json colours = json::array();
             for (const Colour& colour : setPalette())
                 colours.push_back(colourText(colour));
             return colours;
         }()},
        {"ranges",
         {{"sigma", {smallestSigma, largestSigma}},
          {"grid", {20, maxGridSize}},
          {"width", {smallestFigureWidth, largestFigureWidth}},
          {"dpi", {smallestDpi, largestDpi}},
          {"symbol_size", {smallestSymbolSize, largestSymbolSize}}}},
        {"limits", {{"upload", largestUpload}, {"body", largestRequestBody}}},
    };
}

DrawnFigure Workbench::figure(const json& request) {
    std::lock_guard lock(mutex_);
    State& st = *state_;
    const FigureDescription description = st.describe(request);
    DrawnFigure drawn;
    // draw loads the sets on its way, so st.loaded below holds those of this very figure, with
    // their colours and counts.
    drawn.svg = st.draw(description, FigureFormat::Svg, &drawn.net);
    drawn.sets = json::array();
    for (const auto& set : st.loaded)
        drawn.sets.push_back({{"name", set->name},
                              {"color", colourText(set->colour)},
                              {"count", set->diagram.data.sampleSize}});
    return drawn;
}

json Workbench::densityAt(double east, double north) {
    std::lock_guard lock(mutex_);
    State& st = *state_;
    // The position is given in fractions of the net's radius, so a sum of squares above 1 lies
    // outside the net: 0.8 and 0.8 give 1.28 and are answered with null.
    if (!st.density || east * east + north * north > 1.0)
        return nullptr;
    const double value = interpolatedDensity(*st.density, st.densityGeometry, east, north);
    if (std::isnan(value))
        return nullptr;
    return {{"value", value}, {"unit", st.densityUnit}};
}

// Finds the row whose line or pole lies nearest to a point of the net, trying the rows of each
// data set in turn; null when none is within the tolerance.
json Workbench::rowNear(const json& request) {
    std::lock_guard lock(mutex_);
    State& st = *state_;
    const json& at = member(request, "at", "");
    const double trend = numberOf(member(at, "trend", "at."), "at.trend");
    const double plunge = numberOf(member(at, "plunge", "at."), "at.plunge");
    // In degrees, as the angle it is compared with; 2 when the request gives none.
    const double tolerance =
        at.contains("tolerance") ? numberOf(at.at("tolerance"), "at.tolerance") : 2.0;
    json figureRequest = request;
    // describe refuses keys that are not a figure's, so "at" goes, from a copy.
    figureRequest.erase("at");
    const FigureDescription figure = st.describe(figureRequest);
    const std::optional<RotationAxis> rotation =
        figure.net.rotation ? std::optional(rotationAxis(*figure.net.rotation)) : std::nullopt;
    const Direction target = directionOfDegrees(trend, plunge);
    json best = nullptr;
    // Starting at the tolerance lets one comparison do two things: a row must lie within it, and
    // then at least as near as the best so far.
    double bestAngle = tolerance;
    for (const FigureData& data : figure.data) {
        const bool setTable = st.setTables.count(data.path) > 0;
        const Source* source = nullptr;
        Source madeTable;
        if (setTable) {
            madeTable.name = data.path;
            madeTable.bytes = st.setTables.at(data.path);
            madeTable.table = true;
            madeTable.id = -1;
            source = &madeTable;
        } else {
            for (const Source& s : st.sources)
                if (s.name == data.path)
                    source = &s;
        }
        if (!source)
            continue;
        try {
            // A table of hand-drawn sets is indexed anew, because it changes with the windows and
            // is no source held; the sources' own rows come from the cache.
            const RowIndex rows =
                setTable ? indexRows(*source, data.table) : st.index(*source, data.table);
            // Rows the data set's conditions leave out are not in the figure, so the pointer must
            // not find them.
            const RowFilter filter(rows.columns, data.where);
            for (const IndexedRow& row : rows.rows) {
                std::vector<std::string_view> views(row.cells.begin(), row.cells.end());
                if (!filter.admits(views))
                    continue;
                const double angle =
                    axialAngle(drawnDirection(row.datum, rows.dataHemisphere, rotation), target) *
                    degreesPerRadian;
                // Of two rows at the same angle the later one read is given.
                if (angle <= bestAngle) {
                    bestAngle = angle;
                    json cells = json::object();
                    json columns = json::array();
                    // The keys of a json object come out sorted, so the separate list of columns
                    // carries the file's own order. Cells missing from a short row are given as
                    // empty.
                    for (std::size_t i = 0; i < rows.columns.size(); ++i) {
                        columns.push_back(rows.columns[i]);
                        cells[rows.columns[i]] = i < row.cells.size() ? row.cells[i] : "";
                    }
                    // The trend and plunge are the datum's own, without the figure's rotation,
                    // while the angle was measured on the rotated net.
                    const DatumAxis axis = axisOfDatum(row.datum, rows.dataHemisphere);
                    best = {{"file", source->name}, {"line", row.line}, {"columns", columns},
                            {"cells", cells},       {"angle", angle},   {"trend", axis.trend},
                            {"plunge", axis.plunge}};
                }
            }
        } catch (const Error& error) {
            badRequest(readerMessage(error));
        }
    }
    return best;
}

json Workbench::statistics(const json& request) {
    std::lock_guard lock(mutex_);
    State& st = *state_;
    FigureDescription figure = st.describe(request);
    // The figures of orivex stats: a contoured lower-hemisphere count of
    // each set, with the figure's rotation.
    DiagramSettings settings;
    settings.figure = Figure::Contoured;
    settings.rotation = figure.net.rotation;
    FigureDescription counted = figure;
    // The hemisphere is part of the load key, so a figure in the lower hemisphere can share its
    // loaded sets here, and one in the upper is read again for its statistics.
    counted.net.hemisphere = Hemisphere::Lower;
    counted.net.projection = Projection::EqualArea;
    counted.layers.clear();
    // Only a change of the data makes other figures: the answer is kept,
    // and the figure's sets serve when they were loaded the same way.
    const std::string key = st.loadKey(counted);
    // The key holds at least the brackets of a list, so it cannot equal the empty one the state
    // begins with.
    if (key == st.statisticsKey)
        return st.statisticsAnswer;
    std::vector<std::unique_ptr<LoadedFigureSet>> read;
    // Read into a list of its own, so that the sets loaded for the figure stay in place for its
    // next drawing.
    if (key != st.loadedKey) {
        try {
            read = loadFigureData(counted, st.paths());
        } catch (const FigureDataRefusal& refusal) {
            badRequest(refusal.what());
        } catch (const Error& error) {
            badRequest(readerMessage(error));
        }
    }
    json list = json::array();
    for (auto& set : key == st.loadedKey ? st.loaded : read) {
        Diagram diagram = prepareDiagram(settings);
        // Copied and not moved, because the set may be one of st.loaded, which the next figure
        // draws from.
        diagram.data = set->diagram.data;
        json entry = {{"name", set->name}, {"color", colourText(set->colour)}};
        if (diagram.data.sampleSize == 0) {
            entry["statistics"] = nullptr;
        } else {
            try {
                entry["statistics"] = json::parse(
                    statisticsJsonObject(dataStatistics(diagram, set->records, 3), settings)
                        .dump());
            } catch (const Error& error) {
                badRequest(readerMessage(error));
            }
        }
        list.push_back(entry);
    }
    // Stored only once all sets are done: a refusal on the way leaves the former key with its own
    // answer.
    st.statisticsKey = key;
    st.statisticsAnswer = list;
    return list;
}

std::string Workbench::exportFigure(const json& request, const std::string& format) {
    std::lock_guard lock(mutex_);
    const std::optional<FigureFormat> kind = figureFormatOfName(format);
    if (!kind)
        badRequest("format: must be svg, pdf or png");
    const FigureDescription figure = state_->describe(request);
    // The null keeps the export from replacing the density under the pointer.
    return state_->draw(figure, *kind, nullptr);
}

json Workbench::exportFigureFile(const json& request, const std::string& name) {
    std::lock_guard lock(mutex_);
    State& st = *state_;
    FigureDescription figure = st.describe(request);
    // Only the bare name counts: "maps/fold.toml" gives "fold", from which both fold.toml and
    // fold.svg are named.
    const std::string base = std::filesystem::path(name).filename().stem().string();
    if (base.empty())
        badRequest("name: must name the figure file");
    json files = json::array();
    // Several data sets may read one file; its text is given once.
    std::set<std::string> written;
    for (FigureData& data : figure.data) {
        const auto table = st.setTables.find(data.path);
        const Source* held = nullptr;
        for (const Source& s : st.sources)
            if (s.name == data.path)
                held = &s;
        if (table != st.setTables.end()) {
            if (written.insert(data.path).second)
                files.push_back({{"name", data.path}, {"text", table->second}});
        } else if (held && !held->commandLine) {
            // An upload exists only in memory here, so its bytes must travel with the figure file
            // that names it.
            if (written.insert(held->name).second)
                files.push_back({{"name", held->name}, {"text", held->bytes}});
        } else if (held) {
            // A file of the command line stays where it is.
            std::error_code error;
            data.path = std::filesystem::absolute(held->name, error).lexically_normal().string();
        }
    }
    figure.output = base + ".svg";
    const std::string tomlName = base + ".toml";
    // Written last, because the loop above may still change the data paths, but put first in the
    // list.
    files.insert(files.begin(),
                 json{{"name", tomlName}, {"text", figureFileText(figure, tomlName)}});
    return {{"files", files}};
}

std::string Workbench::exportSetTable(const json& request, int source) {
    std::lock_guard lock(mutex_);
    State& st = *state_;
    const FigureDescription figure = st.describe(request);
    for (const Source& s : st.sources)
        if (s.id == source) {
            // describe stored the table under this same name. It is there only when the figure
            // uses the source and a window was drawn on it; otherwise the request is refused.
            const auto table = st.setTables.find(st.setTableName(s));
            if (table == st.setTables.end())
                badRequest("source: " + s.name + " has no sets drawn");
            return table->second;
        }
    badRequest("source: there is no data file " + std::to_string(source));
}

} // namespace orivex::serve
