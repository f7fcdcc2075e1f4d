#include "apps/oriconv/batch.h"

#include "apps/batch/command_line.h"

#include "apps/oriconv/converter.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/version.h"
#include "stereonet/core/errors.h"
#include "stereonet/core/worker_pool.h"
#include "stereonet/diagram/directions.h"
#include "stereonet/diagram/load_data.h"
#include "stereonet/diagram/settings.h"
#include "stereonet/formats/orx_format.h"
#include "stereonet/formats/tables.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;
using namespace stereonet;

namespace {

// ORIPREP's longest header: with the hemisphere word and the mark, a first
// line of 80 characters.
constexpr std::size_t maxHeaderLength = 72;

// A --title for the header: the readers take the header's bytes, so a
// title of characters beyond ASCII must fit in them as well.
std::string headerTitleOption(const std::string& text) {
    const std::string title = titleOption(text, maxHeaderLength);
    if (title.size() > maxHeaderLength)
        refuse("--title: must be at most " + std::to_string(maxHeaderLength) +
               " bytes in UTF-8 (the header's room), none of them a control character");
    return title;
}

struct ConvertOptions {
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
    std::vector<std::string> where;
    std::string inputFormat;
    bool verbose = false;
};

// The data file's word ("Lower", "Upper", "Both ") of the hemisphere named.
std::string hemisphereOption(const std::string& text) {
    if (const auto hemisphere = stereonet::hemisphereOfName(lowerCase(text)))
        return std::string(stereonet::hemisphereWord(*hemisphere));
    refuse("--hemisphere: must be lower, upper or both");
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (fs::equivalent(a, b, error))
        return true;
    const fs::path first = fs::weakly_canonical(a, error);
    if (error)
        return a == b;
    const fs::path second = fs::weakly_canonical(b, error);
    return error ? a == b : first == second;
}

void requireInput(const std::string& path) {
    if (path == "-")
        return;
    std::error_code error;
    if (!fs::exists(path, error))
        refuse(path + ": there is no such file");
    if (fs::is_directory(path, error))
        refuse(path + ": is a folder, not a file");
}

// The output named, or the input's name with the new extension beside it;
// never the input itself, and only into a folder that exists. "-" (also
// the default for standard input) is standard output.
std::string outputPath(const ConvertOptions& o, const char* extension) {
    std::string path = o.output;
    if (path.empty() && o.input == "-")
        return "-";
    if (path.empty())
        path = fs::path(o.input).replace_extension(extension).string();
    if (path == "-")
        return path;
    if (o.input != "-" && sameFile(path, o.input))
        refuse("--output " + path + ": is the file being converted");
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    if (!folder.empty() && !fs::is_directory(folder, error))
        refuse("--output " + path + ": there is no folder " + folder.string());
    if (fs::is_directory(path, error))
        refuse("--output " + path + ": is a folder, not a file");
    return path;
}

// Where a conversion's text goes: a file replaced once the whole input has
// converted, or standard output, written through.
class ConvertedText {
  public:
    ConvertedText(const std::string& path, std::ostream& out) : out_(out) {
        if (path != "-")
            file_.emplace(path);
    }
    void write(std::string_view text) {
        if (file_) {
            file_->write(text);
            return;
        }
        // A fault early in the input leaves standard output empty; a long
        // conversion goes on through, in bounded memory.
        held_ += text;
        if (held_.size() > heldBytes)
            pass();
    }
    void commit() {
        if (file_) {
            file_->commit();
            return;
        }
        pass();
        if (!out_.flush())
            throw stereonet::Error("writing standard output", "the write failed");
    }

