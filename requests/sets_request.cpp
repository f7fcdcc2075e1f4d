/*
 * Reads orientation data from tables and .ORX files into one merged table, assigns the ordinary
 * data to sets, and writes the result as CSV, JSON or aligned text. findDataSets checks the
 * request, then loadSetsData reads the files through readFileRows and lays their rows on a common
 * list of columns. The sets and their statistics are computed from the loaded axes and weights,
 * and the three writers only read the finished SetsOutcome. datumOfRow leads from a row to its
 * ordinary datum, assignment from there to its set, and statistics runs parallel to the sets.
 */
#include "requests/sets_request.h"

#include "platform/files.h"
#include "requests/refusal.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/numbers.h"
#include "stereonet/diagram/directions.h"
#include "stereonet/diagram/load_data.h"
#include "stereonet/diagram/settings.h"
#include "stereonet/formats/orx_format.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

using orivex::platform::InputFile;

using namespace stereonet;

namespace {

std::string quotedCell(std::string_view cell) {
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(cell);
    std::string quoted = "\"";
    for (char c : cell)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// The cells of a row of oriconv export, without its line end.
std::vector<std::string> exportCells(const DataLine& datum) {
    std::string row = tableRowText(datum);
    while (!row.empty() && (row.back() == '\n' || row.back() == '\r'))
        row.pop_back();
    std::vector<std::string> cells;
    std::size_t start = 0;
    // Six plain cells, then the symbol (quoted when it is a comma or quote).
    for (int k = 0; k < 6; ++k) {
        // start moves just past the comma found, so after six turns it stands on the symbol. The
        // row must hold at least six commas, as a failed find would wrap start round to 0.
        const std::size_t comma = row.find(',', start);
        cells.push_back(row.substr(start, comma - start));
        start = comma + 1;
    }
    std::string symbol = row.substr(start);
    // The outer quotes go first, then one of each doubled pair. A quote symbol written as four
    // quote characters has two left after the substr; the erase at 0 leaves one, and the search
    // from 1 finds no more.
    if (symbol.size() >= 2 && symbol.front() == '"') {
        symbol = symbol.substr(1, symbol.size() - 2);
        for (std::size_t at = symbol.find("\"\""); at != std::string::npos;
             at = symbol.find("\"\"", at + 1))
            symbol.erase(at, 1);
    }
    cells.push_back(symbol);
    return cells;
}

std::vector<std::string> exportColumns() {
    std::string header = tableHeaderText();
    // Only the text before the first CR names columns, so tableHeaderText must contain one;
    // without it find gives npos and resize throws.
    header.resize(header.find('\r'));
    std::vector<std::string> columns;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = header.find(',', start);
        columns.push_back(header.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos)
            return columns;
        start = comma + 1;
    }
}

// One file as read, before it is merged with the others. rows and data run in parallel, special
// data included, and loadSetsData indexes both with the same number.
struct FileRows {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
    std::vector<DataLine> data;
    HeaderLine header;
    // An .ORX's header line, or a table's first comment line holding one.
    bool headerGiven = false;
};

// Turns the header's hemisphere word into a Hemisphere, or throws naming the file. readFileRows
// calls it for the check alone; loadSetsData later dereferences the same lookup without a test and
// depends on it having passed here.
Hemisphere hemisphereOf(const HeaderLine& header, const std::string& path) {
    const auto hemisphere = hemisphereOfWord(header.hemisphere);
    if (!hemisphere)
        throw InconsistentDataFile(path);
    return *hemisphere;
}

// With planesOnly, an ordinary line is refused with its file and line.
FileRows readFileRows(const std::string& path, const TableOptions& options, bool planesOnly) {
    FileRows file;
    // Standard input is read whole once because its bytes serve several times: to tell a table
    // from an .ORX, to check for lines among planes, and to read the rows.
    const std::string standardInput = path == "-" ? wholeStandardInput(standardInputPath) : "";
    const bool table = readsAsTable(path, options, standardInput);
    if (!table && !options.where.empty())
        refuse(
            "--where: " + (path == "-" ? std::string("standard input is read as") : path + " is") +
            " an .ORX, which has no columns; --where takes a table (.csv, .tsv, .txt)");
    InputFile input;
    if (path == "-")
        input.openBytes(standardInput, "standard input", 1);
    else
        input.open(path);
    if (table) {
        TableReader reader(input, options);
        file.header = tableHeaderLine(reader, input.path());
        file.headerGiven = reader.headerLine().has_value();
        hemisphereOf(file.header, input.path());
        file.columns = reader.columnNames();
        DataLine datum;
        long line = 0;
        while (reader.next(datum, line)) {
            // Both letters are needed: a special datum passes even when its direction letter is L,
            // as loadSetsData gives it no weight.
            if (planesOnly && datum.symbolLetter == 'N' && datum.directionLetter == 'L')
                throw Error(input.path(), line, terzaghiLineRefusal);
            std::vector<std::string> cells;
            for (std::string_view cell : reader.rowCells())
                cells.push_back(trimmedCell(cell));
            // Pads a short row with empty cells and leaves a longer one as it is: with 5 columns a
            // row of 3 cells gets 2 more, a row of 7 keeps 7.
            cells.resize(std::max(cells.size(), file.columns.size()));
            file.rows.push_back(std::move(cells));
            file.data.push_back(datum);
        }
    } else {
        if (planesOnly) {
            // The loader names the line of the first line among the planes.
            DiagramSettings settings;
            settings.terzaghi = SamplingLine{};
            Diagram check = prepareDiagram(settings);
            DiscardingSink none;
            // A second InputFile does the check, so that input still stands at its start for the
            // header line and the data below.
            InputFile again;
            if (path == "-")
                again.openBytes(standardInput, "standard input", 1);
            else
                again.open(path);
            loadOrientationData(again, check, none);
        }
        file.header = readHeaderLine(input, 80);
        file.headerGiven = true;
        hemisphereOf(file.header, input.path());
        file.columns = exportColumns();
        readOrxDataLines(input, 0, [&](std::vector<DataLine>& lines) {
            for (const DataLine& datum : lines) {
                file.rows.push_back(exportCells(datum));
                file.data.push_back(datum);
            }
        });
    }
    return file;
}

// A missing figure and an infinite or NaN one all become null, since JSON has no number for them;
// figureText tells them apart in the text report.
nlohmann::ordered_json figureJson(const StatisticFigure& figure) {
    if (figure && std::isfinite(*figure))
        return *figure;
    return nullptr;
}

nlohmann::ordered_json axisJson(const std::optional<Axis>& axis) {
    if (!axis)
        return nullptr;
    return {{"trend", axis->trend}, {"plunge", axis->plunge}};
}

Axis axisOfVector(const UnitVector& v) {
    // Rounding can leave the third component of a unit vector just outside the range, such as
    // 1.0000000000000002, for which acos gives NaN; the clamp turns it into 1 and the colatitude
    // into 0.
    const double colatitude = std::acos(std::clamp(v[2], -1.0, 1.0));
    return axisOfDirection(std::atan2(v[1], v[0]), colatitude);
}

std::string axisText(const std::optional<Axis>& axis) {
    if (!axis)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%05.1f/%04.1f", axis->trend, axis->plunge);
    return text;
}

std::string figureText(const StatisticFigure& figure, int decimals) {
    if (!figure)
        return "-";
    if (std::isinf(*figure))
        return *figure > 0 ? "inf" : "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, *figure);
    return text;
}

} // namespace

