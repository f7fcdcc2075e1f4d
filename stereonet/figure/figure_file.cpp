/*
 * Reads a figure description from TOML text and writes one back as TOML. Reading parses the text,
 * checks each table's keys against an accepted list, then fills net, page, data and layers in
 * turn, with defaults for absent keys and an Error with path and line at the first refusal. Checks
 * that need several values, such as a layer against the net, come after those values are read.
 * Writing runs the other way and leaves out many values that are unset or that a layer's kind does
 * not use. Paths in the text are relative to the figure file's folder, so both directions need
 * that file's path.
 */
#include "stereonet/figure/figure_file.h"

#include "stereonet/core/errors.h"
#include "stereonet/core/numbers.h"

#include <toml++/toml.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace stereonet {

namespace {

// Both bounds are millimetres and both are allowed. The message for the page width spells them out
// as 40 to 1000, so it must change along with them.
constexpr double smallestWidth = 40.0;
constexpr double largestWidth = 1000.0;

long lineOf(const toml::node& node) {
    return static_cast<long>(node.source().begin.line);
}

// One table of the file, its keys checked against those it takes.
class Keys {
  public:
    Keys(const toml::table& table, std::string path, std::string prefix,
         std::initializer_list<const char*> accepted)
        : table_(table), path_(std::move(path)), prefix_(std::move(prefix)) {
        // The list of accepted keys is finished before the table is walked, since the message for
        // an unknown key shows all of them.
        std::string list;
        for (const char* key : accepted) {
            accepted_.insert(key);
            list += (list.empty() ? "" : ", ") + std::string(key);
        }
        for (auto&& [key, node] : table) {
            // Checking in the constructor means a misspelt key is refused before any value of the
            // table is used, instead of being passed over in favour of a default.
            if (!accepted_.count(std::string(key.str())))
                throw Error(path_, static_cast<long>(key.source().begin.line),
                            name(key.str()) + ": unknown key (accepted: " + list + ")");
        }
    }

    // Builds the key's full name for messages: size in the second layer becomes layer[2].size,
    // while output at the top level, with its empty prefix, stays output.
    std::string name(std::string_view key) const {
        return prefix_.empty() ? std::string(key) : prefix_ + "." + std::string(key);
    }
    const toml::node* node(const char* key) const { return table_.get(key); }
    // The line is that of the key's value or, when the key is absent, that of its table, so a
    // missing but needed key can be refused here too.
    [[noreturn]] void refuse(const char* key, const std::string& what) const {
        const toml::node* n = node(key);
        throw Error(path_, n ? lineOf(*n) : lineOf(table_), name(key) + ": " + what);
    }

    std::optional<std::string> text(const char* key) const {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        if (!n->is_string())
            refuse(key, "must be a text in quotes");
        return n->value<std::string>();
    }
    std::optional<bool> boolean(const char* key) const {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        if (!n->is_boolean())
            refuse(key, "must be true or false");
        return n->value<bool>();
    }
    // The bounds are inclusive, and range is only their wording for the message, so the two must
    // be kept in step. A whole number such as 90 is accepted as well as 90.0.
    std::optional<double> number(const char* key, double low, double high,
                                 const std::string& range) const {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        if (!n->is_number())
            refuse(key, "must be a number, " + range);
        const double value = *n->value<double>();
        // The test is negated as a whole because TOML can write nan, for which each comparison is
        // false. Written as value < low || value > high it would let nan through.
        if (!(value >= low && value <= high))
            refuse(key, "must be " + range);
        return value;
    }
    std::optional<long> whole(const char* key, long low, long high,
                              const std::string& range) const {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        // Only a TOML integer passes: 300 is accepted but 300.0 is refused, unlike in number().
        if (!n->is_integer())
            refuse(key, "must be a whole number, " + range);
        const long value = static_cast<long>(*n->value<std::int64_t>());
        if (value < low || value > high)
            refuse(key, "must be a whole number, " + range);
        return value;
    }
    template <class T> std::optional<T> choice(const char* key, const ChoiceTable<T>& table) const {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        // A value that is not text takes the same way as an unknown word, so both get the message
        // that lists the accepted words.
        const auto value = n->is_string() ? table.valueOf(*n->value<std::string>()) : std::nullopt;
        if (!value)
            refuse(key, mustBe(table));
        return value;
    }
    std::optional<Colour> colour(const char* key) const {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        const auto value = n->is_string() ? colourOfText(*n->value<std::string>()) : std::nullopt;
        if (!value)
            refuse(key, "must be " + std::string(colourWords));
        return value;
    }
    // An array of numbers.
    std::optional<std::vector<double>> numbers(const char* key, const std::string& what) const {
        const toml::node* n = node(key);
        if (!n)
            return std::nullopt;
        // The same message serves for a value that is no array and for an element that is no
        // number. Length and ranges are left to the caller, and an empty array is returned as an
        // empty vector.
        const toml::array* array = n->as_array();
        if (!array)
            refuse(key, what);
        std::vector<double> values;
        for (const toml::node& element : *array) {
            if (!element.is_number())
                refuse(key, what);
            values.push_back(*element.value<double>());
        }
        return values;
    }
    const toml::table& table() const { return table_; }
    const std::string& path() const { return path_; }

