/*
 * Runs the fault-slip analysis once into a FaultReport and renders that report as JSON, as aligned
 * text or as a CSV table. analyseFaults fills it in order of dependence: the axes per fault, the
 * axes of the population and, with enough faults, the stress, then the misfits and the bootstrap
 * measured against that stress. The writers only read the report, so they share its figures and
 * differ in rounding and layout. Per-fault data are joined by index: axes[i] belongs to faults[i],
 * and misfits is either empty or as long as faults.
 */
#include "stereonet/analysis/fault_report.h"

#include "stereonet/core/errors.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace stereonet {

namespace {

using json = nlohmann::ordered_json;

// lineOfVector gives the downward end, so an upward vector loses its direction here; a caller that
// needs it must write it separately, as the slip does with "upward".
json lineJson(const Vector3& v) {
    const TrendPlunge line = lineOfVector(v);
    json object;
    object["trend"] = line.trend;
    object["plunge"] = line.plunge;
    return object;
}

json principalJson(const PrincipalAxis& axis) {
    json object = lineJson(axis.axis);
    object["eigenvalue"] = axis.value;
    return object;
}

// Rounds as printf does: 0.4567 with 3 decimals gives "0.457".
std::string fixed(double value, int decimals = 1) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Zero padding keeps the width at ten characters, which the columns of faultText rely on: trend
// 7.3 and plunge 4 give "007.3/04.0".
std::string lineText(const Vector3& v) {
    const TrendPlunge line = lineOfVector(v);
    char text[64];
    std::snprintf(text, sizeof text, "%05.1f/%04.1f", line.trend, line.plunge);
    return text;
}

} // namespace

// Takes the faults by value and moves them into the report first, because the later steps read
// them from there. With too few faults for an inversion, stress and misfits stay empty and the
// writers show null or blanks, unless settings.stressNeeded turns that into an error.
FaultReport analyseFaults(std::vector<Fault> faults, const FaultAnalysisSettings& settings) {
    FaultReport report;
    report.faults = std::move(faults);
    report.maxMisfit = settings.maxMisfit;
    for (const Fault& fault : report.faults)
        report.axes.push_back(kinematicAxes(fault));
    report.population = momentTensorAxes(report.faults);
    if (report.faults.size() >= fewestFaultsForInversion) {
        // The misfits and the bootstrap both take this stress as their reference, so it has to be
        // solved first.
        report.stress = invertStress(report.faults);
        report.misfits = misfitAngles(report.faults, *report.stress);
        report.bootstrap = bootstrapStress(report.faults, *report.stress, settings.resamples,
                                           settings.seed, settings.threads);
    } else if (settings.stressNeeded) {
        throw Error("stress", "the inversion needs at least " +
                                  std::to_string(fewestFaultsForInversion) + " faults, there are " +
                                  std::to_string(report.faults.size()));
    }
    return report;
}

// The figures go out unrounded, and the ordered json type keeps the keys in the order they are
// assigned here.
std::string faultJson(const FaultReport& report) {
    json object;
    object["faults"] = report.faults.size();
    json kinematic;
    kinematic["p"] = principalJson(report.population.p);
    kinematic["b"] = principalJson(report.population.b);
    kinematic["t"] = principalJson(report.population.t);
    object["kinematic"] = kinematic;
    json axes = json::array();
    for (std::size_t i = 0; i < report.faults.size(); ++i) {
        const Fault& fault = report.faults[i];
        json row;
        row["line"] = fault.line;
        row["dip_direction"] = fault.dipDirection;
        row["dip"] = fault.dip;
        json slip = lineJson(fault.slip);
        // The z component points up, so a positive one means the slip rises; trend and plunge
        // alone describe the downward end.
        slip["upward"] = fault.slip[2] > 0;
        row["slip"] = slip;
        row["p"] = lineJson(report.axes[i].p);
        row["t"] = lineJson(report.axes[i].t);
        row["b"] = lineJson(report.axes[i].b);
        // Without an inversion misfits is empty and each row gets null. Both branches are wrapped
        // in json because the conditional needs one common type.
        row["misfit"] = i < report.misfits.size() ? json(report.misfits[i]) : json(nullptr);
        axes.push_back(row);
    }
    object["axes"] = axes;
    if (!report.stress) {
        object["stress"] = nullptr;
    } else {
        const StressAxes& s = *report.stress;
        json stress;
        stress["sigma1"] = lineJson(s.sigma1);
        stress["sigma2"] = lineJson(s.sigma2);
        stress["sigma3"] = lineJson(s.sigma3);
        stress["r"] = s.r;
        json bootstrap;
        bootstrap["resamples"] = report.bootstrap.resamples;
        bootstrap["seed"] = report.bootstrap.seed;
        // The confidence angles are indexed 0, 1, 2 for sigma1, sigma2, sigma3, the order in which
        // bootstrapStress stores them.
        bootstrap["sigma1_95"] = report.bootstrap.confidence95[0];
        bootstrap["sigma2_95"] = report.bootstrap.confidence95[1];
        bootstrap["sigma3_95"] = report.bootstrap.confidence95[2];
        bootstrap["r_low"] = report.bootstrap.rLow;
        bootstrap["r_high"] = report.bootstrap.rHigh;
        stress["bootstrap"] = bootstrap;
        double total = 0.0;
        for (double misfit : report.misfits)
            total += misfit;
        // The test avoids 0/0 for a report that has a stress but no misfits.
        stress["mean_misfit"] = report.misfits.empty() ? 0.0 : total / report.misfits.size();
        stress["max_misfit"] = report.maxMisfit ? json(*report.maxMisfit) : json(nullptr);
        // Holds the table line numbers of the faults, not their indices. The comparison is strict,
        // so with a limit of 20 a misfit of exactly 20 is not listed; without a limit the array
        // stays empty.
        json over = json::array();
        if (report.maxMisfit)
            for (std::size_t i = 0; i < report.misfits.size(); ++i)
                if (report.misfits[i] > *report.maxMisfit)
                    over.push_back(report.faults[i].line);
        stress["misfits_over"] = over;
        object["stress"] = stress;
    }
    return object.dump(2) + "\n";
}

