/*
 * Computes the statistics of one data file and writes them as a text report or as JSON.
 * statisticsOfDataFile loads the data in one of two ways: a large file is streamed, its tensor
 * summed during the load and its records read again later, while other data are kept in memory.
 * Both ways end in dataStatistics, and when a grid path is given the density matrix is written
 * there as a table. The FileStatistics returned carries the settings used, which statisticsText
 * and statisticsJson need beside the figures.
 */
#include "requests/stats_request.h"

#include "requests/refusal.h"

#include "platform/files.h"
#include "requests/data_input.h"
#include "requests/progress_line.h"
#include "stereonet/core/errors.h"
#include "stereonet/diagram/density_table.h"
#include "stereonet/diagram/load_data.h"
#include "stereonet/diagram/statistics_json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

using orivex::platform::ReplacementFile;

using namespace stereonet;
using json = nlohmann::ordered_json;

namespace {

// The value rounded to decimals; a value that rounds to 0 from below is
// written 0, not -0.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // The text after the minus sign is all zeros and points exactly when strspn reaches its end.
    // With 2 decimals -0.004 prints as -0.00 and returns 0.00, while -0.5 prints as -0.50, where
    // the span stops at the 5, and keeps its sign.
    if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1))
        return text + 1;
    return text;
}
// The unit of the density as the report names it, and the word after a
// multiple of it.
std::string densityUnit(DensityMethod method) {
    return std::string(densityMethodUnit(method));
}

std::string multipleWord(DensityMethod method) {
    return isSigmaMethod(method) ? "sigma" : "times";
}

// What the density line says of the estimate after its unit: "Kamb cap of
// 12.34 deg, S = 3.00", "Fisher kernel, k = 5.00, S = 3.00".
std::string estimateText(const FileStatistics& file, const DensitySummary& d) {
    const DensityMethodDescriptor& method = describeDensityMethod(d.method);
    std::string text(method.estimate);
    text += method.kernel == DensityKernel::Fisher ? ", k = " + fixed(d.kappa, 2)
                                                   : " of " + fixed(d.coneAngle, 2) + " deg";
    text += method.estimateNote;
    if (method.sigma)
        text += ", S = " + fixed(file.settings.sigma, 2);
    return text;
}

std::string fileName(const std::string& path) {
    return path == "-" ? "standard input" : std::filesystem::path(path).filename().string();
}

// A figure as text: its value, or why it has none.
std::string figureText(const StatisticFigure& figure, int decimals) {
    if (!figure)
        return "undefined";
    if (std::isinf(*figure))
        return *figure > 0.0 ? "infinite" : "-infinite";
    return fixed(*figure, decimals);
}

// Text already at the width comes back whole, not cut, so an overlong label pushes the value to
// the right instead of losing characters. The width counts bytes.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string rightAligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// One line of the report: a label in a column of its own, then the value.
std::string row(const std::string& label, const std::string& value) {
    return "  " + padded(label, 36) + value + "\n";
}

// The widths fit a trend up to 360.00 and a plunge up to 90.00, so axes written below one another
// line up.
std::string axisText(const Axis& axis) {
    return "trend " + rightAligned(fixed(axis.trend, 2), 6) + " deg, plunge " +
           rightAligned(fixed(axis.plunge, 2), 5) + " deg";
}

json fileJson(const FileStatistics& file) {
    json result;
    result["file"] = fileName(file.path);
    result["path"] = file.path;
    // The figures need a name of their own: items() refers to the object it is called on, and a
    // temporary made in the loop's head could be gone before the first turn. Copying them after
    // file and path keeps those two in front, as ordered_json preserves insertion order.
    const json figures = statisticsJsonObject(file.statistics, file.settings);
    for (const auto& [key, value] : figures.items())
        result[key] = value;
    return result;
}

} // namespace

