#pragma once

#include "platform/files.h"
#include "stereonet/formats/orx_format.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct csv_parser;

namespace stereonet {

// How two angles of a table give an orientation.
enum class TableConvention {
    RightHandRule, // strike and dip, the dip to the right of the strike direction
    DipDirection,  // dip direction (dip azimuth) and dip
    TrendPlunge,   // trend and plunge of a line
};

// Rows of a table kept when the column's cell is one of the values.
struct RowCondition {
    std::string column;
    std::vector<std::string> values;
};

// "COLUMN=VALUE[,VALUE...]" (--where); a bad text throws Error("--where").
RowCondition rowConditionOfText(std::string_view text);

// The rows that meet every condition, by the cells of a table's row (each
// trimmed of blanks, compared as written). A condition's column is found by
// its name in any case; a missing one throws Error(file, line, "--where: no
// column ...") naming the columns there are.
class RowFilter {
  public:
    RowFilter() = default;
    RowFilter(const std::vector<std::string>& header, const std::vector<RowCondition>& conditions,
              const std::string& file = "--where", long line = 0);
    bool admits(std::span<const std::string_view> cells) const;
    bool empty() const { return conditions_.empty(); }

  private:
    std::vector<std::pair<std::size_t, std::vector<std::string>>> conditions_;
};

// The axes of the normal columns (nx, ny, nz): for each, the direction of
// space it points to, as east 0, north 1, up 2, with its sign.
struct NormalAxes {
    int axis[3] = {0, 1, 2};
    int sign[3] = {1, 1, 1};
};
// Three letters of E or W, N or S, U or D, each pair once: "ENU" (the
// default), "NED", "NWU"; nothing for another text.
std::optional<NormalAxes> normalAxesOfText(std::string_view text);
// What a refusal of such a text says.
inline constexpr const char* normalAxesRefusal =
    "must be three letters, one of E or W, N or S, U or D each, the directions of nx, ny and nz "
    "(default ENU)";

// What a header's column is read as.
enum class ColumnRole {
    Strike,
    Dip,
    DipDirection,
    Trend,
    Plunge,
    DipQuadrant,
    Kind,
    Symbol,
    CompactDipDirection, // "045/30" as dip direction and dip
    CompactTrendPlunge,  // "045/30" as trend and plunge
    Compact,             // either, as the convention says (dip direction by default)
    NormalX,
    NormalY,
    NormalZ,
};
// One spelling of a role's header, as a name compares: in lower case,
// without blanks, hyphens, underscores and points, without units in
// brackets, a degree sign or a last "deg", and without a "group:" before it
// ("Planar Orientation: Dip Direction (deg)" is "dipdirection").
struct ColumnSpelling {
    ColumnRole role;
    const char* spelling;
};
// Every spelling the reader knows, the table the README shows.
std::span<const ColumnSpelling> tableColumnSpellings();
// The role of a header name by those spellings; nothing for another name.
std::optional<ColumnRole> columnRoleOfName(std::string_view name);

// The reader's options; the defaults guess everything from the header line.
struct TableOptions {
    // 0: the most frequent of comma, semicolon and tab in the header line,
    // or blanks when it has none of them; ' ' runs of blanks.
    char delimiter = 0;
    // Numbers written with a decimal comma ("45,5").
    bool decimalComma = false;
    std::optional<TableConvention> convention;
    // The header names of the angle columns: two (first angle, second
    // angle) or one column of the compact notation "045/30".
    std::vector<std::string> columns;
    // The largest angle, in degrees, between a strike given beside a dip
    // direction and the strike of that dip direction (either way along it).
    double tolerance = 10.0;
    NormalAxes normalAxes;
    // Only the rows that meet all of them; the others are skipped.
    std::vector<RowCondition> where;
    // The column of each datum's weight (a number from smallestWeight to
    // largestWeight), by its header name in any case; none: unweighted.
    std::optional<std::string> weightColumn;
    // What standard input holds: a table, an .ORX, or nothing said (then
    // its first line tells, looksLikeTableHeader).
    std::optional<bool> standardInputIsTable;
    // A fault-slip table: its trend and plunge columns hold the slip line,
    // so that every row's datum is its plane.
    bool planesOnly = false;
};

// Whether the first line of a data file read without a name is a table's
// header row rather than an .ORX header line: its first word is none of
// Upper, Lower, Both, and it names a column the reader knows (or a comment
// line "#", as export writes first).
bool looksLikeTableHeader(std::string_view firstLine);

// "csv" and "tsv" a table (tsv with tab as its delimiter), "orx" an .ORX:
// --input-format of standard input; a bad word throws Error.
void applyInputFormat(TableOptions& options, std::string_view word);

// "rhr", "dipdir", "trend-plunge"; nothing for another word.
std::optional<TableConvention> tableConventionOfWord(std::string_view word);

// The options as a command line gives them (nothing: not given): a
// delimiter ",", ";", "|" or "tab", the columns "A,B" or "A", the convention
// word. A bad one throws Error with the option as its context.
TableOptions tableOptionsOfText(const std::optional<std::string>& delimiter, bool decimalComma,
                                const std::optional<std::string>& columns,
                                const std::optional<std::string>& convention);

// A --tolerance text: degrees, 0 to 90; a bad one throws Error("--tolerance").
double toleranceOfText(std::string_view text);

// A table of orientation data in text (CSV, TSV), read a row at a time so
// that memory stays bounded however long the table is: each row becomes the
// data line the .ORX would hold for it. Comment lines ("#") and blank lines
// are skipped; a byte-order mark is ignored. A first comment line "# " and
// an .ORX header line (as export writes it) gives the table's header line.
// Every fault throws Error naming the file, the line, the column and the
// value.
class TableReader {
  public:
    // Reads the lines up to and with the header row and finds the columns.
    TableReader(orivex::platform::InputFile& file, TableOptions options);
    ~TableReader();
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    // The header line of a first comment line "# Lower * ...", if any.
    const std::optional<HeaderLine>& headerLine() const { return headerLine_; }
    // The data's hemisphere word: "Both " admits negative dips and plunges
    // (upward directions); another word limits them to 0 to 90. It starts
    // as the header line's word, else "Lower".
    void setHemisphere(std::string_view word);