void applySetCount(SetFindingRequest& finding, const std::string& text, const char* option) {
    const std::string word = lowerCase(text);
    // A number and auto exclude each other: either branch sets one of k and automatic and clears
    // the other, so a later call overrides an earlier one.
    if (word == "auto") {
        finding.automatic = true;
        finding.k.reset();
        return;
    }
    const auto value = parseNumberToken(text);
    // Text that is no number, has a fraction or reaches 1e9 becomes -1, which is left to
    // setCountRefusal to refuse. So 2.5, unequal to its truncation 2, gives -1. The bound also
    // keeps the casts to long and int in range.
    const long k = value && *value == std::trunc(*value) && std::abs(*value) < 1e9
                       ? static_cast<long>(*value)
                       : -1;
    if (const auto refusal = setCountRefusal(k, option))
        refuse(*refusal);
    finding.k = static_cast<int>(k);
    finding.automatic = false;
}

// Works in two passes. The first reads the files and gathers the full list of columns; only then
// can the second give a row its final width and places. Until the second pass begins, the rows of
// all files are held in memory together.
SetsData loadSetsData(const std::vector<std::string>& paths, const TableOptions& table,
                      const std::optional<SamplingLine>& terzaghi) {
    SetsData data;
    std::vector<FileRows> files;
    HeaderLine header;
    for (const std::string& path : paths) {
        try {
            files.push_back(readFileRows(path, table, terzaghi.has_value()));
        } catch (const Error& error) {
            // Errors of standard input carry its internal path or none; they are thrown again
            // under a name the user knows, with their line and reason kept. Other errors go on
            // unchanged.
            if (path == "-" && (error.file() == standardInputPath || error.file().empty()))
                throw Error("standard input", error.line(), error.reason());
            throw;
        }
        const FileRows& file = files.back();
        // The first file sets the hemisphere word the later ones must repeat. The words themselves
        // are compared, and a table without a header line takes part too, with the word
        // tableHeaderLine gave it.
        if (files.size() == 1)
            header = file.header;
        else if (header.hemisphere != file.header.hemisphere)
            refuse(displayedPath(path) + ": its data are of the hemisphere \"" +
                   file.header.hemisphere + "\", those of " + displayedPath(paths.front()) +
                   " of \"" + header.hemisphere + "\"; one table holds one");
        // The output takes the header of the first file that really gave one, which need not be
        // the first file.
        if (file.headerGiven && !data.header)
            data.header = file.header;
        for (const std::string& column : file.columns)
            if (std::find(data.columns.begin(), data.columns.end(), column) == data.columns.end())
                data.columns.push_back(column);
    }
    const bool several = paths.size() > 1;
    // This has to stay the last column, because the rows below write the path into cells.back(). A
    // data column already called file keeps its own cells, since find stops at the first match.
    if (several)
        data.columns.push_back("file");
    for (std::size_t f = 0; f < files.size(); ++f) {
        FileRows& file = files[f];
        const Hemisphere hemisphere = *hemisphereOfWord(file.header.hemisphere);
        std::vector<std::size_t> place;
        // place[c] is the merged column of the file's column c. With files of columns a, b and b,
        // c the merged list is a, b, c, file; the second file has places 1 and 2, and its row x, y
        // becomes an empty cell, x, y and the path.
        for (const std::string& column : file.columns)
            place.push_back(static_cast<std::size_t>(
                std::find(data.columns.begin(), data.columns.end(), column) -
                data.columns.begin()));
        for (std::size_t r = 0; r < file.rows.size(); ++r) {
            std::vector<std::string> cells(data.columns.size());
            for (std::size_t c = 0; c < place.size() && c < file.rows[r].size(); ++c)
                cells[place[c]] = std::move(file.rows[r][c]);
            // Cells past the header's columns are kept in no column.
            if (several)
                cells.back() = paths[f];
            data.rows.push_back(std::move(cells));
            const DataLine& datum = file.data[r];
            // Only ordinary data get entries in directions, axes and weights, which thus stay
            // parallel. Rows ordinary, special, ordinary give 0, -1, 1.
            if (datum.symbolLetter != 'N') {
                data.datumOfRow.push_back(-1);
                continue;
            }
            const LoadedDirection loaded = directionOfDatum(datum, hemisphere);
            const Direction direction{loaded.azimuth, loaded.colatitude};
            data.datumOfRow.push_back(static_cast<long>(data.axes.size()));
            data.directions.push_back(direction);
            data.axes.push_back(statisticsVector(direction));
            // A sampling line takes precedence over the datum's own weight. The value goes through
            // float although the field is double, so the later cast to float for the statistics
            // changes nothing and findSets weighs with the same number.
            data.weights.push_back(
                terzaghi ? static_cast<float>(terzaghiWeight(
                               *terzaghi, unitVector(loaded.azimuth, loaded.colatitude)))
                         : static_cast<float>(datum.weight));
        }
        file = FileRows{};
    }
    return data;
}

