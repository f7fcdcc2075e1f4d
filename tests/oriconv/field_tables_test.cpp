/*
 * Runs the import and export commands of the batch converter within the test process and compares
 * exit codes, both output streams and the files written. The helper run collects a command's
 * streams in strings, and runWithInput does the same after putting a file in place of descriptor
 * 0. Paths are relative, so a test creates its TemporaryFolder before it writes or runs anything.
 * Import turns tables into .ORX text, export turns that text back into a table, and refused input
 * must end with code 2 and write no file.
 */
#include "apps/oriconv/batch.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using orivex::oriconv::runOriconvBatch;

namespace fs = std::filesystem;

namespace {

// The two streams are kept apart because the tests check that data go to one and messages to the
// other.
struct BatchRun {
    int exitCode = 0;
    std::string out;
    std::string err;
};

// The arguments start at the command, without a program name. Each call has streams of its own, so
// a test can make several runs and compare their texts separately.
BatchRun run(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    BatchRun result;
    result.exitCode = runOriconvBatch(arguments, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// A run with input on standard input (a file put in place of descriptor 0).
BatchRun runWithInput(const std::vector<std::string>& arguments, const std::string& input) {
    // Written into the current folder, the temporary one of the calling test.
    writeWholeFile("stdin.bytes", input);
    // Keeps the real standard input under another descriptor, so that it can be put back after the
    // run. runOriconvBatch is given no input stream, which is why descriptor 0 itself is
    // exchanged.
    const int saved = ::dup(0);
    const int file = ::open("stdin.bytes", O_RDONLY);
    ::dup2(file, 0);
    ::close(file);
    BatchRun result = run(arguments);
    ::dup2(saved, 0);
    ::close(saved);
    // Removed so that entries() lists just what the test and its runs have put there.
    fs::remove("stdin.bytes");
    return result;
}

// Sorted because directory_iterator gives no fixed order and the tests compare whole vectors.
std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An export in the style of a field-mapping phone app: planes and lines
// on rows of their own, a free-text type, a note without angles, and
// columns the .ORX has no room for.
const std::string phoneExport =
    "ID,Type,Planar Orientation: Strike,Planar Orientation: Dip,Dip Direction,"
    "Trend (deg),Plunge (deg),Locality,Notes\n"
    "A1,bedding,10,30,100,,,Quarry,\n"
    "A2,stretching lineation,,,,45.5,20,Quarry,\n"
    "A3,,,,,,,Quarry,photo 12\n"
    "A4,foliation,N30E,40SE,,,,Ridge,\n";

} // namespace

TEST(OriconvFieldTables, APhoneExportReadsWithoutOptionsAndSaysWhatItLeftOut) {
    TemporaryFolder folder;
    writeWholeFile("field.csv", phoneExport);
    // No output is named, so the .ORX takes the base name of the table. The option --verbose asks
    // for the notes compared below.
    BatchRun imported = run({"import", "field.csv", "--verbose"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // Planes are stored as dip direction and dip. Row A1 gives 100 directly, which agrees with its
    // strike of 10 plus 90; row A4 has a strike of N30E dipping to the southeast, so 30 + 90 =
    // 120. Row A3 fills no angle cell and yields no datum.
    EXPECT_EQ(readWholeFile("field.ORX"), crlf("Lower * field.csv\n"
                                               " 100.0  30.0 P N\n"
                                               "  45.5  20.0 L N\n"
                                               " 120.0  40.0 P N\n"));
    // The result went to a file, so standard output stays empty and the notes go to standard
    // error.
    EXPECT_EQ(imported.out, "");
    EXPECT_EQ(imported.err,
              "oriconv: field.csv: reads each row by its kind or the cells it fills: planes of dip "
              "direction and dip, lines of trend and plunge\n"
              "oriconv: field.csv: the .ORX holds no other columns: ID, Type, Locality, Notes left "
              "out\n"
              "oriconv: field.csv: 3 data; 1 row without an orientation skipped\n");

    // The .ORX exported and imported again is the same file.
    BatchRun exported = run({"export", "field.ORX", "-o", "again.csv"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // The title has to survive the round trip: the new file still says field.csv and not
    // again.csv, because export writes the old header as a # line at the top of the table.
    BatchRun again = run({"import", "again.csv", "-o", "AGAIN.ORX"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(readWholeFile("AGAIN.ORX"), readWholeFile("field.ORX"));

    // Only the rows of one locality, silently.
    BatchRun ridge = run({"import", "field.csv", "-o", "RIDGE.ORX", "--where", "locality=Ridge"});
    ASSERT_EQ(ridge.exitCode, 0) << ridge.err;
    // Without --verbose a successful import says nothing, even though rows and columns were left
    // out.
    EXPECT_EQ(ridge.err, "");
    // Row A4 is the one from Ridge. The option names the column in lower case and still finds
    // Locality, and the title names the table read, not the file written.
    EXPECT_EQ(readWholeFile("RIDGE.ORX"), crlf("Lower * field.csv\n 120.0  40.0 P N\n"));
}

TEST(OriconvFieldTables, StandardInputIsReadAsATable) {
    TemporaryFolder folder;
    // Point-cloud normals in blank-separated columns, to standard output.
    BatchRun cloud = runWithInput({"import", "-"}, "X Y Z Nx Ny Nz\n"
                                                   "1.5 2 3 0 0.5 0.8660254\n"
                                                   "4 5 6 0 0 -1\n");
    ASSERT_EQ(cloud.exitCode, 0) << cloud.err;
    // The normals are read as east, north, up. The first leans north with an upward part of 0.866,
    // the cosine of 30 degrees, so the plane dips 30 towards 0. The second points straight down
    // and still gives a horizontal plane.
    EXPECT_EQ(cloud.out, crlf("Lower * standard input\n   0.0  30.0 P N\n   0.0   0.0 P N\n"));
    // --input-format tsv: tabs, though the header row has more commas.
    BatchRun tabs = runWithInput({"import", "-", "--input-format", "tsv", "-o", "T.ORX"},
                                 "a,b,c,d\tdd\tdip\n1,2,3,4\t120\t30\n");
    ASSERT_EQ(tabs.exitCode, 0) << tabs.err;
    // Split at tabs, the header has three columns: "a,b,c,d", dd and dip. The datum is therefore
    // 120 and 30.
    EXPECT_EQ(readWholeFile("T.ORX"), crlf("Lower * standard input\n 120.0  30.0 P N\n"));
    // A fault is named at its line on standard input, and nothing is written.
    BatchRun bad = runWithInput({"import", "-"}, "trend,plunge\n10,20\nS30Q,10\n");
    EXPECT_EQ(bad.exitCode, 2);
    // The row before the fault was good, yet it does not appear: output is held back until the
    // whole table has been read.
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "oriconv: standard input line 3: column 1 (trend): \"S30Q\" is not a "
                       "trend: a number of 0 to 360, or a quadrant bearing, N or S, 0 to 90, E or "
                       "W (N30E)\n");
    // T.ORX comes from the run before; the refused run added nothing.
    EXPECT_EQ(entries(), std::vector<std::string>{"T.ORX"});
}

TEST(OriconvFieldTables, ExportWritesTheShortestTextToStandardOutput) {
    TemporaryFolder folder;
    // One datum for each way of filling a row. P holds a dip direction, so its strike is 108.9 -
    // 90 = 18.9. N holds a strike, so its dip direction is 298 + 90 - 360 = 28. L fills trend and
    // plunge, and its -0.0 keeps the sign as -0.
    writeWholeFile("D.ORX",
                   crlf("Lower * d\n 108.9  30.0 P N\n 298.0  39.5 N N\n  51.2  -0.0 L *\n"));
    BatchRun exported = run({"export", "D.ORX", "-o", "-"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // The strike 18.9 of dip direction 108.9, not 18.900000000000006.
    EXPECT_EQ(exported.out, crlf("# Lower * d\n"
                                 "kind,trend,plunge,dip_direction,dip,strike,symbol\n"
                                 "P,,,108.9,30,18.9,N\n"
                                 "N,,,28,39.5,298,N\n"
                                 "L,51.2,-0,,,,*\n"));
    // With - as the output name no file is created, not even one called "-".
    EXPECT_EQ(entries(), std::vector<std::string>{"D.ORX"});
}

TEST(OriconvFieldTables, BadFieldOptionsAreRefusedInOneLine) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"import", "t.csv", "--tolerance", "95"},
         "oriconv: --tolerance: must be degrees of 0 to 90\n"},
        {{"import", "t.csv", "--normal-axes", "ENE"},
         "oriconv: --normal-axes: must be three letters, one of E or W, N or S, U or D each, the "
         "directions of nx, ny and nz (default ENU)\n"},
        {{"import", "t.csv", "--where", "Set"},
         "oriconv: --where: must be COLUMN=VALUE[,VALUE...], the rows whose cell in COLUMN is one "
         "of the values\n"},
        {{"import", "t.csv", "--where", "Set=J1"},
         "oriconv: t.csv line 1: --where: no column Set (its columns: trend, plunge)\n"},
        {{"import", "t.csv", "--input-format", "csv"},
         "oriconv: --input-format: is for standard input (-); a file is known by its extension\n"},
        {{"import", "-", "--input-format", "orx"},
         "oriconv: --input-format: must be csv or tsv (import reads a table)\n"},
        {{"import", "t.csv", "--tolerance", "4", "--convention", "dipdir"},
         "oriconv: t.csv line 1: --convention dipdir: the header has no dip direction and dip "
         "columns\n"},
    };
    for (const auto& [arguments, message] : cases) {
        TemporaryFolder folder;
        // A valid table, so that a refusal can come from the options alone.
        writeWholeFile("t.csv", "trend,plunge\n1,2\n");
        BatchRun result = run(arguments);
        EXPECT_EQ(result.exitCode, 2) << message;
        EXPECT_EQ(result.err, message);
        EXPECT_EQ(entries(), std::vector<std::string>{"t.csv"});
    }
}

// The README's two field tables read as it shows, without options.
TEST(OriconvFieldTables, TheReadmesSamplesReadWithoutOptions) {
    TemporaryFolder folder;
    // SAMPLES_DIR is a macro set by the build; as a path it can be joined with /.
    const fs::path samples(SAMPLES_DIR);
    BatchRun app = run({"import", (samples / "field_app.csv").string(), "-o", "-"});
    ASSERT_EQ(app.exitCode, 0) << app.err;
    // The title has the bare file name although the table was given with its folder.
    EXPECT_EQ(app.out, crlf("Lower * field_app.csv\n"
                            " 202.0  34.0 P N\n"
                            " 208.0  31.0 P N\n"
                            " 210.0  72.0 P N\n"
                            " 214.0  28.0 L N\n"
                            " 118.0  12.0 L N\n"));
    BatchRun cloud = run({"import", (samples / "cloud.txt").string(), "-o", "-"});
    ASSERT_EQ(cloud.exitCode, 0) << cloud.err;
    EXPECT_EQ(cloud.out, crlf("Lower * cloud.txt\n"
                              " 143.9  30.2 P N\n"
                              " 141.8  30.2 P N\n"
                              " 144.2  31.1 P N\n"
                              "  90.0  40.0 P N\n"));
    // Both runs wrote to standard output, so the temporary folder has to stay empty.
    EXPECT_TRUE(entries().empty());
}