  private:
    const toml::table& table_;
    std::string path_;
    std::string prefix_;
    std::set<std::string> accepted_;
};

const toml::table& tableAt(const toml::table& root, const char* key, const std::string& path) {
    // An absent table is read as an empty one, so callers need no case of their own and get their
    // defaults. It is static because the returned reference, which Keys stores, must stay valid
    // after the call.
    static const toml::table empty;
    const toml::node* n = root.get(key);
    if (!n)
        return empty;
    if (!n->is_table())
        throw Error(path, lineOf(*n), std::string(key) + ": must be a table ([" + key + "])");
    return *n->as_table();
}

// The pointers lead into root, so they are valid only while it lives. Their order is that of the
// file, which callers use to number the entries in messages.
std::vector<const toml::table*> tablesAt(const toml::table& root, const char* key,
                                         const std::string& path) {
    std::vector<const toml::table*> tables;
    const toml::node* n = root.get(key);
    if (!n)
        return tables;
    const toml::array* array = n->as_array();
    if (!array || !array->is_array_of_tables())
        throw Error(path, lineOf(*n),
                    std::string(key) + ": must be tables of their own ([[" + key + "]])");
    for (const toml::node& element : *array)
        tables.push_back(element.as_table());
    return tables;
}

// Makes a path in the figure file usable from the working folder. In figs/a.toml the path
// ../data/n.csv becomes data/n.csv. Standard input and absolute paths stay as given, as does each
// path when the figure file's own path has no folder.
std::string resolvedPath(const std::string& given, const fs::path& folder) {
    if (given == "-" || fs::path(given).is_absolute() || folder.empty())
        return given;
    return (folder / given).lexically_normal().string();
}

std::string anglesRange = "TREND, PLUNGE, ANGLE in degrees: trend 0 to 360, plunge -90 to 90";

// Returns the automatic levels when the key is absent or "auto", else the listed numbers. Each
// refusal uses one message, which states the whole rule.
FigureLevels levelsOf(const Keys& keys) {
    FigureLevels levels;
    const toml::node* n = keys.node("levels");
    if (!n)
        return levels;
    const std::string accepted = "must be \"auto\" or 1 to " + std::to_string(maxContourLevels) +
                                 " increasing numbers above 0 ([2, 4, 6])";
    if (n->is_string()) {
        if (*n->value<std::string>() != "auto")
            keys.refuse("levels", accepted);
        return levels;
    }
    const auto values = keys.numbers("levels", accepted);
    if (!values || values->empty() || values->size() > static_cast<std::size_t>(maxContourLevels))
        keys.refuse("levels", accepted);
    levels.automatic = false;
    double previous = 0.0;
    for (double value : *values) {
        // Starting from 0, this one comparison demands both a positive first level and rising
        // values: [2, 4, 4] is refused at the second 4, and nan fails it too. Infinity would pass
        // it, hence the second test.
        if (!(value > previous) || !std::isfinite(value))
            keys.refuse("levels", accepted);
        previous = value;
        char text[32];
        // Each level carries its own label, written in the short form: 4.0 becomes 4 and 2.5 stays
        // 2.5.
        std::snprintf(text, sizeof text, "%g", value);
        levels.levels.push_back({value, text});
    }
    return levels;
}

} // namespace

