#include "stereonet/render/render_figure.h"

#include "stereonet/core/concentration.h"
#include "stereonet/core/density_peaks.h"
#include "stereonet/core/errors.h"
#include "stereonet/diagram/density.h"
#include "stereonet/render/constructions.h"
#include "stereonet/render/contours.h"
#include "stereonet/render/frame.h"
#include "stereonet/render/scatter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

namespace stereonet {

namespace {

// The records of several sources in turn, or those of one that a test
// keeps.
class JoinedRecords : public RecordSource {
  public:
    JoinedRecords(std::vector<RecordSource*> sources,
                  std::function<bool(const OrientationRecord&)> keep = {})
        : sources_(std::move(sources)), keep_(std::move(keep)) {}
    void forEachBlock(const std::function<void(RecordBlock)>& visit) override {
        std::vector<OrientationRecord> kept;
        for (RecordSource* source : sources_)
            source->forEachBlock([&](RecordBlock block) {
                if (!keep_) {
                    visit(block);
                    return;
                }
                kept.clear();
                for (const OrientationRecord& record : block)
                    if (keep_(record))
                        kept.push_back(record);
                if (!kept.empty())
                    visit(RecordBlock(kept));
            });
    }
    bool keepsBlocks() const override {
        if (keep_)
            return false;
        for (const RecordSource* source : sources_)
            if (!source->keepsBlocks())
                return false;
        return true;
    }

  private:
    std::vector<RecordSource*> sources_;
    std::function<bool(const OrientationRecord&)> keep_;
};

std::string layerWord(LayerKind kind) {
    return std::string(layerKindChoices().wordOf(kind));
}

// The sets a layer draws: the one it names, or every set.
std::vector<FigureSet*> setsOfLayer(const FigureLayer& layer, std::size_t index,
                                    std::vector<FigureSet>& sets) {
    std::vector<FigureSet*> chosen;
    for (FigureSet& set : sets)
        if (layer.data.empty() || set.name == layer.data)
            chosen.push_back(&set);
    if (chosen.empty() && !layer.data.empty()) {
        std::string names;
        for (const FigureSet& set : sets)
            names += (names.empty() ? "" : ", ") + set.name;
        throw Error("layer[" + std::to_string(index + 1) + "].data",
                    "there is no data set " + layer.data + " (the sets: " + names + ")");
    }
    return chosen;
}

// A name usable as an SVG id: letters, digits and hyphens.
std::string idPart(std::string_view text) {
    std::string id;
    for (char c : text) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain)
            id += c;
        else if (!id.empty() && id.back() != '-')
            id += '-';
    }
    while (!id.empty() && id.back() == '-')
        id.pop_back();
    return id;
}

struct LayerIds {
    std::size_t next = 0;
    std::string make(LayerKind kind, std::string_view name) {
        std::string id = "layer-" + std::to_string(++next) + "-" + layerWord(kind);
        const std::string part = idPart(name);
        if (!part.empty())
            id += "-" + part;
        return id;
    }
};

// The constructions and critical zones of one mode of the kinematic
// analysis of a slope, on the lower hemisphere: the modes' tests are those
// of stereonet/analysis/kinematic.h, and each zone here is the set of
// directions those tests take. Planar sliding and flexural toppling are
// drawn on poles to planes, wedge sliding and direct toppling on lines of
// intersection.
class KinematicDrawing {
  public:
    KinematicDrawing(Drawing& drawing, const KinematicZones& zones)
        : drawing_(drawing), z_(zones) {}

    // The direction of trend and plunge (degrees) on the device.
    CanvasPoint at(double trend, double plunge) const {
        double azimuth = std::fmod(trend, 360.0);
        if (azimuth < 0)
            azimuth += 360.0;
        return toDevicePoint(drawing_, azimuth * radians, (90.0 - plunge) * radians);
    }
    // The face's apparent dip delta degrees off its dip direction
    // (|delta| <= 90): tan(apparent) = tan(dip) cos(delta).
    double apparentDip(double delta) const {
        const double c = std::max(0.0, std::cos(delta * radians));
        return std::atan(std::tan(std::min(z_.dip, 89.999) * radians) * c) / radians;
    }
    // delta from -limit to limit in steps of at most a quarter degree.
    static std::vector<double> steps(double from, double to) {
        const int n = std::max(1, static_cast<int>(std::ceil(std::abs(to - from) * 4)));
        std::vector<double> values;
        for (int i = 0; i <= n; ++i)
            values.push_back(from + (to - from) * i / n);
        return values;
    }

