/*
 * Converts a table of orientation data into an .ORX file. importTable first turns the typed
 * options into TableOptions and checks the paths, so a wrong option is refused before the input is
 * opened. Then a TableReader gives the header, which --hemisphere and --title may override, and
 * the rows follow in batches. The threads of a pool make the text of a batch in pieces, and the
 * calling thread writes the pieces in row order. A single commit at the end finishes the output.
 */
#include "apps/oriconv/commands/command_table.h"
#include "apps/oriconv/commands/conversion.h"

#include "apps/batch/command_line.h"
#include "platform/files.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/diagram/load_data.h"
#include "stereonet/formats/orx_format.h"
#include "stereonet/formats/tables.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using orivex::batch::BatchCommand;
using orivex::batch::CommandRunner;
using orivex::platform::InputFile;

using namespace stereonet;

namespace orivex::oriconv::commands {

namespace {

// ORIPREP's longest header: with the hemisphere word and the mark, a first
// line of 80 characters.
constexpr std::size_t maxHeaderLength = 72;

// A --title for the header: the readers take the header's bytes, so a
// title of characters beyond ASCII must fit in them as well.
std::string headerTitleOption(const std::string& text) {
    const std::string title = titleOption(text, maxHeaderLength);
    // size() counts bytes, not characters: a title of 40 letters "é" is 80 bytes in UTF-8 and is
    // refused, though 40 characters would fit.
    if (title.size() > maxHeaderLength)
        refuse("--title: must be at most " + std::to_string(maxHeaderLength) +
               " bytes in UTF-8 (the header's room), none of them a control character");
    return title;
}

// The options of `oriconv import`, as typed.
struct ImportOptions {
    // The values stay text until importTable reads them, so a wrong one is refused when the runner
    // is called, not while the command line is parsed.
    std::string input;
    std::string output;
    std::string hemisphere;
    std::string title;
    std::string delimiter;
    bool decimalComma = false;
    std::string columns;
    std::string convention;
    std::string tolerance;
    std::string normalAxes;
    // One entry for each --where typed.
    std::vector<std::string> where;
    std::string inputFormat;
    bool verbose = false;
};

void importTable(const ImportOptions& o, const std::function<bool(const char*)>& given,
                 std::ostream& out, std::ostream& err) {
    // Gives nullopt for an option that was not typed, so that tableOptionsOfText can tell it from
    // one that was.
    auto text = [&](const char* name, const std::string& value) {
        return given(name) ? std::optional(value) : std::nullopt;
    };
    TableOptions options =
        tableOptionsOfText(text("--delimiter", o.delimiter), o.decimalComma,
                           text("--columns", o.columns), text("--convention", o.convention));
    // Without the option, the tolerance that tableOptionsOfText gave stays.
    if (given("--tolerance"))
        options.tolerance = toleranceOfText(o.tolerance);
    if (given("--normal-axes")) {
        const auto axes = normalAxesOfText(o.normalAxes);
        // An unknown text gives no axes, so the refusal must come before the value is taken out
        // below.
        if (!axes)
            refuse(std::string("--normal-axes: ") + normalAxesRefusal);
        options.normalAxes = *axes;
    }
    for (const std::string& condition : o.where)
        options.where.push_back(rowConditionOfText(condition));
    if (given("--input-format")) {
        const std::string format = lowerCase(o.inputFormat);
        if (format != "csv" && format != "tsv")
            refuse("--input-format: must be csv or tsv (import reads a table)");
        if (o.input != "-")
            refuse("--input-format: is for standard input (-); a file is known by its extension");
        // A typed --delimiter wins: "tsv" with --delimiter ";" still splits at semicolons. "csv"
        // changes nothing, which leaves the delimiter to be found as usual.
        if (format == "tsv" && !given("--delimiter"))
            options.delimiter = '\t';
    }
    // Kept optional, because without the option the header's own hemisphere must stand. The same
    // goes for the title.
    const std::optional<std::string> hemisphere =
        given("--hemisphere") ? std::optional(hemisphereOption(o.hemisphere)) : std::nullopt;
    const std::optional<std::string> title =
        given("--title") ? std::optional(headerTitleOption(o.title)) : std::nullopt;
    // Comes before outputPath, so that a missing input is named first and not a fault of the
    // output.
    requireInput(o.input);
    const std::string path = outputPath(o.input, o.output, ".ORX");
    const std::string shown = displayedPath(o.input);

    readingAsShown(o.input, [&] {
        InputFile input(o.input == "-" ? standardInputPath : o.input);
        TableReader table(input, options);
        HeaderLine header = tableHeaderLine(table, o.input == "-" ? "standard input" : o.input);
        if (hemisphere)
            header.hemisphere = *hemisphere;
        if (title)
            header.header = *title;
        // Must follow the override above and come before the rows are read, so that they are read
        // under the hemisphere the header states.
        table.setHemisphere(header.hemisphere);
        // These notes go to err, because out may be carrying the .ORX text itself.
        if (o.verbose) {
            std::string left;
            for (std::size_t i = 0; i < table.columnNames().size(); ++i)
                if (!table.readsColumn(i))
                    left += (left.empty() ? "" : ", ") + table.columnNames()[i];
            err << "oriconv: " << shown << ": reads " << table.columnsDescription() << '\n';
            if (!left.empty())
                err << "oriconv: " << shown << ": the .ORX holds no other columns: " << left
                    << " left out\n";
        }
        // The old file stays as it is until the whole table has converted.
        ConvertedText output(path, out);
        output.write(headerLineText(header));
        // The rows parsed on every core, as orivex plot reads a table, and
        // written out a few hundred thousand at a time, their lines made on
        // every core too and written in order.
        constexpr std::size_t batch = std::size_t{1} << 18;
        // A batch of 262,144 rows in pieces of 8,192 needs 32 strings. batch must stay a multiple
        // of piece, or the division would leave the last, shorter piece without a string.
        constexpr std::size_t piece = std::size_t{1} << 13;
        WorkerPool pool(threadCountOf(0));
        std::vector<DataLine> pending;
        std::vector<std::string> pieces(batch / piece);
        long data = 0;
        // Makes and writes the text of the pending rows, then empties pending for the next batch.
        auto writePending = [&] {
            pool.start(pending.size(), piece, [&](int, std::size_t first, std::size_t last) {
                // Each range writes to a string of its own, so the threads need no lock: the range
                // that begins at row 16,384 fills pieces[2]. This relies on ranges that begin at
                // multiples of piece.
                std::string& text = pieces[first / piece];
                // The strings are used again from batch to batch, so the text of the last one must
                // go first.
                text.clear();
                for (std::size_t k = first; k < last; ++k)
                    text += dataLineText(pending[k], 6, 1, ' ');
            });
            // The threads read pending and fill pieces, so neither may be touched here until they
            // are done.
            pool.wait();
            // Stops after the pieces filled this time, since later strings may still hold an
            // earlier batch's text. With 20,000 rows, k runs over 0, 1 and 2, as 3 * 8,192 is past
            // the end.
            for (std::size_t k = 0; k * piece < pending.size(); ++k)
                output.write(pieces[k]);
            data += static_cast<long>(pending.size());
            pending.clear();
        };
        const TableRowsSkipped skipped =
            readTableDataLines(input, table, 0, [&](std::vector<DataLine>& lines) {
                for (std::size_t at = 0; at < lines.size();) {
                    // Takes no more than the batch has room for: with 262,000 rows pending and
                    // 1,000 new ones, 144 go in, the batch is written, and the other 856 begin the
                    // next. A full batch is emptied at once, so there is always room for at least
                    // one row and the loop ends.
                    const std::size_t taken = std::min(lines.size() - at, batch - pending.size());
                    pending.insert(pending.end(), lines.begin() + static_cast<std::ptrdiff_t>(at),
                                   lines.begin() + static_cast<std::ptrdiff_t>(at + taken));
                    at += taken;
                    if (pending.size() == batch)
                        writePending();
                }
            });
        // The rows of the last, unfilled batch are still waiting and must go out before the
        // commit.
        writePending();
        output.commit();
        // After the commit, so the summary is given only for a conversion that was completed.
        if (o.verbose) {
            err << "oriconv: " << shown << ": " << tableReadingSummary(data, skipped) << '\n';
        }
    });
}

} // namespace

BatchCommand importCommand() {
    return {
        "import", [](CLI::App& app) -> CommandRunner {
            // Shared with the runner, because the parser writes into these fields after this
            // function has returned.
            auto o = std::make_shared<ImportOptions>();
            CLI::App* import = app.add_subcommand(
                "import", "Convert a table (CSV, TSV) of orientation data into an .ORX file");
            import
                ->add_option("TABLE", o->input,
                             "The table: a header row naming the columns, a row a datum; - for "
                             "standard input")
                ->required()
                ->type_name("");
            import
                ->add_option("-o,--output", o->output,
                             "The .ORX file, - for standard output (default: TABLE's name, .ORX)")
                ->type_name("FILE");
            import
                ->add_option(
                    "--hemisphere", o->hemisphere,
                    "lower, upper or both: where the data were measured (default lower, or "
                    "the table's comment line)")
                ->type_name("SIDE");
            import->add_option("--title", o->title,
                               "The header of the .ORX (default: the table's name)");
            import
                ->add_option("--delimiter", o->delimiter,
                             ", ; | tab or space (default: found from the header row)")
                ->type_name("D");
            import->add_flag("--decimal-comma", o->decimalComma,
                             "Numbers are written with a decimal comma");
            import
                ->add_option(
                    "--columns", o->columns,
                    "The header names of the two angle columns, or of one DIRECTION/DIP column")
                ->type_name("A,B");
            import
                ->add_option("--convention", o->convention,
                             "rhr (strike, dip to the right), dipdir (dip direction, dip) or "
                             "trend-plunge")
                ->type_name("C");
            import
                ->add_option(
                    "--tolerance", o->tolerance,
                    "Degrees a strike beside a dip direction may be off its strike (default 10)")
                ->type_name("DEG");
            import
                ->add_option("--normal-axes", o->normalAxes,
                             "Where nx, ny, nz point: three of E/W, N/S, U/D (default ENU)")
                ->type_name("AXES");
            import
                ->add_option("--where", o->where,
                             "Only the rows whose cell in COLUMN is one of the values, "
                             "COLUMN=VALUE[,VALUE...]; repeatable, all must hold")
                ->type_name("CONDITION")
                ->expected(1)
                ->allow_extra_args(false)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            import
                ->add_option(
                    "--input-format", o->inputFormat,
                    "csv or tsv: what standard input (-) holds (default: csv, the delimiter "
                    "found)")
                ->type_name("FORMAT");
            import->add_flag(
                "--verbose", o->verbose,
                "Say on standard error how the table is read, the columns the .ORX leaves "
                "out and the rows skipped");

            // The runner holds import as a plain pointer into app. runOriconvBatch keeps app alive
            // until the runner has returned.
            return [o, import](std::ostream& out, std::ostream& err, bool) {
                return exitCodeOf(o->input, err, [&] {
                    // count tells whether an option was typed at all, which an empty string in the
                    // struct could not.
                    importTable(
                        *o, [&](const char* name) { return import->count(name) > 0; }, out, err);
                });
            };
        }};
}

} // namespace orivex::oriconv::commands