// The path need not be opened here: it names the source in errors, and its folder is the base for
// relative paths. When complete is false, a figure without data or without layers is accepted; all
// other checks still hold.
FigureDescription readFigureText(std::string_view text, const std::string& path, bool complete) {
    toml::table root;
    // The parser's own exception is turned into an Error, so callers handle bad syntax and bad
    // values in one way.
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& error) {
        throw Error(path, static_cast<long>(error.source().begin.line),
                    std::string(error.description()));
    }
    const fs::path folder = fs::path(path).parent_path();
    FigureDescription figure;
    const Keys top(root, path, "", {"output", "net", "page", "data", "layer", "colors"});
    {
        const toml::table& colours = tableAt(root, "colors", path);
        // The keys of this table are names of data sets, which are free, so it is not read through
        // Keys with a fixed list. Whether such a set exists can be known only once the data are
        // loaded.
        for (auto&& [name, value] : colours) {
            const auto colour =
                value.is_string() ? colourOfText(*value.value<std::string>()) : std::nullopt;
            if (!colour)
                throw Error(path, lineOf(value),
                            "colors." + std::string(name.str()) + ": must be " +
                                std::string(colourWords));
            figure.setColours.emplace_back(std::string(name.str()), *colour);
        }
    }
    if (const auto output = top.text("output"))
        figure.output = resolvedPath(*output, folder);

    const Keys net(tableAt(root, "net", path), path, "net",
                   {"projection", "hemisphere", "grid", "ticks", "title", "header", "rotate"});
    // The default is the value the description already holds, so the defaults of projection and
    // hemisphere are kept in one place, the type itself.
    figure.net.projection =
        net.choice("projection", projectionChoices()).value_or(figure.net.projection);
    figure.net.hemisphere =
        net.choice("hemisphere", hemisphereChoices()).value_or(figure.net.hemisphere);
    figure.net.grid = net.boolean("grid").value_or(false);
    figure.net.ticks = net.boolean("ticks").value_or(false);
    figure.net.header = net.boolean("header").value_or(true);
    if (const auto title = net.text("title")) {
        if (title->size() > 200)
            net.refuse("title", "must be at most 200 characters");
        figure.net.title = *title;
    }
    if (const auto rotate = net.numbers("rotate", "must be [TREND, PLUNGE, ANGLE] in degrees")) {
        // The size is tested first, because the indexing after it needs three elements. The ranges
        // are negated as in number(), so nan is refused. A rotation of [90, 0, 45] passes, and
        // [400, 0, 45] does not.
        if (rotate->size() != 3 || !((*rotate)[0] >= 0 && (*rotate)[0] <= 360) ||
            !((*rotate)[1] >= -90 && (*rotate)[1] <= 90) ||
            !((*rotate)[2] >= -360 && (*rotate)[2] <= 360))
            net.refuse("rotate", "must be [TREND, PLUNGE, ANGLE] in degrees, trend 0 to 360, "
                                 "plunge -90 to 90, angle -360 to 360");
        figure.net.rotation = Rotation{(*rotate)[0], (*rotate)[1], (*rotate)[2]};
    }

    const Keys page(tableAt(root, "page", path), path, "page",
                    {"width", "dpi", "transparent", "symbol_size"});
    figure.page.width = page.number("width", smallestWidth, largestWidth, "40 to 1000 millimetres")
                            .value_or(figure.page.width);
    figure.page.dpi = static_cast<int>(page.whole("dpi", 50, 2400, "50 to 2400").value_or(300));
    figure.page.transparent = page.boolean("transparent").value_or(false);
    figure.page.symbolSize =
        page.number("symbol_size", 0.2, 10.0, "0.2 to 10 millimetres").value_or(1.5);

    const auto dataTables = tablesAt(root, "data", path);
    // Entries are counted from 1 in messages, so the first [[data]] is data[1].
    for (std::size_t i = 0; i < dataTables.size(); ++i) {
        const Keys keys(*dataTables[i], path, "data[" + std::to_string(i + 1) + "]",
                        {"file", "name", "color", "by", "where", "columns", "convention",
                         "delimiter", "decimal_comma"});
        FigureData data;
        const auto file = keys.text("file");
        // An empty name is refused like a missing one. The line reported is that of the value if
        // there is one, else that of the table.
        if (!file || file->empty())
            keys.refuse("file", "is needed: the data file (.ORX, .csv, .tsv or .txt)");
        data.path = resolvedPath(*file, folder);
        data.name = keys.text("name").value_or("");
        data.colour = keys.colour("color");
        data.by = keys.text("by").value_or("");
        if (const toml::node* where = keys.node("where")) {
            const toml::table* conditions = where->as_table();
            if (!conditions)
                keys.refuse("where", "must be a table of COLUMN = [\"VALUE\", ...]");
            for (auto&& [column, values] : *conditions) {
                RowCondition condition{std::string(column.str()), {}};
                // Condition values are kept as text, so numbers are converted: 2 becomes "2" and
                // 2.50 becomes "2.5". Integers have a branch of their own, since the short form
                // for decimals keeps only six digits and would turn 1234567 into 1.23457e+06.
                // Booleans and dates are refused.
                auto add = [&](const toml::node& value) {
                    if (!value.is_string() && !value.is_number())
                        keys.refuse("where", "must be a table of COLUMN = [\"VALUE\", ...]");
                    if (value.is_string())
                        condition.values.push_back(*value.value<std::string>());
                    else if (value.is_integer())
                        condition.values.push_back(std::to_string(*value.value<std::int64_t>()));
                    else {
                        char written[32];
                        std::snprintf(written, sizeof written, "%g", *value.value<double>());
                        condition.values.push_back(written);
                    }
                };
                // A single value counts as a list of one: SET = "A" means the same as SET = ["A"].
                if (const toml::array* list = values.as_array())
                    for (const toml::node& value : *list)
                        add(value);
                else
                    add(values);
                data.where.push_back(std::move(condition));
            }
        }
        // The table options are checked by a function that knows nothing of this file. Its Error
        // is thrown again with this file's path, the entry's line and a prefix such as "data[1]."
        // before the reason.
        try {
            data.table = tableOptionsOfText(keys.text("delimiter"),
                                            keys.boolean("decimal_comma").value_or(false),
                                            keys.text("columns"), keys.text("convention"));
        } catch (const Error& error) {
            throw Error(path, lineOf(*dataTables[i]), keys.name("") + error.reason());
        }
        figure.data.push_back(std::move(data));
    }

    const auto layerTables = tablesAt(root, "layer", path);
    for (std::size_t i = 0; i < layerTables.size(); ++i) {
        // The list joins the keys of all kinds of layer, so this check finds misspelt keys only.
        // What a kind needs or refuses is tested further down.
        const Keys keys(*layerTables[i], path, "layer[" + std::to_string(i + 1) + "]",
                        {"kind",    "data",   "label",    "color",    "symbol",          "size",
                         "filled",  "width",  "dash",     "method",   "sigma",           "grid",
                         "average", "levels", "draw",     "colormap", "contour_labels",  "each_set",
                         "cones",   "slope",  "friction", "lateral",  "toppling_lateral", "level"});
        FigureLayer layer;
        // The kind is read first, because the checks on level, slope, data and cones depend on it.
        const auto kind = keys.choice("kind", layerKindChoices());
        if (!kind)
            throw Error(path, lineOf(*layerTables[i]),
                        keys.name("kind") + ": is needed: " + mustBe(layerKindChoices()));
        layer.kind = *kind;
        layer.data = keys.text("data").value_or("");
        layer.label = keys.text("label").value_or("");
        layer.colour = keys.colour("color");
        layer.symbol = keys.choice("symbol", symbolChoices());
        // Zero stands for a size not given. It cannot come from the file, where 0.2 is the least
        // allowed, and the writer leaves the key out for it. Width works the same way.
        layer.size = keys.number("size", 0.2, 10.0, "0.2 to 10 millimetres").value_or(0.0);
        layer.filled = keys.boolean("filled").value_or(true);
        layer.width = keys.number("width", 0.05, 5.0, "0.05 to 5 millimetres").value_or(0.0);
        layer.dash = keys.choice("dash", dashChoices()).value_or(layer.dash);
        layer.method = keys.choice("method", densityMethodChoices()).value_or(layer.method);
        if (const auto sigma = keys.number("sigma", 0.5, 10.0, "0.5 to 10")) {
            // The method must be read before this point, since whether a sigma is allowed depends
            // on it. A sigma for a method that takes none is refused, not ignored.
            if (!isSigmaMethod(layer.method))
                keys.refuse("sigma", "only method " +
                                         densityMethodNamesWhere(&DensityMethodDescriptor::sigma) +
                                         " take a sigma");
            layer.sigma = *sigma;
        }
        if (const auto grid = keys.number("grid", minGridSize, 100, "even, 20 to 100")) {
            // The value is read as a decimal number, so 40 and 40.0 both pass. The first test
            // refuses 40.5 before the cast could cut it to 40, and the second refuses 41.
            if (*grid != std::trunc(*grid) || static_cast<long>(*grid) % 2 != 0)
                keys.refuse("grid", "must be even, 20 to 100");
            layer.grid = static_cast<int>(*grid);
        }
        if (const auto average = keys.boolean("average")) {
            // Only average = false is refused for a method that does not smooth, since there is no
            // smoothing to turn off; true is accepted.
            if (!describeDensityMethod(layer.method).smooths && !*average)
                keys.refuse("average",
                            "only method " +
                                densityMethodNamesWhere(&DensityMethodDescriptor::smooths) +
                                " smooths its counts");
            layer.average = *average;
        }
        layer.levels = levelsOf(keys);
        layer.drawing = keys.choice("draw", densityDrawingChoices()).value_or(layer.drawing);
        layer.colourMap = keys.choice("colormap", colourMapChoices()).value_or(layer.colourMap);
        layer.contourLabels = keys.boolean("contour_labels").value_or(false);
        layer.perSet = keys.boolean("each_set").value_or(false);
        if (const auto level = keys.number("level", 50.0, 99.9, "50 to 99.9 per cent")) {
            if (layer.kind != LayerKind::Ellipse)
                keys.refuse("level", "only an ellipse layer takes a confidence level");
            // The file gives per cent and the layer holds a fraction: 95 becomes 0.95. The writer
            // multiplies by 100 again.
            layer.confidence = *level / 100.0;
        }
        if (const toml::node* cones = keys.node("cones")) {
            const std::string accepted = "must be [[TREND, PLUNGE, ANGLE], ...] in degrees, trend "
                                         "0 to 360, plunge -90 to 90, angle above 0 to 90";
            const toml::array* list = cones->as_array();
            if (!list)
                keys.refuse("cones", accepted);
            // Each cone must be an array of exactly three numbers. An angle of 0 is refused and 90
            // is allowed; one bad cone refuses the whole list.
            for (const toml::node& cone : *list) {
                const toml::array* values = cone.as_array();
                if (!values || values->size() != 3)
                    keys.refuse("cones", accepted);
                double v[3];
                for (int k = 0; k < 3; ++k) {
                    const auto number = values->get(static_cast<std::size_t>(k))->value<double>();
                    if (!number)
                        keys.refuse("cones", accepted);
                    v[k] = *number;
                }
                if (!(v[0] >= 0 && v[0] <= 360) || !(v[1] >= -90 && v[1] <= 90) ||
                    !(v[2] > 0 && v[2] <= 90))
                    keys.refuse("cones", accepted);
                layer.cones.push_back({v[0], v[1], v[2]});
            }
        }
        if (isKinematicLayer(layer.kind)) {
            const std::string accepted = "must be [DIP_DIRECTION, DIP] of the slope face in "
                                         "degrees, 0 to under 360 and above 0 to 90";
            // A kinematic layer has no default slope, so an absent key is an error of its own,
            // placed at the layer's line, with a message that differs from that for a malformed
            // value.
            const toml::node* slope = keys.node("slope");
            if (!slope)
                throw Error(path, lineOf(*layerTables[i]),
                            keys.name("slope") +
                                ": is needed for a kinematic layer: " + "[DIP_DIRECTION, DIP]");
            const toml::array* values = slope->as_array();
            if (!values || values->size() != 2)
                keys.refuse("slope", accepted);
            const auto dipDirection = values->get(0)->value<double>();
            const auto dip = values->get(1)->value<double>();
            // A dip direction of 360 is refused, so north is written only as 0. A dip of 90, a
            // vertical face, is allowed, but a dip of 0 is not.
            if (!dipDirection || !dip || !(*dipDirection >= 0 && *dipDirection < 360) ||
                !(*dip > 0 && *dip <= 90))
                keys.refuse("slope", accepted);
            KinematicZones& zones = layer.kinematic;
            zones.dipDirection = *dipDirection;
            zones.dip = *dip;
            zones.friction = keys.number("friction", 0, 90, "above 0 to under 90 degrees")
                                 .value_or(zones.friction);
            // number() has inclusive bounds, so the two ends, 0 and 90, are excluded here. The
            // test also covers the default.
            if (zones.friction <= 0 || zones.friction >= 90)
                keys.refuse("friction", "must be above 0 to under 90 degrees");
            zones.lateral =
                keys.number("lateral", 0, 90, "0 to 90 degrees").value_or(zones.lateral);
            zones.topplingLateral = keys.number("toppling_lateral", 0, 90, "0 to 90 degrees")
                                        .value_or(zones.topplingLateral);
        }
        // Other kinds may leave data empty, but a fault layer must name its set.
        if (isFaultLayer(layer.kind) && layer.data.empty())
            throw Error(path, lineOf(*layerTables[i]),
                        keys.name("data") + ": is needed for a fault layer: the data set of a "
                                            "table of faults");
        if (layer.kind == LayerKind::SmallCircles && layer.cones.empty())
            throw Error(path, lineOf(*layerTables[i]),
                        keys.name("cones") +
                            ": is needed for small-circles: " + "[[TREND, PLUNGE, ANGLE], ...]");
        figure.layers.push_back(std::move(layer));
    }
    if (complete && figure.data.empty())
        throw Error(path, 1, "data: is needed: at least one [[data]] with its file");
    if (complete && figure.layers.empty())
        throw Error(path, 1, "layer: is needed: at least one [[layer]] with its kind");
    // Each table added exactly one layer or threw, so layer i and table i belong together and the
    // line reported is the right one. The net has been read in full by now.
    for (std::size_t i = 0; i < figure.layers.size(); ++i)
        if (const auto refusal = layerOnNetRefusal(figure.net, figure.layers[i]))
            throw Error(path, lineOf(*layerTables[i]),
                        "layer[" + std::to_string(i + 1) + "]: " + *refusal);
    return figure;
}