    // The face as a great circle: its lines at their apparent dips.
    std::vector<CanvasPoint> faceCircle() const {
        std::vector<CanvasPoint> points;
        for (double delta : steps(-90, 90))
            points.push_back(at(z_.dipDirection + delta, apparentDip(delta)));
        return points;
    }
    // A small circle about the vertical: the lines of one plunge.
    std::vector<CanvasPoint> plungeCircle(double plunge) const {
        std::vector<CanvasPoint> points;
        for (double trend : steps(0, 360))
            points.push_back(at(trend, plunge));
        return points;
    }
    // A line of one trend, from the primitive to the centre.
    std::vector<CanvasPoint> radial(double trend) const { return {at(trend, 0), at(trend, 90)}; }

    // Planar sliding, poles (pole trend = dip direction + 180, pole
    // plunge = 90 - dip): between the friction circle of the poles (plunge
    // 90 - friction) and the daylight envelope (the poles of the planes
    // whose line of dip lies in the face: pole plunge 90 - apparent dip),
    // within the lateral limits.
    std::vector<CanvasPoint> planarZone() const {
        const double limit = std::min(z_.lateral, reach(z_.friction));
        std::vector<CanvasPoint> outline;
        if (limit < 0)
            return outline;
        const double poles = z_.dipDirection + 180.0;
        for (double delta : steps(-limit, limit))
            outline.push_back(at(poles + delta, 90.0 - std::max(apparentDip(delta), z_.friction)));
        for (double delta : steps(limit, -limit))
            outline.push_back(at(poles + delta, 90.0 - z_.friction));
        return outline;
    }
    std::vector<CanvasPoint> daylightEnvelope() const {
        std::vector<CanvasPoint> points;
        for (double delta : steps(-90, 90))
            points.push_back(at(z_.dipDirection + 180.0 + delta, 90.0 - apparentDip(delta)));
        return points;
    }
    // Wedge sliding, lines: the crescent between the face's great circle
    // and the friction circle (plunge friction).
    std::vector<CanvasPoint> wedgeZone() const {
        const double limit = reach(z_.friction);
        std::vector<CanvasPoint> outline;
        if (limit < 0)
            return outline;
        for (double delta : steps(-limit, limit))
            outline.push_back(
                at(z_.dipDirection + delta, std::max(apparentDip(delta), z_.friction)));
        for (double delta : steps(limit, -limit))
            outline.push_back(at(z_.dipDirection + delta, z_.friction));
        return outline;
    }
    // The lines that daylight no steeper than the friction angle: between
    // the primitive and the friction circle or the face, whichever is
    // flatter.
    std::vector<CanvasPoint> wedgeSecondaryZone() const {
        std::vector<CanvasPoint> outline;
        for (double delta : steps(-90, 90))
            outline.push_back(at(z_.dipDirection + delta, 0.0));
        for (double delta : steps(90, -90))
            outline.push_back(
                at(z_.dipDirection + delta, std::min(apparentDip(delta), z_.friction)));
        return outline;
    }
    // Flexural toppling, poles: pole trend within the toppling limits of the
    // face's dip direction, pole plunge below the slip limit (face dip minus
    // friction).
    std::vector<CanvasPoint> flexuralZone() const {
        std::vector<CanvasPoint> outline;
        const double slip = z_.dip - z_.friction;
        if (slip <= 0)
            return outline;
        const double t = z_.topplingLateral;
        for (double delta : steps(-t, t))
            outline.push_back(at(z_.dipDirection + delta, 0.0));
        for (double delta : steps(t, -t))
            outline.push_back(at(z_.dipDirection + delta, slip));
        return outline;
    }
    // Direct toppling, lines: into the slope within the toppling limits,
    // plunging at least 90 - face dip (a sector about the centre); oblique:
    // outside the limits, plunging more than 90 - friction.
    std::vector<CanvasPoint> directZone() const {
        std::vector<CanvasPoint> outline{at(0, 90)};
        const double t = z_.topplingLateral;
        for (double delta : steps(-t, t))
            outline.push_back(at(z_.dipDirection + 180.0 + delta, 90.0 - z_.dip));
        return outline;
    }
    std::vector<CanvasPoint> directSecondaryZone() const {
        std::vector<CanvasPoint> outline{at(0, 90)};
        const double t = z_.topplingLateral;
        for (double delta : steps(t, 360.0 - t))
            outline.push_back(at(z_.dipDirection + 180.0 + delta, 90.0 - z_.friction));
        return outline;
    }