    // The next datum; false at the end of the table. line is the line its
    // row starts on. Rows with no orientation (every angle cell empty: a
    // note, a photo) and rows that --where leaves out are skipped.
    bool next(DataLine& datum, long& line);
    // The rows next skipped so far, with no orientation and by --where.
    long rowsWithoutOrientation() const { return withoutOrientation_; }
    long rowsLeftOut() const { return leftOut_; }

    // For a reader that takes the rows of plain lines itself, on several
    // threads, and hands the rest back here. A plain line: no quote, no
    // comment, not blank, its line end within text (a CR followed by a byte
    // other than LF, or an LF). plainRow gives the bytes of the plain line at
    // the start of text with its line end when its row is a datum next
    // would give without a fault, with the datum; 0 otherwise (next is to
    // read the line and report what is wrong). A row that next skips gives
    // its bytes with the direction letter skippedRow (no orientation) or
    // leftOutRow (by --where). Thread-safe.
    std::size_t plainRow(std::string_view text, DataLine& datum) const;
    static constexpr char skippedRow = 0;
    static constexpr char leftOutRow = 1;
    // Between rows: the bytes read ahead and not yet parsed, handed over
    // (the reader keeps none); the lines read so far.
    std::string takeReadAhead();
    long linesRead() const { return lineNumber_; }
    // Goes on after the lines read elsewhere: the next line read (from the
    // file, after any bytes given back to it) is line lines + 1.
    void resumeAfter(long lines);

