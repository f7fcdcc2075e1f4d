/*
 * Turns tables of faults into figures, by two routes. plotFaultTable checks the options, has one
 * table read and analysed by analysedFaultTable, and hands the report to drawFaultFigure, which
 * builds the layers and their sets in memory. completeFaultLayers instead fills the fault layers
 * of a description that already exists, from the table each one names. Both routes use
 * figureFaultsOf and rightDihedraValues, so a layer carries its faults and values in the same form
 * either way. Layers and sets are tied by name alone, so the two must be spelt alike.
 */
#include "requests/fault_figure.h"

#include "platform/files.h"
#include "requests/data_input.h"
#include "requests/figure_request.h"
#include "requests/options.h"
#include "requests/refusal.h"
#include "stereonet/core/density_peaks.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/geometry.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/figure/choices.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

using orivex::devices::FigureFormat;

using orivex::platform::InputFile;

using namespace stereonet;

namespace {

// The palette's colours, by name.
Colour paletteColour(int index) {
    // The index is used unchecked and must be a place in the palette, as the constants below are.
    return setPalette()[static_cast<std::size_t>(index)];
}
constexpr int orange = 0;
constexpr int skyBlue = 1;
constexpr int bluishGreen = 2;
constexpr int blue = 4;
constexpr int vermilion = 5;
constexpr int reddishPurple = 6;

// A line or pole of a set made in memory; counted in the set's sample only
// when counts, so that the header's number is that of the faults.
void addAxis(LoadedFigureSet& set, const Vector3& v, bool pole, bool counts) {
    // The record takes radians, and the angle from the vertical instead of the plunge: trend 90
    // and plunge 30 become about 1.571 and 1.047.
    const TrendPlunge line = lineOfVector(v);
    set.records.add(
        {line.trend / degreesPerRadian, (90.0 - line.plunge) / degreesPerRadian, 1, pole});
    if (counts) {
        ++set.diagram.data.sampleSize;
        if (pole)
            ++set.diagram.data.planeCount;
    }
}

FigureLayer pointsLayer(const std::string& data, const std::string& label, Colour colour,
                        SymbolShape symbol, double size, bool filled) {
    FigureLayer layer;
    layer.kind = LayerKind::Points;
    layer.data = data;
    layer.label = label;
    layer.colour = colour;
    layer.symbol = symbol;
    layer.size = size;
    layer.filled = filled;
    return layer;
}

std::string stemOf(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

} // namespace

std::shared_ptr<const DensityMatrix> rightDihedraValues(std::span<const Fault> faults, int grid) {
    // The caller's grid decides the nodes, so the matrix fits only a layer with the same grid.
    const DiagramGeometry geometry = prepareDiagramGeometry(100.0, grid);
    auto values = std::make_shared<DensityMatrix>();
    const double s = geometry.nodeSpacing;
    const int c = geometry.centreIndex;
    for (int j = 1; j <= geometry.lastIndex; ++j)
        for (int i = 1; i <= geometry.lastIndex; ++i) {
            // Nodes are numbered from 1 and measured from the centre node: with the centre at 11
            // and a spacing of 10, node 13 lies 20 to the east.
            const double east = (i - c) * s;
            // For a radius of 100 the limit below is about 141.3, just inside the full 141.4,
            // where the whole rim stands for a single direction.
            const double north = (j - c) * s;
            // The equal-area projection reaches the whole sphere within
            // sqrt 2 times the radius; the corners beyond stay 0.
            if (std::hypot(east, north) >= geometry.radius * std::numbers::sqrt2 * 0.999)
                continue;
            const Direction d = unprojectEqualArea(geometry, east, north);
            // The colatitude is counted from straight down: 0 gives (0, 0, -1). Past 90 degrees
            // the third component turns positive, which is how nodes outside the primitive circle
            // reach the other hemisphere.
            const Vector3 x{std::sin(d.colatitude) * std::sin(d.azimuth),
                            std::sin(d.colatitude) * std::cos(d.azimuth), -std::cos(d.colatitude)};
            values->at(i, j) = static_cast<float>(rightDihedraPercent(faults, x));
        }
    return values;
}

// The order of the faults is kept, since misfits are worked out from the same list and stored
// beside the result in the layer.
std::vector<FigureFault> figureFaultsOf(std::span<const Fault> faults) {
    std::vector<FigureFault> result;
    result.reserve(faults.size());
    for (const Fault& fault : faults)
        result.push_back({fault.dipDirection, fault.dip, fault.slip});
    return result;
}

void completeFaultLayers(FigureDescription& figure, const FigureDataPaths& paths) {
    for (std::size_t i = 0; i < figure.layers.size(); ++i) {
        FigureLayer& layer = figure.layers[i];
        // A layer that already has its faults is left as it is, and its table is not read for it.
        if (!isFaultLayer(layer.kind) || !layer.faults.empty())
            continue;
        FigureData* found = nullptr;
        // Sets split by a column are passed over. An unnamed set goes by its file's stem, so
        // "field/north.csv" answers to "north". The search runs to the end, so of several matches
        // the last is taken.
        for (FigureData& data : figure.data)
            if (data.by.empty() &&
                (data.name.empty() ? stemOf(data.path) : data.name) == layer.data)
                found = &data;
        if (!found)
            throw Error("layer[" + std::to_string(i + 1) + "].data",
                        "a fault layer draws the faults of a data file of its own name, and there "
                        "is none " +
                            layer.data);
        // This changes the description itself, not a copy, so whoever loads the same set
        // afterwards sees it too. It must come before the table options are copied below.
        found->table.planesOnly = true;
        const std::string path = found->path == "-" ? paths.standardInput : found->path;
        InputFile file;
        // Held files are looked up by the path as the description gives it, "-" included, not by
        // the path put in its place for standard input.
        const auto held = paths.heldFiles.find(found->path);
        if (held != paths.heldFiles.end())
            file.openBytes(held->second, found->path, 1);
        else
            file.open(path);
        FaultTableOptions options;
        options.table = found->table;
        const std::vector<Fault> faults = readFaultTable(file, options);
        layer.faults = figureFaultsOf(faults);
        // The grid is the layer's own, so that the values match the nodes the layer is described
        // with.
        if (layer.kind == LayerKind::RightDihedra)
            layer.values = rightDihedraValues(faults, layer.grid);
        if (layer.kind == LayerKind::Misfits) {
            // Tested before the inversion, so that the message can name the layer and the number
            // of faults found. Layers are counted from 1 in messages: index 0 is layer[1].
            if (faults.size() < fewestFaultsForInversion)
                throw Error("layer[" + std::to_string(i + 1) + "]",
                            "misfits are those of the stress inverted from " +
                                std::to_string(fewestFaultsForInversion) +
                                " faults or more; " + layer.data + " has " +
                                std::to_string(faults.size()));
            // The stress is inverted from the very faults it is then compared with; it serves the
            // misfits only and is not kept.
            layer.misfits = misfitAngles(faults, invertStress(faults));
        }
    }
}

void drawFaultFigure(const FigureDescription& base, const FaultReport& report,
                     const FaultFigureLayers& layers, const std::string& outputPath,
                     FigureFormat format) {
    // Only the net and page are copied, so layers already in base do not appear in the figure.
    FigureDescription figure;
    figure.net = base.net;
    figure.page = base.page;
    std::vector<std::unique_ptr<LoadedFigureSet>> sets;
    // The faults' poles: the set every fault layer names, and the header's
    // count.
    auto faults = memoryFigureSet(figure, "faults", Colour{});
    // Each fault adds one pole, and these are the only records here that count towards the sample.
    for (const Fault& fault : report.faults)
        addAxis(*faults, hangingWallNormal(fault.dipDirection, fault.dip), true, true);
    // Ownership passes to sets here, so the pointer is empty from now on; the layers refer to the
    // set by its name.
    sets.push_back(std::move(faults));
    // Converted once, then copied into each fault layer by the lambda below.
    const std::vector<FigureFault> drawn = figureFaultsOf(report.faults);
    auto faultLayer = [&](LayerKind kind, const std::string& label) {
        FigureLayer layer;
        layer.kind = kind;
        layer.data = "faults";
        layer.label = label;
        layer.faults = drawn;
        return layer;
    };
    // The blocks from here on fix the order of figure.layers: dihedra, circles, Hoeppener plot,
    // axes, then stress.
    if (layers.dihedra) {
        FigureLayer dihedra = faultLayer(LayerKind::RightDihedra, "right dihedra");
        dihedra.drawing = DensityDrawing::Both;
        dihedra.colourMap = ColourMap::Grey;
        dihedra.values = rightDihedraValues(report.faults, dihedra.grid);
        dihedra.colour = Colour{0.3, 0.3, 0.3};
        figure.layers.push_back(dihedra);
    }
    if (layers.faults) {
        FigureLayer circles = faultLayer(LayerKind::Faults, "faults and slip (hanging wall)");
        circles.colour = Colour{0.15, 0.15, 0.15};
        figure.layers.push_back(circles);
    }
    if (layers.hoeppener) {
        FigureLayer poles = faultLayer(LayerKind::Hoeppener, "Hoeppener plot");
        poles.colour = Colour{0.15, 0.15, 0.15};
        figure.layers.push_back(poles);
    }
    // Makes one set of uncounted lines, not poles. A points layer must repeat the name given here
    // to find them. With 30 faults the header's count stays 30, though 30 P axes and 30 T axes are
    // added.
    auto axesSet = [&](const std::string& name, const std::vector<Vector3>& axes) {
        auto set = memoryFigureSet(figure, name, Colour{});
        for (const Vector3& axis : axes)
            addAxis(*set, axis, false, false);
        sets.push_back(std::move(set));
    };
    if (layers.faults) {
        // One P and one T axis for each entry of the report; filled and open circles tell them
        // apart as well as colour.
        std::vector<Vector3> p;
        std::vector<Vector3> t;
        for (const KinematicAxes& axes : report.axes) {
            p.push_back(axes.p);
            t.push_back(axes.t);
        }
        axesSet("P axes", p);
        axesSet("T axes", t);
        figure.layers.push_back(pointsLayer("P axes", "P axes (shortening)", paletteColour(blue),
                                            SymbolShape::Circle, 1.2, true));
        figure.layers.push_back(pointsLayer("T axes", "T axes (extension)",
                                            paletteColour(vermilion), SymbolShape::Circle, 1.2,
                                            false));
        // Each of the population's three axes gets a set of its own, because colour and symbol
        // belong to a layer and a layer names one set. Their size of 3.0 sets them off from the
        // single faults' 1.2.
        const PopulationAxes& sum = report.population;
        axesSet("kinematic P", {sum.p.axis});
        axesSet("kinematic B", {sum.b.axis});
        axesSet("kinematic T", {sum.t.axis});
        figure.layers.push_back(pointsLayer("kinematic P", "kinematic P", paletteColour(blue),
                                            SymbolShape::Square, 3.0, true));
        figure.layers.push_back(pointsLayer("kinematic B", "kinematic B",
                                            paletteColour(bluishGreen), SymbolShape::Square, 3.0,
                                            true));
        figure.layers.push_back(pointsLayer("kinematic T", "kinematic T", paletteColour(vermilion),
                                            SymbolShape::Square, 3.0, true));
    }
    // The flag alone is not enough: the report may hold no stress, and it is dereferenced next.
    if (layers.stress && report.stress) {
        const StressAxes& stress = *report.stress;
        // These arrays and the member pointers below are read with the same k, so a change of
        // order in one must be made in all of them.
        const char* names[3] = {"sigma1", "sigma2", "sigma3"};
        const char* labels[3] = {"\u03c31", "\u03c32", "\u03c33"};
        const Colour colours[3] = {paletteColour(reddishPurple), paletteColour(orange),
                                   paletteColour(skyBlue)};
        const SymbolShape shapes[3] = {SymbolShape::Star, SymbolShape::Diamond,
                                       SymbolShape::Triangle};
        // Pointers to members let one loop take the same axis from the best stress and from every
        // resample.
        const Vector3 StressAxes::*members[3] = {&StressAxes::sigma1, &StressAxes::sigma2,
                                                 &StressAxes::sigma3};
        // Without resamples there are no clouds. They are added before the axes themselves, so
        // they stand earlier among the layers.
        if (!report.bootstrap.samples.empty())
            for (int k = 0; k < 3; ++k) {
                std::vector<Vector3> cloud;
                for (const StressAxes& sample : report.bootstrap.samples)
                    cloud.push_back(sample.*members[k]);
                const std::string name = std::string(names[k]) + " bootstrap";
                axesSet(name, cloud);
                char label[96];
                // The buffer's size bounds the label, and the angle is rounded to whole degrees:
                // 500 resamples and 11.6 read "of 500 resamples (95% within 12°)".
                std::snprintf(label, sizeof label, "%s of %u resamples (95%% within %.0f\u00b0)",
                              labels[k], report.bootstrap.resamples,
                              report.bootstrap.confidence95[static_cast<std::size_t>(k)]);
                figure.layers.push_back(
                    pointsLayer(name, label, colours[k], SymbolShape::Circle, 0.5, true));
            }
        for (int k = 0; k < 3; ++k) {
            axesSet(names[k], {stress.*members[k]});
            std::string label = labels[k];
            // The ratio belongs to the stress as a whole, so it is written once, on the middle
            // axis: 0.456 is shown as "(R = 0.46)".
            if (k == 1) {
                char ratio[32];
                std::snprintf(ratio, sizeof ratio, " (R = %.2f)", stress.r);
                label += ratio;
            }
            figure.layers.push_back(pointsLayer(names[k], label, colours[k], shapes[k], 3.5, true));
        }
        FigureLayer misfits = faultLayer(LayerKind::Misfits, "misfit angles to the stress");
        misfits.colour = paletteColour(reddishPurple);
        // Measured against the stress of the report, the same one whose axes are drawn, so no
        // second inversion is made here.
        misfits.misfits = misfitAngles(report.faults, stress);
        figure.layers.push_back(misfits);
    }
    // Built only now, when the last set has been added; sets stays in scope until the drawing is
    // done.
    std::vector<FigureSet> figureSets = figureSetsOf(sets);
    drawFigureSets(figure, figureSets, outputPath, format);
}

FaultReport analysedFaultTable(InputFile& file, const std::string& shownPath,
                               const FaultTableOptions& options,
                               const FaultAnalysisSettings& settings,
                               const std::string& stressOption) {
    std::vector<Fault> faults = readFaultTable(file, options);
    // An empty table is turned away before the analysis, with the path in the message.
    if (faults.empty())
        refuse(shownPath + ": has no faults");
    try {
        // The faults are moved into the analysis, so the local list must not be used afterwards.
        return analyseFaults(std::move(faults), settings);
    } catch (const Error& error) {
        // Only an error marked "stress" is laid to the option; any other goes on unchanged to the
        // caller.
        if (error.context() != "stress")
            throw;
        refuse(stressOption + ": " + error.reason());
    }
}

void plotFaultTable(const orivex::commands::PlotOptions& o,
                    const orivex::commands::PlotRequest& request) {
    using namespace orivex::commands;
    FaultTableOptions options;
    options.table = request.common.table;
    options.slipTolerance = degreesOption("--slip-tolerance", o.slipTolerance, 0.0, 90.0);
    FaultAnalysisSettings settings;
    // The upper bound of 100000 fits easily in the 32 bits of the cast.
    settings.resamples =
        static_cast<std::uint32_t>(wholeNumberOption("--bootstrap", o.bootstrap, 0, 100000));
    settings.seed = static_cast<std::uint64_t>(wholeNumberOption("--seed", o.seed, 0, 1L << 62));
    settings.stressNeeded = o.stress;
    // Cleared after the option has been read, so --bootstrap goes through its check even when no
    // stress is asked for.
    if (!o.stress)
        settings.resamples = 0;
    if (o.dataPaths.size() != 1)
        refuse("--faults, --hoeppener, --dihedra and --stress: draw the figure of one table of "
               "faults");
    // The presence of layers matters beyond the message: it is dereferenced for the drawing at the
    // end.
    if (request.common.device != BatchDevice::Figure || !request.common.layers ||
        request.oneFigure || request.intoFolder)
        refuse("--faults, --hoeppener, --dihedra and --stress: draw one figure (-o FILE.svg, "
               ".pdf or .png) of one table, without --by, --where, --names or --colors");
    const std::string& dataPath = o.dataPaths.front();
    if (dataPath != "-") {
        requireDataFile(dataPath);
        // Finishing the figure would otherwise replace the very table it is made from. Standard
        // input and standard output have no file to compare.
        if (request.common.outputPath != "-" && sameFile(request.common.outputPath, dataPath))
            refuse(request.common.outputPath + ": is the data file being plotted");
    }
    InputFile file(dataPath == "-" ? standardInputPath : dataPath);
    const FaultReport report = analysedFaultTable(file, dataPath, options, settings, "--stress");
    FaultFigureLayers layers;
    layers.faults = o.faults;
    layers.hoeppener = o.hoeppener;
    layers.dihedra = o.dihedra;
    layers.stress = o.stress;
    drawFaultFigure(*request.common.layers, report, layers, request.common.outputPath,
                    request.common.figure.format);
}