  private:
    static constexpr double radians = std::numbers::pi / 180.0;
    // How far off the dip direction the face's apparent dip stays above
    // the angle, or -1 where it never does.
    double reach(double angle) const {
        const double ratio =
            std::tan(angle * radians) / std::tan(std::min(z_.dip, 89.999) * radians);
        if (ratio >= 1.0)
            return -1.0;
        return std::acos(ratio) / radians;
    }

    Drawing& drawing_;
    const KinematicZones& z_;
};

// Zones in light colours, the construction lines in black and greys: the
// data and their highlights stay the strongest marks.
constexpr Colour primaryZoneColour{0xD5 / 255.0, 0x5E / 255.0, 0x00 / 255.0};
constexpr Colour secondaryZoneColour{0xF0 / 255.0, 0xE4 / 255.0, 0x42 / 255.0};

std::string degreesText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g\u00b0", value);
    return text;
}

// The diagram a density layer counts on: the net's, contoured with the
// layer's method, sigma and grid (smoothed only by the cone), its sample the
// ordinary data of the sets, whose records go to sources.
Diagram densityDiagramOf(const Diagram& net, const FigureLayer& layer,
                         const std::vector<FigureSet*>& of, std::vector<RecordSource*>& sources) {
    DiagramSettings settings = net.settings;
    settings.figure = Figure::Contoured;
    settings.densityMethod = layer.method;
    settings.sigma = layer.sigma;
    settings.gridSize = layer.grid;
    settings.average = layer.average && describeDensityMethod(layer.method).smooths;
    Diagram density = prepareDiagram(settings);
    density.data = net.data;
    density.data.sampleSize = 0;
    for (FigureSet* set : of) {
        sources.push_back(set->records);
        density.data.sampleSize += set->diagram->data.sampleSize;
    }
    return density;
}

// A direction (east, north, up) as the azimuth and colatitude of its lower
// end, in radians.
std::pair<double, double> lowerDirection(std::array<double, 3> v) {
    if (v[2] > 0)
        v = {-v[0], -v[1], -v[2]};
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    double azimuth = std::atan2(v[0], v[1]);
    if (azimuth < 0)
        azimuth += 2 * std::numbers::pi;
    return {azimuth, std::acos(std::clamp(-v[2] / length, -1.0, 1.0))};
}

