/*
 * Defines the sets subcommand, which groups orientation data into sets and reports on them. Option
 * texts are turned into a SetsRequest with every check made on the way, then the sets are found,
 * and only then is a table or report written. The same conversion serves as a dry check when the
 * runner is called with run false. Options that were not typed leave the request's own defaults in
 * place.
 */
#include "apps/orivex/commands/command_table.h"
#include "apps/orivex/commands/options.h"

#include "platform/files.h"
#include "requests/refusal.h"
#include "requests/sets_request.h"
#include "stereonet/analysis/sets.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/numbers.h"
#include "stereonet/core/worker_pool.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using orivex::batch::BatchCommand;
using orivex::batch::CommandRunner;
using orivex::platform::ReplacementFile;

namespace fs = std::filesystem;

namespace orivex::commands {

namespace {

// The options of `orivex sets`, as typed.
struct SetsOptions {
    // Numbers are held as text too, so that setsRequestOf parses them and words the refusals
    // itself.
    std::vector<std::string> dataPaths;
    std::string k;
    std::string seed;
    std::vector<std::string> windows;
    std::string maxAngle;
    std::string output;
    bool json = false;
    std::string threads;
    TableOptionTexts table;
    std::vector<std::string> where;
    WeightOptionTexts weights;
};

// Checks in a fixed order and stops at the first refusal; refuse does not return, which is why
// values are dereferenced right after a test. It looks at the file system but reads no data and
// writes nothing, so it can also run as a check alone.
SetsRequest setsRequestOf(const SetsOptions& o, const CLI::App& command) {
    // Tells a typed option from an absent one, which an empty string could not: an option given as
    // "" still counts as given.
    const GivenOption given = [&](const char* name) { return command.count(name) > 0; };
    SetsRequest request;
    request.dataPaths = o.dataPaths;
    if (given("-k"))
        applySetCount(request.finding, o.k);
    if (given("--seed")) {
        const auto value = integerToken(trimmed(o.seed));
        // Negative numbers are refused before the cast, since -1 as an unsigned 64-bit value would
        // become an enormous seed.
        if (!value || *value < 0)
            refuse("--seed: must be a whole number, 0 or more");
        request.finding.seed = static_cast<std::uint64_t>(*value);
    }
    for (const std::string& text : o.windows) {
        // Reading the text and judging the values are separate steps; the window joins the request
        // only when windowRefusal has no objection.
        const stereonet::SetWindow window = stereonet::windowOfText(text);
        if (const auto refusal = stereonet::windowRefusal(window))
            refuse(*refusal);
        request.finding.windows.push_back(window);
    }
    if (given("--max-angle")) {
        const auto value = stereonet::parseNumberToken(std::string(trimmed(o.maxAngle)));
        // Text that is no number gets the refusal made for -1, a value outside 0 to 90, so "abc"
        // and "-1" are answered with the same wording.
        if (!value)
            refuse(*stereonet::maxAngleRefusal(-1));
        if (const auto refusal = stereonet::maxAngleRefusal(*value))
            refuse(*refusal);
        request.finding.maxAngle = *value;
    }
    if (given("--threads"))
        request.finding.threads = threadsOption(o.threads);
    request.table = tableOptions(o.table, given);
    for (const std::string& condition : o.where)
        request.table.where.push_back(whereOption(condition));
    // applyWeightOptions works on diagram settings, which this command does not otherwise have. A
    // temporary one takes the result, and only its terzaghi part is carried over; request.table is
    // passed in directly.
    stereonet::DiagramSettings weighing;
    applyWeightOptions(o.weights, given, o.dataPaths, weighing, request.table);
    request.terzaghi = weighing.terzaghi;
    // A lone "-" means standard output, so the checks of folder and file do not apply to it.
    if (given("--output") && o.output != "-") {
        if (isFolder(o.output))
            refuse("--output: " + o.output + ": is a folder; give the table's file");
        requireFolderOf("--output", o.output);
        // The table replaces the file at its path, so writing it over an input would destroy the
        // data; sameFile is asked for each input except standard input.
        for (const std::string& path : o.dataPaths)
            if (path != "-" && sameFile(o.output, path))
                refuse("--output " + o.output + ": is the data file being read");
    }
    for (const std::string& path : o.dataPaths)
        if (path != "-") {
            if (!fs::exists(path))
                refuse(path + ": there is no such file");
            if (isFolder(path))
                refuse(path + ": is a folder, not a data file");
        }
    return request;
}

int runSets(const SetsOptions& o, const CLI::App& command, std::ostream& out, std::ostream& err) {
    return exitCodeOf("sets", err, [&] {
        const SetsRequest request = setsRequestOf(o, command);
        // Lives to the end of the lambda, so the thread limit covers the finding of the sets and
        // the making of the texts.
        const stereonet::ScopedExecution execution(request.finding.threads);
        // Everything is found before anything is written: a refusal or a
        // bad file leaves no table and prints nothing.
        const SetsOutcome outcome = findDataSets(request);
        // Built before the output file is touched, so a failure in making the report leaves no
        // table behind.
        const std::string report = o.json ? setsJson(outcome) : setsText(outcome);
        if (!o.output.empty()) {
            // The table takes the place of the report here, so with "-" the --json flag changes
            // nothing in what is printed.
            if (o.output == "-") {
                out << setsTableText(outcome);
                out.flush();
                return;
            }
            // The report is printed after commit, so when writing the table throws, standard
            // output stays empty.
            ReplacementFile table(o.output);
            table.write(setsTableText(outcome));
            table.commit();
        }
        out << report;
        out.flush();
    });
}

void addSetsCommand(CLI::App& app, SetsOptions& o) {
    CLI::App* command = app.add_subcommand(
        "sets", "Discontinuity sets of the data: found by axial k-means or a Watson mixture, or "
                "drawn as windows; a table of every row with its set, and each set's statistics");
    command
        ->add_option("DATA", o.dataPaths,
                     "Data files (.ORX, or tables .csv .tsv .txt); - reads standard input")
        ->type_name("");
    command
        ->add_option("-k", o.k,
                     "The number of sets, 1 to 20, by axial k-means; or auto: a Watson mixture "
                     "with a uniform background, K = 1 to 8 chosen by the lowest BIC")
        ->type_name("K");
    command
        ->add_option("--seed", o.seed,
                     "The seed of the k-means++ starts, a whole number (default 1): the same "
                     "seed gives the same sets")
        ->type_name("N");
    // Each --window takes exactly one value and may be repeated. Without these limits a vector
    // option would swallow what follows: in --window A=120/30/15 data.csv, the file would be read
    // as a second window instead of as DATA.
    command
        ->add_option("--window", o.windows,
                     "A set drawn by hand, NAME=TREND/PLUNGE/ANGLE: the data within ANGLE (0 to "
                     "90 degrees) of the axis are set NAME; repeatable; alone, no clustering")
        ->type_name("NAME=T/P/A")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command
        ->add_option("--max-angle", o.maxAngle,
                     "Leave unassigned the data farther than DEG (0 to 90) from their set's "
                     "centre")
        ->type_name("DEG");
    command
        ->add_option("-o,--output", o.output,
                     "Write every row with its set (a last column set, empty when unassigned) "
                     "to OUT.csv; - writes it to standard output instead of the report")
        ->type_name("OUT.csv");
    command->add_flag("--json", o.json, "Print the report as one JSON object");
    command
        ->add_option("--threads", o.threads,
                     "Threads of the clustering, 1 to 1024 (default: every core)")
        ->type_name("N");
    // These helpers register the shared option groups; their texts land in o.table, o.weights and
    // o.where, which setsRequestOf reads back.
    addTableOptions(*command, o.table);
    addWeightOptions(*command, o.weights);
    addWhereOption(*command, o.where, "Only a table's rows");
}

} // namespace

// The option texts are shared with the runner, because CLI11 holds references to them until
// parsing is done.
BatchCommand setsCommand() {
    return {"sets", [](CLI::App& app) -> CommandRunner {
                auto o = std::make_shared<SetsOptions>();
                addSetsCommand(app, *o);
                CLI::App* command = app.get_subcommand("sets");
                return [o, command](std::ostream& out, std::ostream& err, bool run) {
                    // The check pass makes the request and drops it, so a bad option or a missing
                    // file already gives its exit code without any sets being found.
                    if (!run)
                        return exitCodeOf("sets", err, [&] { setsRequestOf(*o, *command); });
                    return runSets(*o, *command, out, err);
                };
            }};
}

} // namespace orivex::commands
