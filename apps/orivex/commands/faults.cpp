#include "apps/orivex/commands/faults.h"

#include "apps/batch/command_line.h"
#include "apps/orivex/commands/command_table.h"
#include "platform/files.h"
#include "requests/fault_figure.h"
#include "stereonet/analysis/fault_report.h"
#include "stereonet/analysis/faults.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/numbers.h"
#include "stereonet/core/worker_pool.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

using orivex::batch::CommandRunner;
using orivex::platform::InputFile;
using orivex::platform::ReplacementFile;

namespace orivex::commands {

namespace fs = std::filesystem;
using namespace stereonet;

namespace {

using orivex::commands::degreesOption;
using orivex::commands::wholeNumberOption;

void run(const FaultsOptions& o, const CLI::App& command, std::ostream& out) {
    if (o.dataPath.empty())
        refuse("faults: needs a table of fault-slip data (or - for standard input)");
    const std::string path = o.dataPath == "-" ? standardInputPath : o.dataPath;
    if (o.dataPath != "-") {
        if (!fs::exists(path))
            refuse(path + ": there is no such file");
        if (fs::is_directory(path))
            refuse(path + ": is a folder, not a data file");
    }
    if (!o.axesOut.empty()) {
        if (o.axesOut == "-")
            refuse("--axes-out: must be a file; standard output takes the report");
        if (o.dataPath != "-" && sameFile(o.axesOut, o.dataPath))
            refuse("--axes-out " + o.axesOut + ": is the data file being read");
    }
    FaultTableOptions options;
    options.table = orivex::commands::tableOptions(
        o.table, [&](const char* name) { return command.count(name) > 0; });
    options.slipTolerance = degreesOption("--slip-tolerance", o.slipTolerance, 0.0, 90.0);
    FaultAnalysisSettings settings;
    settings.resamples =
        static_cast<std::uint32_t>(wholeNumberOption("--bootstrap", o.bootstrap, 0, 1000000));
    settings.seed = static_cast<std::uint64_t>(wholeNumberOption("--seed", o.seed, 0, 1L << 62));
    if (command.count("--max-misfit") > 0)
        settings.maxMisfit = degreesOption("--max-misfit", o.maxMisfit, 0.0, 180.0);
    if (!o.threads.empty())
        settings.threads = static_cast<int>(wholeNumberOption("--threads", o.threads, 1, 1024));
    const bool bootstrapGiven = command.count("--bootstrap") > 0;
    settings.stressNeeded = bootstrapGiven || settings.maxMisfit.has_value();
    const stereonet::ScopedExecution execution(settings.threads);

    InputFile file(path);
    const FaultReport report = analysedFaultTable(
        file, o.dataPath, options, settings,
        settings.maxMisfit && !bootstrapGiven ? "--max-misfit" : "--bootstrap");
    if (!o.axesOut.empty()) {
        ReplacementFile axes(o.axesOut);
        axes.write(faultAxesTable(report));
        axes.commit();
    }
    out << (o.json ? faultJson(report) : faultText(report));
    out.flush();
}

} // namespace

CLI::App* addFaultsCommand(CLI::App& app, FaultsOptions& o) {
    CLI::App* command = app.add_subcommand(
        "faults", "Fault-slip data: the kinematic P, T and B axes of every fault and of the "
                  "population, and the stress that explains them (Michael's inversion)");
    command
        ->add_option("DATA", o.dataPath,
                     "A table of faults (.csv .tsv .txt): a plane, its slip line (trend and "
                     "plunge, or rake) and the sense; - reads standard input")
        ->type_name("");
    command->add_flag("--json", o.json, "Print the report as JSON instead of text");
    command
        ->add_option("--axes-out", o.axesOut,
                     "Write the P, T and B axes and the misfit of every fault as a table "
                     "(FILE.csv)")
        ->type_name("FILE");
    command
        ->add_option("--slip-tolerance", o.slipTolerance,
                     "The largest angle of a slip line off its plane, 0 to 90 degrees "
                     "(default 10); within it the line is projected onto the plane")
        ->type_name("DEG");
    command
        ->add_option("--bootstrap", o.bootstrap,
                     "Bootstrap resamples of the stress inversion, 0 to 1000000 (default 1000)")
        ->type_name("N");
    command->add_option("--seed", o.seed, "The seed of the resampling (default 1)")->type_name("N");
    command
        ->add_option("--max-misfit", o.maxMisfit,
                     "List the faults whose misfit to the stress is above DEG, 0 to 180")
        ->type_name("DEG");
    command
        ->add_option("--threads", o.threads,
                     "Threads of the bootstrap, 1 to 1024 (default: every core)")
        ->type_name("N");
    orivex::commands::addTableOptions(*command, o.table);
    return command;
}

int runFaults(const FaultsOptions& o, const CLI::App& command, std::ostream& out,
              std::ostream& err) {
    return orivex::batch::exitCodeOf("orivex", o.dataPath, err, [&] { run(o, command, out); });
}

BatchCommand faultsCommand() {
    return {"faults", [](CLI::App& app) -> CommandRunner {
                auto o = std::make_shared<FaultsOptions>();
                CLI::App* command = addFaultsCommand(app, *o);
                return [o, command](std::ostream& out, std::ostream& err, bool run) {
                    return run ? runFaults(*o, *command, out, err) : 0;
                };
            }};
}

} // namespace orivex::commands