// Only the extension counts, in either case: NET.TOML passes. A file named just .toml does not,
// since it has a stem and no extension. The cast to unsigned char is needed because tolower is
// undefined for negative values.
bool isFigureFilePath(std::string_view path) {
    std::string extension = fs::path(path).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".toml";
}

FigureDescription readFigureFile(const std::string& path) {
    // Binary mode passes the bytes to the parser unchanged on each platform. An empty file gives
    // an empty text, which is then judged by readFigureText like any other.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw Error(path, "cannot be opened");
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return readFigureText(bytes.str(), path);
}

namespace {

// The inverse of resolvedPath. With the figure in out/figs/a.toml, the path out/data/n.csv is
// written as ../data/n.csv, which reading turns back into out/data/n.csv.
std::string relativeTo(const std::string& given, const fs::path& folder) {
    if (given == "-" || given.empty() || fs::path(given).is_absolute())
        return given;
    std::error_code error;
    const fs::path absolute = fs::absolute(given, error);
    const fs::path base = fs::absolute(folder.empty() ? fs::path(".") : folder, error);
    // Both paths are made absolute and normalized first, because the comparison is of names only
    // and does not look at the disk. An empty result means no relative path exists, as between two
    // drives, and the path is then written as given.
    const fs::path relative =
        absolute.lexically_normal().lexically_relative(base.lexically_normal());
    return relative.empty() ? given : relative.generic_string();
}

toml::array numberArray(std::initializer_list<double> values) {
    toml::array array;
    for (double value : values) {
        // Whole values are written as integers, 120 instead of 120.0, and 22.5 stays a decimal.
        // The limit keeps the cast exact and within 64 bits, and it also keeps out infinity, which
        // equals its own trunc.
        if (value == std::trunc(value) && std::fabs(value) < 1e15)
            array.push_back(static_cast<std::int64_t>(value));
        else
            array.push_back(value);
    }
    return array;
}

void insertNumber(toml::table& table, const char* key, double value) {
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        table.insert(key, static_cast<std::int64_t>(value));
    else
        table.insert(key, value);
}

} // namespace