  private:
    static constexpr std::size_t heldBytes = std::size_t{16} << 20;
    void pass() {
        out_.write(held_.data(), static_cast<std::streamsize>(held_.size()));
        held_.clear();
    }
    std::ostream& out_;
    std::string held_;
    std::optional<ReplacementFile> file_;
};

// Errors about standard input name it so, not the device read.
template <typename Step> void readingAsShown(const std::string& input, const Step& step) {
    try {
        step();
    } catch (const stereonet::Error& error) {
        if (input == "-" && error.file() == standardInputPath)
            throw stereonet::Error("standard input", error.line(), error.reason());
        throw;
    }
}

void importTable(const ConvertOptions& o, const std::function<bool(const char*)>& given,
                 std::ostream& out, std::ostream& err) {
    auto text = [&](const char* name, const std::string& value) {
        return given(name) ? std::optional(value) : std::nullopt;
    };
    TableOptions options =
        tableOptionsOfText(text("--delimiter", o.delimiter), o.decimalComma,
                           text("--columns", o.columns), text("--convention", o.convention));
    if (given("--tolerance"))
        options.tolerance = toleranceOfText(o.tolerance);
    if (given("--normal-axes")) {
        const auto axes = normalAxesOfText(o.normalAxes);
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
        if (format == "tsv" && !given("--delimiter"))
            options.delimiter = '\t';
    }
    const std::optional<std::string> hemisphere =
        given("--hemisphere") ? std::optional(hemisphereOption(o.hemisphere)) : std::nullopt;
    const std::optional<std::string> title =
        given("--title") ? std::optional(headerTitleOption(o.title)) : std::nullopt;
    requireInput(o.input);
    const std::string path = outputPath(o, ".ORX");
    const std::string shown = displayedPath(o.input);

    readingAsShown(o.input, [&] {
        InputFile input(o.input == "-" ? standardInputPath : o.input);
        TableReader table(input, options);
        HeaderLine header = tableHeaderLine(table, o.input == "-" ? "standard input" : o.input);
        if (hemisphere)
            header.hemisphere = *hemisphere;
        if (title)
            header.header = *title;
        table.setHemisphere(header.hemisphere);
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
        constexpr std::size_t piece = std::size_t{1} << 13;
        WorkerPool pool(threadCountOf(0));
        std::vector<DataLine> pending;
        std::vector<std::string> pieces(batch / piece);
        long data = 0;
        auto writePending = [&] {
            pool.start(pending.size(), piece, [&](int, std::size_t first, std::size_t last) {
                std::string& text = pieces[first / piece];
                text.clear();
                for (std::size_t k = first; k < last; ++k)
                    text += dataLineText(pending[k], 6, 1, ' ');
            });
            pool.wait();
            for (std::size_t k = 0; k * piece < pending.size(); ++k)
                output.write(pieces[k]);
            data += static_cast<long>(pending.size());
            pending.clear();
        };
        const TableRowsSkipped skipped =
            readTableDataLines(input, table, 0, [&](std::vector<DataLine>& lines) {
                for (std::size_t at = 0; at < lines.size();) {
                    const std::size_t taken = std::min(lines.size() - at, batch - pending.size());
                    pending.insert(pending.end(), lines.begin() + static_cast<std::ptrdiff_t>(at),
                                   lines.begin() + static_cast<std::ptrdiff_t>(at + taken));
                    at += taken;
                    if (pending.size() == batch)
                        writePending();
                }
            });
        writePending();
        output.commit();
        if (o.verbose) {
            err << "oriconv: " << shown << ": " << tableReadingSummary(data, skipped) << '\n';
        }
    });
}

void exportTable(const ConvertOptions& o, std::ostream& out) {
    requireInput(o.input);
    const std::string path = outputPath(o, ".csv");
    readingAsShown(o.input, [&] {
        InputFile input(o.input == "-" ? standardInputPath : o.input);
        const std::string& name = o.input == "-" ? std::string("standard input") : o.input;
        const HeaderLine header = readHeaderLine(input, 80);
        if (header.hemisphere != "Upper" && header.hemisphere != "Lower" &&
            header.hemisphere != "Both ")
            throw Error(name, 1,
                        "not an .ORX data file: the first word is none of Upper, Lower, Both");
        ConvertedText output(path, out);
        output.write(tableCommentText(header));
        output.write(tableHeaderText());
        while (!atEndOfData(input)) {
            const long line = input.lineNumber();
            const DataLine datum = readCheckedDataLine(input).line;
            if (!isDirectionLetter(datum.directionLetter))
                throw Error(name, line, "not a direction letter (L, P, N, E, S or W)");
            output.write(tableRowText(datum));
        }
        output.commit();
    });
}

void convertDta(const ConvertOptions& o, const std::function<bool(const char*)>& given) {
    const std::string hemisphere =
        given("--hemisphere") ? hemisphereOption(o.hemisphere) : std::string("Lower");
    requireInput(o.input);
    const std::string path = outputPath(o, ".ORX");
    InputFile input(o.input);
    ReplacementFile output(path);
    std::string title;
    convertLegacyData(input, hemisphere, title, output);
    output.commit();
}

int exitCodeOf(const std::string& subject, std::ostream& err, const std::function<void()>& step) {
    return ::exitCodeOf("oriconv", subject, err, step);
}

} // namespace