// Builds the same content as faultJson for reading: the population axes, the stress section or a
// note on why it is absent, then one row per fault.
std::string faultText(const FaultReport& report) {
    std::string text = "faults " + std::to_string(report.faults.size()) + "\n\n";
    text += "kinematic axes (moment-tensor summation)\n";
    auto principal = [&](const char* name, const PrincipalAxis& axis) {
        char row[128];
        std::snprintf(row, sizeof row, "  %s  %s  eigenvalue %8.4f\n", name,
                      lineText(axis.axis).c_str(), axis.value);
        text += row;
    };
    principal("P", report.population.p);
    principal("B", report.population.b);
    principal("T", report.population.t);
    if (report.stress) {
        const StressAxes& s = *report.stress;
        const StressBootstrap& b = report.bootstrap;
        text += "\nstress (Michael 1984), 95 % confidence of " + std::to_string(b.resamples) +
                " bootstrap resamples\n";
        // Writes one axis with the angle from the best solution that holds 95 % of the resampled
        // axes.
        auto sigma = [&](const char* name, const Vector3& axis, double confidence) {
            text += std::string("  ") + name + "  " + lineText(axis) + "  within " +
                    fixed(confidence) + " degrees\n";
        };
        sigma("sigma1", s.sigma1, b.confidence95[0]);
        sigma("sigma2", s.sigma2, b.confidence95[1]);
        sigma("sigma3", s.sigma3, b.confidence95[2]);
        text += "  R       " + fixed(s.r, 3) + "  " + fixed(b.rLow, 3) + " to " +
                fixed(b.rHigh, 3) + "\n";
        double total = 0.0;
        for (double misfit : report.misfits)
            total += misfit;
        // Divides by the number of misfits, so a report with a stress must carry them;
        // analyseFaults sets the two together.
        text += "  mean misfit " + fixed(total / report.misfits.size()) + " degrees\n";
        if (report.maxMisfit) {
            std::string lines;
            std::size_t over = 0;
            for (std::size_t i = 0; i < report.misfits.size(); ++i)
                if (report.misfits[i] > *report.maxMisfit) {
                    ++over;
                    lines += " " + std::to_string(report.faults[i].line);
                }
            text += "  misfit over " + fixed(*report.maxMisfit) +
                    " degrees: " + std::to_string(over) +
                    (over ? ", lines" + lines : std::string()) + "\n";
        }
    } else {
        text +=
            "\nstress: needs at least " + std::to_string(fewestFaultsForInversion) + " faults\n";
    }
    // The widths of this heading follow the row format below; change the two together.
    text += "\n  line  plane        slip         P            T            B          misfit\n";
    for (std::size_t i = 0; i < report.faults.size(); ++i) {
        const Fault& f = report.faults[i];
        char plane[32];
        std::snprintf(plane, sizeof plane, "%05.1f/%04.1f", f.dipDirection, f.dip);
        char row[256];
        // The "u" marks a slip that rises, since lineText shows the downward end; otherwise a
        // blank holds the column. An absent misfit is padded to six blanks. The temporary strings
        // behind c_str() live until the call returns.
        std::snprintf(row, sizeof row, "%6ld  %s  %s%s %s  %s  %s  %6s\n", f.line, plane,
                      lineText(f.slip).c_str(), f.slip[2] > 0 ? "u" : " ",
                      lineText(report.axes[i].p).c_str(), lineText(report.axes[i].t).c_str(),
                      lineText(report.axes[i].b).c_str(),
                      i < report.misfits.size() ? fixed(report.misfits[i]).c_str() : "");
        text += row;
    }
    return text;
}

// Uses two decimals without padding, where the text form has one. Without an inversion the last
// field is empty, so the row ends in a comma.
std::string faultAxesTable(const FaultReport& report) {
    std::string table = "line,dip_direction,dip,slip_trend,slip_plunge,slip_upward,p_trend,p_"
                        "plunge,t_trend,t_plunge,b_trend,b_plunge,misfit\r\n";
    for (std::size_t i = 0; i < report.faults.size(); ++i) {
        const Fault& f = report.faults[i];
        const TrendPlunge slip = lineOfVector(f.slip);
        const TrendPlunge p = lineOfVector(report.axes[i].p);
        const TrendPlunge t = lineOfVector(report.axes[i].t);
        const TrendPlunge b = lineOfVector(report.axes[i].b);
        char row[320];
        // The order of the arguments must match the heading above: P, T, then B, with slip_upward
        // as 1 or 0 because the slip's trend and plunge are those of its downward end.
        std::snprintf(row, sizeof row,
                      "%ld,%.2f,%.2f,%.2f,%.2f,%d,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%s\r\n", f.line,
                      f.dipDirection, f.dip, slip.trend, slip.plunge, f.slip[2] > 0 ? 1 : 0,
                      p.trend, p.plunge, t.trend, t.plunge, b.trend, b.plunge,
                      i < report.misfits.size() ? fixed(report.misfits[i], 2).c_str() : "");
        table += row;
    }
    return table;
}

} // namespace stereonet