// The faults of a fault layer: each plane's great circle and an arrow at its
// slip line (Faults), or its pole and an arrow through it (Hoeppener), the
// arrow pointing the way the hanging wall moves on the map (the horizontal
// part of its slip): out of the centre for a normal fault, into it for a
// reverse one, along the strike for a strike-slip one.
void drawFaults(Drawing& drawing, const FigureLayer& layer) {
    // East and north on the device, from the projection about the centre.
    const CanvasPoint centre = toDevicePoint(drawing, 0.0, 0.0);
    const CanvasPoint edge = toDevicePoint(drawing, 0.0, std::numbers::pi / 2);
    const double radius = std::hypot(edge.x - centre.x, edge.y - centre.y);
    const CanvasPoint east = toDevicePoint(drawing, std::numbers::pi / 2, std::numbers::pi / 2);
    const double eastX = (east.x - centre.x) / radius;
    const double eastY = (east.y - centre.y) / radius;
    const double northX = (edge.x - centre.x) / radius;
    const double northY = (edge.y - centre.y) / radius;
    const bool hoeppener = layer.kind == LayerKind::Hoeppener;
    const double length = radius * (hoeppener ? 0.09 : 0.08);
    for (const FigureFault& fault : layer.faults) {
        const double a = fault.dipDirection / 180.0 * std::numbers::pi;
        const double d = fault.dip / 180.0 * std::numbers::pi;
        // The pole: the lower end of the normal.
        const std::array<double, 3> pole{-std::sin(a) * std::sin(d), -std::cos(a) * std::sin(d),
                                         -std::cos(d)};
        const auto [poleAzimuth, poleColatitude] = lowerDirection(pole);
        if (!hoeppener)
            drawGreatCircle(drawing, poleAzimuth, poleColatitude);
        const std::array<double, 3>& s = fault.slip;
        const auto [azimuth, colatitude] = lowerDirection(hoeppener ? pole : s);
        const CanvasPoint base = toDevicePoint(drawing, azimuth, colatitude);
        if (hoeppener)
            drawing.canvas.datum(base.x, base.y, 1, true);
        double dx = s[0] * eastX + s[1] * northX;
        double dy = s[0] * eastY + s[1] * northY;
        const double norm = std::hypot(dx, dy);
        // A slip straight down or up has no way on the map.
        if (norm < 1e-9)
            continue;
        dx /= norm;
        dy /= norm;
        // A Hoeppener arrow is centred on its pole.
        const double fromX = hoeppener ? base.x - dx * length / 2 : base.x;
        const double fromY = hoeppener ? base.y - dy * length / 2 : base.y;
        const double tipX = fromX + dx * length;
        const double tipY = fromY + dy * length;
        drawing.canvas.line(fromX, fromY, tipX, tipY);
        const double head = length * 0.4;
        const double c = std::cos(0.45);
        const double sn = std::sin(0.45);
        drawing.canvas.line(tipX, tipY, tipX - head * (dx * c - dy * sn),
                            tipY - head * (dy * c + dx * sn));
        drawing.canvas.line(tipX, tipY, tipX - head * (dx * c + dy * sn),
                            tipY - head * (dy * c - dx * sn));
    }
}

} // namespace

