// Figures of several data sets and layers through the command line and the
// figure file: one description, its refusals shared with Python.

#include "cli/orivex_run.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bad figure descriptions are given to `orivex plot` as options and to `orivex figure` as a TOML
// file, and the tests check the message, exit code 2 and that no figure appears. Each row of the
// shared table goes through both routes: figureFile puts the offending line under its table, and
// lineOf finds the line number the message must name. Further cases cover errors peculiar to one
// route. The last test takes the route that succeeds, saving a figure file from flags and
// comparing the drawings byte for byte.
struct Refusal {
    std::string option;
    std::string keyword;
    // One of net, page or layer, the tables under which figureFile can place a line.
    std::string table;
    std::string key;
    std::string value;
    // The words common to both routes, without the option or the file, line and key that the test
    // puts in front.
    std::string message;
};

// The shared table of refusals (tests/data/figure_refusals.tsv).
std::vector<Refusal> refusals() {
    // If the file cannot be opened the loop ends at once and the list is empty, which the minimum
    // count in the test catches.
    std::ifstream file(testData("figure_refusals.tsv"));
    std::vector<Refusal> cases;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line.front() == '#')
            continue;
        std::vector<std::string> cells;
        std::stringstream row(line);
        std::string cell;
        while (std::getline(row, cell, '\t'))
            cells.push_back(cell);
        // A row counts only with exactly six cells; a tab inside a message would split it into
        // more, and the row would be left out.
        if (cells.size() == 6)
            cases.push_back({cells[0], cells[1], cells[2], cells[3], cells[4], cells[5]});
    }
    return cases;
}

// The expected messages below quote this table's columns and its sets J1, J2 and J3, so a change
// here has to be carried into them.
const std::string joints = "DipDir,Dip,Set\n"
                           "135,80,J1\n"
                           "140,78,J1\n"
                           "045,70,J2\n"
                           "050,72,J2\n"
                           "250,20,J3\n";

struct FigureFolder {
    FigureFolder() {
        writeWholeFile(folder / "FOLD.ORX", foldData);
        writeWholeFile(folder / "joints.csv", joints);
    }
    // The program runs with this folder as its place of work, so the messages show bare names such
    // as joints.csv rather than temporary paths.
    OrivexRun run(std::vector<std::string> arguments) {
        return runOrivex(arguments, folder.path());
    }
    // Although declared last, the member is constructed before the constructor's body runs, so the
    // two files have a folder to go into.
    TemporaryFolder folder{false};
};

// A figure file of one data set and a density layer, with one more line.
std::string figureFile(const std::string& table, const std::string& line) {
    std::string text = "[net]\n";
    if (table == "net")
        text += line + "\n";
    text += "[page]\n";
    if (table == "page")
        text += line + "\n";
    text += "[[data]]\nfile = \"joints.csv\"\n[[layer]]\nkind = \"density\"\n";
    if (table == "layer")
        text += line + "\n";
    return text;
}

// Lines count from 1, as in the messages. The whole line must be equal and the first match is
// taken; 0 means that the line is not there.
int lineOf(const std::string& text, const std::string& line) {
    std::istringstream lines(text);
    std::string each;
    for (int number = 1; std::getline(lines, each); ++number)
        if (each == line)
            return number;
    return 0;
}

} // namespace

TEST(FigureRefusals, TheCommandLineAndTheFigureFileRefuseInTheSameWords) {
    const std::vector<Refusal> cases = refusals();
    // An empty or badly read table would otherwise pass without a single case being run.
    ASSERT_GE(cases.size(), 10u);
    for (const Refusal& refusal : cases) {
        SCOPED_TRACE(refusal.option + " " + refusal.value);
        FigureFolder data;
        const OrivexRun run =
            data.run({"plot", "joints.csv", "-o", "fig.png", refusal.option, refusal.value});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "orivex: " + refusal.option + ": " + refusal.message + "\n");
        EXPECT_FALSE(fs::exists(data.folder / "fig.png"));

        // A value made only of digits, points and minus signs is written bare and anything else in
        // quotes, so that TOML gives it the right type: -5 becomes `key = -5`, but wulff becomes
        // `key = "wulff"`. Quoting a number could bring a complaint about its type instead of its
        // range.
        const bool number = refusal.value.find_first_not_of("0123456789.-") == std::string::npos;
        const std::string line =
            refusal.key + " = " + (number ? refusal.value : "\"" + refusal.value + "\"");
        const std::string text = figureFile(refusal.table, line);
        writeWholeFile(data.folder / "fig.toml", text);
        const OrivexRun fromFile = data.run({"figure", "fig.toml"});
        // Layers are an array of tables and are named with an index from 1; net and page occur
        // once and need none.
        const std::string key = refusal.table == "layer" ? "layer[1]." + refusal.key
                                                         : refusal.table + "." + refusal.key;
        EXPECT_EQ(fromFile.exitCode, 2);
        EXPECT_EQ(fromFile.err, "orivex: fig.toml line " + std::to_string(lineOf(text, line)) +
                                    ": " + key + ": " + refusal.message + "\n");
        EXPECT_FALSE(fs::exists(data.folder / "fig.svg"));
    }
}

