#include "stereonet/core/errors.h"
#include "stereonet/formats/orx_format.h"
#include "stereonet/formats/tables.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using orivex::platform::InputFile;

using namespace stereonet;

namespace {

// The .ORX data lines a table gives, as ORIPREP writes them, without CR LF.
std::vector<std::string> readTable(const std::string& text, const TableOptions& options = {}) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "t.csv", text);
    InputFile file((folder / "t.csv").string());
    TableReader table(file, options);
    std::vector<std::string> lines;
    DataLine datum;
    long line = 0;
    while (table.next(datum, line)) {
        std::string written = dataLineText(datum, 6, 1, ' ');
        lines.push_back(written.substr(0, written.size() - 2));
    }
    return lines;
}

TableOptions with(char delimiter, bool decimalComma, std::optional<TableConvention> convention,
                  std::vector<std::string> columns = {}) {
    TableOptions options;
    options.delimiter = delimiter;
    options.decimalComma = decimalComma;
    options.convention = convention;
    options.columns = std::move(columns);
    return options;
}

struct ReadCase {
    const char* name;
    std::string text;
    TableOptions options;
    std::vector<std::string> lines;
};

// The expected lines are worked by hand: a right-hand-rule strike s dips
// toward s + 90 (reduced into 0 to 360).
const std::vector<ReadCase> readCases = {
    {"StrikeDipRightHandRule",
     "strike,dip\n10,30\n350,45.3\n270,10\n",
     {},
     {" 100.0  30.0 P N", "  80.0  45.3 P N", "   0.0  10.0 P N"}},
    {"DipAzimuthSpelledWithABlankSemicolons",
     "Dip Azimuth;Dip\n120;30\n",
     {},
     {" 120.0  30.0 P N"}},
    {"DipDirTabs", "dipdir\tdip\n5\t10\n", {}, {"   5.0  10.0 P N"}},
    {"DipDirectionHyphenated", "Dip-Direction,DIP\n360,90\n", {}, {" 360.0  90.0 P N"}},
    {"AzimuthAndDip", "azimuth,dip\n15,5\n", {}, {"  15.0   5.0 P N"}},
    {"TrendPlunge", "Trend,Plunge\n45,30\n", {}, {"  45.0  30.0 L N"}},
    {"QuadrantLetter", "strike,dip,dip_quadrant\n45,30,s\n", {}, {"  45.0  30.0 S N"}},
    // Strike 45 dips toward 135 or 315: SE takes 135, NW 315.
    {"QuadrantOfTwoLetters",
     "strike,dip,quadrant\n45,30,SE\n225,30,nw\n",
     {},
     {" 135.0  30.0 P N", " 315.0  30.0 P N"}},
    {"CompactWithConvention",
     "orientation\n045/30\n",
     with(0, false, TableConvention::DipDirection),
     {"  45.0  30.0 P N"}},
    {"CompactNamedByItsHeader", "Trend/Plunge\n120/05\n", {}, {" 120.0   5.0 L N"}},
    {"KindAndSymbolColumns",
     "kind,trend,plunge,dip_direction,dip,symbol\nline,10,20,,,\nplane,,,200,40,g\nL,1,2,,,*\n",
     {},
     {"  10.0  20.0 L N", " 200.0  40.0 P G", "   1.0   2.0 L *"}},
    {"KindLetterOfTheOrx",
     "kind,dip_direction,dip,strike\nP,135,66,45\nN,28,39,298\n",
     {},
     {" 135.0  66.0 P N", " 298.0  39.0 N N"}},
    {"DecimalComma",
     "strike;dip\n10,5;\"30,25\"\n",
     with(0, true, std::nullopt),
     {" 100.5  30.2 P N"}},
    {"QuotedCellWithTheDelimiter",
     "note,strike,dip\n\"a, \"\"b\"\"\",10,30\n",
     {},
     {" 100.0  30.0 P N"}},
    {"QuotedCellOverTwoLines", "note,trend,plunge\n\"one\ntwo\",10,20\n", {}, {"  10.0  20.0 L N"}},
    {"ByteOrderMarkCrLfCommentsBlankLines",
     "\xEF\xBB\xBF# from the notebook\r\nstrike,dip\r\n\r\n# a comment\r\n10,30\r\n   \r\n",
     {},
     {" 100.0  30.0 P N"}},
    {"LoneCarriageReturnsNoLastLineEnd",
     "trend,plunge\r10,20\r30,40",
     {},
     {"  10.0  20.0 L N", "  30.0  40.0 L N"}},
    {"ColumnsNamedWithConvention",
     "a,b\n10,20\n",
     with(0, false, TableConvention::TrendPlunge, {"A", "b"}),
     {"  10.0  20.0 L N"}},
    {"ConventionChoosesAmongColumns",
     "strike,dip_direction,dip\n10,200,30\n",
     with(0, false, TableConvention::RightHandRule),
     {" 100.0  30.0 P N"}},
    {"DelimiterForced",
     "trend|plunge\n1|2\n",
     with('|', false, std::nullopt),
     {"   1.0   2.0 L N"}},
    {"BothHemispheresFromTheCommentLine",
     "# Both  * clasts\ntrend,plunge\n10,-20\n",
     {},
     {"  10.0 -20.0 L N"}},
    {"HeaderOnly", "strike,dip\n", {}, {}},
    // Field data as the field-mapping apps, desktop tools and point-cloud
    // software write them.
    {"AliasesWithUnitsAndDegreeSigns",
     "Dip Dir (deg),Dip\xC2\xB0\n120,30\n",
     {},
     {" 120.0  30.0 P N"}},
    {"AliasesAfterAGroupName",
     "Planar Orientation: Dip Direction,Planar Orientation: Dip_deg\n120,30\n",
     {},
     {" 120.0  30.0 P N"}},
    {"DipAzimuthInOneWord", "DipAzimuth,Dip\n5,10\n", {}, {"   5.0  10.0 P N"}},
    {"PlungeDirection", "Plunge Direction,Plunge\n10,20\n", {}, {"  10.0  20.0 L N"}},
    {"TrendInDegrees", "Trend (deg),Plunge (deg)\n10,20\n", {}, {"  10.0  20.0 L N"}},
    {"FreeTextTypeColumn",
     "Type,Trend,Plunge\nstretching lineation,10,20\n",
     {},
     {"  10.0  20.0 L N"}},
    {"MixedRowsByTheCellsTheyFill",
     "Type,Strike,Dip,Trend,Plunge,Note\nbedding,10,30,,,\nstretching lineation,,,45,20,\n"
     ",,,,,photo 12\n",
     {},
     {" 100.0  30.0 P N", "  45.0  20.0 L N"}},
    {"MixedRowsByKindWords",
     "kind,strike,dip,trend,plunge\nplanar,10,30,,\nlinear,,,45,20\n",
     {},
     {" 100.0  30.0 P N", "  45.0  20.0 L N"}},
    // Strike 10: dip direction 100 by the right-hand rule, 280 by its
    // opposite; 107 is 7 degrees off, within the tolerance of 10.
    {"StrikeDipAndDipDirectionThatAgree",
     "strike,dip,dip direction\n10,30,100\n10,30,280\n15,30,107\n",
     {},
     {" 100.0  30.0 P N", " 280.0  30.0 P N", " 107.0  30.0 P N"}},
    {"StrikeWithoutItsDipDirectionByTheRightHandRule",
     "strike,dip,dipdir\n10,30,\n",
     {},
     {" 100.0  30.0 P N"}},
    // Normals east, north, up: up is horizontal; (0.5, 0, 0.866) leans 30
    // degrees east; a normal pointing down gives the plane of its opposite.
    {"PlaneNormals",
     "nx,ny,nz\n0,0,1\n0.5,0,0.8660254\n0,-0.5,-0.8660254\n",
     {},
     {"   0.0   0.0 P N", "  90.0  30.0 P N", "   0.0  30.0 P N"}},
    {"PointCloudOfBlankSeparatedColumns",
     "X Y Z Nx Ny Nz\n1.0  2.0 3.0   0 0.5 0.8660254\n  4 5 6 -0.5 0 -0.8660254  \n",
     {},
     {"   0.0  30.0 P N", "  90.0  30.0 P N"}},
    {"QuadrantBearingsWithTheSideOfTheDip",
     "strike,dip\nN30E,40SE\nS45W,20NW\nN30W,40 NE\n",
     {},
     {" 120.0  40.0 P N", " 315.0  20.0 P N", "  60.0  40.0 P N"}},
    {"DipSideOfOneLetterIsTheOrxLetter", "strike,dip\n30,40E\n", {}, {"  30.0  40.0 E N"}},
    {"AttitudeInOneCell",
     "attitude\nN30E 40SE\nN30E/40SE\n",
     {},
     {" 120.0  40.0 P N", " 120.0  40.0 P N"}},
    {"TrendAsAQuadrantBearing", "trend,plunge\nS45W,30\n", {}, {" 225.0  30.0 L N"}},
    {"CompactWithoutConventionIsDipDirection", "orientation\n045/30\n", {}, {"  45.0  30.0 P N"}},
    {"OneColumnOfAnyName", "Station 4 readings\n045/30\n", {}, {"  45.0  30.0 P N"}},
    {"OneColumnNamedForLines", "lineations\n10/20\n", {}, {"  10.0  20.0 L N"}},
};

