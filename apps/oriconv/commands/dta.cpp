/*
 * Adds the dta subcommand and converts an old data file without asking anything at the console.
 * The parser fills a shared DtaOptions, which the runner reads later. convertDta settles the
 * hemisphere, the input and the output path before it opens either file, so a refusal comes before
 * any conversion starts.
 */
#include "apps/oriconv/commands/command_table.h"
#include "apps/oriconv/commands/conversion.h"

#include "apps/batch/command_line.h"
#include "apps/oriconv/converter.h"
#include "platform/files.h"

#include <functional>
#include <memory>
#include <string>

using orivex::batch::BatchCommand;
using orivex::batch::CommandRunner;
using orivex::oriconv::convertLegacyData;
using orivex::platform::InputFile;
using orivex::platform::ReplacementFile;

namespace orivex::oriconv::commands {

namespace {

// The options of `oriconv dta`, as typed.
struct DtaOptions {
    std::string input;
    std::string output;
    std::string hemisphere;
};

void convertDta(const DtaOptions& o, const std::function<bool(const char*)>& given) {
    // The default is already the data file's word, so only a typed value goes through
    // hemisphereOption.
    const std::string hemisphere =
        given("--hemisphere") ? hemisphereOption(o.hemisphere) : std::string("Lower");
    requireInput(o.input);
    const std::string path = outputPath(o.input, o.output, ".ORX");
    InputFile input(o.input);
    ReplacementFile output(path);
    std::string title;
    convertLegacyData(input, hemisphere, title, output);
    // Reached only when the whole input has converted, since a fault throws past it.
    output.commit();
}

} // namespace

BatchCommand dtaCommand() {
    return {
        "dta", [](CLI::App& app) -> CommandRunner {
            // The parser keeps references to these fields and fills them after this function has
            // returned. The runner's copy of the pointer keeps them alive until then.
            auto o = std::make_shared<DtaOptions>();
            CLI::App* dta = app.add_subcommand("dta", "Convert an old .DTA file into an .ORX file");
            dta->add_option("DTA", o->input, "The .DTA file")->required()->type_name("");
            dta->add_option("-o,--output", o->output,
                            "The .ORX file (default: the file's name, .ORX)")
                ->type_name("FILE");
            dta->add_option("--hemisphere", o->hemisphere,
                            "lower, upper or both: where the data were measured (default lower)")
                ->type_name("SIDE");

            // dta belongs to app, so the runner may be called only while app exists.
            return [o, dta](std::ostream&, std::ostream& err, bool) {
                return exitCodeOf(o->input, err, [&] {
                    convertDta(*o, [&](const char* name) { return dta->count(name) > 0; });
                });
            };
        }};
}

} // namespace orivex::oriconv::commands
