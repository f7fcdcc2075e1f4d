/*
 * Writes an .ORX file as a table, one row a datum. exportTable checks the paths, reads the header
 * line, and then reads, checks and writes one datum at a time, so memory does not grow with the
 * file. The output is committed only after the last datum, and a fault in the input is told with
 * its line number.
 */
#include "apps/oriconv/commands/command_table.h"
#include "apps/oriconv/commands/conversion.h"

#include "apps/batch/command_line.h"
#include "platform/files.h"
#include "stereonet/core/errors.h"
#include "stereonet/diagram/directions.h"
#include "stereonet/formats/orx_format.h"
#include "stereonet/formats/tables.h"

#include <memory>
#include <string>

using orivex::batch::BatchCommand;
using orivex::batch::CommandRunner;
using orivex::platform::InputFile;

using namespace stereonet;

namespace orivex::oriconv::commands {

namespace {

// The options of `oriconv export`, as typed.
struct ExportOptions {
    std::string input;
    std::string output;
};

void exportTable(const ExportOptions& o, std::ostream& out) {
    requireInput(o.input);
    const std::string path = outputPath(o.input, o.output, ".csv");
    readingAsShown(o.input, [&] {
        InputFile input(o.input == "-" ? standardInputPath : o.input);
        // The name for messages, in place of the device read. The reference keeps the temporary
        // string alive to the end of the block.
        const std::string& name = o.input == "-" ? std::string("standard input") : o.input;
        const HeaderLine header = readHeaderLine(input, 80);
        // "Both " carries a trailing blank to be as wide as the other two words; compared without
        // it, such files would be refused.
        if (header.hemisphere != "Upper" && header.hemisphere != "Lower" &&
            header.hemisphere != "Both ")
            throw Error(name, 1,
                        "not an .ORX data file: the first word is none of Upper, Lower, Both");
        // Opened only after the header check, so a file of another kind is refused before any
        // output is begun.
        ConvertedText output(path, out);
        output.write(tableCommentText(header));
        output.write(tableHeaderText());
        while (!atEndOfData(input)) {
            // Taken before the read, which moves the input on, so that a fault names this datum's
            // own line.
            const long line = input.lineNumber();
            const DataLine datum = readCheckedDataLine(input).line;
            if (!isDirectionLetter(datum.directionLetter))
                throw Error(name, line, "not a direction letter (L, P, N, E, S or W)");
            output.write(tableRowText(datum));
        }
        output.commit();
    });
}

} // namespace

BatchCommand exportCommand() {
    return {
        "export", [](CLI::App& app) -> CommandRunner {
            auto o = std::make_shared<ExportOptions>();
            CLI::App* exporting = app.add_subcommand(
                "export",
                "Write an .ORX file as a table: kind,trend,plunge,dip_direction,dip,strike,symbol");
            exporting->add_option("ORX", o->input, "The .ORX file")->required()->type_name("");
            exporting
                ->add_option("-o,--output", o->output,
                             "The table, - for standard output (default: the file's name, .csv)")
                ->type_name("FILE");

            // No test for typed options is needed here: an empty output already means the default
            // name to outputPath.
            return [o](std::ostream& out, std::ostream& err, bool) {
                return exitCodeOf(o->input, err, [&] { exportTable(*o, out); });
            };
        }};
}

} // namespace orivex::oriconv::commands
