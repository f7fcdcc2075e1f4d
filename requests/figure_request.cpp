/*
 * Takes a plot from its settings to a finished output. describePlot turns settings and options
 * into a description made of layers, and figureOptionsOf draws the canvas options back out of such
 * a description. drawFigure completes, loads and checks a description, then passes it to
 * drawFigureSets, which is also the way in for sets already made in memory. There the output is
 * opened, rendered to and, if it is a file, committed last.
 */
#include "requests/figure_request.h"

#include "devices/byte_sink.h"
#include "platform/files.h"
#include "requests/fault_figure.h"
#include "stereonet/render/render_figure.h"

#include <filesystem>
#include <memory>

using orivex::devices::ByteSink;
using orivex::devices::FigureCanvas;
using orivex::devices::FigureFormat;
using orivex::devices::FigureOptions;
using orivex::devices::ReplacementSink;
using orivex::devices::StandardOutputSink;
using orivex::devices::figureFormatOfName;

using orivex::platform::ReplacementFile;

using namespace stereonet;

// Layers are added in a fixed order: the main figure, then small circles, eigenvectors, mean and
// ellipse. Each of the last four depends on its own setting, whatever the main figure is.
FigureDescription describePlot(const DiagramSettings& settings, const FigureOptions& look,
                               const PlotLayerOptions& options) {
    FigureDescription figure;
    figure.net.projection = settings.projection;
    figure.net.hemisphere = settings.hemisphere;
    figure.net.grid = look.net;
    figure.net.ticks = look.tickMarks;
    figure.net.title = settings.title;
    figure.net.header = look.header;
    figure.net.rotation = settings.rotation;
    figure.page.width = look.width;
    figure.page.dpi = look.dpi;
    figure.page.transparent = look.transparent;
    figure.page.symbolSize = look.symbolSize;

    auto layerOf = [](LayerKind kind) {
        FigureLayer layer;
        layer.kind = kind;
        return layer;
    };
    switch (settings.figure) {
    case Figure::Contoured: {
        FigureLayer density = layerOf(LayerKind::Density);
        density.method = settings.densityMethod;
        density.sigma = settings.sigma;
        density.grid = settings.gridSize;
        density.average = settings.average;
        density.levels.automatic = options.automaticLevels;
        // Explicit levels are copied only when they are to be used; with automatic levels the
        // layer's list stays as it was made.
        if (!options.automaticLevels)
            density.levels.levels = settings.contourLevels;
        density.drawing = look.fill ? DensityDrawing::Both : DensityDrawing::Lines;
        density.colourMap = look.colourMap;
        density.contourLabels = options.contourLabels;
        density.perSet = options.densityBySet;
        // This overrides the choice by look.fill above: with both fill and densityBySet on, the
        // result is lines.
        if (options.densityBySet)
            density.drawing = DensityDrawing::Lines;
        figure.layers.push_back(density);
        if (options.points)
            figure.layers.push_back(layerOf(LayerKind::Points));
        break;
    }
    case Figure::Scatter:
        figure.layers.push_back(layerOf(LayerKind::Points));
        break;
    case Figure::GreatCircles:
        figure.layers.push_back(layerOf(LayerKind::GreatCircles));
        break;
    }
    if (!settings.smallCircles.empty()) {
        FigureLayer cones = layerOf(LayerKind::SmallCircles);
        cones.cones = settings.smallCircles;
        figure.layers.push_back(cones);
    }
    if (settings.eigenvectors)
        figure.layers.push_back(layerOf(LayerKind::Eigen));
    if (settings.fisherMean)
        figure.layers.push_back(layerOf(LayerKind::Mean));
    if (options.ellipse) {
        FigureLayer ellipse = layerOf(LayerKind::Ellipse);
        ellipse.confidence = settings.confidence;
        figure.layers.push_back(ellipse);
    }
    return figure;
}

FigureOptions figureOptionsOf(const FigureDescription& figure, FigureFormat format) {
    FigureOptions look;
    look.format = format;
    look.width = figure.page.width;
    look.dpi = figure.page.dpi;
    look.transparent = figure.page.transparent;
    look.symbolSize = figure.page.symbolSize;
    look.net = figure.net.grid;
    look.tickMarks = figure.net.ticks;
    look.header = figure.net.header;
    // The first density layer alone decides the fill and the colour map, and any drawing other
    // than Lines counts as filled. Without such a layer both keep their defaults.
    for (const FigureLayer& layer : figure.layers)
        if (layer.kind == LayerKind::Density) {
            look.fill = layer.drawing != DensityDrawing::Lines;
            look.colourMap = layer.colourMap;
            break;
        }
    return look;
}

std::optional<FigureFormat> figureFormatOfPath(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The extension comes with its dot, so ".svg" is asked for as "svg". An empty one must leave
    // here, because substr(1) on an empty view throws.
    if (extension.empty())
        return std::nullopt;
    return figureFormatOfName(std::string_view(extension).substr(1));
}

void drawFigure(const FigureDescription& given, const std::string& outputPath, FigureFormat format,
                const FigureDataPaths& paths) {
    // A figure file's fault layers take their faults from their sets' tables.
    FigureDescription figure = given;
    // Must run before the loading: it marks the sets of fault layers as planes only, and
    // loadFigureData is to see that mark. The work is done on the copy, so the caller's
    // description stays as given.
    completeFaultLayers(figure, paths);
    std::vector<std::unique_ptr<LoadedFigureSet>> loaded = loadFigureData(figure, paths);
    std::vector<std::string> names;
    for (const auto& set : loaded)
        names.push_back(set->name);
    // The names are those of the sets as loaded, so this check cannot be moved ahead of the
    // loading.
    checkFigureDescription(figure, names);
    std::vector<FigureSet> sets = figureSetsOf(loaded);
    drawFigureSets(figure, sets, outputPath, format);
}

void drawFigureSets(const FigureDescription& figure, std::vector<FigureSet>& sets,
                    const std::string& outputPath, FigureFormat format) {
    // Declared before the sink and the canvas, so it is destroyed after them; the sink is built on
    // the file it holds.
    std::optional<ReplacementFile> output;
    std::unique_ptr<ByteSink> sink;
    if (outputPath == "-") {
        sink = std::make_unique<StandardOutputSink>();
    } else {
        output.emplace(outputPath);
        sink = std::make_unique<ReplacementSink>(*output);
    }
    FigureCanvas canvas(*sink, figureOptionsOf(figure, format),
                        outputPath == "-" ? "standard output" : outputPath);
    renderFigure(figure, sets, canvas);
    // Reached only when rendering has ended without an exception, so a figure that fails halfway
    // is not committed. Standard output has no such step.
    if (output)
        output->commit();
}