// The path is where the text is to be saved; nothing is written to it here. It must be the real
// target, since data and output paths are made relative to its folder.
std::string figureFileText(const FigureDescription& figure, const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    toml::table root;
    if (!figure.output.empty())
        root.insert("output", relativeTo(figure.output, folder));

    toml::table net;
    net.insert("projection", std::string(projectionChoices().wordOf(figure.net.projection)));
    net.insert("hemisphere", std::string(hemisphereChoices().wordOf(figure.net.hemisphere)));
    net.insert("grid", figure.net.grid);
    net.insert("ticks", figure.net.ticks);
    net.insert("header", figure.net.header);
    if (!figure.net.title.empty())
        net.insert("title", figure.net.title);
    // No rotation leaves the key out, which reads back as none.
    if (const auto& r = figure.net.rotation)
        net.insert("rotate", numberArray({r->trend, r->plunge, r->angle}));
    root.insert("net", std::move(net));

    toml::table page;
    insertNumber(page, "width", figure.page.width);
    page.insert("dpi", static_cast<std::int64_t>(figure.page.dpi));
    page.insert("transparent", figure.page.transparent);
    insertNumber(page, "symbol_size", figure.page.symbolSize);
    root.insert("page", std::move(page));

    toml::array data;
    for (const FigureData& set : figure.data) {
        toml::table entry;
        entry.insert("file", relativeTo(set.path, folder));
        if (!set.name.empty())
            entry.insert("name", set.name);
        // Optional values are written only when set. Writing a palette colour here would turn it
        // into a given one when the file is read again.
        if (set.colour)
            entry.insert("color", colourText(*set.colour));
        if (!set.by.empty())
            entry.insert("by", set.by);
        if (!set.where.empty()) {
            toml::table where;
            for (const RowCondition& condition : set.where) {
                toml::array values;
                for (const std::string& value : condition.values)
                    values.push_back(value);
                where.insert(condition.column, std::move(values));
            }
            entry.insert("where", std::move(where));
        }
        const TableOptions& table = set.table;
        if (!table.columns.empty()) {
            std::string columns;
            // The columns become one text joined by commas, as the reader takes them, and not a
            // TOML array.
            for (const std::string& column : table.columns)
                columns += (columns.empty() ? "" : ",") + column;
            entry.insert("columns", columns);
        }
        if (table.convention)
            entry.insert("convention", *table.convention == TableConvention::RightHandRule ? "rhr"
                                       : *table.convention == TableConvention::DipDirection
                                           ? "dipdir"
                                           : "trend-plunge");
        // A zero character means no delimiter was chosen, so the key is left out. A tab is written
        // as the word tab; any other delimiter stands as itself.
        if (table.delimiter)
            entry.insert("delimiter", table.delimiter == '\t' ? std::string("tab")
                                                              : std::string(1, table.delimiter));
        if (table.decimalComma)
            entry.insert("decimal_comma", true);
        data.push_back(std::move(entry));
    }
    root.insert("data", std::move(data));

    toml::array layers;
    for (const FigureLayer& layer : figure.layers) {
        toml::table entry;
        entry.insert("kind", std::string(layerKindChoices().wordOf(layer.kind)));
        if (!layer.data.empty())
            entry.insert("data", layer.data);
        if (!layer.label.empty())
            entry.insert("label", layer.label);
        if (layer.colour)
            entry.insert("color", colourText(*layer.colour));
        // Keys that depend on the kind are written here; kind, data, label and color are already
        // in. There is no default case, so a new kind needs a case of its own or its settings are
        // lost on saving.
        switch (layer.kind) {
        case LayerKind::Points:
            if (layer.symbol)
                entry.insert("symbol", std::string(symbolChoices().wordOf(*layer.symbol)));
            if (layer.size > 0)
                insertNumber(entry, "size", layer.size);
            entry.insert("filled", layer.filled);
            break;
        case LayerKind::GreatCircles:
        case LayerKind::SmallCircles:
            if (layer.width > 0)
                insertNumber(entry, "width", layer.width);
            entry.insert("dash", std::string(dashChoices().wordOf(layer.dash)));
            // The cones are written even though the other line settings may be absent, because
            // reading refuses a small-circle layer without them.
            if (layer.kind == LayerKind::SmallCircles) {
                toml::array cones;
                for (const SmallCircle& cone : layer.cones)
                    cones.push_back(numberArray({cone.trend, cone.plunge, cone.angle}));
                entry.insert("cones", std::move(cones));
            }
            break;
        case LayerKind::Density:
        case LayerKind::Maximum:
            entry.insert("method", std::string(densityMethodChoices().wordOf(layer.method)));
            // The conditions mirror those of the reader, which refuses a sigma for a method that
            // takes none. Writing it regardless would give a file that cannot be read back.
            if (isSigmaMethod(layer.method))
                insertNumber(entry, "sigma", layer.sigma);
            entry.insert("grid", static_cast<std::int64_t>(layer.grid));
            if (describeDensityMethod(layer.method).smooths)
                entry.insert("average", layer.average);
            // A maximum layer shares the counting settings but has no contours, so levels, drawing
            // and colours are written for a density layer alone.
            if (layer.kind == LayerKind::Density) {
                if (layer.levels.automatic) {
                    entry.insert("levels", "auto");
                } else {
                    toml::array levels;
                    // Only the values are written; the labels are made again from them on reading.
                    for (const ContourLevel& level : layer.levels.levels) {
                        if (level.value == std::trunc(level.value))
                            levels.push_back(static_cast<std::int64_t>(level.value));
                        else
                            levels.push_back(level.value);
                    }
                    entry.insert("levels", std::move(levels));
                }
                entry.insert("draw", std::string(densityDrawingChoices().wordOf(layer.drawing)));
                entry.insert("colormap", std::string(colourMapChoices().wordOf(layer.colourMap)));
                entry.insert("contour_labels", layer.contourLabels);
                if (layer.perSet)
                    entry.insert("each_set", true);
            }
            break;
        // These kinds have no keys beyond the shared ones.
        case LayerKind::Eigen:
        case LayerKind::Mean:
        case LayerKind::Faults:
        case LayerKind::Hoeppener:
        case LayerKind::Misfits:
            break;
        case LayerKind::RightDihedra:
            entry.insert("grid", static_cast<std::int64_t>(layer.grid));
            entry.insert("draw", std::string(densityDrawingChoices().wordOf(layer.drawing)));
            entry.insert("colormap", std::string(colourMapChoices().wordOf(layer.colourMap)));
            break;
        case LayerKind::Ellipse:
            if (layer.width > 0)
                insertNumber(entry, "width", layer.width);
            entry.insert("dash", std::string(dashChoices().wordOf(layer.dash)));
            // Written for this kind alone, since the reader refuses a level on any other. The
            // fraction becomes per cent again: 0.95 is written as 95.
            insertNumber(entry, "level", layer.confidence * 100.0);
            break;
        case LayerKind::PlanarSliding:
        case LayerKind::WedgeSliding:
        case LayerKind::FlexuralToppling:
        case LayerKind::DirectToppling:
            // The slope has to be written because reading a kinematic layer demands it. The three
            // angles after it have defaults, but they are written too, so the file shows the
            // values in use.
            entry.insert("slope", numberArray({layer.kinematic.dipDirection, layer.kinematic.dip}));
            insertNumber(entry, "friction", layer.kinematic.friction);
            insertNumber(entry, "lateral", layer.kinematic.lateral);
            insertNumber(entry, "toppling_lateral", layer.kinematic.topplingLateral);
            break;
        }
        layers.push_back(std::move(entry));
    }
    root.insert("layer", std::move(layers));
    // The table is added last and only when there are overrides, so a figure without them gets no
    // empty [colors].
    if (!figure.setColours.empty()) {
        toml::table colours;
        for (const auto& [name, colour] : figure.setColours)
            colours.insert(name, colourText(colour));
        root.insert("colors", std::move(colours));
    }
    std::ostringstream text;
    // The first line is a TOML comment, which the parser skips when the file is read again.
    text << "# An ORIVEX figure: orivex figure FILE.toml draws it.\n";
    text << toml::toml_formatter(root) << "\n";
    return text.str();
}

} // namespace stereonet