    // The header row's column names, as written.
    const std::vector<std::string>& columnNames() const { return header_; }
    // The index of a column by its name, in any case; nothing when the
    // header has no such column.
    std::optional<std::size_t> columnIndex(std::string_view name) const;
    // Whether the reader takes the column (angles, kind, symbol), not an
    // extra one such as a set's name or a weight. A kind column named other
    // than "kind" ("Type") may hold free text ("bedding") and is kept as an
    // extra column as well.
    bool readsColumn(std::size_t index) const;
    // The cells of the row next gave last, valid until next is called again.
    std::span<const std::string_view> rowCells() const { return cellViews_; }
    // The columns found, for messages: "strike and dip (right-hand rule)".
    std::string columnsDescription() const;

    struct Columns;

  private:
    bool refill();
    bool readPhysicalLine();
    bool nextRow();
    void feedLine();
    void startParser();
    void readCommentHeader();
    void resolveColumns();
    // The datum of a row; false for a row skipped (letter as plainRow gives).
    bool datumOfCells(std::span<const std::string_view> cells, long line, DataLine& datum) const;
    bool admitted(std::span<const std::string_view> cells) const;
    void withSymbol(DataLine& datum, std::span<const std::string_view> cells, long line) const;
    [[noreturn]] void refuseCell(long line, int column, std::string_view value,
                                 const std::string& what) const;

    static void fieldEnded(void* text, std::size_t length, void* reader);
    static void rowEnded(int terminator, void* reader);

    orivex::platform::InputFile& file_;
    TableOptions options_;
    // Freed by libcsv's own csv_free, also when the constructor throws.
    struct ParserRelease {
        void operator()(csv_parser* parser) const;
    };
    std::unique_ptr<csv_parser, ParserRelease> parser_;
    std::optional<HeaderLine> headerLine_;
    bool bothHemispheres_ = false;
    std::unique_ptr<Columns> columns_;

    // The raw bytes: a block of the file, and the physical line being fed.
    std::vector<char> block_;
    std::size_t blockStart_ = 0;
    std::size_t blockEnd_ = 0;
    bool atFileEnd_ = false;
    bool afterCarriageReturn_ = false;
    std::string line_;
    long lineNumber_ = 0;

    // The row being parsed and the rows the parser has ended.
    std::vector<std::string> cells_;
    std::vector<std::string_view> cellViews_;
    std::size_t cellCount_ = 0;
    std::size_t rowBytes_ = 0;
    long rowLine_ = 0;
    bool rowReady_ = false;
    long readyLine_ = 0;
    std::vector<std::string> header_;
    bool headerRead_ = false;
    bool commentSeen_ = false;
    // Cells separated by runs of blanks (point-cloud text).
    bool blankSeparated_ = false;
    RowFilter where_;
    long withoutOrientation_ = 0;
    long leftOut_ = 0;
};

// Export: the comment line holding the .ORX header line, the column names,
// and one row per datum (kind is the .ORX's own letter; lines fill trend and
// plunge, planes dip direction, dip and strike), each ended by CR LF.
std::string tableCommentText(const HeaderLine& header);
std::string tableHeaderText();
// Angles in the shortest text of the value (108.9, not 108.900000000001); a
// derived one (the strike of a dip direction) with the decimals of the
// angle it came from.
std::string tableRowText(const DataLine& datum);

// A cell's text without the blanks and tabs round it, as rowCells leaves
// them: the value a --where or --by compares, an extra column keeps.
std::string trimmedCell(std::string_view cell);

// Whether the path names a table by its extension (.csv, .tsv, .txt).
bool isTablePath(std::string_view path);

// The whole of standard input, read from readPath (its spool or
// /dev/stdin); Error("standard input") when it cannot be read.
std::string wholeStandardInput(const std::string& readPath);
// Whether a data file reads as a table: by its extension, or standard input
// ("-", whose text is given) as --input-format says or as its first line
// tells.
bool readsAsTable(std::string_view path, const TableOptions& options,
                  std::string_view standardInput);

} // namespace stereonet