SetsOutcome findDataSets(const SetsRequest& request) {
    if (request.dataPaths.empty())
        refuse("sets: needs a data file (or - for standard input)");
    if (std::count(request.dataPaths.begin(), request.dataPaths.end(), "-") > 1)
        refuse("-: standard input can be read once");
    for (const SetWindow& window : request.finding.windows)
        if (const auto refusal = windowRefusal(window))
            refuse(*refusal);
    for (std::size_t a = 0; a < request.finding.windows.size(); ++a)
        for (std::size_t b = 0; b < a; ++b)
            if (request.finding.windows[a].name == request.finding.windows[b].name)
                refuse("--window " + request.finding.windows[a].name + ": names two windows");
    if (request.finding.maxAngle)
        if (const auto refusal = maxAngleRefusal(*request.finding.maxAngle))
            refuse(*refusal);
    if (request.finding.k)
        if (const auto refusal = setCountRefusal(*request.finding.k))
            refuse(*refusal);
    if (!request.finding.k && !request.finding.automatic && request.finding.windows.empty())
        refuse("sets: needs -k K, -k auto or a --window");
    SetsOutcome outcome;
    outcome.data = loadSetsData(request.dataPaths, request.table, request.terzaghi);
    const bool weighted = request.terzaghi || request.table.weightColumn;
    // Weights in the request win over loaded ones. With none given and no weighting asked for, the
    // empty request vector is used, as empty means 1 each, and the loaded weights are left aside.
    // This is a reference, in the last case into outcome.data, whose weights must therefore stay
    // unchanged until the statistics are done.
    const std::vector<double>& weights =
        !request.weights.empty() || !weighted ? request.weights : outcome.data.weights;
    // Can be checked only after loading, because weights count ordinary data and not rows: 10 rows
    // with 2 special ones need 8 weights.
    if (!request.weights.empty() && request.weights.size() != outcome.data.axes.size())
        refuse("sets: " + std::to_string(request.weights.size()) + " weights for " +
               std::to_string(outcome.data.axes.size()) + " data");
    outcome.finding = findSets(outcome.data.axes, weights, request.finding);
    outcome.seed = request.finding.seed;
    std::vector<std::vector<Direction>> members(outcome.finding.sets.size());
    std::vector<std::vector<float>> memberWeights(outcome.finding.sets.size());
    // Groups the data by set in their loaded order; a negative assignment means no set and keeps
    // the datum out of the statistics. assignment[i] belongs to axes[i], and so to directions[i]
    // and weights[i].
    for (std::size_t i = 0; i < outcome.finding.assignment.size(); ++i)
        if (const int set = outcome.finding.assignment[i]; set >= 0) {
            members[static_cast<std::size_t>(set)].push_back(outcome.data.directions[i]);
            memberWeights[static_cast<std::size_t>(set)].push_back(
                weights.empty() ? 1.0f : static_cast<float>(weights[i]));
        }
    // A set without members still gets its entry, so that statistics[s] stays that of sets[s] for
    // the writers.
    for (std::size_t set = 0; set < members.size(); ++set)
        outcome.statistics.push_back(
            weightedOrientationStatistics(members[set], memberWeights[set]));
    return outcome;
}