TEST(FigureRefusals, AFigureFileNamesTheKeyItsLineAndWhatIsAccepted) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"[[data]]\nfile = \"joints.csv\"\n[[layer]]\nkind = \"points\"\ncolour = \"red\"\n",
         "fig.toml line 5: layer[1].colour: unknown key (accepted: kind, data, label, color, "
         "symbol, size, filled, width, dash, method, sigma, grid, average, levels, draw, "
         "colormap, contour_labels, each_set, cones, slope, friction, lateral, toppling_lateral, "
         "level)"},
        {"[net]\ngrid = \"yes\"\n[[data]]\nfile = \"joints.csv\"\n[[layer]]\nkind = \"points\"\n",
         "fig.toml line 2: net.grid: must be true or false"},
        {"[[data]]\nfile = \"joints.csv\"\n[[layer]]\nkind = \"arrows\"\n",
         "fig.toml line 4: layer[1].kind: must be density, points, great-circles, small-circles, "
         "eigen, mean, ellipse, maximum, planar-sliding, wedge-sliding, flexural-toppling, "
         "direct-toppling, faults, hoeppener, right-dihedra or misfits"},
        {"[[data]]\nfile = \"joints.csv\"\n[[layer]]\nkind = \"density\"\nlevels = [4, 2]\n",
         "fig.toml line 5: layer[1].levels: must be \"auto\" or 1 to 10 increasing numbers above "
         "0 ([2, 4, 6])"},
        {"[[data]]\nfile = \"joints.csv\"\nby = \"Family\"\n[[layer]]\nkind = \"points\"\n",
         "fig.toml: --by: joints.csv has no column Family (its columns: DipDir, Dip, Set)"},
        {"[[data]]\nfile = \"joints.csv\"\n[[layer]]\nkind = \"points\"\ndata = \"J9\"\n",
         "layer[1].data: there is no data set J9 (the sets: joints)"},
        {"[net]\nprojection = \"equal-angle\"\n[[data]]\nfile = \"joints.csv\"\n[[layer]]\n"
         "kind = \"density\"\n",
         "fig.toml line 5: layer[1]: a density is an equal-area construction; the equal-angle "
         "net takes points, circles and constructions"},
        {"[[data]]\nfile = \"joints.csv\"\n[[layer]]\nkind = \"small-circles\"\n",
         "fig.toml line 3: layer[1].cones: is needed for small-circles: [[TREND, PLUNGE, "
         "ANGLE], ...]"},
        {"[[data]]\nfile = 'joints.csv'\n[[layer]\n", "fig.toml line 3: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FigureFolder data;
        writeWholeFile(data.folder / "fig.toml", c.text);
        const OrivexRun run = data.run({"figure", "fig.toml"});
        EXPECT_EQ(run.exitCode, 2);
        // Searching backwards from position 0 can match only at the very start, so this tests a
        // prefix; the message is printed when it fails.
        EXPECT_EQ(run.err.rfind("orivex: " + c.message, 0), 0u) << run.err;
        // The prefix leaves the end of the message unchecked, so the count of line breaks makes
        // sure that nothing follows on further lines.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(data.folder / "fig.svg"));
    }
}