FigureDrawn renderFigure(const FigureDescription& figure, std::vector<FigureSet>& sets,
                         Canvas& canvas) {
    FigureDrawn drawn;
    // The net's own diagram: the header counts the data drawn.
    Diagram net = prepareDiagram(figureLoadSettings(figure));
    if (sets.size() == 1 && sets.front().diagram) {
        // One set: its own diagram, as the one-diagram drawing has it.
        net = *sets.front().diagram;
    } else {
        for (const FigureSet& set : sets) {
            net.data.sampleSize += set.diagram->data.sampleSize;
            net.data.planeCount += set.diagram->data.planeCount;
        }
    }
    Drawing drawing(net, canvas);
    startDrawing(drawing);
    drawPrimitiveCircle(drawing);
    const bool oneSet = sets.size() == 1;
    LayerIds ids;

    auto styleOf = [&](const FigureLayer& layer, const FigureSet* set, std::string_view suffix) {
        LayerStyle style;
        style.kind = layer.kind;
        const std::string name = set ? set->name : std::string();
        // A figure of one data set names its layers by their kind alone, so
        // that its groups do not depend on the file's name.
        style.id = ids.make(layer.kind,
                            oneSet ? std::string(suffix) : std::string(name) + std::string(suffix));
        const bool styled = layer.colour.has_value() || !layer.label.empty() ||
                            layer.symbol.has_value() || layer.size > 0 || !layer.filled ||
                            layer.width > 0 || layer.dash != LineDash::Solid;
        style.classic = oneSet && !styled;
        if (!style.classic) {
            style.label = !layer.label.empty() ? layer.label : name;
            if (!suffix.empty() && !style.label.empty())
                style.label += std::string(suffix);
        }
        style.colour = layer.colour.value_or(set ? set->colour : Colour{});
        style.symbol = layer.symbol.value_or(SymbolShape::Circle);
        style.symbolByKind = !layer.symbol.has_value();
        style.symbolSize = layer.size;
        style.filled = layer.filled;
        style.lineWidth = layer.width;
        style.dash = layer.dash;
        style.fillBands = layer.drawing != DensityDrawing::Lines;
        style.contourLines = layer.drawing != DensityDrawing::Filled;
        style.colourMap = layer.colourMap;
        style.contourLabels = layer.contourLabels;
        return style;
    };

    bool greatCircleFigure = false;
    for (std::size_t index = 0; index < figure.layers.size(); ++index) {
        const FigureLayer& layer = figure.layers[index];
        std::vector<FigureSet*> chosen = setsOfLayer(layer, index, sets);
        switch (layer.kind) {
        case LayerKind::RightDihedra:
        case LayerKind::Density: {
            const bool given = layer.kind == LayerKind::RightDihedra;
            auto drawDensity = [&](const std::vector<FigureSet*>& of, LayerStyle style) {
                std::vector<RecordSource*> sources;
                Diagram density =
                    densityDiagramOf(net, layer, given ? std::vector<FigureSet*>{} : of, sources);
                const DiagramSettings& settings = density.settings;
                DensityMatrix counted;
                DensityMatrix* counts = &counted;
                if (given) {
                    // The values as given, node by node: nothing to count.
                    if (!layer.values || layer.faults.empty())
                        return;
                    density.data.sampleSize = static_cast<std::int32_t>(layer.faults.size());
                    counted = *layer.values;
                } else {
                    if (density.data.sampleSize == 0)
                        return;
                    JoinedRecords records(sources);
                    const FigureSet* only = of.size() == 1 ? of.front() : nullptr;
                    if (only && only->counts &&
                        only->diagram->settings.gridSize == settings.gridSize &&
                        only->diagram->settings.densityMethod == settings.densityMethod &&
                        only->diagram->settings.sigma == settings.sigma &&
                        only->diagram->settings.average == settings.average)
                        counts = only->counts;
                    else
                        countDensity(density, records, counted);
                    prepareDensityForContouring(density, *counts);
                }
                if (layer.levels.automatic) {
                    const DensityPeak peak = densityMaximum(*counts, density.geometry);
                    density.settings.contourLevels = automaticLevels(peak.value, layer.method);
                } else {
                    density.settings.contourLevels = layer.levels.levels;
                }
                drawn.densityLevels.push_back(density.settings.contourLevels);
                Drawing layerDrawing(density, canvas);
                layerDrawing.frame = drawing.frame;
                canvas.beginLayer(style);
                if (!canvas.density(density, drawing.frame, *counts))
                    drawContours(layerDrawing, *counts);
                canvas.endLayer();
                if (!drawn.contoured) {
                    computeConcentrationStatistics(*counts, density.geometry, density.statistics);
                    drawn.statistics = density.statistics;
                    drawn.contoured = true;
                    if (oneSet && sets.front().diagram)
                        sets.front().diagram->statistics = density.statistics;
                }
            };
            if (layer.perSet && !oneSet) {
                // One density a set, its lines in the set's colour.
                for (FigureSet* set : chosen) {
                    LayerStyle style = styleOf(layer, set, " density");
                    style.fillBands = false;
                    style.contourLines = true;
                    drawDensity({set}, style);
                }
                break;
            }
            const FigureSet* named = chosen.size() == 1 && !oneSet ? chosen.front() : nullptr;
            LayerStyle style = styleOf(layer, named, "");
            // A density has its levels in the legend: it is named there only
            // when a label is given.
            if (!oneSet)
                style.label = layer.label;
            if (!named && !oneSet)
                style.classic = !layer.colour && layer.label.empty();
            if (given) {
                style.classic = false;
                style.label = layer.label.empty() ? "right dihedra" : layer.label;
            }
            drawDensity(chosen, style);
            break;
        }
        case LayerKind::Misfits: {
            LayerStyle style = styleOf(layer, chosen.size() == 1 ? chosen.front() : nullptr, "");
            style.classic = false;
            if (style.label.empty())
                style.label = "misfit angles";
            canvas.beginLayer(style);
            canvas.misfitHistogram(layer.misfits);
            canvas.endLayer();
            break;
        }
        case LayerKind::Faults:
        case LayerKind::Hoeppener: {
            LayerStyle style = styleOf(layer, chosen.size() == 1 ? chosen.front() : nullptr, "");
            style.classic = false;
            if (style.label.empty())
                style.label = layer.kind == LayerKind::Faults ? "faults" : "Hoeppener plot";
            canvas.beginLayer(style);
            drawFaults(drawing, layer);
            canvas.endLayer();
            break;
        }
        case LayerKind::Points:
        case LayerKind::GreatCircles:
            for (FigureSet* set : chosen) {
                Drawing setDrawing(*set->diagram, canvas);
                setDrawing.frame = drawing.frame;
                if (layer.kind == LayerKind::Points) {
                    canvas.beginLayer(styleOf(layer, set, ""));
                    plotScatter(setDrawing, *set->records);
                    canvas.endLayer();
                    continue;
                }
                greatCircleFigure = true;
                // Planes as great circles, lines of the same set as points.
                const std::int32_t planes = set->diagram->data.planeCount;
                const std::int32_t lines = set->diagram->data.sampleSize - planes;
                if (lines == 0) {
                    canvas.beginLayer(styleOf(layer, set, ""));
                    plotGreatCircles(setDrawing, *set->records);
                    canvas.endLayer();
                    continue;
                }
                if (planes == 0) {
                    // Lines have no great circle: they are drawn as points.
                    FigureLayer points = layer;
                    points.kind = LayerKind::Points;
                    canvas.beginLayer(styleOf(points, set, ""));
                    plotScatter(setDrawing, *set->records);
                    canvas.endLayer();
                    continue;
                }
                const bool named = !oneSet || layer.colour || !layer.label.empty();
                if (planes > 0) {
                    JoinedRecords planeRecords({set->records},
                                               [](const OrientationRecord& r) { return r.pole; });
                    LayerStyle style = styleOf(layer, set, named ? " planes" : "");
                    if (!named) {
                        style.classic = false;
                        style.label = "planes";
                    }
                    canvas.beginLayer(style);
                    plotGreatCircles(setDrawing, planeRecords);
                    canvas.endLayer();
                }
                JoinedRecords lineRecords({set->records},
                                          [](const OrientationRecord& r) { return !r.pole; });
                FigureLayer points = layer;
                points.kind = LayerKind::Points;
                LayerStyle style = styleOf(points, set, named ? " lines" : "");
                if (!named) {
                    style.classic = false;
                    style.label = "lines";
                }
                canvas.beginLayer(style);
                plotScatter(setDrawing, lineRecords);
                canvas.endLayer();
            }
            break;
        case LayerKind::SmallCircles:
        case LayerKind::Eigen:
        case LayerKind::Mean: {
            Diagram construction = net;
            construction.settings.smallCircles.clear();
            construction.settings.eigenvectors = false;
            construction.settings.fisherMean = false;
            if (layer.kind == LayerKind::SmallCircles)
                construction.settings.smallCircles = layer.cones;
            else if (layer.kind == LayerKind::Eigen)
                construction.settings.eigenvectors = true;
            else
                construction.settings.fisherMean = true;
            std::vector<RecordSource*> sources;
            for (FigureSet* set : chosen)
                sources.push_back(set->records);
            JoinedRecords records(sources);
            Drawing layerDrawing(construction, canvas);
            layerDrawing.frame = drawing.frame;
            // The constructions of one set of several in the set's colour,
            // named after it; of all the data as the figure of one set has
            // them, unless styled.
            const FigureSet* named =
                chosen.size() == 1 && !oneSet && layer.kind != LayerKind::SmallCircles
                    ? chosen.front()
                    : nullptr;
            LayerStyle style = styleOf(layer, named, "");
            style.classic = !named && !layer.colour && layer.label.empty();
            if (style.classic)
                style.label.clear();
            else if (named && layer.label.empty())
                style.label = std::string(layer.kind == LayerKind::Eigen ? "eigenvectors of "
                                                                         : "Fisher mean of ") +
                              named->name;
            if (!named && !layer.colour)
                style.colour = {};
            canvas.beginLayer(style);
            drawConstructions(layerDrawing, records);
            canvas.endLayer();
            break;
        }
        case LayerKind::Ellipse: {
            // One ellipse for each set, in its colour and named after it.
            const double percent = layer.confidence * 100.0;
            char level[64];
            std::snprintf(level, sizeof level, "%g %% confidence ellipse", percent);
            for (FigureSet* set : chosen) {
                // The rows of a --by column left empty (loadFigureData names
                // them "(no COLUMN)": the data no set took) have no mean to
                // be confident of.
                if (chosen.size() > 1 && set->name.starts_with("(no ") && set->name.ends_with(")"))
                    continue;
                Drawing setDrawing(*set->diagram, canvas);
                setDrawing.frame = drawing.frame;
                LayerStyle style = styleOf(layer, set, "");
                style.classic = false;
                if (layer.label.empty())
                    style.label =
                        oneSet ? std::string(level) : std::string(level) + " of " + set->name;
                canvas.beginLayer(style);
                drawKentEllipse(setDrawing, *set->records, layer.confidence);
                canvas.endLayer();
            }
            break;
        }
        case LayerKind::PlanarSliding:
        case LayerKind::WedgeSliding:
        case LayerKind::FlexuralToppling:
        case LayerKind::DirectToppling: {
            const KinematicZones& zones = layer.kinematic;
            KinematicDrawing k(drawing, zones);
            auto style = [&](LayerKind kind, const std::string& name, const std::string& label,
                             Colour colour, LineDash dash) {
                LayerStyle s;
                s.kind = kind;
                s.id = ids.make(layer.kind, name);
                s.label = label;
                s.classic = false;
                s.colour = colour;
                s.dash = dash;
                s.symbolByKind = false;
                return s;
            };
            auto zone = [&](const std::string& name, const std::string& label, Colour colour,
                            const std::vector<CanvasPoint>& outline) {
                if (outline.size() < 3)
                    return;
                const std::string shown = !label.empty()            ? label
                                          : name == "critical-zone" ? "critical zone"
                                                                    : "secondary zone";
                canvas.beginLayer(style(layer.kind, name, shown, colour, LineDash::Solid));
                canvas.zone(outline);
                canvas.endLayer();
            };
            auto curves = [&](LayerKind kind, const std::string& name, const std::string& label,
                              Colour colour, LineDash dash,
                              const std::vector<std::vector<CanvasPoint>>& pieces) {
                canvas.beginLayer(style(kind, name, label, colour, dash));
                for (const auto& piece : pieces)
                    if (kind == LayerKind::SmallCircles)
                        canvas.construction(piece, Construction::SmallCircle);
                    else
                        canvas.greatCircle(piece, false);
                canvas.endLayer();
            };
            const Colour black{};
            const Colour grey{0.35, 0.35, 0.35};
            const double poles = zones.dipDirection + 180.0;
            char faceText[64];
            std::snprintf(faceText, sizeof faceText, "slope face %g/%g", zones.dipDirection,
                          zones.dip);
            const std::string face = faceText;
            const std::string lateral = "lateral limits \u00b1" + degreesText(zones.lateral);
            const std::string toppling =
                "lateral limits \u00b1" + degreesText(zones.topplingLateral);
            switch (layer.kind) {
            case LayerKind::PlanarSliding:
                zone("critical-zone", zones.primaryLabel, primaryZoneColour, k.planarZone());
                curves(LayerKind::GreatCircles, "daylight-envelope", "daylight envelope", black,
                       LineDash::Dashed, {k.daylightEnvelope()});
                curves(LayerKind::SmallCircles, "friction-cone",
                       "friction cone " + degreesText(zones.friction), grey, LineDash::Solid,
                       {k.plungeCircle(90.0 - zones.friction)});
                curves(LayerKind::GreatCircles, "lateral-limits", lateral, grey, LineDash::Dotted,
                       {k.radial(poles - zones.lateral), k.radial(poles + zones.lateral)});
                break;
            case LayerKind::WedgeSliding:
                zone("secondary-zone", zones.secondaryLabel, secondaryZoneColour,
                     k.wedgeSecondaryZone());
                zone("critical-zone", zones.primaryLabel, primaryZoneColour, k.wedgeZone());
                curves(LayerKind::SmallCircles, "friction-cone",
                       "friction cone " + degreesText(zones.friction), grey, LineDash::Solid,
                       {k.plungeCircle(zones.friction)});
                break;
            case LayerKind::FlexuralToppling:
                zone("critical-zone", zones.primaryLabel, primaryZoneColour, k.flexuralZone());
                curves(LayerKind::SmallCircles, "slip-limit",
                       "slip limit " + degreesText(zones.dip - zones.friction), grey,
                       LineDash::Solid,
                       {k.plungeCircle(std::max(0.0, zones.dip - zones.friction))});
                curves(LayerKind::GreatCircles, "lateral-limits", toppling, grey, LineDash::Dotted,
                       {k.radial(zones.dipDirection - zones.topplingLateral),
                        k.radial(zones.dipDirection + zones.topplingLateral)});
                break;
            case LayerKind::DirectToppling:
                zone("secondary-zone", zones.secondaryLabel, secondaryZoneColour,
                     k.directSecondaryZone());
                zone("critical-zone", zones.primaryLabel, primaryZoneColour, k.directZone());
                curves(LayerKind::SmallCircles, "friction-cone",
                       "friction cone of the base planes " + degreesText(zones.friction), grey,
                       LineDash::Solid, {k.plungeCircle(90.0 - zones.friction)});
                curves(LayerKind::SmallCircles, "toppling-limit", "plunge 90\u00b0 \u2212 face dip",
                       grey, LineDash::Solid, {k.plungeCircle(90.0 - zones.dip)});
                curves(LayerKind::GreatCircles, "lateral-limits", toppling, grey, LineDash::Dotted,
                       {k.radial(poles - zones.topplingLateral),
                        k.radial(poles + zones.topplingLateral)});
                break;
            default:
                break;
            }
            curves(LayerKind::GreatCircles, "slope-face", face, black, LineDash::Solid,
                   {k.faceCircle()});
            break;
        }
        case LayerKind::Maximum: {
            // The densest node of the set's cone count, marked alone.
            std::vector<RecordSource*> sources;
            Diagram density = densityDiagramOf(net, layer, chosen, sources);
            if (density.data.sampleSize == 0)
                break;
            JoinedRecords records(sources);
            DensityMatrix counts;
            countDensity(density, records, counts);
            prepareDensityForContouring(density, counts);
            density.settings.contourLevels.clear();
            LayerStyle style = styleOf(layer, nullptr, "");
            style.classic = false;
            style.fillBands = false;
            style.contourLines = false;
            canvas.beginLayer(style);
            canvas.density(density, drawing.frame, counts);
            canvas.endLayer();
            break;
        }
        }
    }
    for (FigureSet& set : sets) {
        if (set.diagram == nullptr || set.diagram->data.specialCount == 0)
            continue;
        Diagram special = *set.diagram;
        if (greatCircleFigure)
            special.settings.figure = Figure::GreatCircles;
        Drawing setDrawing(special, canvas);
        setDrawing.frame = drawing.frame;
        plotSpecialData(setDrawing);
    }
    canvas.finish(net);
    return drawn;
}

} // namespace stereonet