std::string setsTableText(const SetsOutcome& outcome) {
    const SetsData& data = outcome.data;
    std::string text;
    if (data.header)
        text += tableCommentText(*data.header);
    // A comma follows each name, so the closing column needs none before it. Renaming keeps a
    // given column from clashing with that one: Set becomes Set_given.
    for (const std::string& column : data.columns)
        text += quotedCell(lowerCase(column) == "set" ? column + "_given" : column) + ",";
    text += "set\r\n";
    for (std::size_t r = 0; r < data.rows.size(); ++r) {
        for (const std::string& cell : data.rows[r])
            text += quotedCell(cell) + ",";
        const long datum = data.datumOfRow[r];
        // Two lookups lead to the name, row to datum and datum to set; a negative value at either
        // leaves the last cell empty, and the line ends in the comma written after the last data
        // cell.
        if (datum >= 0)
            if (const int set = outcome.finding.assignment[static_cast<std::size_t>(datum)];
                set >= 0)
                text += quotedCell(outcome.finding.sets[static_cast<std::size_t>(set)].name);
        text += "\r\n";
    }
    return text;
}

std::string setsJson(const SetsOutcome& outcome) {
    const SetFinding& finding = outcome.finding;
    nlohmann::ordered_json json;
    json["method"] = finding.method;
    if (finding.method != "windows")
        json["seed"] = outcome.seed;
    std::size_t assigned = 0;
    for (int set : finding.assignment)
        assigned += set >= 0 ? 1 : 0;
    json["data"] = finding.assignment.size();
    json["assigned"] = assigned;
    json["unassigned"] = finding.assignment.size() - assigned;
    // A Watson mixture gets these keys even without criteria, then with an empty array, and a
    // missing chosen_k or background proportion is null rather than left out.
    if (!finding.criteria.empty() || finding.method == "watson-mixture") {
        json["criterion"] = "BIC";
        json["criteria_data"] = finding.criteriaData;
        json["chosen_k"] = finding.chosenK ? nlohmann::ordered_json(*finding.chosenK) : nullptr;
        json["background_proportion"] = finding.backgroundProportion
                                            ? nlohmann::ordered_json(*finding.backgroundProportion)
                                            : nullptr;
        nlohmann::ordered_json criteria = nlohmann::ordered_json::array();
        for (const SetCountCriterion& c : finding.criteria)
            criteria.push_back({{"k", c.k},
                                {"log_likelihood", c.logLikelihood},
                                {"parameters", c.parameters},
                                {"bic", c.bic}});
        json["criteria"] = criteria;
    }
    nlohmann::ordered_json sets = nlohmann::ordered_json::array();
    for (std::size_t s = 0; s < finding.sets.size(); ++s) {
        const FoundSet& set = finding.sets[s];
        const OrientationStatistics& statistics = outcome.statistics[s];
        // window_angle, watson_kappa and proportion are left out when the set has none, while the
        // axes, figures and eigenvalues keep their keys and turn to null. Readers must test the
        // first three for presence and the others for null.
        nlohmann::ordered_json entry;
        entry["name"] = set.name;
        entry["count"] = set.count;
        entry["weight"] = set.weight;
        entry["centre"] = axisJson(axisOfVector(set.centre));
        if (set.windowAngle)
            entry["window_angle"] = *set.windowAngle;
        if (set.watsonKappa)
            entry["watson_kappa"] = *set.watsonKappa;
        if (set.proportion)
            entry["proportion"] = *set.proportion;
        entry["mean_axis"] = axisJson(statistics.fisher.mean);
        entry["fisher_k"] = figureJson(statistics.fisher.precision);
        entry["alpha95"] = figureJson(statistics.fisher.alpha95);
        if (statistics.eigenvalues)
            entry["eigenvalues"] = *statistics.eigenvalues;
        else
            entry["eigenvalues"] = nullptr;
        entry["first_eigenvector"] =
            statistics.eigenvectors ? axisJson((*statistics.eigenvectors)[0]) : nullptr;
        sets.push_back(entry);
    }
    json["sets"] = sets;
    return json.dump(2) + "\n";
}