FileStatistics statisticsOfDataFile(const std::string& path, DiagramSettings settings, int maxima,
                                    const std::optional<std::string>& gridPath,
                                    const TableOptions& table, std::uint64_t streamedFileSize) {
    // These overwrite the caller's choice in the local copy, so the figures are of a contoured
    // diagram on the lower hemisphere, and it is this changed copy that goes into result.settings.
    settings.figure = Figure::Contoured;
    settings.hemisphere = Hemisphere::Lower;
    settings.dataFileName = path == "-" ? path : std::filesystem::path(path).filename().string();
    Diagram diagram = prepareDiagram(settings);
    // A large file is read again at every pass rather than held in memory,
    // as orivex plot reads it; standard input is spooled first (DataInput).
    DataInput input(path, streamedFileSize);
    const bool streamed = input.streamed();
    MemoryRecords records;
    DiscardingSink discarded;
    // The tensor of a streamed file is summed as the data are loaded, so
    // that the file is read twice in all: the loading, and one pass for the
    // density and the Fisher sums. Data held in memory are summed there.
    TensorSumSink summed(&discarded, 0,
                         settings.terzaghi.has_value() || table.weightColumn.has_value());
    // Just one of the two sinks receives the data. The cast gives both branches the common type
    // RecordSink&, which the conditional needs as the sinks are of different classes.
    RecordSink& kept = streamed ? static_cast<RecordSink&>(summed) : records;
    const std::string tableSummary = loadDataFile(input, path, table, diagram, kept);
    FileStatistics result;
    result.tableSummary = tableSummary;
    result.path = path;
    result.settings = settings;
    std::optional<ReplacementFile> grid;
    // Made after the loading, so data that fail to load leave no grid file begun, and committed
    // below only once the whole table is written.
    if (gridPath)
        grid.emplace(*gridPath);
    // dataStatistics gets the matrix by pointer and densityGridTable reads it after the block,
    // hence it is declared outside.
    auto contoured = std::make_unique<DensityMatrix>();
    {
        // The passes over the data after the loading: one over a file read
        // again, two over the data in memory.
        ProgressLine counting("counting " + displayedPath(path));
        // sampleSize is known only after loadDataFile. It is signed, and a negative one would turn
        // into a huge unsigned total. For 1000 data the total told is 1000 when streamed and 2000
        // in memory, where two passes are made.
        const auto sampleSize = static_cast<std::uint64_t>(std::max(0, diagram.data.sampleSize));
        const CountProgress told =
            countProgress(counting, streamed ? sampleSize : dataStatisticsPasses * sampleSize);
        if (streamed) {
            const TensorSum tensor = summed.tensor();
            // The later passes work from a copy of the diagram as the loading left it, apart from
            // the one handed to dataStatistics. It is declared before again and so outlives it.
            const Diagram loaded = diagram;
            DataFileRecords again = input.laterPasses(
                loaded, input.holdsTable(path, table) ? std::optional(table) : std::nullopt);
            result.statistics =
                dataStatistics(diagram, again, maxima, contoured.get(), told, tensor);
        } else {
            result.statistics = dataStatistics(diagram, records, maxima, contoured.get(), told);
        }
    }
    if (grid) {
        // Without a density the table is its header alone, and the matrix is not read.
        grid->write(result.statistics.density ? densityGridTable(diagram, *contoured)
                                              : densityGridTableHeader);
        grid->commit();
    }
    return result;
}

