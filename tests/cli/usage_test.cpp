#include "cli/orivex_run.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder holding the data files FOLD.ORX and TWO.ORX and an empty folder
// OUT.
struct DataFolder {
    DataFolder() {
        writeWholeFile(folder / "FOLD.ORX", foldData);
        writeWholeFile(folder / "TWO.ORX", foldData);
        fs::create_directory(folder / "OUT");
    }
    OrivexRun run(std::vector<std::string> arguments, const std::string& input = "") {
        return runOrivex(arguments, folder.path(), input);
    }
    TemporaryFolder folder{false};
};

const std::vector<std::string> untouched = {"FOLD.ORX", "OUT", "TWO.ORX"};

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int k = 0; k < times; ++k)
        result += text;
    return result;
}

// A refusal: exit code 2, the one line, nothing else written or changed.
void expectRefusal(DataFolder& data, const OrivexRun& run, const std::string& line) {
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "orivex: " + line + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folderEntries(data.folder.path()), untouched);
    EXPECT_TRUE(fs::is_empty(data.folder / "OUT"));
    EXPECT_EQ(readWholeFile(data.folder / "FOLD.ORX"), foldData);
}

} // namespace

TEST(BatchHelp, HelpAndVersionGoToStandardOutput) {
    DataFolder data;
    OrivexRun version = data.run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "orivex 1.8\n");
    EXPECT_EQ(version.err, "");

    OrivexRun help = data.run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("plot"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    OrivexRun plotHelp = data.run({"plot", "--help"});
    EXPECT_EQ(plotHelp.exitCode, 0);
    EXPECT_EQ(plotHelp.err, "");
    for (const char* option : {"--output", "--format", "--figure", "--hemisphere", "--title",
                               "--diameter", "--grid", "--levels", "--no-average", "--rotate",
                               "--matrix", "--rotated", "--plotter", "--config", "--stats"})
        EXPECT_NE(plotHelp.out.find(option), std::string::npos) << option;
    EXPECT_EQ(folderEntries(data.folder.path()), untouched);
}

TEST(BatchUsage, ACommandThatCannotBeCarriedOutIsRefusedInOneLine) {
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const Case cases[] = {
        {{"frob"}, "frob: not a command; orivex plot, or orivex --help"},
        {{"plot", "-o", "a.plt"}, "plot: needs a data file (or - for standard input)"},
        {{"plot", "-"},
         "--output: is needed: a .plt, .prn, .svg, .pdf or .png file, a folder, or - for "
         "standard output"},
        {{"plot", "FOLD.ORX", "TWO.ORX"},
         "--output: is needed: a .plt, .prn, .svg, .pdf or .png file, a folder, or - for "
         "standard output"},
        {{"plot", "FOLD.ORX", "-o", "fold.txt"},
         "--output: fold.txt must end in .plt, .prn, .svg, .pdf or .png, or give --format"},
        {{"plot", "FOLD.ORX", "-o", "fold.svg", "--format", "png"},
         "--format: png does not match the output fold.svg"},
        {{"plot", "FOLD.ORX", "-o", "fold.plt", "--fill"},
         "--fill: for a figure only (svg, pdf or png)"},
        {{"plot", "FOLD.ORX", "-o", "fold.svg", "--dpi", "600"}, "--dpi: for a png figure only"},
        {{"plot", "FOLD.ORX", "-o", "fold.png", "--size", "1000", "--dpi", "600"},
         "--dpi: 600 dots an inch over 1000 mm is wider than 12000 pixels"},
        {{"plot", "FOLD.ORX", "-o", "fold.svg", "-f", "scatter", "--fill"},
         "--fill: only a contoured figure has density bands"},
        {{"plot", "FOLD.ORX", "-o", "fold.plt", "--format", "prn"},
         "--format: prn does not match the output fold.plt"},
        {{"plot", "FOLD.ORX", "-o", "-"},
         "--format: plt, prn, svg, pdf or png is needed for standard output"},
        {{"plot", "FOLD.ORX", "-o", "-", "--format", "plt", "--stats"},
         "--stats: standard output already takes the diagram"},
        {{"plot", "FOLD.ORX", "-o", "NOWHERE/fold.plt"},
         "--output NOWHERE/fold.plt: there is no folder NOWHERE"},
        {{"plot", "FOLD.ORX", "-o", "fold.plt", "--matrix", "fold.plt"},
         "--matrix fold.plt: is also the file of --output"},
        // Spelled otherwise, before either exists.
        {{"plot", "FOLD.ORX", "-o", "fold.plt", "--matrix", "./fold.plt"},
         "--matrix ./fold.plt: is also the file of --output"},
        {{"plot", "FOLD.ORX", "-o", "./fold.plt", "--grid-out", "OUT/../fold.plt"},
         "--grid-out OUT/../fold.plt: is also the file of --output"},
        {{"plot", "FOLD.ORX", "-o", "FOLD.ORX", "--format", "plt"},
         "FOLD.ORX: is the data file being plotted"},
        {{"plot", "FOLD.ORX", "-o", "fold.plt", "-f", "scatter", "--matrix", "fold.mtx"},
         "--matrix: only a contoured figure has a matrix"},
        {{"plot", "FOLD.ORX", "-o", "fold.plt", "--hemisphere", "both", "--matrix", "fold.mtx"},
         "--matrix: only a contoured figure has a matrix"},
        {{"plot", "FOLD.ORX", "-o", "fold.plt", "--hemisphere", "both", "-f", "contoured"},
         "--hemisphere: both plots a scatter figure only"},
        {{"plot", "FOLD.ORX", "-o", "fold.plt", "-f", "circles", "--stats"},
         "--stats: only a contoured figure has statistics"},
        {{"plot", "FOLD.ORX", "-o", "fold.plt", "--rotated", "turned.orx"},
         "--rotated: needs --rotate"},
        {{"plot", "FOLD.ORX", "TWO.ORX", "-o", "fold.plt", "--format", "plt"},
         "--output: fold.plt must be an existing folder, or a figure (.svg, .pdf, .png), for "
         "several "
         "data files"},
        {{"plot", "FOLD.ORX", "TWO.ORX", "-o", "OUT"},
         "--format: plt, prn, svg, pdf or png is needed to name the files in the folder OUT"},
        {{"plot", "FOLD.ORX", "TWO.ORX", "-o", "-", "--format", "plt"},
         "--output: - (standard output) takes a single data file"},
        {{"plot", "FOLD.ORX", "TWO.ORX", "-o", "OUT", "--format", "plt", "--matrix", "a.mtx"},
         "--matrix: names one file, for a single data file"},
        {{"plot", "FOLD.ORX", "-", "-o", "OUT", "--format", "plt"},
         "-: standard input takes a single data file and an output file"},
        {{"plot", "-", "-o", "OUT", "--format", "plt"},
         "-: standard input takes an output file, not a folder"},
    };
    for (const Case& c : cases) {
        DataFolder data;
        SCOPED_TRACE(c.line);
        expectRefusal(data, data.run(c.arguments, foldData), c.line);
    }
}