TEST(FigureCommandLine, TheGroupsAndFilesOfOneFigureAreCheckedBeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Many cases are sound in themselves and fail only in combination: --by with a plotter stream,
    // --stats with several sets, --points with a scatter, or one name for two data files.
    const std::vector<Case> cases = {
        {{"plot", "joints.csv", "--by", "Family", "-o", "fig.svg"},
         "--by: joints.csv has no column Family (its columns: DipDir, Dip, Set)"},
        {{"plot", "joints.csv", "--where", "Kind=joint", "-o", "fig.svg"},
         "--where: joints.csv has no column Kind (its columns: DipDir, Dip, Set)"},
        {{"plot", "FOLD.ORX", "--by", "Set", "-o", "fig.svg"},
         "--by: FOLD.ORX is an .ORX, which has no columns; --by and --where take a table (.csv, "
         ".tsv, .txt)"},
        {{"plot", "joints.csv", "--where", "Set", "-o", "fig.svg"},
         "--where: must be COLUMN=VALUE[,VALUE...], the rows whose cell in COLUMN is one of the "
         "values"},
        {{"plot", "joints.csv", "FOLD.ORX", "--names", "A", "-o", "fig.svg"},
         "--names: must be one name for each data file (2), separated by commas"},
        {{"plot", "joints.csv", "--by", "Set", "--colors", "J1=pink", "-o", "fig.svg"},
         "--colors: must be NAME=COLOR,... with COLOR #rrggbb or a colour name (black, grey, red, "
         "green, blue, orange, sky-blue, bluish-green, yellow, vermilion, reddish-purple)"},
        {{"plot", "joints.csv", "--by", "Set", "--colors", "J7=#000000", "-o", "fig.svg"},
         "--colors: there is no data set J7 (the sets: J1, J2, J3)"},
        {{"plot", "joints.csv", "--by", "Set", "--stats", "-o", "fig.svg"},
         "--stats: prints the statistics of a single data set"},
        {{"plot", "joints.csv", "--by", "Set", "-o", "fig.plt"},
         "--by: for a figure only (svg, pdf or png)"},
        {{"plot", "joints.csv", "--points", "-f", "scatter", "-o", "fig.svg"},
         "--points: only a contoured figure has a density"},
        {{"plot", "joints.csv", "--levels", "auto", "-o", "fig.prn"},
         "--levels auto: for a figure only (svg, pdf or png)"},
        {{"plot", "joints.csv", "--save-figure", "fig.txt", "-o", "fig.svg"},
         "--save-figure: fig.txt must end in .toml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        FigureFolder data;
        const OrivexRun run = data.run(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "orivex: " + c.message + "\n");
        // Comparing the whole listing catches a figure of any format, a saved figure file and a
        // leftover temporary file alike.
        EXPECT_EQ(folderEntries(data.folder.path()),
                  (std::vector<std::string>{"FOLD.ORX", "joints.csv"}));
    }
}

TEST(FigureCommandLine, ABadFileAmongSeveralOfOneFigureLeavesNoFigure) {
    FigureFolder data;
    writeWholeFile(data.folder / "bad.csv", "DipDir,Dip\n135,80\n045,7O\n");
    writeWholeFile(data.folder / "fig.svg", "an older figure");
    // The good file comes first, so the error turns up only after one data set could already have
    // been drawn.
    const OrivexRun run = data.run({"plot", "joints.csv", "bad.csv", "-o", "fig.svg"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind("orivex: bad.csv line 3: ", 0), 0u) << run.err;
    EXPECT_EQ(readWholeFile(data.folder / "fig.svg"), "an older figure");
}

TEST(FigureCommandLine, TheFlagsAndTheirFigureFileDrawTheSameFigure) {
    FigureFolder data;
    // --colors refers to the data set as fold, the name that --names has just given to FOLD.ORX.
    const OrivexRun run = data.run({"plot", "joints.csv", "FOLD.ORX", "--points", "--fill",
                                    "--names", "joints,fold", "--colors", "fold=#112233", "-o",
                                    "flags.svg", "--save-figure", "fig.toml", "--contour-labels"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Here -o takes the place of the output recorded in the figure file, so flags.svg stays as it
    // was for the comparison.
    const OrivexRun again = data.run({"figure", "fig.toml", "-o", "file.svg"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // The match is byte for byte, so anything in an SVG that depends on the run, such as the time
    // or the output's name, would break it.
    EXPECT_EQ(readWholeFile(data.folder / "file.svg"), readWholeFile(data.folder / "flags.svg"));
    // Without -o the file's own output, and PDF and PNG by the extension.
    fs::remove(data.folder / "flags.svg");
    // The saved file records flags.svg as its output. The earlier copy is removed first, since
    // otherwise the comparison would pass even if this run wrote nothing.
    ASSERT_EQ(data.run({"figure", "fig.toml"}).exitCode, 0);
    EXPECT_EQ(readWholeFile(data.folder / "flags.svg"), readWholeFile(data.folder / "file.svg"));
    ASSERT_EQ(data.run({"figure", "fig.toml", "-o", "fig.pdf"}).exitCode, 0);
    // Only the signature that opens a PDF is checked, which shows that the extension given to -o
    // chose the format over the file's own svg.
    EXPECT_EQ(readWholeFile(data.folder / "fig.pdf").rfind("%PDF", 0), 0u);
}