std::string statisticsText(const FileStatistics& file) {
    const DataStatistics& s = file.statistics;
    const OrientationStatistics& o = s.orientation;
    std::ostringstream out;
    out << fileName(file.path) << "\n";
    out << row("Data", std::to_string(o.count) + " (" + std::to_string(s.lines) + " lines, " +
                           std::to_string(s.planes) + " poles to planes); " +
                           std::to_string(s.specialLeftOut) + " special data left out");
    if (s.weightTotal)
        out << row("Weighted", "N = " + fixed(*s.weightTotal, 4) + ", the sum of the weights");
    if (file.settings.rotation)
        out << row("Rotated about",
                   axisText({file.settings.rotation->trend, file.settings.rotation->plunge}) +
                       ", by " + fixed(file.settings.rotation->angle, 2) + " deg");
    // The code below dereferences eigenvalues and eigenvectors without a further test and depends
    // on this early return.
    if (!o.eigenvalues || !o.eigenvectors) {
        out << row("Figures", "undefined: no ordinary data");
        return out.str();
    }
    out << "\n";
    out << "  " << padded("Orientation tensor", 36) << "eigenvalue  axis\n";
    for (int k = 0; k < 3; ++k) {
        // An axis can be missing on its own, since a repeated eigenvalue has no single direction;
        // the eigenvalue is printed all the same.
        const std::optional<Axis>& axis = (*o.eigenvectors)[k];
        out << row("  S" + std::to_string(k + 1),
                   fixed((*o.eigenvalues)[k], 6) + "    " +
                       (axis ? axisText(*axis) : "undefined (a repeated eigenvalue)"));
    }
    out << row("Fabric shape K (Woodcock 1977)", figureText(o.woodcockK, 3));
    out << row("Fabric strength C (Woodcock 1977)", figureText(o.woodcockC, 3));
    if (!o.girdle || !o.girdlePole) {
        out << row("Girdle (best-fit great circle)", "undefined (S2 = S3)");
        out << row("Girdle pole (fold axis of poles)", "undefined");
    } else {
        const OrientationStatistics::Girdle& g = *o.girdle;
        out << row("Girdle (best-fit great circle)",
                   "dip direction " + rightAligned(fixed(g.dipDirection, 2), 6) + " deg, dip " +
                       rightAligned(fixed(g.dip, 2), 5) + " deg");
        out << row("", "strike " + rightAligned(fixed(g.strike, 2), 6) +
                           " deg (right-hand rule), dip " + rightAligned(fixed(g.dip, 2), 5) +
                           " deg");
        out << row("Girdle pole (fold axis of poles)", axisText(*o.girdlePole));
    }
    out << row("Bingham k1 (axis S3)", figureText(o.bingham.k1, 3));
    out << row("Bingham k2 (axis S2)", figureText(o.bingham.k2, 3));

    const FisherStatistics& f = o.fisher;
    out << "\n";
    out << "  Fisher statistics, data turned to the side of S1\n";
    out << row("  mean direction", f.mean ? axisText(*f.mean) : "undefined");
    out << row("  resultant length R", figureText(f.resultant, 4));
    out << row("  R / N", figureText(f.resultantOverN, 6));
    out << row("  precision k", figureText(f.precision, 3));
    // The unit is added only to a figure that exists, so a missing one reads undefined and not
    // undefined deg.
    out << row("  alpha95", figureText(f.alpha95, 2) + (f.alpha95 ? " deg" : ""));
    out << row("  spherical variance", figureText(f.sphericalVariance, 6));

    if (o.kent) {
        const KentEllipse& e = *o.kent;
        auto semiAxis = [](const StatisticFigure& angle) {
            return angle ? rightAligned(fixed(*angle, 2), 6) + " deg along " : "undefined, along ";
        };
        out << "\n";
        const double percent = e.level * 100.0;
        // A whole percentage is written without decimals, others with one: a level of 0.95 gives
        // 95, one of 0.975 gives 97.5, which differs from its nearbyint of 98.
        out << "  Kent (1982) " << fixed(percent, std::nearbyint(percent) == percent ? 0 : 1)
            << " % confidence ellipse of the mean\n";
        out << row("  mean direction", axisText(e.mean));
        out << row("  major semi-axis", semiAxis(e.majorSemiAxis) + axisText(e.majorAxis));
        out << row("  minor semi-axis", semiAxis(e.minorSemiAxis) + axisText(e.minorAxis));
        out << row("  kappa, beta (moment estimates)",
                   figureText(e.kappa, 3) + ", " + figureText(e.beta, 3));
    }

    if (s.density) {
        const DensitySummary& d = *s.density;
        out << "\n";
        const std::string times = multipleWord(d.method);
        out << "  Density, " << densityUnit(d.method) << " (" << estimateText(file, d) << ", grid "
            << file.settings.gridSize;
        if (describeDensityMethod(d.method).smooths)
            out << ", " << (file.settings.average ? "averaged" : "not averaged");
        out << ")\n";
        out << row("  maximum", fixed(d.maximum.value, 3) + " at " + axisText(d.maximum.axis));
        out << row("  maximum concentration",
                   std::to_string(d.concentration.maxConcentration) +
                       (isSigmaMethod(d.method) ? " sigma" : " times uniform"));
        out << "  " << padded("  local maxima", 36) << "  value  axis\n";
        for (std::size_t k = 0; k < d.peaks.size(); ++k)
            out << row("    " + std::to_string(k + 1), rightAligned(fixed(d.peaks[k].value, 3), 7) +
                                                           "  " + axisText(d.peaks[k].axis));
        out << "  " << padded("  area per class", 36) << "per cent of the area\n";
        // Classes above the greatest concentration are left out, and k stays below
        // concentrationClasses. The last class is open upwards: were there 10 classes, a maximum
        // of 12 would stop at k = 9, written as 9 or more, while a maximum of 4 would end with 4
        // to 5.
        const int last = std::min(d.concentration.maxConcentration, concentrationClasses - 1);
        for (int k = 0; k <= last; ++k)
            out << row("    " + std::to_string(k) +
                           (k == concentrationClasses - 1
                                ? " or more " + times
                                : " to " + std::to_string(k + 1) + " " + times),
                       rightAligned(fixed(d.concentration.areaPercent[k], 2), 6));
        out << "  " << padded("  area at or above a level", 36) << "per cent of the area\n";
        // Areas and labels are paired by index, so file.settings must be the settings the density
        // was computed with, as statisticsOfDataFile stores them.
        for (std::size_t k = 0; k < d.levelAreaPercent.size(); ++k)
            out << row("    " + file.settings.contourLevels[k].label + " " + times,
                       rightAligned(fixed(d.levelAreaPercent[k], 2), 6));
    }
    return out.str();
}

std::string statisticsJson(const std::vector<FileStatistics>& files) {
    json document;
    // One file gives a bare object and several an array, so readers must expect both forms; an
    // empty list gives an empty array.
    if (files.size() == 1) {
        document = fileJson(files.front());
    } else {
        document = json::array();
        for (const FileStatistics& file : files)
            document.push_back(fileJson(file));
    }
    return document.dump(2) + "\n";
}