class TableReading : public testing::TestWithParam<ReadCase> {};

TEST_P(TableReading, GivesTheDataLines) {
    EXPECT_EQ(readTable(GetParam().text, GetParam().options), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableReading, testing::ValuesIn(readCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    std::string text;
    TableOptions options;
    long line;
    std::string reason;
};

const std::vector<RefusalCase> refusalCases = {
    {"NotANumber",
     "strike,dip\n10,abc\n",
     {},
     2,
     "column 2 (dip): \"abc\" is not a number (a dip)"},
    {"DipAbove90",
     "strike,dip\n10,30\n10,95\n",
     {},
     3,
     "column 2 (dip): \"95\" is not a dip of 0 to 90"},
    {"NegativePlungeInTheLowerHemisphere",
     "trend,plunge\n10,-5\n",
     {},
     2,
     "column 2 (plunge): \"-5\" is not a plunge of 0 to 90"},
    {"AzimuthAbove360",
     "dip direction,dip\n361,5\n",
     {},
     2,
     "column 1 (dip direction): \"361\" is not a dip direction of 0 to 360"},
    {"EmptyCell", "trend,plunge\n,5\n", {}, 2, "column 1 (trend): empty is not a number (a trend)"},
    {"NoOrientationColumns",
     "strike\n10\n",
     {},
     1,
     "the header names no orientation columns (strike and dip, dip direction and dip, trend and "
     "plunge, nx, ny and nz); --columns A,B and --convention rhr|dipdir|trend-plunge tell which"},
    {"TooFewCells", "strike,dip\n10\n", {}, 2, "1 cell where the header has 2"},
    {"TooManyCells", "strike,dip\n10,30,5\n", {}, 2, "3 cells where the header has 2"},
    // Strike 10 has the dip directions 100 and 280; 20 is 80 degrees off.
    {"StrikeThatDoesNotFitTheDipDirection",
     "strike,dip direction,dip\n10,20,30\n",
     {},
     2,
     "column 1 (strike): \"10\" is not a strike of the dip direction 20 of column 2 (dip "
     "direction): 80 degrees from its strike, more than 10 (--tolerance DEG)"},
    {"CompactWithoutSlash",
     "trend/plunge\n045-30\n",
     {},
     2,
     "column 1 (trend/plunge): \"045-30\" is not DIRECTION/DIP, as 045/30"},
    {"QuoteOutOfPlace",
     "strike,dip\n1\"0,30\n",
     {},
     2,
     "a quote out of place (a quoted cell starts and ends with \")"},
    {"QuoteNotClosed",
     "strike,dip\n10,30\n\"10,30\n",
     {},
     3,
     "a quoted cell is not closed by the end of the file"},
    {"QuadrantAlongTheStrike",
     "strike,dip,quadrant\n90,30,E\n",
     {},
     2,
     "column 1 (strike): \"90\" is a strike along the dip quadrant E, which leaves the side of "
     "the dip open"},
    {"BadQuadrant",
     "strike,dip,quadrant\n90,30,up\n",
     {},
     2,
     "column 3 (quadrant): \"up\" is not a dip quadrant: N, E, S, W, NE, SE, SW or NW"},
    {"TwoLetterQuadrantAlongTheStrike",
     "strike,dip,quadrant\n45,30,NE\n",
     {},
     2,
     "column 1 (strike): \"45\" is a strike along the dip quadrant NE, which leaves the side of "
     "the dip open"},
    {"BadKind",
     "kind,trend,plunge\nX,1,2\n",
     {},
     2,
     "column 1 (kind): \"X\" is not a kind: line, plane, or a letter L, P, N, E, S, W"},
    {"BadSymbol",
     "trend,plunge,symbol\n1,2,ab\n",
     {},
     2,
     "column 3 (symbol): \"ab\" is not a symbol: one character, N for an ordinary datum, G for a "
     "great circle, or *, +, D, S, T, X, Y, Z"},
    {"ColumnNotInTheHeader", "a,b\n1,2\n", with(0, false, TableConvention::TrendPlunge, {"a", "c"}),
     1, "--columns: no column \"c\" in the header"},
    {"ConventionWithoutItsColumns", "trend,plunge\n1,2\n",
     with(0, false, TableConvention::RightHandRule), 1,
     "--convention rhr: the header has no strike and dip columns"},
    {"DecimalCommaWithAPoint", "strike;dip\n10.5;30\n", with(0, true, std::nullopt), 2,
     "column 1 (strike): \"10.5\" is not a number with a decimal comma"},
    {"NoHeaderRow", "# nothing\n\n", {}, 2, "no header row naming the columns"},
    {"EmptyFile", "", {}, 1, "no header row naming the columns"},
    {"BearingPastNinety",
     "strike,dip\nN95E,30SE\n",
     {},
     2,
     "column 1 (strike): \"N95E\" is not a strike: a number of 0 to 360, or a quadrant bearing, "
     "N or S, 0 to 90, E or W (N30E)"},
    {"BearingOfNoQuadrant",
     "trend,plunge\nS30Q,10\n",
     {},
     2,
     "column 1 (trend): \"S30Q\" is not a trend: a number of 0 to 360, or a quadrant bearing, "
     "N or S, 0 to 90, E or W (N30E)"},
    {"QuadrantStrikeWithoutTheSideOfItsDip",
     "strike,dip\nN30E,40\n",
     {},
     2,
     "column 1 (strike): \"N30E\" is a strike in quadrant notation: the side of the dip (40SE, "
     "or a dip quadrant column) tells which way it dips"},
    {"DipSideAwayFromTheDipDirection",
     "dipdir,dip\n90,30W\n",
     {},
     2,
     "column 2 (dip): \"30W\" dips to W, away from its dip direction 90"},
    {"ZeroNormal",
     "id,nx,ny,nz\na,0,0,1\nb,0,0,0\n",
     {},
     3,
     "columns 2, 3 and 4: the normal is zero or too large, and gives no plane"},
    {"NormalNotANumber",
     "nx,ny,nz\n0,inf,1\n",
     {},
     2,
     "column 2 (ny): \"inf\" is not a number (a normal's component)"},
    {"RowOfAPlaneAndALine",
     "strike,dip,trend,plunge\n10,20,30,40\n",
     {},
     2,
     "the row fills the columns of a plane (strike and dip (right-hand rule)) and of a line "
     "(trend and plunge); a kind column or --convention tells which it is"},
    {"OneColumnNotCompact",
     "Station 4 readings\n45\n",
     {},
     2,
     "column 1 (Station 4 readings): \"45\" is not DIRECTION/DIP, as 045/30; the header names no "
     "column, and --columns A,B names the angle columns"},
    {"LineWithoutEnd",
     "trend,plunge\n" + std::string(70000, '1'),
     {},
     2,
     "a line longer than 65536 characters"},
};

class TableRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(TableRefusal, NamesTheLineTheColumnAndTheValue) {
    const RefusalCase& c = GetParam();
    try {
        readTable(c.text, c.options);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.line(), c.line);
        EXPECT_EQ(error.reason(), c.reason);
        EXPECT_EQ(std::filesystem::path(error.file()).filename(), "t.csv");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TableRefusal, testing::ValuesIn(refusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the bytes, the reader gives data or an Error, and nothing else.
TEST(TableReader, AnyBytesGiveDataOrAnError) {
    std::mt19937 random(16);
    const std::string alphabet = "0123456789.,;\t\"#\r\n -/abcdLPNESW\xEF\xBB\xBF";
    for (int round = 0; round < 300; ++round) {
        std::string text = round % 2 ? "trend,plunge,symbol\n" : "";
        const int length = static_cast<int>(random() % 200);
        for (int i = 0; i < length; ++i)
            text += round % 3 ? alphabet[random() % alphabet.size()]
                              : static_cast<char>(random() % 256);
        try {
            readTable(text);
        } catch (const Error&) {
        }
    }
}

TEST(TableReader, CommentLineGivesTheHeaderLine) {
    TemporaryFolder folder(false);
    writeWholeFile(folder / "t.csv", "# Lower * Bedding, quarry\nstrike,dip\n");
    InputFile file((folder / "t.csv").string());
    TableReader table(file, {});
    ASSERT_TRUE(table.headerLine());
    EXPECT_EQ(table.headerLine()->hemisphere, "Lower");
    EXPECT_EQ(table.headerLine()->headerMark, " * ");
    EXPECT_EQ(table.headerLine()->header, "Bedding, quarry");
}

TEST(TableExport, RowsKeepTheLettersAndFillTheirColumns) {
    EXPECT_EQ(tableRowText({135.0, 66.0, 'P', 'N'}), "P,,,135,66,45,N\r\n");
    // Strike 298 with the dip toward N: of 28 and 208, 28.
    EXPECT_EQ(tableRowText({298.0, 39.0, 'N', 'N'}), "N,,,28,39,298,N\r\n");
    EXPECT_EQ(tableRowText({144.0, 33.0, 'E', 'G'}), "E,,,54,33,144,G\r\n");
    EXPECT_EQ(tableRowText({51.0, -39.5, 'L', '*'}), "L,51,-39.5,,,,*\r\n");
    EXPECT_EQ(tableRowText({1.0, 2.0, 'L', ','}), "L,1,2,,,,\",\"\r\n");
    EXPECT_EQ(tableCommentText({"Both ", " * ", "x"}), "# Both  * x\r\n");
}

} // namespace
