/*
 * Drives oriconv's batch commands inside the test process and checks exit codes, messages and the
 * files left behind. A test that uses files first creates a TemporaryFolder, then names its files
 * relative to the current directory, where the commands also write. It passes an argument list to
 * run() and compares the captured streams with whole expected texts, while entries() shows whether
 * a refused command left something new. The folder object has to outlive those checks.
 */
#include "apps/oriconv/batch.h"
#include "apps/oriconv/commands/command_table.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using orivex::batch::BatchCommand;
using orivex::oriconv::runOriconvBatch;

namespace fs = std::filesystem;

namespace {

struct BatchRun {
    int exitCode = 0;
    std::string out;
    std::string err;
};

// Calls the command function directly with string streams, so no process is started. The arguments
// begin with the command, without a program name, and the two streams are kept apart so that a
// test can tell a message from ordinary output.
BatchRun run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    BatchRun result;
    result.exitCode = runOriconvBatch(arguments, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order. Sorting by bytes puts capitals first, which is
    // why the expected lists name OLD.ORX before field.csv.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Export then import gives back every sample byte for byte.
TEST(OriconvBatch, ImportOfAnExportIsTheSameFile) {
    for (const char* name : {"BOTH", "FOLD", "LINEAT", "SYMBOLS"}) {
        SCOPED_TRACE(name);
        TemporaryFolder folder;
        const fs::path sample = fs::path(SAMPLES_DIR) / (std::string(name) + ".ORX");
        // The copy's name decides the export's output name: without -o, DATA.ORX becomes DATA.csv.
        fs::copy_file(sample, "DATA.ORX");
        BatchRun exported = run({"export", "DATA.ORX"});
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        // Import would by default write DATA.ORX, the export's own input; -o keeps the result
        // apart from it.
        BatchRun imported = run({"import", "DATA.csv", "-o", "BACK.ORX"});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_EQ(readWholeFile("BACK.ORX"), readWholeFile(sample));
        // A command that succeeds prints nothing on either stream.
        EXPECT_EQ(exported.out + exported.err + imported.out + imported.err, "");
    }
}

TEST(OriconvBatch, ImportWritesTheOrxAsOriprepDoes) {
    TemporaryFolder folder;
    // With decimal commas the columns are parted by semicolons. A strike becomes a direction 90
    // degrees greater, and values are rounded to one decimal: 10 gives 100.0, and 200,26 gives
    // 290.26, written as 290.3. With no --title, the input's file name is the title.
    writeWholeFile("field.csv", "Strike;Dip\n10;30\n200,26;45,04\n");
    BatchRun result = run({"import", "field.csv", "--decimal-comma"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readWholeFile("field.ORX"), crlf("Lower * field.csv\n"
                                               " 100.0  30.0 P N\n"
                                               " 290.3  45.0 P N\n"));

    result = run({"import", "field.csv", "--decimal-comma", "-o", "UP.ORX", "--hemisphere", "upper",
                  "--title", "Bedding, north face"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The 29 bytes are the whole header line: 8 for "Upper * ", 19 for the title and 2 for the
    // line end.
    EXPECT_EQ(readWholeFile("UP.ORX").substr(0, 29), "Upper * Bedding, north face\r\n");
}

TEST(OriconvBatch, BadTableWritesNothingAndKeepsTheOldFile) {
    TemporaryFolder folder;
    writeWholeFile("field.csv", "strike,dip\n10,30\n10,95\n");
    writeWholeFile("OLD.ORX", "kept");
    BatchRun result = run({"import", "field.csv", "-o", "OLD.ORX"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err,
              "oriconv: field.csv line 3: column 2 (dip): \"95\" is not a dip of 0 to 90\n");
    EXPECT_EQ(readWholeFile("OLD.ORX"), "kept");
    EXPECT_EQ(entries(), (std::vector<std::string>{"OLD.ORX", "field.csv"}));
}

TEST(OriconvBatch, DtaConvertsAsTheInteractiveProgram) {
    TemporaryFolder folder;
    fs::copy_file(testData("conv_legacy.DTA"), "GLEN.DTA");
    BatchRun result = run({"dta", "GLEN.DTA"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readWholeFile("GLEN.ORX"), readWholeFile(testData("conv_legacy.ORX")));
}

struct UsageCase {
    std::vector<std::string> arguments;
    std::string err;
};

TEST(OriconvBatch, UsageFaultsAreOneLineAndExitTwo) {
    const std::vector<UsageCase> cases = {
        {{"convert", "x"},
         "oriconv: convert: not a command; oriconv import, export or dta, or "
         "oriconv --help\n"},
        {{"import", "none.csv"}, "oriconv: none.csv: there is no such file\n"},
        {{"import", "t.csv", "--hemisphere", "middle"},
         "oriconv: --hemisphere: must be lower, upper or both\n"},
        {{"import", "t.csv", "--convention", "left"},
         "oriconv: --convention: must be rhr, dipdir or trend-plunge\n"},
        {{"import", "t.csv", "--delimiter", ",", "--decimal-comma"},
         "oriconv: --delimiter: a comma cannot be the delimiter with --decimal-comma\n"},
        {{"import", "t.csv", "-o", "t.csv"},
         "oriconv: --output t.csv: is the file being converted\n"},
        {{"import", "t.csv", "-o", "no/T.ORX"},
         "oriconv: --output no/T.ORX: there is no folder no\n"},
        {{"export", "t.csv", "-o", "out.csv"},
         "oriconv: t.csv line 1: not an .ORX data file: the first word is none of Upper, Lower, "
         "Both\n"},
    };
    // Each case gets a fresh folder holding only t.csv, so a file left by one case cannot hide in
    // the next, and the final check catches an output created before the refusal.
    for (const UsageCase& c : cases) {
        TemporaryFolder folder;
        writeWholeFile("t.csv", "trend,plunge\n1,2\n");
        BatchRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(entries(), std::vector<std::string>{"t.csv"});
    }
}

// A stream without line ends (here /dev/zero) stops at the longest line,
// in the .DTA's title as in the .ORX's header, and nothing is written.
TEST(OriconvBatch, AStreamWithoutLineEndsStopsAtTheLongestLine) {
    TemporaryFolder folder;
    for (const char* command : {"dta", "export"}) {
        SCOPED_TRACE(command);
        BatchRun result = run({command, "/dev/zero", "-o", "OUT"});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "oriconv: /dev/zero line 1: a line longer than 65536 characters\n");
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(entries().empty());
    }
}

// The header's title is counted in characters and must fit the header's
// 72 bytes, so that every reader takes it back whole.
TEST(OriconvBatch, ATitleBeyondAsciiMustFitTheHeadersBytes) {
    TemporaryFolder folder;
    writeWholeFile("field.csv", "trend,plunge\n10,20\n");
    std::string fits, beyond;
    // Each of these characters takes 2 bytes in UTF-8, so 36 of them fill the 72 bytes exactly.
    // One more makes 74 bytes but only 37 characters, so it is the byte limit, not the character
    // limit, that refuses it.
    for (int k = 0; k < 36; ++k)
        fits += "\u00e9";
    beyond = fits + "\u00e9";
    BatchRun taken = run({"import", "field.csv", "-o", "FITS.ORX", "--title", fits});
    ASSERT_EQ(taken.exitCode, 0) << taken.err;
    // The length is 8 bytes of prefix, 72 of title and 2 of line end.
    EXPECT_EQ(readWholeFile("FITS.ORX").substr(0, 8 + fits.size() + 2), "Lower * " + fits + "\r\n");
    BatchRun refused = run({"import", "field.csv", "-o", "BEYOND.ORX", "--title", beyond});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "oriconv: --title: must be at most 72 bytes in UTF-8 (the header's "
                           "room), none of them a control character\n");
    // The bytes C0 AF are an overlong form, which UTF-8 forbids. The literal is split because the
    // b would otherwise be read as another hex digit of the escape.
    BatchRun invalid = run({"import", "field.csv", "-o", "BAD.ORX", "--title",
                            "a\xc0\xaf"
                            "b"});
    EXPECT_EQ(invalid.exitCode, 2);
    EXPECT_EQ(invalid.err, "oriconv: --title: must be UTF-8 text, at most 72 characters, none of "
                           "them a control character\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"FITS.ORX", "field.csv"}));
}

// Every command of oriconv's table: its --help, listed in oriconv --help,
// and the refusal of an option it does not take.
TEST(OriconvCommandTable, EveryCommandHasItsHelpAndRefusesAnUnknownOption) {
    const auto& commands = orivex::oriconv::commands::convertCommands();
    // A command added to the table changes this count, so the number must be raised with it.
    ASSERT_EQ(commands.size(), 3u);
    const BatchRun all = run({"--help"});
    EXPECT_EQ(all.exitCode, 0);
    for (const BatchCommand& command : commands) {
        const std::string name = command.name;
        SCOPED_TRACE(name);
        // The line break and two spaces before the name match an entry of the command list, not a
        // mention of the name elsewhere in the help.
        EXPECT_NE(all.out.find("\n  " + name + " "), std::string::npos) << all.out;
        const BatchRun help = run({name, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_NE(help.out.find("Usage: oriconv " + name + " [OPTIONS]"), std::string::npos)
            << help.out;
        // INPUT fills the place of the file argument, and the expected message names the option
        // alone, with no complaint about the file.
        const BatchRun refused = run({name, "INPUT", "--no-such-option"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err,
                  "oriconv: The following argument was not expected: --no-such-option\n");
    }
}
