#include "stereonet/diagram/statistics_json.h"

#include <algorithm>
#include <cmath>

namespace stereonet {

namespace {

using json = nlohmann::ordered_json;

json figureJson(const StatisticFigure& figure) {
    if (!figure || !std::isfinite(*figure))
        return nullptr;
    return *figure;
}

json axisJson(const Axis& axis) {
    return {{"trend", axis.trend}, {"plunge", axis.plunge}};
}

json axisJson(const std::optional<Axis>& axis) {
    return axis ? axisJson(*axis) : json(nullptr);
}

// No figure is written as -0.0: a zero that rounding reached from below
// (a trend or plunge of a horizontal axis, say) is 0.
void withoutNegativeZeros(json& value) {
    if (value.is_structured()) {
        for (json& element : value)
            withoutNegativeZeros(element);
    } else if (value.is_number_float() && value.get<double>() == 0.0) {
        value = 0.0;
    }
}

template <typename T, typename F> json optionalJson(const std::optional<T>& value, F convert) {
    if (!value)
        return nullptr;
    return convert(*value);
}

} // namespace

json statisticsJsonObject(const DataStatistics& s, const DiagramSettings& settings) {
    const OrientationStatistics& o = s.orientation;
    json result;
    result["n"] = o.count;
    result["lines"] = s.lines;
    result["planes"] = s.planes;
    result["special_left_out"] = s.specialLeftOut;
    if (s.weightTotal)
        result["weight_total"] = *s.weightTotal;
    if (settings.rotation)
        result["rotation"] = {{"trend", settings.rotation->trend},
                              {"plunge", settings.rotation->plunge},
                              {"angle", settings.rotation->angle}};
    result["eigenvalues"] =
        optionalJson(o.eigenvalues, [](const auto& values) { return json(values); });
    result["eigenvectors"] = optionalJson(o.eigenvectors, [](const auto& axes) {
        return json::array({axisJson(axes[0]), axisJson(axes[1]), axisJson(axes[2])});
    });
    result["woodcock_k"] = figureJson(o.woodcockK);
    result["woodcock_c"] = figureJson(o.woodcockC);
    result["girdle"] = optionalJson(o.girdle, [](const OrientationStatistics::Girdle& g) {
        return json{{"dip_direction", g.dipDirection}, {"dip", g.dip}, {"strike", g.strike}};
    });
    result["girdle_pole"] = axisJson(o.girdlePole);
    json bingham = {{"k1", figureJson(o.bingham.k1)}, {"k2", figureJson(o.bingham.k2)}};
    if (o.eigenvectors) {
        bingham["k1_axis"] = axisJson((*o.eigenvectors)[2]);
        bingham["k2_axis"] = axisJson((*o.eigenvectors)[1]);
        bingham["mode_axis"] = axisJson((*o.eigenvectors)[0]);
    }
    bingham["estimator"] = "maximum likelihood";
    result["bingham"] = bingham;
    const FisherStatistics& f = o.fisher;
    json fisher = {{"trend", f.mean ? json(f.mean->trend) : json(nullptr)},
                   {"plunge", f.mean ? json(f.mean->plunge) : json(nullptr)},
                   {"r", figureJson(f.resultant)},
                   {"r_over_n", figureJson(f.resultantOverN)},
                   {"k", figureJson(f.precision)},
                   {"alpha95", figureJson(f.alpha95)},
                   {"spherical_variance", figureJson(f.sphericalVariance)}};
    result["fisher"] = fisher;
    result["kent"] = optionalJson(o.kent, [](const KentEllipse& e) {
        auto axis = [](const Axis& a, const StatisticFigure& semiAxis) {
            return json{{"trend", a.trend}, {"plunge", a.plunge}, {"semi_axis", figureJson(semiAxis)}};
        };
        return json{{"level", e.level * 100.0},
                    {"trend", e.mean.trend},
                    {"plunge", e.mean.plunge},
                    {"major", axis(e.majorAxis, e.majorSemiAxis)},
                    {"minor", axis(e.minorAxis, e.minorSemiAxis)},
                    {"kappa", figureJson(e.kappa)},
                    {"beta", figureJson(e.beta)},
                    {"estimator", "moments (Kent 1982)"}};
    });
    if (!s.density) {
        result["density"] = nullptr;
        withoutNegativeZeros(result);
        return result;
    }
    const DensitySummary& d = *s.density;
    const DensityMethodDescriptor& method = describeDensityMethod(d.method);
    json density = {{"method", method.name},
                    {"unit", method.unit},
                    {"grid", settings.gridSize},
                    {"averaged", method.smooths && settings.average}};
    if (method.sigma)
        density["sigma"] = settings.sigma;
    if (method.kernel == DensityKernel::Fisher)
        density["kernel_k"] = d.kappa;
    // The angle of the estimate: the counting cone, the cap, or the angle
    // at which the kernel's weight falls to 1/e.
    const std::string angle(method.angleKey);
    density.update(json{{angle, d.coneAngle},
                        {"maximum", d.maximum.value},
                        {"maximum_trend", d.maximum.axis.trend},
                        {"maximum_plunge", d.maximum.axis.plunge},
                        {"maximum_concentration", d.concentration.maxConcentration}});
    json areas = json::array();
    const int last = std::min(d.concentration.maxConcentration, concentrationClasses - 1);
    for (int k = 0; k <= last; ++k)
        areas.push_back(d.concentration.areaPercent[k]);
    density["area_percent"] = areas;
    json levels = json::array();
    for (std::size_t k = 0; k < d.levelAreaPercent.size(); ++k)
        levels.push_back(
            {{"level", settings.contourLevels[k].value}, {"area_percent", d.levelAreaPercent[k]}});
    density["levels"] = levels;
    json maxima = json::array();
    for (const DensityPeak& peak : d.peaks)
        maxima.push_back(
            {{"trend", peak.axis.trend}, {"plunge", peak.axis.plunge}, {"value", peak.value}});
    density["maxima"] = maxima;
    result["density"] = density;
    withoutNegativeZeros(result);
    return result;
}

} // namespace stereonet