int runOriconvBatch(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err) {
    CLI::App app{"ORICONV " + std::string(orivexVersionText) +
                     ": orientation data into and out of .ORX files.\n"
                     "Without arguments, oriconv starts the interactive .DTA converter.",
                 "oriconv"};
    app.set_version_flag("--version", "oriconv " + std::string(orivexVersionText),
                         "Show the version and end");
    app.require_subcommand(1);
    ConvertOptions o;

    CLI::App* import = app.add_subcommand(
        "import", "Convert a table (CSV, TSV) of orientation data into an .ORX file");
    import
        ->add_option("TABLE", o.input,
                     "The table: a header row naming the columns, a row a datum; - for "
                     "standard input")
        ->required()
        ->type_name("");
    import
        ->add_option("-o,--output", o.output,
                     "The .ORX file, - for standard output (default: TABLE's name, .ORX)")
        ->type_name("FILE");
    import
        ->add_option("--hemisphere", o.hemisphere,
                     "lower, upper or both: where the data were measured (default lower, or "
                     "the table's comment line)")
        ->type_name("SIDE");
    import->add_option("--title", o.title, "The header of the .ORX (default: the table's name)");
    import
        ->add_option("--delimiter", o.delimiter,
                     ", ; | tab or space (default: found from the header row)")
        ->type_name("D");
    import->add_flag("--decimal-comma", o.decimalComma, "Numbers are written with a decimal comma");
    import
        ->add_option("--columns", o.columns,
                     "The header names of the two angle columns, or of one DIRECTION/DIP column")
        ->type_name("A,B");
    import
        ->add_option("--convention", o.convention,
                     "rhr (strike, dip to the right), dipdir (dip direction, dip) or "
                     "trend-plunge")
        ->type_name("C");
    import
        ->add_option("--tolerance", o.tolerance,
                     "Degrees a strike beside a dip direction may be off its strike (default 10)")
        ->type_name("DEG");
    import
        ->add_option("--normal-axes", o.normalAxes,
                     "Where nx, ny, nz point: three of E/W, N/S, U/D (default ENU)")
        ->type_name("AXES");
    import
        ->add_option("--where", o.where,
                     "Only the rows whose cell in COLUMN is one of the values, "
                     "COLUMN=VALUE[,VALUE...]; repeatable, all must hold")
        ->type_name("CONDITION")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    import
        ->add_option("--input-format", o.inputFormat,
                     "csv or tsv: what standard input (-) holds (default: csv, the delimiter "
                     "found)")
        ->type_name("FORMAT");
    import->add_flag("--verbose", o.verbose,
                     "Say on standard error how the table is read, the columns the .ORX leaves "
                     "out and the rows skipped");

    CLI::App* exporting = app.add_subcommand(
        "export",
        "Write an .ORX file as a table: kind,trend,plunge,dip_direction,dip,strike,symbol");
    exporting->add_option("ORX", o.input, "The .ORX file")->required()->type_name("");
    exporting
        ->add_option("-o,--output", o.output,
                     "The table, - for standard output (default: the file's name, .csv)")
        ->type_name("FILE");

    CLI::App* dta = app.add_subcommand("dta", "Convert an old .DTA file into an .ORX file");
    dta->add_option("DTA", o.input, "The .DTA file")->required()->type_name("");
    dta->add_option("-o,--output", o.output, "The .ORX file (default: the file's name, .ORX)")
        ->type_name("FILE");
    dta->add_option("--hemisphere", o.hemisphere,
                    "lower, upper or both: where the data were measured (default lower)")
        ->type_name("SIDE");

    // Anything but a command first, or --help and --version alone, is named
    // in the refusal, as the interactive program's own refusals are.
    if (!arguments.empty()) {
        const std::string& first = arguments.front();
        const bool command = first == "import" || first == "export" || first == "dta";
        const bool question = first == "--version" || first == "-h" || first == "--help";
        if (!command && !(question && arguments.size() == 1)) {
            const std::string& wrong = question ? arguments[1] : first;
            if (!wrong.empty() && wrong.front() != '-')
                err << "oriconv: " << wrong
                    << ": not a command; oriconv import, export or dta, or oriconv --help\n";
            else
                err << "oriconv: " << wrong << ": not an option; oriconv --help\n";
            return badInput;
        }
    }
    try {
        std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        out << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << '\n';
        return 0;
    } catch (const CLI::ParseError& error) {
        err << "oriconv: " << error.what() << '\n';
        return badInput;
    }
    return exitCodeOf(o.input, err, [&] {
        if (import->parsed())
            importTable(
                o, [&](const char* name) { return import->count(name) > 0; }, out, err);
        else if (exporting->parsed())
            exportTable(o, out);
        else
            convertDta(o, [&](const char* name) { return dta->count(name) > 0; });
    });
}

int runOriconvBatch(int argc, char** argv, std::ostream& out, std::ostream& err) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return runOriconvBatch(arguments, out, err);
}
