/*
 * Turns the data entries of a figure into loaded sets, each with its own diagram and records in
 * memory. One group of settings, made from the net and the first density layer, prepares the
 * diagram of each set. An entry goes either straight to a loader that fills one set, or, when its
 * rows are filtered, grouped or keep extra cells, through a callback that picks the set for each
 * row. Colour overrides and the check for equal names come last, since both need the final names.
 * The renderer's list made at the end points into the loaded sets, so these must outlive it.
 */
#include "stereonet/figure/figure_data.h"

#include "stereonet/core/errors.h"
#include "stereonet/diagram/load_data.h"
#include "stereonet/formats/tables.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using orivex::platform::InputFile;

namespace stereonet {

namespace {

// Only the last extension is dropped: data/north.csv gives north, and north.2.csv gives north.2.
std::string stemOf(const std::string& path) {
    if (path == "-")
        return "standard input";
    return std::filesystem::path(path).stem().string();
}

std::string columnList(const TableReader& table) {
    std::string names;
    for (const std::string& name : table.columnNames())
        names += (names.empty() ? "" : ", ") + name;
    return names;
}

} // namespace

DiagramSettings figureLoadSettings(const FigureDescription& figure) {
    DiagramSettings settings;
    settings.title = figure.net.title;
    settings.hemisphere = figure.net.hemisphere;
    settings.projection = figure.net.projection;
    settings.rotation = figure.net.rotation;
    settings.figure = Figure::Scatter;
    // The first density layer decides the counting grid and method, and the break keeps a later
    // one from replacing them. Without a density layer the figure stays a scatter and those
    // settings keep their defaults.
    for (const FigureLayer& layer : figure.layers)
        if (layer.kind == LayerKind::Density) {
            settings.figure = Figure::Contoured;
            settings.gridSize = layer.grid;
            settings.densityMethod = layer.method;
            settings.sigma = layer.sigma;
            settings.average = layer.average;
            break;
        }
    return settings;
}

std::vector<std::unique_ptr<LoadedFigureSet>> loadFigureData(const FigureDescription& figure,
                                                             const FigureDataPaths& paths) {
    const DiagramSettings settings = figureLoadSettings(figure);
    // Sets are held by pointer so that the addresses kept in groups and whole, and those given to
    // the loaders, stay valid when this vector grows.
    std::vector<std::unique_ptr<LoadedFigureSet>> sets;
    std::size_t nextColour = 0;
    // newSet reads the Terzaghi setting of the current entry through this pointer, so it must be
    // set before the first call of newSet in each round of the loop.
    const FigureData* loading = nullptr;
    auto newSet = [&](std::string name, const std::optional<Colour>& given) {
        auto set = std::make_unique<LoadedFigureSet>();
        set->name = std::move(name);
        // The counter moves on for a set with a given colour too. If the first set is given red
        // and the second has none, the second takes setColour(1), not setColour(0).
        set->colour = given.value_or(setColour(nextColour));
        ++nextColour;
        set->diagram = prepareDiagram(settings);
        set->diagram.settings.terzaghi = loading->terzaghi;
        sets.push_back(std::move(set));
        return sets.back().get();
    };
    for (const FigureData& data : figure.data) {
        loading = &data;
        const std::string readPath = data.path == "-" ? paths.standardInput : data.path;
        // Standard input is read whole (a figure holds its data anyway) and
        // is a table when --input-format says so or its first line names
        // columns, as for one diagram.
        const std::string standardInput = data.path == "-" ? wholeStandardInput(readPath) : "";
        const bool table = readsAsTable(data.path, data.table, standardInput);
        // Extra columns alone also send a table through the row callback, because only there are
        // the cells of a row at hand. For an .ORX that wish is ignored and the plain loader is
        // used.
        const bool grouped =
            !data.by.empty() || !data.where.empty() || (table && paths.keepExtraColumns);
        if (grouped && !table)
            throw FigureDataRefusal(
                std::string(data.by.empty() ? "--where" : "--by") + ": " +
                (data.path == "-" ? "standard input is read as" : data.path + " is") +
                " an .ORX, which has no columns; --by and --where take "
                "a table (.csv, .tsv, .txt)");
        try {
            InputFile file;
            // Held files are looked up by the path exactly as the entry gives it, and standard
            // input is tested first, so a held file under the name "-" would not be used.
            const auto held = paths.heldFiles.find(data.path);
            if (data.path == "-")
                file.openBytes(standardInput, "standard input", 1);
            else if (held != paths.heldFiles.end())
                file.openBytes(held->second, data.path, 1);
            else
                file.open(readPath);
            // Without grouping the whole file is one set, so it is made before loading and the
            // loader fills its diagram and records directly.
            if (!grouped) {
                LoadedFigureSet* set =
                    newSet(data.name.empty() ? stemOf(data.path) : data.name, data.colour);
                if (table)
                    loadTableData(file, data.table, set->diagram, set->records);
                else
                    loadOrientationData(file, set->diagram, set->records);
                continue;
            }
            std::optional<std::size_t> byColumn;
            RowFilter filter;
            std::vector<std::pair<std::string, LoadedFigureSet*>> groups;
            LoadedFigureSet* whole = nullptr;
            bool firstGroup = true;
            std::vector<std::size_t> extraColumns;
            loadTableGroups(
                file, data.table,
                [&](const TableReader& reader, const DataLine* datum,
                    long line) -> std::optional<TableRowGroup> {
                    if (line == 0) {
                        if (paths.keepExtraColumns)
                            for (std::size_t i = 0; i < reader.columnNames().size(); ++i)
                                if (!reader.readsColumn(i))
                                    extraColumns.push_back(i);
                        // The header: the columns named.
                        if (!data.by.empty()) {
                            byColumn = reader.columnIndex(data.by);
                            if (!byColumn)
                                throw FigureDataRefusal(
                                    "--by: " + data.path + " has no column " + data.by +
                                    " (its columns: " + columnList(reader) + ")");
                        }
                        for (const RowCondition& condition : data.where)
                            if (!reader.columnIndex(condition.column))
                                throw FigureDataRefusal(
                                    "--where: " + data.path + " has no column " + condition.column +
                                    " (its columns: " + columnList(reader) + ")");
                        filter = RowFilter(reader.columnNames(), data.where);
                        return std::nullopt;
                    }
                    const auto cells = reader.rowCells();
                    auto cell = [&](std::size_t column) {
                        // A row may have fewer cells than the header. A missing cell then reads as
                        // empty text instead of reaching past the end of the row.
                        return column < cells.size() ? trimmedCell(cells[column]) : std::string();
                    };
                    // Filtering comes before a set is looked up or made, so a group value found
                    // only in refused rows adds no set and uses up no colour.
                    if (!filter.admits(cells))
                        return std::nullopt;
                    LoadedFigureSet* set = nullptr;
                    if (!byColumn) {
                        if (!whole)
                            whole = newSet(data.name.empty() ? stemOf(data.path) : data.name,
                                           data.colour);
                        set = whole;
                    } else {
                        const std::string value = cell(*byColumn);
                        // A linear search in a vector keeps the groups in the order their values
                        // first appear, which is also the order of their sets.
                        auto found =
                            std::find_if(groups.begin(), groups.end(),
                                         [&](const auto& group) { return group.first == value; });
                        if (found == groups.end()) {
                            // Rows with a blank cell share one group. With by = "set" it is named
                            // "(no set)", while its key stays the empty text so that later blank
                            // cells find it again.
                            const std::string name = value.empty() ? "(no " + data.by + ")" : value;
                            // A colour given for the entry goes to its first group alone; the
                            // others take palette colours, or they could not be told apart.
                            groups.emplace_back(
                                value, newSet(name, firstGroup ? data.colour : std::nullopt));
                            firstGroup = false;
                            found = std::prev(groups.end());
                        }
                        set = found->second;
                    }
                    if (paths.keepExtraColumns) {
                        if (set->extraNames.empty())
                            for (std::size_t column : extraColumns)
                                set->extraNames.push_back(reader.columnNames()[column]);
                        // Special data stand apart from the records.
                        if (datum && datum->symbolLetter == 'N') {
                            // One row of cells is added for each ordinary datum, so that
                            // extraCells[i] belongs to record i. Adding one for special data would
                            // shift all the rows after it.
                            std::vector<std::string> extra;
                            for (std::size_t column : extraColumns)
                                extra.push_back(cell(column));
                            set->extraCells.push_back(std::move(extra));
                        }
                    }
                    return TableRowGroup{&set->diagram, &set->records};
                });
            // A grouped table has no such fallback: if the filter admits no row, the entry adds no
            // set at all.
            if (!byColumn && !whole)
                // No row held: an empty set, still named in the figure.
                newSet(data.name.empty() ? stemOf(data.path) : data.name, data.colour);
        } catch (const Error& error) {
            // Only the file name is replaced, so a message says standard input and not the device
            // path; line and reason are kept. A FigureDataRefusal is not an Error and passes this
            // handler unchanged.
            if (data.path == "-" && (error.file() == readPath || error.file() == "standard input"))
                throw Error("standard input", error.line(), error.reason());
            throw;
        }
    }
    // This waits until all entries are loaded, because the names of groups are known only after
    // their rows are read. The name must match exactly.
    for (const auto& [name, colour] : figure.setColours) {
        // A structured binding is captured by a name of its own: clang 14,
        // which builds the fuzz targets, takes no binding in a lambda.
        auto found = std::find_if(sets.begin(), sets.end(), [&setName = name](const auto& set) {
            return set->name == setName;
        });
        if (found == sets.end()) {
            std::string names;
            for (const auto& set : sets)
                names += (names.empty() ? "" : ", ") + set->name;
            throw FigureDataRefusal("--colors: there is no data set " + name +
                                    " (the sets: " + names + ")");
        }
        (*found)->colour = colour;
    }
    // Names are compared across all entries. Files a/north.csv and b/north.csv both get the name
    // north and are refused unless one is given another name.
    for (std::size_t i = 0; i < sets.size(); ++i)
        for (std::size_t j = i + 1; j < sets.size(); ++j)
            if (sets[i]->name == sets[j]->name)
                throw FigureDataRefusal("--names: two data sets are named " + sets[i]->name +
                                        "; give each its own name");
    return sets;
}

// The caller chooses name and colour, so no palette colour is used up. The records start empty.
std::unique_ptr<LoadedFigureSet> memoryFigureSet(const FigureDescription& figure, std::string name,
                                                 Colour colour) {
    auto set = std::make_unique<LoadedFigureSet>();
    set->name = std::move(name);
    set->colour = colour;
    set->diagram = prepareDiagram(figureLoadSettings(figure));
    return set;
}

// Names and colours are copied, but diagrams and records are only pointed to. The counts start as
// null, which means none have been made yet.
std::vector<FigureSet> figureSetsOf(std::vector<std::unique_ptr<LoadedFigureSet>>& loaded) {
    std::vector<FigureSet> sets;
    for (auto& set : loaded)
        sets.push_back({set->name, set->colour, &set->diagram, &set->records, nullptr});
    return sets;
}

} // namespace stereonet