// The parser's own refusals: one line, exit code 2.
TEST(BatchUsage, UnknownOrRepeatedOptionsAreRefused) {
    const std::vector<std::string> cases[] = {
        {"plot", "FOLD.ORX", "-o", "fold.plt", "--colour", "red"},
        {"plot", "FOLD.ORX", "-o", "fold.plt", "--grid", "20", "--grid", "30"},
        {"plot", "FOLD.ORX", "-o"},
        {"plot", "FOLD.ORX", "-o", "fold.plt", "--levels="},
        {"--frob"},
    };
    for (const auto& arguments : cases) {
        DataFolder data;
        OrivexRun run = data.run(arguments);
        SCOPED_TRACE(arguments.back());
        EXPECT_EQ(run.exitCode, 2);
        ASSERT_EQ(run.err.rfind("orivex: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(folderEntries(data.folder.path()), untouched);
    }
}

TEST(BatchOptions, AValueOutOfItsRangeIsRefusedNamingWhatTheOptionAccepts) {
    const std::string figure = "--figure: must be contoured, scatter or circles";
    const std::string hemisphere = "--hemisphere: must be lower, upper or both";
    const std::string title = "--title: must be at most 50 characters, none of them a control "
                              "character";
    const std::string utf8Title = "--title: must be UTF-8 text, at most 50 characters, none of "
                                  "them a control character";
    const std::string diameter = "--diameter: must be 20 to 200 millimetres";
    const std::string grid = "--grid: must be even, 20 to 100";
    const std::string levels = "--levels: must be 1 to 10 increasing numbers above 0";
    const std::string rotate = "--rotate: must be TREND,PLUNGE,ANGLE in degrees, trend 0 to "
                               "under 360, plunge -90 to 90, angle -360 to 360";
    struct Case {
        std::string option;
        std::string line;
    };
    const Case cases[] = {
        {"--figure=pie", figure},
        {"--hemisphere=north", hemisphere},
        {"--title=" + std::string(51, 'a'), title},
        {"--title=a\tb", title},
        // Characters are counted, not bytes; a byte sequence that is no
        // UTF-8 (overlong, a lone continuation, cut short, a surrogate)
        // and a C1 control are refused too.
        {"--title=" + repeated("\u00e9", 51), title},
        {"--title=a\xc2\x9b"
         "2J",
         title},
        {"--title=\xc0\xaf", utf8Title},
        {"--title=a\x80"
         "b",
         utf8Title},
        {"--title=ab\xe2\x82", utf8Title},
        {"--title=\xed\xa0\x80", utf8Title},
        {"--title=\xf4\x90\x80\x80", utf8Title},
        {"--diameter=19.9", diameter},
        {"--diameter=200.1", diameter},
        {"--diameter=abc", diameter},
        {"--diameter=nan", diameter},
        {"--grid=18", grid},
        {"--grid=102", grid},
        {"--grid=51", grid},
        {"--grid=50.0", grid},
        {"--grid=x", grid},
        {"--levels=0", levels},
        {"--levels=-1", levels},
        {"--levels=-1,0", levels},
        {"--levels=0,1", levels},
        {"--levels=-2,-1", levels},
        {"--levels=1,1", levels},
        {"--levels=2,1", levels},
        {"--levels=1,,2", levels},
        {"--levels=1,a", levels},
        {"--levels=1,2,3,4,5,6,7,8,9,10,11", levels},
        {"--rotate=360,0,0", rotate},
        {"--rotate=-1,0,0", rotate},
        {"--rotate=0,90.5,0", rotate},
        {"--rotate=0,-91,0", rotate},
        {"--rotate=0,0,361", rotate},
        {"--rotate=0,0,-360.5", rotate},
        {"--rotate=1,2", rotate},
        {"--rotate=1,2,3,4", rotate},
        {"--rotate=a,b,c", rotate},
        {"--plotter=HP7440", "--plotter: must be HP7475 or LASER3"},
        {"--format=eps", "--format: must be plt, prn, svg, pdf or png"},
        {"--colormap=jet", "--colormap: must be viridis or grey"},
        {"--size=39", "--size: must be 40 to 1000 millimetres"},
        {"--symbol-size=0", "--symbol-size: must be 0.2 to 10 millimetres"},
        {"--dpi=49", "--dpi: must be a whole number, 50 to 2400"},
    };
    for (const Case& c : cases) {
        DataFolder data;
        SCOPED_TRACE(c.option);
        expectRefusal(data, data.run({"plot", "FOLD.ORX", "-o", "fold.plt", c.option}), c.line);
    }
}

// Each range's ends and the spellings taken; nothing is said.
TEST(BatchOptions, TheEndsOfEveryRangeAreAccepted) {
    const std::string cases[] = {
        "--title=" + repeated("\u00e9", 50),
        "--title=" + repeated("\U0001F30B", 50),
        "--diameter=20",
        "--diameter=200",
        "--diameter=+55.5",
        "--grid=20",
        "--grid=100",
        "--levels=0.5",
        "--levels=1, 2.5, 4",
        "--levels=1,2,3,4,5,6,7,8,9,10",
        "--rotate=359.9,-90,-360",
        "--rotate=0,90,360",
        "--title=" + std::string(50, 'a'),
        "--figure=SCATTER",
        "--figure=circles",
        "--hemisphere=Upper",
        "--hemisphere=both",
        "--plotter=laser3",
        "--no-average",
    };
    for (const std::string& option : cases) {
        DataFolder data;
        OrivexRun run = data.run({"plot", "FOLD.ORX", "-o", "fold.plt", option});
        SCOPED_TRACE(option);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
    }
}

TEST(BatchDataFiles, AMissingDataFileIsNamedAndLeavesTheOldOutput) {
    DataFolder data;
    writeWholeFile(data.folder / "fold.plt", "an old plot");
    OrivexRun run = data.run({"plot", "NONE.ORX", "-o", "fold.plt"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "orivex: NONE.ORX: there is no such file\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readWholeFile(data.folder / "fold.plt"), "an old plot");
    EXPECT_EQ(folderEntries(data.folder.path()),
              (std::vector<std::string>{"FOLD.ORX", "OUT", "TWO.ORX", "fold.plt"}));

    OrivexRun folder = data.run({"plot", "OUT", "-o", "fold.plt"});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_EQ(folder.err, "orivex: OUT: is a folder, not a data file\n");
    EXPECT_EQ(readWholeFile(data.folder / "fold.plt"), "an old plot");
}

// A file operation that fails is a failure of the system: the file layer's
// line after the command's name alone, exit code 1.
TEST(BatchDataFiles, AFailedFileOperationIsOneLineAfterTheCommandsName) {
    DataFolder data;
    OrivexRun run = data.run({"plot", "FOLD.ORX", "-o", "/proc/fold.svg"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "orivex: replacing /proc/fold.svg: No such file or directory\n");
    EXPECT_EQ(run.out, "");
}

// The missing file is reported; the others are still plotted.
TEST(BatchDataFiles, OneMissingFileOfSeveralIsReportedAlone) {
    DataFolder data;
    OrivexRun run =
        data.run({"plot", "FOLD.ORX", "NONE.ORX", "TWO.ORX", "-o", "OUT", "--format", "plt"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "orivex: NONE.ORX: there is no such file\n");
    EXPECT_FALSE(fs::exists(data.folder / "OUT" / "NONE.plt"));
}

TEST(BatchConfiguration, AFaultOfTheFileIsNamedWithItsLine) {
    const std::string defaults = readWholeFile(testData("inp_defaults.INP"));
    // The file with line number (from 1) replaced by text; text "END" cuts
    // the file before that line.
    auto edited = [&](int number, const std::string& text) {
        std::string result;
        std::size_t at = 0;
        for (int line = 1; at < defaults.size(); ++line) {
            const std::size_t end = defaults.find("\r\n", at) + 2;
            if (line == number && text == "END")
                break;
            result += line == number ? text + "\r\n" : defaults.substr(at, end - at);
            at = end;
        }
        return result;
    };
    struct Case {
        int line;
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {1, "LPT9 60 72",
         "the printer port is \"LPT9\"; acceptable values are LPT1, LPT2, COM1 or COM2"},
        {1, "LPT1 60 50", "the printer pitch is 60 by 50; acceptable values are 60 72 or 60 60"},
        {1, "LPT1 6x 72", "the horizontal pitch \"6x\" is not an integer"},
        {1, "LPT1 60", "the vertical pitch is missing"},
        {2, "COM3 HP7475",
         "the plotter port is \"COM3\"; acceptable values are LPT1, LPT2, COM1 "
         "or COM2"},
        {2, "COM2 HP7440",
         "the plotting device is \"HP7440\"; acceptable devices are HP7475 or "
         "LASER3"},
        {3, "Left", "the hemisphere \"Left\" is not Upper, Lower or Both"},
        {6, "250.0", "the diameter \"250.0\" is not 20 to 200"},
        {7, "Pie", "the figure \"Pie\" is not Contoured, Scatter or Great Circle"},
        {8, "51", "the grid size \"51\" is not even, 20 to 100"},
        {9, "Maybe", "the rotation choice \"May\" is not Yes or No"},
        {14, "x", "the contour count \"x\" is not an integer"},
        {16, "1", "the contour level \"1\" is not above the one before"},
        {25, "Si", "the averaging choice \"Si\" is not Yes or No"},
        {11, "END", "the file ends before this line"},
    };
    for (const Case& c : cases) {
        DataFolder data;
        writeWholeFile(data.folder / "My Devices.inp", edited(c.line, c.text));
        OrivexRun run =
            data.run({"plot", "FOLD.ORX", "-o", "fold.plt", "--config", "My Devices.inp"});
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err,
                  "orivex: My Devices.inp line " + std::to_string(c.line) + ": " + c.reason + "\n");
        EXPECT_FALSE(fs::exists(data.folder / "fold.plt"));
    }

    DataFolder data;
    OrivexRun missing = data.run({"plot", "FOLD.ORX", "-o", "fold.plt", "--config", "NONE.INP"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "orivex: NONE.INP: there is no such file\n");
}

TEST(BatchConfiguration, TheFilesOfTheInteractiveProgramAreTaken) {
    for (const char* name : {"inp_defaults.INP", "inp_five_levels.INP"}) {
        DataFolder data;
        std::string configuration = readWholeFile(testData(name));
        writeWholeFile(data.folder / "ORIVEX.INP", configuration);
        OrivexRun run = data.run({"plot", "FOLD.ORX", "-o", "fold.plt", "--config", "ORIVEX.INP"});
        EXPECT_EQ(run.exitCode, 0) << name;
        EXPECT_EQ(run.err, "") << name;

        // With lone CRs for line ends, and the blank of "No " stripped.
        std::string edited;
        for (std::size_t k = 0; k < configuration.size(); ++k)
            if (configuration[k] != '\n')
                edited += configuration[k];
        for (std::size_t at; (at = edited.find("No \r")) != std::string::npos;)
            edited.replace(at, 4, "No\r");
        writeWholeFile(data.folder / "ORIVEX.INP", edited);
        OrivexRun again =
            data.run({"plot", "FOLD.ORX", "-o", "fold.plt", "--config", "ORIVEX.INP"});
        EXPECT_EQ(again.exitCode, 0) << name;
        EXPECT_EQ(again.err, "") << name;
    }
}
