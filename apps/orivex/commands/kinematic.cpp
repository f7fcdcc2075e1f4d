#include "apps/orivex/commands/kinematic.h"

#include "apps/batch/command_line.h"
#include "apps/orivex/commands/command_table.h"
#include "devices/byte_sink.h"
#include "devices/figure_canvas.h"
#include "platform/files.h"
#include "requests/data_input.h"
#include "requests/figure_request.h"
#include "requests/options.h"
#include "stereonet/analysis/kinematic.h"
#include "stereonet/analysis/kinematic_report.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/geometry.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/figure/choices.h"
#include "stereonet/figure/figure_data.h"
#include "stereonet/formats/orx_format.h"
#include "stereonet/formats/tables.h"
#include "stereonet/render/render_figure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>

using orivex::batch::CommandRunner;
using orivex::devices::FigureCanvas;
using orivex::devices::FigureFailure;
using orivex::devices::FigureFormat;
using orivex::devices::ReplacementSink;
using orivex::devices::figureFormatOfName;
using orivex::platform::InputFile;
using orivex::platform::ReplacementFile;

namespace orivex::commands {

namespace fs = std::filesystem;
using namespace stereonet;

namespace {

// The loader's own degrees per radian, so that an angle read back is the
// angle given (a plane on a limit stays on it).
constexpr double degrees = stereonet::degreesPerRadian;
// Intersections drawn one by one up to this many; the density of them above.
constexpr std::uint64_t pointLimit = 5000;
// The pairs a density of intersections is counted from at most: the pairs
// of every k-th plane beyond it.
constexpr std::uint64_t densityPairs = 2'000'000;

std::optional<double> numberOf(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

double angleOption(const char* option, const std::string& text, const char* accepted) {
    const auto value = numberOf(text);
    if (!value)
        refuse(std::string(option) + ": " + accepted);
    return *value;
}

KinematicSlope slopeOf(const KinematicOptions& o) {
    KinematicSlope slope;
    const std::string slopeWords = "must be DIPDIR/DIP in degrees, the dip direction 0 to under "
                                   "360, the dip above 0 to 90 (200/65)";
    const std::size_t slash = o.slope.find('/');
    if (o.slope.empty())
        refuse("--slope: is needed: DIPDIR/DIP of the slope face in degrees (200/65)");
    if (slash == std::string::npos)
        refuse("--slope: " + slopeWords);
    const auto dipDirection = numberOf(std::string_view(o.slope).substr(0, slash));
    const auto dip = numberOf(std::string_view(o.slope).substr(slash + 1));
    if (!dipDirection || !dip)
        refuse("--slope: " + slopeWords);
    slope.dipDirection = *dipDirection;
    slope.dip = *dip;
    if (o.friction.empty())
        refuse("--friction: is needed: the friction angle in degrees, above 0 to under 90");
    slope.friction = angleOption("--friction", o.friction, "must be above 0 to under 90 degrees");
    slope.lateral = angleOption("--lateral", o.lateral, "must be 0 to 90 degrees");
    slope.topplingLateral =
        angleOption("--toppling-lateral", o.topplingLateral, "must be 0 to 90 degrees");
    if (const auto refusal = kinematicSlopeRefusal(slope))
        refuse(*refusal);
    return slope;
}

std::vector<KinematicMode> modesOf(const std::string& text) {
    if (text.empty())
        return {allKinematicModes.begin(), allKinematicModes.end()};
    std::vector<KinematicMode> modes;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string word =
            lowerCase(text.substr(start, comma == std::string::npos ? comma : comma - start));
        const auto mode = kinematicModeOfWord(word);
        if (!mode)
            refuse("--mode: must be planar, wedge, flexural or direct, or several of them "
                   "separated by commas");
        if (std::find(modes.begin(), modes.end(), *mode) == modes.end())
            modes.push_back(*mode);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return modes;
}

int threadsOf(const std::string& text) {
    if (text.empty())
        return 0;
    const auto value = numberOf(text);
    if (!value || *value != std::trunc(*value) || *value < 1 || *value > 1024)
        refuse("--threads: must be a whole number, 1 to 1024");
    return static_cast<int>(*value);
}

RowCondition whereOf(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        refuse("--where: must be COLUMN=VALUE[,VALUE...], the rows whose cell in COLUMN is one "
               "of the values");
    RowCondition condition;
    condition.column = text.substr(0, equals);
    std::size_t start = equals + 1;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        condition.values.push_back(
            text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return condition;
}

// Where the figures go.
struct FigureOutputs {
    // One file of one mode, or a folder of one file a mode, or none.
    std::string path;
    bool folder = false;
    FigureFormat format = FigureFormat::Svg;
};

FigureOutputs outputsOf(const KinematicOptions& o, const CLI::App& command,
                        const std::vector<KinematicMode>& modes) {
    FigureOutputs outputs;
    std::optional<FigureFormat> format;
    if (command.count("--format") > 0) {
        format = figureFormatOfName(lowerCase(o.format));
        if (!format)
            refuse("--format: must be svg, pdf or png");
    }
    if (o.output.empty()) {
        if (format)
            refuse("--format: names the figures of -o FOLDER");
        return outputs;
    }
    if (o.output == "-")
        refuse("--output: must be a figure file (.svg, .pdf, .png) or a folder; the table goes "
               "to standard output");
    outputs.path = o.output;
    const auto ofPath = figureFormatOfPath(o.output);
    const bool existingFolder = fs::is_directory(o.output);
    if (ofPath && !existingFolder) {
        if (modes.size() != 1)
            refuse("--output: " + o.output +
                   " is one figure, of one mode: give --mode, or -o FOLDER for a figure of each");
        if (format && *format != *ofPath)
            refuse("--format: " + o.format + " does not match the output " + o.output);
        outputs.format = *ofPath;
        return outputs;
    }
    outputs.folder = true;
    outputs.format = format.value_or(FigureFormat::Svg);
    if (fs::exists(o.output) && !existingFolder)
        refuse("--output: " + o.output + ": is a file, not a folder");
    std::string folder = o.output;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const fs::path parent = fs::path(folder).parent_path();
    if (!existingFolder && !parent.empty() && !fs::is_directory(parent))
        refuse("--output: " + o.output + ": there is no folder " + parent.string());
    return outputs;
}

const char* extensionOf(FigureFormat format) {
    switch (format) {
    case FigureFormat::Svg:
        return "svg";
    case FigureFormat::Pdf:
        return "pdf";
    case FigureFormat::Png:
        return "png";
    }
    return "svg";
}

// The line of the first ordinary line datum of a data file: lines stand
// where the tests take planes. 0 when it cannot be told.
long lineOfFirstLine(const std::string& path, const TableOptions& table) {
    try {
        InputFile file(path);
        if (isTablePath(path)) {
            TableReader reader(file, table);
            DataLine datum;
            long line = 0;
            while (reader.next(datum, line))
                if (datum.symbolLetter == 'N' && datum.directionLetter == 'L')
                    return line;
            return 0;
        }
        readHeaderLine(file, 80);
        while (!atEndOfData(file)) {
            const long line = file.lineNumber();
            const DataLineRead read = readCheckedDataLine(file);
            if (read.line.symbolLetter == 'N' && read.line.directionLetter == 'L')
                return line;
        }
    } catch (const std::exception&) {
    }
    return 0;
}

// The data: every plane, the set each belongs to, the sets' names.
struct Planes {
    std::vector<KinematicPlane> all;
    std::vector<std::size_t> setOf;
    std::vector<std::string> setNames;
    std::vector<std::vector<KinematicPlane>> bySet;
    // The tables' other columns (a set, an ID, a locality), for --critical:
    // their names in the order first met, and each plane's cells of them.
    std::vector<std::string> extraNames;
    std::vector<std::vector<std::string>> extra;
};

Planes loadPlanes(const KinematicOptions& o, const TableOptions& table) {
    FigureDescription description;
    for (const std::string& path : o.dataPaths) {
        requireDataFile(path);
        FigureData data;
        data.path = path;
        data.table = table;
        data.by = o.by;
        for (const std::string& where : o.where)
            data.where.push_back(whereOf(where));
        description.data.push_back(std::move(data));
    }
    std::vector<std::unique_ptr<LoadedFigureSet>> loaded;
    try {
        FigureDataPaths paths;
        paths.standardInput = standardInputPath;
        paths.keepExtraColumns = !o.critical.empty();
        loaded = loadFigureData(description, paths);
    } catch (const FigureDataRefusal& refusal) {
        refuse(refusal.what());
    }
    Planes planes;
    for (const auto& set : loaded)
        for (const std::string& name : set->extraNames)
            if (std::find(planes.extraNames.begin(), planes.extraNames.end(), name) ==
                planes.extraNames.end())
                planes.extraNames.push_back(name);
    for (std::size_t s = 0; s < loaded.size(); ++s) {
        LoadedFigureSet& set = *loaded[s];
        planes.setNames.push_back(set.name);
        planes.bySet.emplace_back();
        bool lines = false;
        std::size_t index = 0;
        set.records.forEachRecord([&](const OrientationRecord& record) {
            // The record's cells in the columns of every table.
            if (!planes.extraNames.empty()) {
                std::vector<std::string> cells(planes.extraNames.size());
                if (index < set.extraCells.size())
                    for (std::size_t k = 0; k < set.extraNames.size(); ++k) {
                        const auto at = std::find(planes.extraNames.begin(),
                                                  planes.extraNames.end(), set.extraNames[k]);
                        cells[static_cast<std::size_t>(at - planes.extraNames.begin())] =
                            set.extraCells[index][k];
                    }
                if (record.pole)
                    planes.extra.push_back(std::move(cells));
            }
            ++index;
            if (!record.pole) {
                lines = true;
                return;
            }
            // The pole of a plane: trend = dip direction + 180, colatitude = dip.
            double dipDirection = std::fmod(record.azimuth * degrees + 180.0, 360.0);
            if (dipDirection < 0)
                dipDirection += 360.0;
            const KinematicPlane plane{dipDirection, record.colatitude * degrees};
            planes.all.push_back(plane);
            planes.setOf.push_back(s);
            planes.bySet.back().push_back(plane);
        });
        if (lines) {
            // The set's file: by itself, or the one file of every set.
            const std::string& path =
                o.dataPaths.size() == loaded.size() ? o.dataPaths[s] : o.dataPaths.front();
            const std::string shown = displayedPath(path);
            const long line = lineOfFirstLine(path == "-" ? standardInputPath : path, table);
            if (line > 0)
                throw Error(shown, line, "is a line; the kinematic tests take planes");
            throw Error(shown, "holds lines; the kinematic tests take planes");
        }
    }
    return planes;
}

std::string percentText(const KinematicCount& count) {
    const auto percent = percentPrimary(count);
    if (!percent)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, " (%.1f %%)", *percent);
    return text;
}

std::string zoneLabel(const char* zone, const KinematicCount& count, std::uint64_t of,
                      const char* what) {
    return std::string(zone) + ": " + std::to_string(of) + " of " + std::to_string(count.total) +
           " " + what + (std::string(zone) == "critical zone" ? percentText(count) : "");
}

void addRecord(LoadedFigureSet& set, double trend, double plunge, bool pole) {
    double azimuth = std::fmod(trend, 360.0);
    if (azimuth < 0)
        azimuth += 360.0;
    set.records.add({azimuth / degrees, (90.0 - plunge) / degrees, 1, pole});
    ++set.diagram.data.sampleSize;
    if (pole)
        ++set.diagram.data.planeCount;
}

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

const Colour otherColour{0.45, 0.45, 0.45};
const Colour primaryColour{0xD5 / 255.0, 0x5E / 255.0, 0x00 / 255.0};
const Colour secondaryColour{0x80 / 255.0, 0x6C / 255.0, 0x00 / 255.0};

// The figure of one mode: its zones and constructions, the poles or
// intersections over them with the critical ones highlighted, the counts
// in the legend.
void writeFigure(KinematicMode mode, const KinematicSlope& slope, const Planes& planes,
                 const std::vector<KinematicPlane>& intersecting, const KinematicCounts& counts,
                 bool setMeans, const std::string& path, FigureFormat format) {
    FigureDescription figure;
    std::string title = kinematicModeName(mode);
    title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    figure.net.title = title + ", slope " + numberText(slope.dipDirection) + "/" +
                       numberText(slope.dip) + ", friction " + numberText(slope.friction);
    FigureLayer zones;
    zones.kind = mode == KinematicMode::Planar     ? LayerKind::PlanarSliding
                 : mode == KinematicMode::Wedge    ? LayerKind::WedgeSliding
                 : mode == KinematicMode::Flexural ? LayerKind::FlexuralToppling
                                                   : LayerKind::DirectToppling;
    zones.kinematic = {slope.dipDirection,
                       slope.dip,
                       slope.friction,
                       slope.lateral,
                       slope.topplingLateral,
                       "",
                       ""};
    std::vector<std::unique_ptr<LoadedFigureSet>> sets;
    std::vector<FigureLayer> pointLayers;
    auto pointsOf = [&](std::unique_ptr<LoadedFigureSet> set, const std::string& label,
                        double size) {
        if (set->records.size() == 0)
            return;
        FigureLayer points;
        points.kind = LayerKind::Points;
        points.data = set->name;
        points.label = label + " (" + std::to_string(set->records.size()) + ")";
        points.colour = set->colour;
        points.symbol = SymbolShape::Circle;
        points.size = size;
        pointLayers.push_back(points);
        sets.push_back(std::move(set));
    };
    std::optional<FigureLayer> density;
    if (mode == KinematicMode::Planar || mode == KinematicMode::Flexural) {
        const KinematicCount& count =
            mode == KinematicMode::Planar ? counts.planar : counts.flexural;
        zones.kinematic.primaryLabel = zoneLabel("critical zone", count, count.primary, "planes");
        auto others = memoryFigureSet(figure, "poles", otherColour);
        auto critical = memoryFigureSet(figure, "critical poles", primaryColour);
        for (const KinematicPlane& plane : planes.all) {
            const KinematicZone zone = mode == KinematicMode::Planar
                                           ? planarSliding(plane, slope)
                                           : flexuralToppling(plane, slope);
            addRecord(zone == KinematicZone::Primary ? *critical : *others,
                      plane.dipDirection + 180.0, 90.0 - plane.dip, true);
        }
        pointsOf(std::move(others), "poles to planes", 1.0);
        pointsOf(std::move(critical), "critical poles", 1.4);
    } else {
        const bool wedge = mode == KinematicMode::Wedge;
        const KinematicCount& count = wedge ? counts.wedge : counts.direct;
        const char* what = setMeans ? "intersections of mean planes" : "intersections";
        zones.kinematic.primaryLabel = zoneLabel("critical zone", count, count.primary, what);
        zones.kinematic.secondaryLabel =
            zoneLabel(wedge ? "secondary zone (sliding on one plane)" : "oblique toppling", count,
                      count.secondary, what);
        auto zoneOf = [wedge](const KinematicIntersection& found) {
            return wedge ? found.wedge : found.direct;
        };
        if (counts.intersections <= pointLimit) {
            auto others = memoryFigureSet(figure, "intersections", otherColour);
            auto secondary = memoryFigureSet(figure, "secondary", secondaryColour);
            auto critical = memoryFigureSet(figure, "critical", primaryColour);
            forEachIntersection(intersecting, slope, [&](const KinematicIntersection& found) {
                const KinematicZone zone = zoneOf(found);
                addRecord(zone == KinematicZone::Primary     ? *critical
                          : zone == KinematicZone::Secondary ? *secondary
                                                             : *others,
                          found.line.trend, found.line.plunge, false);
                return true;
            });
            pointsOf(std::move(others), "intersections", 1.0);
            pointsOf(std::move(secondary), wedge ? "in the secondary zone" : "oblique", 1.2);
            pointsOf(std::move(critical), "critical intersections", 1.4);
        } else {
            // The density of the intersections, counted from the pairs of
            // every stride-th plane where there are too many pairs.
            std::size_t stride = 1;
            const std::size_t n = intersecting.size();
            while (static_cast<double>(n / stride) * (n / stride) / 2 > densityPairs)
                ++stride;
            auto all = memoryFigureSet(figure, "intersections", otherColour);
            forEachIntersectionSampled(
                intersecting, stride, slope, [&](const KinematicIntersection& found) {
                    addRecord(*all, found.line.trend, found.line.plunge, false);
                    return true;
                });
            FigureLayer layer;
            layer.kind = LayerKind::Density;
            layer.data = all->name;
            layer.method = DensityMethod::Cone;
            layer.drawing = DensityDrawing::Lines;
            layer.colourMap = ColourMap::Grey;
            layer.label = stride == 1 ? "density of the intersections"
                                      : "density of the intersections of every " +
                                            std::to_string(stride) + "th plane";
            density = layer;
            sets.push_back(std::move(all));
        }
    }
    if (density)
        figure.layers.push_back(*density);
    figure.layers.push_back(zones);
    for (const FigureLayer& layer : pointLayers)
        figure.layers.push_back(layer);
    std::vector<FigureSet> figureSets = figureSetsOf(sets);

    ReplacementFile output(path);
    ReplacementSink sink(output);
    FigureCanvas canvas(sink, figureOptionsOf(figure, format), path);
    renderFigure(figure, figureSets, canvas);
    output.commit();
}

// The critical planes and intersections, one row each, with the mode and
// zone: streamed, so that the rows of billions of pairs take no memory.
void writeCritical(const std::string& path, const std::vector<KinematicMode>& modes,
                   const KinematicSlope& slope, const Planes& planes,
                   const std::vector<KinematicPlane>& intersecting, bool setMeans) {
    ReplacementFile output(path);
    std::string buffer = "mode,zone,kind,set,first,second,dip_direction,dip,trend,plunge";
    // The tables' other columns after them, on the rows of planes.
    const std::string noExtra(planes.extraNames.size(), ',');
    auto csvCell = [](const std::string& cell) {
        if (cell.find_first_of(",\"\r\n") == std::string::npos)
            return cell;
        std::string quoted = "\"";
        for (char c : cell)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        return quoted + "\"";
    };
    for (const std::string& name : planes.extraNames)
        buffer += "," + csvCell(name);
    buffer += "\n";
    auto flush = [&](bool always) {
        if (always || buffer.size() > (1u << 20)) {
            output.write(buffer);
            buffer.clear();
        }
    };
    auto has = [&](KinematicMode mode) {
        return std::find(modes.begin(), modes.end(), mode) != modes.end();
    };
    char row[256];
    auto planeRows = [&](const char* mode, auto test) {
        for (std::size_t i = 0; i < planes.all.size(); ++i) {
            const KinematicZone zone = test(planes.all[i], slope);
            if (zone == KinematicZone::None)
                continue;
            std::snprintf(row, sizeof row, "%s,%s,plane,%s,%zu,,%.2f,%.2f,,", mode,
                          kinematicZoneWord(zone), planes.setNames[planes.setOf[i]].c_str(), i + 1,
                          planes.all[i].dipDirection, planes.all[i].dip);
            buffer += row;
            if (i < planes.extra.size())
                for (const std::string& cell : planes.extra[i])
                    buffer += "," + csvCell(cell);
            else
                buffer += noExtra;
            buffer += "\n";
            flush(false);
        }
    };
    if (has(KinematicMode::Planar))
        planeRows("planar", planarSliding);
    if (has(KinematicMode::Flexural))
        planeRows("flexural", flexuralToppling);
    if (has(KinematicMode::Direct))
        planeRows("direct-base", directTopplingBase);
    const bool wedge = has(KinematicMode::Wedge);
    const bool direct = has(KinematicMode::Direct);
    if (wedge || direct)
        forEachIntersection(intersecting, slope, [&](const KinematicIntersection& found) {
            auto add = [&](const char* mode, KinematicZone zone) {
                if (zone == KinematicZone::None)
                    return;
                const std::string first =
                    setMeans ? planes.setNames[found.first] : std::to_string(found.first + 1);
                const std::string second =
                    setMeans ? planes.setNames[found.second] : std::to_string(found.second + 1);
                const std::string set = setMeans ? ""
                                        : planes.setOf[found.first] == planes.setOf[found.second]
                                            ? planes.setNames[planes.setOf[found.first]]
                                            : "";
                std::snprintf(row, sizeof row, "%s,%s,intersection,%s,%s,%s,,,%.2f,%.2f", mode,
                              kinematicZoneWord(zone), set.c_str(), first.c_str(), second.c_str(),
                              found.line.trend, found.line.plunge);
                buffer += row;
                buffer += noExtra;
                buffer += "\n";
                flush(false);
            };
            if (wedge)
                add("wedge", found.wedge);
            if (direct)
                add("direct", found.direct);
            return true;
        });
    flush(true);
    output.commit();
}

void run(const KinematicOptions& o, const CLI::App& command, std::ostream& out) {
    if (o.dataPaths.empty())
        refuse("kinematic: needs a data file of planes (or - for standard input)");
    const KinematicSlope slope = slopeOf(o);
    const std::vector<KinematicMode> modes = modesOf(o.modes);
    const int threads = threadsOf(o.threads);
    const stereonet::ScopedExecution execution(threads);
    const FigureOutputs outputs = outputsOf(o, command, modes);
    if (!o.critical.empty()) {
        if (o.critical == "-")
            refuse("--critical: must be a file; standard output takes the table");
        if (!outputs.path.empty() && sameFile(o.critical, outputs.path))
            refuse("--critical " + o.critical + ": is also the file of --output");
    }
    for (const std::string& path : o.dataPaths) {
        if (!o.critical.empty() && path != "-" && sameFile(o.critical, path))
            refuse("--critical " + o.critical + ": is the data file being read");
        if (!outputs.folder && !outputs.path.empty() && path != "-" && sameFile(outputs.path, path))
            refuse("--output " + outputs.path + ": is the data file being read");
    }
    const std::size_t stdinCount = std::count(o.dataPaths.begin(), o.dataPaths.end(), "-");
    if (stdinCount > 1)
        refuse("-: standard input can be read once");
    const TableOptions table = orivex::commands::tableOptions(
        o.table, [&](const char* name) { return command.count(name) > 0; });

    const Planes planes = loadPlanes(o, table);
    const bool severalSets = planes.setNames.size() > 1;
    if (o.setMeans && !severalSets)
        refuse("--set-means: needs two or more data sets (--by COLUMN, or several files)");
    std::vector<KinematicPlane> means;
    if (o.setMeans)
        for (const auto& set : planes.bySet)
            if (!set.empty())
                means.push_back(meanPlane(set));
    const std::vector<KinematicPlane>& intersecting = o.setMeans ? means : planes.all;

    KinematicReport report;
    report.slope = slope;
    report.modes = modes;
    report.setMeans = o.setMeans;
    report.all = o.setMeans ? kinematicCounts(planes.all, means, slope, threads)
                            : kinematicCounts(planes.all, slope, threads);
    if (severalSets && !o.setMeans)
        for (std::size_t s = 0; s < planes.setNames.size(); ++s)
            report.sets.emplace_back(planes.setNames[s],
                                     kinematicCounts(planes.bySet[s], slope, threads));

    if (!o.critical.empty())
        writeCritical(o.critical, modes, slope, planes, intersecting, o.setMeans);
    if (!outputs.path.empty()) {
        if (outputs.folder)
            fs::create_directory(outputs.path);
        for (KinematicMode mode : modes) {
            const std::string path =
                outputs.folder ? (fs::path(outputs.path) / (std::string(kinematicModeWord(mode)) +
                                                            "." + extensionOf(outputs.format)))
                                     .string()
                               : outputs.path;
            writeFigure(mode, slope, planes, intersecting, report.all, o.setMeans, path,
                        outputs.format);
        }
    }
    out << (o.json ? kinematicJson(report) : kinematicText(report));
    out.flush();
}

} // namespace

CLI::App* addKinematicCommand(CLI::App& app, KinematicOptions& o) {
    CLI::App* command = app.add_subcommand(
        "kinematic", "Kinematic analysis of a rock slope: planar and wedge sliding, flexural "
                     "and direct toppling of the planes of the data and their intersections");
    command
        ->add_option("DATA", o.dataPaths,
                     "Data files of planes (.ORX, or tables .csv .tsv .txt); - reads standard "
                     "input")
        ->type_name("");
    command
        ->add_option("--slope", o.slope,
                     "The slope face: dip direction (0 to under 360) and dip (above 0 to 90) in "
                     "degrees; needed")
        ->type_name("DIPDIR/DIP");
    command
        ->add_option("--friction", o.friction,
                     "The friction angle of the discontinuities, above 0 to under 90 degrees; "
                     "needed")
        ->type_name("PHI");
    command
        ->add_option("--lateral", o.lateral,
                     "Planar sliding: the lateral limits about the face's dip direction, 0 to 90 "
                     "degrees (default 20)")
        ->type_name("DEG");
    command
        ->add_option("--toppling-lateral", o.topplingLateral,
                     "Flexural and direct toppling: their lateral limits, 0 to 90 degrees "
                     "(default 30)")
        ->type_name("DEG");
    command
        ->add_option("--mode", o.modes,
                     "planar, wedge, flexural or direct, or several separated by commas "
                     "(default all four)")
        ->type_name("MODES");
    command->add_flag("--json", o.json, "Print the counts as JSON instead of a table");
    command
        ->add_option("-o,--output", o.output,
                     "Figures: a FOLDER receiving MODE.svg for each mode (made if it is not "
                     "there), or FILE.svg, FILE.pdf or FILE.png of one --mode")
        ->type_name("OUT");
    command->add_option("--format", o.format, "svg, pdf or png: the figures of -o FOLDER")
        ->type_name("EXT");
    command
        ->add_option("--critical", o.critical,
                     "Write the critical planes and intersections, with the mode and zone of "
                     "each, as a table (FILE.csv)")
        ->type_name("FILE");
    command
        ->add_option("--by", o.by,
                     "A table: one data set for each value of the COLUMN, counted on its own too")
        ->type_name("COLUMN");
    orivex::commands::addWhereOption(*command, o.where, "A table: only the rows");
    command->add_flag("--set-means", o.setMeans,
                      "Intersect only the mean planes of the data sets (--by or several files), "
                      "not every pair of planes");
    command
        ->add_option("--threads", o.threads,
                     "Threads that test the pairs of planes, 1 to 1024 (default: every core)")
        ->type_name("N");
    orivex::commands::addTableOptions(*command, o.table);
    return command;
}

int runKinematic(const KinematicOptions& o, const CLI::App& command, std::ostream& out,
                 std::ostream& err) {
    return orivex::batch::exitCodeOf("orivex", "kinematic", err, [&] {
        try {
            run(o, command, out);
        } catch (const FigureFailure& failure) {
            throw SystemFailure{failure.what()};
        }
    });
}

BatchCommand kinematicCommand() {
    return {"kinematic", [](CLI::App& app) -> CommandRunner {
                auto o = std::make_shared<KinematicOptions>();
                CLI::App* command = addKinematicCommand(app, *o);
                return [o, command](std::ostream& out, std::ostream& err, bool run) {
                    return run ? runKinematic(*o, *command, out, err) : 0;
                };
            }};
}

} // namespace orivex::commands