std::string setsText(const SetsOutcome& outcome) {
    const SetFinding& finding = outcome.finding;
    std::string text;
    char line[256];
    std::size_t assigned = 0;
    for (int set : finding.assignment)
        assigned += set >= 0 ? 1 : 0;
    // The last branch takes any other method name, so a new method needs its own words here or it
    // would be reported as windows.
    std::snprintf(line, sizeof line, "Sets by %s of %zu data: %zu assigned, %zu unassigned\n",
                  finding.method == "watson-mixture" ? "a Watson mixture with a uniform background"
                  : finding.method == "k-means"      ? "axial k-means"
                                                     : "windows",
                  finding.assignment.size(), assigned, finding.assignment.size() - assigned);
    text += line;
    if (finding.method != "windows") {
        std::snprintf(line, sizeof line, "Seed %llu\n",
                      static_cast<unsigned long long>(outcome.seed));
        text += line;
    }
    if (!finding.criteria.empty()) {
        std::snprintf(line, sizeof line, "\nBIC of %zu data%s\n", finding.criteriaData,
                      finding.criteriaSampled ? " (a sample; the chosen K fitted to all)" : "");
        text += line;
        text += "  K   log-likelihood   parameters            BIC\n";
        for (const SetCountCriterion& c : finding.criteria) {
            // chosenK is optional, and an empty one compares unequal to c.k, so then no line is
            // marked as chosen.
            std::snprintf(line, sizeof line, " %2d %16.3f %12d %14.3f%s\n", c.k, c.logLikelihood,
                          c.parameters, c.bic, finding.chosenK == c.k ? "  chosen (lowest)" : "");
            text += line;
        }
        if (finding.backgroundProportion) {
            std::snprintf(line, sizeof line, "Background proportion %.3f\n",
                          *finding.backgroundProportion);
            text += line;
        }
    }
    text += "\nset             N   centre       mean axis    Fisher k  alpha95     S1     S2     "
            "S3\n";
    for (std::size_t s = 0; s < finding.sets.size(); ++s) {
        const FoundSet& set = finding.sets[s];
        const OrientationStatistics& statistics = outcome.statistics[s];
        const auto eigen = statistics.eigenvalues;
        // The widths follow the heading written above, so the two have to change together. The
        // strings made for the arguments are temporaries that live until snprintf has returned,
        // which is why their c_str pointers can be passed. Missing eigenvalues become three
        // dashes.
        std::snprintf(line, sizeof line, "%-12s %4zu   %-11s  %-11s  %8s  %7s  %5s  %5s  %5s\n",
                      set.name.c_str(), set.count, axisText(axisOfVector(set.centre)).c_str(),
                      axisText(statistics.fisher.mean).c_str(),
                      figureText(statistics.fisher.precision, 1).c_str(),
                      figureText(statistics.fisher.alpha95, 1).c_str(),
                      figureText(eigen ? StatisticFigure((*eigen)[0]) : std::nullopt, 3).c_str(),
                      figureText(eigen ? StatisticFigure((*eigen)[1]) : std::nullopt, 3).c_str(),
                      figureText(eigen ? StatisticFigure((*eigen)[2]) : std::nullopt, 3).c_str());
        text += line;
    }
    return text;
}
