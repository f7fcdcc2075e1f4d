/*
 * Turns rows of delimited text tables into DataLine records and writes such records back as rows.
 * The TableReader constructor reads the header row, settles the delimiter from it and lets
 * resolveColumns decide which cells give the angles. After that, next pulls a row through nextRow
 * and feedLine into libcsv, whose callbacks fill cells_ and set rowReady_, and datumOfCells turns
 * the cells into angles and letters. cellCount_, not the size of cells_, tells how many cells are
 * current, and it must be back at 0 before the next row. plainRow takes simple rows straight from
 * memory without touching this state.
 */
#include "stereonet/formats/tables.h"

#include "stereonet/core/geometry.h"
#include "stereonet/core/records.h"

#include "stereonet/core/errors.h"
#include "stereonet/core/numbers.h"

#include <csv.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <sstream>
#include <fstream>
#include <tuple>

using orivex::platform::InputFile;

namespace stereonet {

// A row longer than this is no orientation datum; the limit keeps memory
// bounded on a file without line ends.
constexpr std::size_t largestRow = 1 << 16;
// The size of block_, the buffer that refill loads. A line may span several blocks, so this sets
// how much is read at once and not how long a line may be.
constexpr std::size_t blockSize = 1 << 16;
// The number of bytes of a cell that shownValue quotes in a message before it puts "..." in place
// of the rest.
constexpr std::size_t shownValueLength = 40;

// How the angles of a row are laid out. RightHandRule and Quadrant both read a strike and a dip
// and differ in where the side of the dip comes from; Compact holds two angles in one cell; Normal
// takes three components. None means "not decided for the whole table" in Columns::way and "this
// family cannot be read" in planeWay and lineWay.
enum class Way { None, Line, DipDirection, RightHandRule, Quadrant, Compact, Normal };

// The outcome of resolveColumns, settled once in the constructor and then just read. The int
// members are indices into header_ counted from 0, with -1 for a column the table does not have,
// so a member has to be tested before it indexes the cells.
struct TableReader::Columns {
    int strike = -1;
    int dip = -1;
    int dipDirection = -1;
    int trend = -1;
    int plunge = -1;
    int quadrant = -1;
    int kind = -1;
    int symbol = -1;
    int compact = -1;
    // Indices of the x, y and z components. The three must be present together before Way::Normal
    // is offered; one or two of them alone give no orientation.
    int normal[3] = {-1, -1, -1};
    // The column named by the weightColumn option. readsColumn does not look at it, so a column
    // used just as the weight still counts there as unread.
    int weight = -1;
    // A kind column that may hold free text, kept as an extra column too.
    bool kindIsText = false;
    // Holds TrendPlunge or DipDirection once it is set: resolveColumns folds the right-hand rule
    // into DipDirection, because a compact cell of two plain numbers has no strike form.
    std::optional<TableConvention> compactConvention;
    // The way every row is read; None: each row by its kind or its cells,
    // as a plane of planeWay or a line of lineWay.
    Way way = Way::None;
    // How a plane is read when rows are told apart one by one. It stays None when the columns
    // option, or a convention the header can satisfy, has fixed a single way.
    Way planeWay = Way::None;
    Way lineWay = Way::None;
    // The cell of the first angle when way is fixed; for Compact it is the cell with both angles,
    // for Normal the x component.
    int first = -1;
    int second = -1;
    // The compact column read as DipDirection or Line.
    Way compactWay = Way::None;
    // A strike beside a dip direction, checked against it.
    bool checkStrike = false;
    // The one column of a table whose header names no role.
    bool compactGuessed = false;
};

namespace {

// Tells libcsv which characters to trim round a cell in a tab-separated table. Trimming tabs there
// would swallow the delimiters of empty cells.
int spaceOnly(unsigned char c) {
    return c == ' ';
}
int spaceOrTab(unsigned char c) {
    return c == ' ' || c == '\t';
}
// Used for blank-separated tables: feedLine has already reduced the blanks to one between cells,
// and that one is the delimiter, so nothing is left for the parser to trim.
int noSpace(unsigned char) {
    return 0;
}

// Folds a name so that spelling variants compare equal: "Dip-Direction", "dip_direction" and "DIP
// DIRECTION" all give "dipdirection". Only ASCII capitals are lowered and other bytes stay as they
// are. A text of blanks or tabs alone gives an empty string, which callers who expect a blank or a
// tab must allow for.
std::string normalName(std::string_view name) {
    std::string normal;
    for (char c : name) {
        if (c == ' ' || c == '-' || c == '_' || c == '\t')
            continue;
        normal += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return normal;
}

bool oneOf(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// Returns a view into the caller's text and copies nothing, so the result is good just as long as
// that text lives and stays unchanged.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A value as a message shows it: control bytes as "?", long ones cut.
std::string shownValue(std::string_view value) {
    std::string shown;
    for (char c : value.substr(0, shownValueLength)) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes from 128 up pass through, so accented letters in UTF-8 text stay readable in the
        // message.
        shown += (byte < 32 || byte == 127) ? '?' : c;
    }
    if (value.size() > shownValueLength)
        shown += "...";
    return "\"" + shown + "\"";
}

bool isBlankLine(std::string_view line) {
    return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string_view withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// Picks the delimiter that occurs most often outside quotes. A tie goes to the tab, then the
// semicolon, then the comma: "a;b,c" has one of each and gives a semicolon. A doubled quote inside
// a quoted cell flips the state twice and so changes nothing.
char delimiterOfLine(std::string_view line, bool decimalComma) {
    std::size_t commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ',')
            ++commas;
        else if (!quoted && c == ';')
            ++semicolons;
        else if (!quoted && c == '\t')
            ++tabs;
    }
    // With decimal commas a comma belongs to a number, so it may not win the count, and the
    // fallback for a line without delimiters becomes the semicolon.
    if (decimalComma)
        commas = 0;
    if (tabs > 0 && tabs >= semicolons && tabs >= commas)
        return '\t';
    if (semicolons > 0 && semicolons >= commas)
        return ';';
    if (commas > 0)
        return ',';
    return decimalComma ? ';' : ',';
}

std::string delimiterName(char delimiter) {
    if (delimiter == '\t')
        return "tab";
    return std::string(1, delimiter);
}

// Brings an azimuth into 0 up to but not including 360 by at most one turn, so the argument has to
// lie from -360 to below 720. The callers pass an fmod result or a strike plus 90, at most 450.
double reduced(double azimuth) {
    if (azimuth >= 360.0)
        return azimuth - 360.0;
    if (azimuth < 0.0)
        return azimuth + 360.0;
    return azimuth;
}

// The angle between two azimuths, 0 to 180.
double azimuthDifference(double a, double b) {
    // fmod keeps the sign of a - b and fabs drops it, leaving 0 to below 360; what exceeds 180 is
    // measured the other way round. For 350 and 10 the remainder is 340, and the result is 20.
    double difference = std::fabs(std::fmod(a - b, 360.0));
    return difference > 180.0 ? 360.0 - difference : difference;
}

// A letter parallel to the strike leaves the side of the dip open.
bool letterDecidesSide(double strike, char letter) {
    // The comparison is exact, so just a strike precisely along the letter counts as open. A
    // strike of 1 with the letter N still decides: of the dip directions 91 and 271, the second
    // lies 89 degrees from north.
    const double difference = azimuthDifference(strike, compassAzimuth(letter));
    return difference != 0.0 && difference != 180.0;
}

// Of strike + 90 and strike - 90, the one within 90 degrees of the letter.
double dipDirectionOfStrike(double strike, char letter) {
    // Starts from the right-hand side and turns round if that is away from the letter. Strike 30
    // with E gives 120, which is 30 degrees from east and stays; with W, 120 is 150 degrees from
    // west, so the result is 300.
    double direction = reduced(std::fmod(strike + 90.0, 360.0));
    if (azimuthDifference(direction, compassAzimuth(letter)) > 90.0)
        direction = reduced(std::fmod(direction + 180.0, 360.0));
    return direction;
}

// The middle of a quadrant of two letters: NE 45, SE 135, SW 225, NW 315.
std::optional<double> quadrantDirection(const std::string& quadrant) {
    if (quadrant == "ne")
        return 45.0;
    if (quadrant == "se")
        return 135.0;
    if (quadrant == "sw")
        return 225.0;
    if (quadrant == "nw")
        return 315.0;
    return std::nullopt;
}

// Gives the shortest text that reads back as the same double, so a value written to a table and
// read again does not change. Such text fits well within 64 characters; formatReal stands by for a
// failing conversion.
std::string numberText(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return formatReal(value, 0, 1);
    return std::string(buffer, end);
}

// An angle made from another (a strike from a dip direction) with as many
// decimals as the shortest text of the angle it came from: 108.9 - 90 is
// 18.9, not the 18.900000000000006 of the subtraction.
std::string derivedText(double value, double source) {
    const std::string from = numberText(source);
    // A text with an exponent has no plain count of decimals to copy, so the derived value is
    // written in its own shortest form.
    if (from.find_first_of("eE") != std::string::npos)
        return numberText(value);
    // Counts the digits after the point in the source: 108.9 has one, so the derived strike is
    // rounded to one decimal, and a whole number such as 45 rounds it to none.
    const std::size_t point = from.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(from.size() - point - 1);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    if (text.find('.') != std::string::npos) {
        // Drops zeros that the fixed number of decimals put there: 12.04 shown with one decimal is
        // "12.0" and becomes "12". The test for a point above keeps the zeros of a whole number
        // such as 120.
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A small negative value can round to nothing and keep its sign: -0.04 with one decimal gives
    // "-0.0", which the trimming has cut to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

// The phrase for a way as error messages and columnsDescription print it. None leaves the switch
// and gets the closing phrase.
const char* conventionWord(Way way) {
    switch (way) {
    case Way::Line:
        return "trend and plunge";
    case Way::DipDirection:
        return "dip direction and dip";
    case Way::RightHandRule:
        return "strike and dip (right-hand rule)";
    case Way::Quadrant:
        return "strike, dip and dip quadrant";
    case Way::Compact:
        return "the compact DIRECTION/DIP column";
    case Way::Normal:
        return "the normal nx, ny, nz";
    case Way::None:
        break;
    }
    return "no orientation columns";
}

} // namespace

namespace {

// The header names understood, with the role of each. A spelling has to be in the form roleName
// produces, that is lower case without blanks, dashes, underscores, dots or brackets, or it would
// never match. The slash survives roleName, which keeps "Dip Direction/Dip" apart from "Dip
// Direction".
constexpr ColumnSpelling columnSpellingTable[] = {
    {ColumnRole::Strike, "strike"},
    {ColumnRole::Strike, "strikerhr"},
    {ColumnRole::Strike, "rhrstrike"},
    {ColumnRole::Strike, "strikeazimuth"},
    {ColumnRole::Strike, "strikeaz"},
    {ColumnRole::Dip, "dip"},
    {ColumnRole::Dip, "dipangle"},
    {ColumnRole::Dip, "dipamount"},
    {ColumnRole::Dip, "dipvalue"},
    {ColumnRole::DipDirection, "dipdirection"},
    {ColumnRole::DipDirection, "dipdir"},
    {ColumnRole::DipDirection, "dipdirn"},
    {ColumnRole::DipDirection, "dipazimuth"},
    {ColumnRole::DipDirection, "dipaz"},
    {ColumnRole::DipDirection, "azimuth"},
    {ColumnRole::DipDirection, "dd"},
    {ColumnRole::DipDirection, "ddir"},
    {ColumnRole::Trend, "trend"},
    {ColumnRole::Trend, "trendazimuth"},
    {ColumnRole::Trend, "plungeazimuth"},
    {ColumnRole::Trend, "plungeaz"},
    {ColumnRole::Trend, "plungedirection"},
    {ColumnRole::Trend, "plungedir"},
    {ColumnRole::Trend, "lineationtrend"},
    {ColumnRole::Plunge, "plunge"},
    {ColumnRole::Plunge, "plungeangle"},
    {ColumnRole::Plunge, "lineationplunge"},
    {ColumnRole::DipQuadrant, "dipquadrant"},
    {ColumnRole::DipQuadrant, "quadrant"},
    {ColumnRole::DipQuadrant, "dipside"},
    {ColumnRole::Kind, "kind"},
    {ColumnRole::Kind, "type"},
    {ColumnRole::Kind, "featuretype"},
    {ColumnRole::Kind, "measurementtype"},
    {ColumnRole::Kind, "orientationtype"},
    {ColumnRole::Symbol, "symbol"},
    {ColumnRole::CompactDipDirection, "dipdirection/dip"},
    {ColumnRole::CompactDipDirection, "dipdir/dip"},
    {ColumnRole::CompactDipDirection, "dipazimuth/dip"},
    {ColumnRole::CompactDipDirection, "azimuth/dip"},
    {ColumnRole::CompactDipDirection, "dd/dip"},
    {ColumnRole::CompactTrendPlunge, "trend/plunge"},
    {ColumnRole::CompactTrendPlunge, "plungeazimuth/plunge"},
    {ColumnRole::Compact, "orientation"},
    {ColumnRole::Compact, "attitude"},
    {ColumnRole::Compact, "measurement"},
    {ColumnRole::Compact, "reading"},
    {ColumnRole::NormalX, "nx"},
    {ColumnRole::NormalX, "normalx"},
    {ColumnRole::NormalX, "normalsx"},
    {ColumnRole::NormalX, "normx"},
    {ColumnRole::NormalY, "ny"},
    {ColumnRole::NormalY, "normaly"},
    {ColumnRole::NormalY, "normalsy"},
    {ColumnRole::NormalY, "normy"},
    {ColumnRole::NormalZ, "nz"},
    {ColumnRole::NormalZ, "normalz"},
    {ColumnRole::NormalZ, "normalsz"},
    {ColumnRole::NormalZ, "normz"},
};

// A header's name as the spellings are written: see ColumnSpelling.
std::string roleName(std::string_view name) {
    // A prefix such as "Bedding:Dip" is dropped up to its last colon, leaving "Dip". A colon that
    // ends the name is left alone, because dropping up to it would leave nothing.
    const std::size_t colon = name.rfind(':');
    if (colon != std::string_view::npos && colon + 1 < name.size())
        name.remove_prefix(colon + 1);
    std::string normal;
    // Text within round or square brackets is skipped, so "Dip (deg)" becomes "dip". Both bracket
    // kinds share one depth, and a closing bracket without an opening one is ignored instead of
    // driving the depth below 0.
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '(' || c == '[') {
            ++depth;
            continue;
        }
        if (c == ')' || c == ']') {
            depth = std::max(0, depth - 1);
            continue;
        }
        // The degree sign and the masculine ordinal that stands in for it.
        if (c == '\xC2' && i + 1 < name.size() &&
            (name[i + 1] == '\xB0' || name[i + 1] == '\xBA')) {
            ++i;
            continue;
        }
        if (depth > 0 || c == ' ' || c == '-' || c == '_' || c == '\t' || c == '.')
            continue;
        normal += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // A unit written without brackets is cut from the end, so "Strike deg" gives "strike". The
    // size test keeps a header that is nothing but a unit from becoming empty.
    for (std::string_view unit : {"degrees", "degree", "deg"})
        if (normal.size() > unit.size() && normal.ends_with(unit)) {
            normal.resize(normal.size() - unit.size());
            break;
        }
    return normal;
}

std::optional<ColumnRole> roleOfName(std::string_view name) {
    const std::string normal = roleName(name);
    for (const ColumnSpelling& entry : columnSpellingTable)
        if (normal == entry.spelling)
            return entry.role;
    return std::nullopt;
}

// A compact column of no convention of its own holds lines when its name
// says so.
bool nameSaysLine(std::string_view name) {
    // Looks for the words anywhere in the folded name, so "Lineations" says line and "Bedding"
    // does not. It serves columns whose name has no convention of its own.
    const std::string normal = roleName(name);
    return normal.find("trend") != std::string::npos ||
           normal.find("plunge") != std::string::npos || normal.find("line") != std::string::npos;
}

char upperLetter(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The side of a dip, "N", "SE": the compass letters in upper case, or
// nothing for another text.
std::optional<std::string> sideOfText(std::string_view text) {
    // Upper-cases the trimmed text and accepts it just when it is one of the eight names, so "se"
    // gives "SE" while "ES" gives nothing.
    std::string side;
    for (char c : trimmed(text))
        side += upperLetter(c);
    if (side == "N" || side == "E" || side == "S" || side == "W" || side == "NE" || side == "SE" ||
        side == "SW" || side == "NW")
        return side;
    return std::nullopt;
}

// The kinds a kind column may give: 'L' a line, 'P' a plane, a strike
// letter N, E, S, W; 0 for free text ("bedding"), '?' for a letter that is
// none of them.
char kindOfCell(std::string_view cell) {
    // Compares the folded cell, so "Planar Orientation" counts as a plane. The difference between
    // the two negative answers matters to datumOfCells: it refuses the row for '?', whereas 0 lets
    // the filled cells decide.
    const std::string kind = normalName(trimmed(cell));
    if (kind.empty())
        return 0;
    if (oneOf(kind, {"l", "line", "lineation", "linear", "linearorientation"}))
        return 'L';
    if (oneOf(kind, {"p", "plane", "planar", "planarorientation"}))
        return 'P';
    if (oneOf(kind, {"n", "e", "s", "w"}))
        return upperLetter(kind[0]);
    return kind.size() == 1 ? '?' : 0;
}

} // namespace

// Folds the word first, so "trend-plunge", "Trend Plunge" and "trendplunge" mean the same. An
// unknown word gives nothing, and tableOptionsOfText turns that into an error.
std::optional<TableConvention> tableConventionOfWord(std::string_view word) {
    const std::string normal = normalName(word);
    if (normal == "rhr")
        return TableConvention::RightHandRule;
    if (normal == "dipdir")
        return TableConvention::DipDirection;
    if (normal == "trendplunge")
        return TableConvention::TrendPlunge;
    return std::nullopt;
}

TableOptions tableOptionsOfText(const std::optional<std::string>& delimiter, bool decimalComma,
                                const std::optional<std::string>& columns,
                                const std::optional<std::string>& convention) {
    TableOptions options;
    options.decimalComma = decimalComma;
    if (delimiter) {
        // normalName removes blanks and tabs, so a delimiter given as a bare blank or tab arrives
        // here as an empty word. That is why the tests below look at the raw text as well.
        const std::string word = normalName(*delimiter);
        if (word == "tab" || *delimiter == "\t")
            options.delimiter = '\t';
        else if (word == "space" || word == "blank" || word == "blanks" || *delimiter == " ")
            options.delimiter = ' ';
        else if (word == "," || word == ";" || word == "|")
            options.delimiter = word[0];
        else
            throw Error("--delimiter", "must be , ; | tab or space (runs of blanks)");
        if (decimalComma && options.delimiter == ',')
            throw Error("--delimiter", "a comma cannot be the delimiter with --decimal-comma");
    }
    if (convention) {
        options.convention = tableConventionOfWord(*convention);
        if (!options.convention)
            throw Error("--convention", "must be rhr, dipdir or trend-plunge");
    }
    if (columns) {
        // Cuts the list at its commas and trims the parts. A trailing comma yields an empty last
        // name, so "A," is two parts, one of them empty, and the check below refuses it.
        std::string_view rest = *columns;
        for (;;) {
            const std::size_t comma = rest.find(',');
            options.columns.emplace_back(trimmed(rest.substr(0, comma)));
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
        if (options.columns.size() > 2 ||
            std::any_of(options.columns.begin(), options.columns.end(),
                        [](const std::string& name) { return name.empty(); }))
            throw Error("--columns",
                        "must be A,B (the two angle columns) or A (one DIRECTION/DIP column)");
    }
    return options;
}

// Guesses from the first line alone whether the data are a table. One name of a role is enough
// here, whereas startParser asks for two before it lets blanks separate the columns.
bool looksLikeTableHeader(std::string_view firstLine) {
    if (firstLine.compare(0, 3, "\xEF\xBB\xBF") == 0)
        firstLine.remove_prefix(3);
    firstLine = withoutLineEnd(firstLine);
    // The hemisphere words that open an .ORX file are tested before anything else, because the
    // free header text behind them may well contain a word such as "dip".
    const std::string_view word = firstLine.substr(0, 5);
    if (word == "Upper" || word == "Lower" || word == "Both ")
        return false;
    if (!firstLine.empty() && firstLine.front() == '#')
        return true;
    // Any cell between commas, semicolons, tabs or blanks that names a role.
    std::string_view rest = firstLine;
    while (!rest.empty()) {
        const std::size_t cut = rest.find_first_of(",;\t");
        std::string_view cell = trimmed(rest.substr(0, cut));
        if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
            cell = cell.substr(1, cell.size() - 2);
        if (roleOfName(cell))
            return true;
        // Tries the blank-separated words of the cell one by one, so that "X Y Z Nx Ny Nz" is
        // recognized by "Nx". In a run of blanks, last equals first and the empty word is passed
        // over.
        for (std::size_t first = 0; first < cell.size();) {
            const std::size_t last = std::min(cell.find(' ', first), cell.size());
            if (last > first && roleOfName(cell.substr(first, last - first)))
                return true;
            first = last + 1;
        }
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    return false;
}

// Records what the standard input holds, which spares readsAsTable its guess. With tsv a delimiter
// already chosen is kept, since 0 stands for "not chosen"; csv sets none and leaves the choice to
// the header line.
void applyInputFormat(TableOptions& options, std::string_view word) {
    const std::string normal = normalName(word);
    if (normal == "csv" || normal == "tsv") {
        options.standardInputIsTable = true;
        if (normal == "tsv" && options.delimiter == 0)
            options.delimiter = '\t';
    } else if (normal == "orx") {
        options.standardInputIsTable = false;
    } else {
        throw Error("--input-format", "must be csv, tsv or orx");
    }
}

std::string wholeStandardInput(const std::string& readPath) {
    // Opened in binary mode so that the line ends reach the readers unchanged.
    std::ifstream in(readPath, std::ios::binary);
    if (!in)
        throw Error("standard input", "cannot be read");
    std::ostringstream bytes;
    // For an empty input this insertion sets the failure state of bytes, but str() still returns
    // the empty string, so empty input is no error at this point.
    bytes << in.rdbuf();
    return bytes.str();
}

// A named file is judged by its extension alone and its content is not looked at. For "-" an
// explicit input format wins, and the guess from the first line counts just when none was given.
bool readsAsTable(std::string_view path, const TableOptions& options,
                  std::string_view standardInput) {
    if (path != "-")
        return isTablePath(path);
    const std::string_view firstLine = standardInput.substr(0, standardInput.find_first_of("\r\n"));
    return options.standardInputIsTable.value_or(looksLikeTableHeader(firstLine));
}

bool isTablePath(std::string_view path) {
    // The last dot counts only when no slash follows it, so "data.csv/sample" has no extension.
    // The extension is folded before the comparison, and "SITE.CSV" is a table too.
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return false;
    const std::string extension = normalName(path.substr(dot + 1));
    return extension == "csv" || extension == "tsv" || extension == "txt";
}

// Leaves the reader ready for next: the header is read, its names are trimmed and the columns are
// resolved, or an Error is thrown. The order is fixed: nextRow sets up the parser from the header
// line while headerRead_ is still false, and resolveColumns needs the finished header_.
TableReader::TableReader(InputFile& file, TableOptions options)
    : file_(file), options_(std::move(options)), parser_(new csv_parser{}),
      columns_(std::make_unique<Columns>()), block_(blockSize) {
    if (options_.decimalComma && options_.delimiter == ',')
        throw Error("--delimiter", "a comma cannot be the delimiter with --decimal-comma");
    // CSV_STRICT makes a misplaced quote an error instead of data, and CSV_STRICT_FINI does the
    // same for a quoted cell still open at the end. feedLine and nextRow rely on the two to report
    // such input.
    if (csv_init(parser_.get(), CSV_STRICT | CSV_STRICT_FINI) != 0)
        throw Error("reading " + file_.path(), "no memory for the table parser");
    if (!nextRow())
        throw Error(file_.path(), std::max(1L, lineNumber_), "no header row naming the columns");
    header_.assign(cells_.begin(), cells_.begin() + static_cast<long>(cellCount_));
    for (std::string& name : header_)
        name = std::string(trimmed(name));
    // Forgets the header's cells. If cellCount_ kept its value, the cells of the first data row
    // would be added behind them, and nextRow would not see that row as starting.
    rowReady_ = false;
    cellCount_ = 0;
    headerRead_ = true;
    // Without a comment header the table counts as lower hemisphere, so dips and plunges below 0
    // are refused.
    setHemisphere(headerLine_ ? headerLine_->hemisphere : "Lower");
    resolveColumns();
}

// Defined here and not in the class, because deleting columns_ needs the complete type Columns,
// which this file supplies.
TableReader::~TableReader() = default;

// csv_free releases the buffer inside the parser but not the struct itself, which came from new;
// hence both steps, in this order.
void TableReader::ParserRelease::operator()(csv_parser* parser) const {
    csv_free(parser);
    delete parser;
}

void TableReader::setHemisphere(std::string_view word) {
    // The word is compared with its trailing blank, as the five-character field holds it. The flag
    // makes inclinations from -90 to 90 acceptable instead of 0 to 90.
    bothHemispheres_ = word == "Both ";
}

// Overwrites the block, so it may be called only when its bytes are used up. After the end has
// been seen, the file is not asked again and the block stays empty, until resumeAfter clears the
// mark.
bool TableReader::refill() {
    blockStart_ = 0;
    blockEnd_ = atFileEnd_ ? 0 : file_.readBlock(block_.data(), block_.size());
    if (blockEnd_ == 0)
        atFileEnd_ = true;
    return blockEnd_ > 0;
}

// One line with its line end: LF, CR LF or a lone CR.
bool TableReader::readPhysicalLine() {
    // Collects one line in line_, across as many blocks as it needs. False means that no byte was
    // left; a last line without a line end is still returned as a line.
    line_.clear();
    for (;;) {
        if (blockStart_ == blockEnd_ && !refill())
            break;
        const char* begin = block_.data() + blockStart_;
        const char* end = block_.data() + blockEnd_;
        const char* stop = begin;
        while (stop != end && *stop != '\n' && *stop != '\r')
            ++stop;
        if (stop == end) {
            line_.append(begin, end);
            // The block ran out within the line: its part is kept in line_ and the loop loads the
            // next block. The limit is checked on this path, so a file without line ends stops
            // here instead of filling memory.
            blockStart_ = blockEnd_;
            if (line_.size() > largestRow)
                throw Error(file_.path(), lineNumber_ + 1,
                            "a line longer than " + std::to_string(largestRow) + " characters");
            continue;
        }
        line_.append(begin, stop + 1);
        blockStart_ = static_cast<std::size_t>(stop + 1 - block_.data());
        // When the CR is the last byte of the block, the next block has to be loaded to see
        // whether an LF belongs to it. Without that, the LF would come back as a line of its own
        // and the line numbers in messages would be off by one.
        if (*stop == '\r') {
            if (blockStart_ == blockEnd_)
                refill();
            if (blockStart_ < blockEnd_ && block_[blockStart_] == '\n') {
                line_ += '\n';
                ++blockStart_;
            }
        }
        break;
    }
    if (line_.empty())
        return false;
    // Counts physical lines, comments and blank lines included, so messages point at the line an
    // editor shows.
    ++lineNumber_;
    // A byte-order mark says UTF-8 and is no part of the first cell.
    if (lineNumber_ == 1 && line_.compare(0, 3, "\xEF\xBB\xBF") == 0)
        line_.erase(0, 3);
    return true;
}

void TableReader::readCommentHeader() {
    // Set before any test, so just the first comment line above the header can be the header of
    // the data; later ones are passed over even if this one did not match.
    commentSeen_ = true;
    std::string_view text = withoutLineEnd(line_);
    if (text.substr(0, 2) != "# ")
        return;
    text.remove_prefix(2);
    const std::string_view word = text.substr(0, 5);
    if (word != "Upper" && word != "Lower" && word != "Both ")
        return;
    // Splits the text by position, the reverse of tableCommentText: five characters of hemisphere,
    // three of mark, then up to 80 of header.
    HeaderLine header;
    header.hemisphere = std::string(word);
    header.headerMark = std::string(text.substr(5, 3));
    // A start past the end would make substr throw. For "# Lower" the text has 5 characters, so
    // the start is 5 and not 8, and the header is empty.
    header.header = std::string(text.substr(std::min<std::size_t>(8, text.size()), 80));
    headerLine_ = header;
}

// Settles the delimiter from the header line in line_. It has to run before that line is fed,
// since libcsv splits by the delimiter set at that moment.
void TableReader::startParser() {
    char delimiter = options_.delimiter;
    if (delimiter == 0) {
        delimiter = delimiterOfLine(line_, options_.decimalComma);
        // A header of blank-separated names and no other delimiter, as
        // point-cloud software writes ("X Y Z Nx Ny Nz"), unless the whole
        // line is one name of the reader's ("Dip Direction/Dip").
        const std::string_view names = trimmed(withoutLineEnd(line_));
        if (names.find_first_of(",;\t\"") == std::string_view::npos &&
            names.find(' ') != std::string_view::npos && !roleOfName(names)) {
            // Blanks separate the columns when two of the words name roles.
            int roles = 0;
            // Counts the words that name a role on their own. "Strike Dip" has two and is split at
            // blanks; "Bedding dip" has one and stays a single name.
            for (std::size_t first = 0; first < names.size();) {
                const std::size_t last = std::min(names.find(' ', first), names.size());
                roles += last > first && roleOfName(names.substr(first, last - first)) ? 1 : 0;
                first = last + 1;
            }
            if (roles >= 2)
                delimiter = ' ';
        }
    }
    if (delimiter == ' ') {
        // Tells feedLine to collapse runs of blanks and plainRow to split at them.
        blankSeparated_ = true;
        csv_set_delim(parser_.get(), ' ');
        csv_set_space_func(parser_.get(), noSpace);
        return;
    }
    csv_set_delim(parser_.get(), static_cast<unsigned char>(delimiter));
    // A tab that separates cells is no blank to be trimmed.
    csv_set_space_func(parser_.get(), delimiter == '\t' ? spaceOnly : spaceOrTab);
}

void TableReader::feedLine() {
    // libcsv's state 0: no row begun, so this line starts a row.
    if (parser_->pstate == 0 && cellCount_ == 0) {
        // A quoted cell can carry a row over several lines; messages name the line it starts on.
        // rowBytes_ adds up the lines of the row, so the limit covers the whole row and not just
        // one line.
        rowLine_ = lineNumber_;
        rowBytes_ = 0;
    }
    rowBytes_ += line_.size();
    if (blankSeparated_) {
        // One blank between cells, none around them.
        std::string collapsed;
        bool quoted = false;
        // Example: "  10   20 " with its CR LF becomes "10 20" with CR LF. Leading blanks are
        // dropped because nothing stands before them, and repeated ones because a blank already
        // does. Blanks and tabs within quotes are kept.
        for (char c : line_) {
            if (c == '"')
                quoted = !quoted;
            const bool blank = !quoted && (c == ' ' || c == '\t');
            if (blank && (collapsed.empty() || collapsed.back() == ' '))
                continue;
            // A blank left before the line end would separate one more, empty cell from the row,
            // and the count would no longer match the header. The same is done after the loop for
            // a last line without a line end.
            if ((c == '\r' || c == '\n') && !collapsed.empty() && collapsed.back() == ' ')
                collapsed.pop_back();
            collapsed += blank ? ' ' : c;
        }
        if (!collapsed.empty() && collapsed.back() == ' ')
            collapsed.pop_back();
        line_ = std::move(collapsed);
    }
    if (rowBytes_ > largestRow)
        throw Error(file_.path(), rowLine_,
                    "a row longer than " + std::to_string(largestRow) + " characters");
    // The callbacks run inside this call and reach the reader through the last argument, so cells_
    // and rowReady_ may have changed when it returns. A count below the line's size means the
    // parser stopped at an error.
    const std::size_t parsed =
        csv_parse(parser_.get(), line_.data(), line_.size(), fieldEnded, rowEnded, this);
    if (parsed != line_.size()) {
        if (csv_error(parser_.get()) == CSV_EPARSE)
            throw Error(file_.path(), lineNumber_,
                        "a quote out of place (a quoted cell starts and ends with \")");
        throw Error("reading " + file_.path(), csv_strerror(csv_error(parser_.get())));
    }
}

// Brings one whole row into cells_ and cellCount_, or returns false at the end of the file. The
// caller has to have set cellCount_ to 0 after the row before.
bool TableReader::nextRow() {
    rowReady_ = false;
    while (!rowReady_) {
        if (!readPhysicalLine()) {
            // The last row may end without a line end.
            const bool open = parser_->pstate != 0 || cellCount_ > 0;
            // csv_fini closes the open row and calls the same callbacks, so rowReady_ turns true
            // for a last row without a line end. On the call after that nothing is open, and the
            // result is false.
            if (open && csv_fini(parser_.get(), fieldEnded, rowEnded, this) != 0)
                throw Error(file_.path(), rowLine_,
                            "a quoted cell is not closed by the end of the file");
            return rowReady_;
        }
        // Blank lines and "#" lines are skipped only between rows. Within a quoted cell that spans
        // lines, the same text is part of the cell.
        const bool rowStart = parser_->pstate == 0 && cellCount_ == 0;
        // This test also ensures that line_ holds at least one character when its first one is
        // looked at below.
        if (rowStart && isBlankLine(line_))
            continue;
        if (rowStart && line_.front() == '#') {
            if (!headerRead_ && !commentSeen_)
                readCommentHeader();
            continue;
        }
        if (!headerRead_ && rowStart)
            startParser();
        feedLine();
    }
    return true;
}

void TableReader::fieldEnded(void* text, std::size_t length, void* data) {
    auto& reader = *static_cast<TableReader*>(data);
    const char* begin = text ? static_cast<const char*>(text) : "";
    // Strings from earlier rows are filled again, which saves allocating them anew for a long
    // table. cells_ therefore does not shrink and may hold old cells beyond cellCount_.
    if (reader.cellCount_ < reader.cells_.size())
        reader.cells_[reader.cellCount_].assign(begin, length);
    else
        reader.cells_.emplace_back(begin, length);
    ++reader.cellCount_;
}

void TableReader::rowEnded(int, void* data) {
    auto& reader = *static_cast<TableReader*>(data);
    reader.rowReady_ = true;
    // Keeps the starting line of the finished row for the messages of datumOfCells and for the
    // caller of next.
    reader.readyLine_ = reader.rowLine_;
}

std::span<const ColumnSpelling> tableColumnSpellings() {
    return columnSpellingTable;
}

std::optional<ColumnRole> columnRoleOfName(std::string_view name) {
    return roleOfName(name);
}

// Splits a text such as "Set=1, 2" into the column "Set" and the values "1" and "2". Only the
// first equals sign separates, so a value may contain another.
RowCondition rowConditionOfText(std::string_view text) {
    const std::size_t equals = text.find('=');
    RowCondition condition{std::string(trimmed(text.substr(0, std::min(equals, text.size())))), {}};
    if (equals != std::string_view::npos) {
        std::string_view rest = text.substr(equals + 1);
        for (;;) {
            const std::size_t comma = rest.find(',');
            const std::string_view value = trimmed(rest.substr(0, comma));
            // Empty values are dropped, so "Set=" ends up with none and is refused, and a
            // condition made here cannot ask for empty cells.
            if (!value.empty())
                condition.values.emplace_back(value);
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    if (condition.column.empty() || condition.values.empty())
        throw Error("--where", "must be COLUMN=VALUE[,VALUE...], the rows whose cell in COLUMN is "
                               "one of the values");
    return condition;
}

// Resolves the column names to indices once, so that admits need not compare names for each row.
// An unknown name is an error that lists the names the header has.
RowFilter::RowFilter(const std::vector<std::string>& header,
                     const std::vector<RowCondition>& conditions, const std::string& file,
                     long line) {
    for (const RowCondition& condition : conditions) {
        const std::string wanted = normalName(condition.column);
        // The header's size stands for "not found" and also keeps the search going; of two columns
        // with the same folded name the first is taken.
        std::size_t found = header.size();
        for (std::size_t i = 0; i < header.size() && found == header.size(); ++i)
            if (normalName(header[i]) == wanted)
                found = i;
        if (found == header.size()) {
            std::string names;
            for (const std::string& name : header)
                names += (names.empty() ? "" : ", ") + name;
            throw Error(file, line,
                        "--where: no column " + condition.column + " (its columns: " + names + ")");
        }
        conditions_.emplace_back(found, condition.values);
    }
}

// A row passes when it meets all the conditions, and a condition is met by one of its values.
// Values are compared exactly after trimming, so upper and lower case differ here although they do
// not in column names. Without conditions each row passes.
bool RowFilter::admits(std::span<const std::string_view> cells) const {
    for (const auto& [column, values] : conditions_) {
        const std::string_view cell = column < cells.size() ? trimmed(cells[column]) : "";
        if (std::find(values.begin(), values.end(), cell) == values.end())
            return false;
    }
    return true;
}

std::optional<NormalAxes> normalAxesOfText(std::string_view text) {
    if (text.size() != 3)
        return std::nullopt;
    // Gives for each component of a normal its axis, 0 east, 1 north or 2 up, and its sign. "NED"
    // becomes axes 1, 0, 2 with signs 1, 1, -1. "EWU" is refused, because E and W lie on the same
    // axis and north would be missing.
    NormalAxes axes;
    bool seen[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        const char letter = upperLetter(text[static_cast<std::size_t>(i)]);
        const int axis = letter == 'E' || letter == 'W'   ? 0
                         : letter == 'N' || letter == 'S' ? 1
                         : letter == 'U' || letter == 'D' ? 2
                                                          : -1;
        if (axis < 0 || seen[axis])
            return std::nullopt;
        seen[axis] = true;
        axes.axis[i] = axis;
        axes.sign[i] = letter == 'W' || letter == 'S' || letter == 'D' ? -1 : 1;
    }
    return axes;
}

double toleranceOfText(std::string_view text) {
    const std::optional<double> value = parseNumberToken(trimmed(text));
    // Written as a negated range so that a value that is not a number, which fails both
    // comparisons, is refused too.
    if (!value || !(*value >= 0.0 && *value <= 90.0))
        throw Error("--tolerance", "must be degrees of 0 to 90");
    return *value;
}

// Settles the way of reading from the strongest statement down: the columns option, then the
// convention option, then the names in the header. The roles are collected first because the later
// steps look them up. Leaves way fixed, or None with planeWay and lineWay for a decision row by
// row, or throws.
void TableReader::resolveColumns() {
    Columns& c = *columns_;
    const long line = rowLine_;
    auto claim = [&](int& role, int index, const char* what) {
        if (role >= 0)
            throw Error(file_.path(), line,
                        "columns " + std::to_string(role + 1) + " and " +
                            std::to_string(index + 1) + " are both " + what +
                            " columns; --columns A,B names the ones to read");
        role = index;
    };
    bool compactNamed = false;
    for (int i = 0; i < static_cast<int>(header_.size()); ++i) {
        const std::optional<ColumnRole> role = roleOfName(header_[i]);
        if (!role)
            continue;
        switch (*role) {
        case ColumnRole::Strike:
            claim(c.strike, i, "strike");
            break;
        case ColumnRole::Dip:
            claim(c.dip, i, "dip");
            break;
        case ColumnRole::DipDirection:
            claim(c.dipDirection, i, "dip direction");
            break;
        case ColumnRole::Trend:
            claim(c.trend, i, "trend");
            break;
        case ColumnRole::Plunge:
            claim(c.plunge, i, "plunge");
            break;
        case ColumnRole::DipQuadrant:
            claim(c.quadrant, i, "dip quadrant");
            break;
        case ColumnRole::Kind:
            claim(c.kind, i, "kind");
            // Under a name such as "type" the column may hold words like "bedding", so readsColumn
            // reports it as unread and its text can be kept. A column called "kind" counts as
            // read.
            c.kindIsText = roleName(header_[i]) != "kind";
            break;
        case ColumnRole::Symbol:
            claim(c.symbol, i, "symbol");
            break;
        case ColumnRole::CompactDipDirection:
        case ColumnRole::CompactTrendPlunge:
        case ColumnRole::Compact:
            claim(c.compact, i, "compact");
            // Remembers whether the name itself states the convention. A neutral name such as
            // "orientation" may hold lines as well, provided a kind column tells them apart.
            compactNamed = *role != ColumnRole::Compact;
            c.compactConvention = *role == ColumnRole::CompactTrendPlunge
                                      ? TableConvention::TrendPlunge
                                      : TableConvention::DipDirection;
            break;
        case ColumnRole::NormalX:
            claim(c.normal[0], i, "normal x");
            break;
        case ColumnRole::NormalY:
            claim(c.normal[1], i, "normal y");
            break;
        case ColumnRole::NormalZ:
            claim(c.normal[2], i, "normal z");
            break;
        }
    }
    // Has to come before the ways are worked out, since a trend and a plunge left in place would
    // let rows be read as lines.
    if (options_.planesOnly) {
        c.trend = -1;
        c.plunge = -1;
    }
    const bool normals = c.normal[0] >= 0 && c.normal[1] >= 0 && c.normal[2] >= 0;
    // A one-column table under a name of no role holds compact data
    // whatever its header: dip direction and dip unless the name says lines.
    if (header_.size() == 1 && c.compact < 0 && c.strike < 0 && c.dip < 0 && c.dipDirection < 0 &&
        c.trend < 0 && c.plunge < 0 && options_.columns.empty()) {
        // Taken although the name means nothing to the reader. compactGuessed is kept so that a
        // cell that cannot be split gets a message that speaks of the header too.
        c.compact = 0;
        c.compactGuessed = true;
        c.compactConvention =
            nameSaysLine(header_[0]) ? TableConvention::TrendPlunge : TableConvention::DipDirection;
    }
    if (options_.convention)
        c.compactConvention = options_.convention == TableConvention::TrendPlunge
                                  ? TableConvention::TrendPlunge
                                  : TableConvention::DipDirection;
    if (c.compactConvention)
        c.compactWay =
            *c.compactConvention == TableConvention::TrendPlunge ? Way::Line : Way::DipDirection;
    if (!options_.where.empty())
        where_ = RowFilter(header_, options_.where, file_.path(), line);

    const std::string choices = "--convention rhr|dipdir|trend-plunge";
    // Finds a column by its folded name, not by its role. Brackets and units count here, so a
    // column headed "Dip (deg)" is not found as "dip".
    auto indexOf = [&](const std::string& wanted) {
        const std::string normal = normalName(wanted);
        for (int i = 0; i < static_cast<int>(header_.size()); ++i)
            if (normalName(header_[i]) == normal)
                return i;
        throw Error(file_.path(), line, "--columns: no column \"" + wanted + "\" in the header");
    };
    if (options_.weightColumn) {
        const std::string normal = normalName(*options_.weightColumn);
        for (int i = 0; i < static_cast<int>(header_.size()) && c.weight < 0; ++i)
            if (normalName(header_[i]) == normal)
                c.weight = i;
        if (c.weight < 0)
            throw Error(file_.path(), line,
                        "--weight: no column \"" + *options_.weightColumn + "\" in the header");
    }

    if (!options_.columns.empty()) {
        if (options_.columns.size() > 2)
            throw Error("--columns", "names one compact column or two angle columns");
        c.first = indexOf(options_.columns[0]);
        if (options_.columns.size() == 1) {
            // Without a convention, a column already recognized as compact keeps its own way; for
            // another one the name decides between lines and planes.
            if (!options_.convention)
                c.compactWay = c.first == c.compact && c.compactWay != Way::None ? c.compactWay
                               : nameSaysLine(header_[c.first])                  ? Way::Line
                                                                : Way::DipDirection;
            c.compact = c.first;
            c.way = Way::Compact;
            return;
        }
        c.second = indexOf(options_.columns[1]);
        if (options_.convention) {
            c.way = *options_.convention == TableConvention::RightHandRule  ? Way::RightHandRule
                    : *options_.convention == TableConvention::DipDirection ? Way::DipDirection
                                                                            : Way::Line;
        } else if (c.first == c.strike) {
            // A dip quadrant column in the header is used even though it was not among the two
            // named, as it settles the side that the right-hand rule would otherwise assume.
            c.way = c.quadrant >= 0 ? Way::Quadrant : Way::RightHandRule;
        } else if (c.first == c.dipDirection) {
            c.way = Way::DipDirection;
        } else if (c.first == c.trend) {
            c.way = Way::Line;
        } else {
            throw Error(file_.path(), line,
                        "--columns " + options_.columns[0] + "," + options_.columns[1] + ": " +
                            choices + " tells what they hold");
        }
        // The two columns named are the only angles read.
        c.checkStrike = false;
        return;
    }

    if (options_.convention) {
        switch (*options_.convention) {
        case TableConvention::RightHandRule:
            if (c.strike < 0 || c.dip < 0)
                throw Error(file_.path(), line,
                            "--convention rhr: the header has no strike and dip columns");
            c.way = Way::RightHandRule;
            c.first = c.strike;
            c.second = c.dip;
            return;
        case TableConvention::DipDirection:
            // Set even if one of the two is missing: the check after the switch then falls back on
            // a compact column, and way still tells the final message which names to ask for.
            c.first = c.dipDirection;
            c.second = c.dip;
            c.way = Way::DipDirection;
            // Lets datumOfCells compare the strike with the dip direction, and use the strike in a
            // row whose dip direction is empty.
            c.checkStrike = c.strike >= 0;
            break;
        case TableConvention::TrendPlunge:
            c.first = c.trend;
            c.second = c.plunge;
            c.way = Way::Line;
            break;
        }
        if (c.first >= 0 && c.second >= 0)
            return;
        if (c.compact >= 0) {
            c.way = Way::Compact;
            c.first = c.compact;
            return;
        }
        throw Error(file_.path(), line,
                    std::string("--convention ") +
                        (c.way == Way::Line ? "trend-plunge: the header has no trend and plunge"
                                            : "dipdir: the header has no dip direction and dip") +
                        " columns");
    }

    // The ways a plane and a line can be read; with one of each, every row
    // by its kind or by the cells it fills.
    std::vector<Way> planes;
    std::vector<Way> lines;
    // A dip direction takes precedence over a strike, which needs no rule about its side; the
    // strike then serves as a check instead of a second way.
    if (c.dipDirection >= 0 && c.dip >= 0) {
        // A strike beside them is checked against the dip direction.
        planes.push_back(Way::DipDirection);
        c.checkStrike = c.strike >= 0;
    } else if (c.strike >= 0 && c.dip >= 0) {
        planes.push_back(c.quadrant >= 0 ? Way::Quadrant : Way::RightHandRule);
    }
    if (normals)
        planes.push_back(Way::Normal);
    if (c.trend >= 0 && c.plunge >= 0)
        lines.push_back(Way::Line);
    if (c.compact >= 0) {
        if (c.compactWay == Way::DipDirection)
            planes.push_back(Way::Compact);
        // A compact column of neutral name beside a kind column enters both lists, so the kind of
        // a row decides whether "045/30" is a plane or a line.
        if (c.compactWay == Way::Line || (!compactNamed && c.kind >= 0))
            lines.push_back(Way::Compact);
    }
    std::string reason;
    if (planes.empty() && lines.empty()) {
        reason = "the header names no orientation columns (strike and dip, dip direction and "
                 "dip, trend and plunge, nx, ny and nz); --columns A,B and " +
                 choices + " tell which";
        if (c.kind >= 0)
            reason += " (a column of kinds alone gives no orientation)";
        throw Error(file_.path(), line, reason);
    }
    // Two ways within one family are ambiguous and refused, for example strike and dip beside nx,
    // ny, nz. The exception is a trend and plunge beside a compact column when there is a kind
    // column: the lines then take trend and plunge, which stand first in the list.
    for (const std::vector<Way>* found : {&planes, &lines}) {
        if (found->size() < 2 || (found == &lines && found->front() == Way::Line && c.kind >= 0))
            continue;
        reason = "the header has columns of";
        for (std::size_t i = 0; i < found->size(); ++i)
            reason += std::string(i == 0 ? " " : (i + 1 == found->size() ? " and " : ", ")) +
                      conventionWord((*found)[i]);
        reason += "; " + choices + " or --columns A,B decides";
        throw Error(file_.path(), line, reason);
    }
    c.planeWay = planes.empty() ? Way::None : planes.front();
    c.lineWay = lines.empty() ? Way::None : lines.front();
    // With one family and no kind column there is nothing to decide per row, so the way and its
    // columns are fixed for the table. Otherwise way stays None and datumOfCells chooses.
    if (c.kind < 0 && (c.planeWay == Way::None || c.lineWay == Way::None)) {
        c.way = c.planeWay == Way::None ? c.lineWay : c.planeWay;
        c.first = c.way == Way::Line           ? c.trend
                  : c.way == Way::DipDirection ? c.dipDirection
                  : c.way == Way::Compact      ? c.compact
                  : c.way == Way::Normal       ? c.normal[0]
                                               : c.strike;
        c.second = c.way == Way::Line ? c.plunge : c.dip;
    }
}

// Says in words how the table is read: the one fixed way, or the pair of ways among which rows are
// told apart.
std::string TableReader::columnsDescription() const {
    const Columns& c = *columns_;
    if (c.way != Way::None)
        return conventionWord(c.way);
    std::string description = c.kind >= 0 ? "each row by its kind or the cells it fills: "
                                          : "each row by the cells it fills: ";
    description += c.planeWay == Way::None ? std::string("no planes")
                                           : std::string("planes of ") + conventionWord(c.planeWay);
    description += c.lineWay == Way::None ? std::string(", no lines")
                                          : std::string(", lines of ") + conventionWord(c.lineWay);
    return description;
}

void TableReader::refuseCell(long line, int column, std::string_view value,
                             const std::string& what) const {
    // Builds a message such as: column 3 (Dip): "95" is not a dip of 0 to 90. Columns are counted
    // from 1 for the reader of the message. The function does not return, and callers rely on it
    // when they use a parsed value right after the call.
    const std::string name =
        column < static_cast<int>(header_.size()) ? header_[column] : std::string();
    throw Error(file_.path(), line,
                "column " + std::to_string(column + 1) + " (" + name +
                    "): " + (trimmed(value).empty() ? std::string("empty") : shownValue(value)) +
                    " " + what);
}

bool TableReader::admitted(std::span<const std::string_view> cells) const {
    return where_.admits(cells);
}

// Turns one row into a datum. True means a datum; false means a row to pass over, with the reason
// in directionLetter; input that cannot be read throws an Error for the given line. The reader
// itself is not changed, so it works for rows of next and of plainRow alike.
bool TableReader::datumOfCells(std::span<const std::string_view> cells, long line,
                               DataLine& datum) const {
    const Columns& c = *columns_;
    if (cells.size() != header_.size())
        throw Error(
            file_.path(), line,
            std::to_string(cells.size()) + (cells.size() == 1 ? " cell" : " cells") +
                " where the header has " + std::to_string(header_.size()) +
                (options_.delimiter || header_.size() > 1
                     ? ""
                     : " (the delimiter is " + delimiterName(csv_get_delim(parser_.get())) + ")"));
    // Tested before the cells are interpreted, so a row that the conditions leave out may hold
    // unreadable angles without stopping the reading. Its number of cells must match the header
    // all the same.
    if (!where_.empty() && !where_.admits(cells)) {
        datum.directionLetter = leftOutRow;
        return false;
    }
    auto number = [&](int column, std::string_view text, const char* what) {
        std::string_view value = trimmed(text);
        std::string withPoint;
        if (options_.decimalComma) {
            // With decimal commas a point is refused instead of guessed at, since "1.234" could
            // mean a thousand or a fraction.
            if (value.find('.') != std::string_view::npos)
                refuseCell(line, column, text, "is not a number with a decimal comma");
            withPoint = std::string(value);
            std::replace(withPoint.begin(), withPoint.end(), ',', '.');
            value = withPoint;
        }
        const std::optional<double> parsed = parseNumberToken(value);
        if (!parsed || !std::isfinite(*parsed))
            refuseCell(line, column, text, std::string("is not a number (") + what + ")");
        return *parsed;
    };
    // An azimuth in degrees, or a quadrant bearing: N or S, an angle of 0 to
    // 90 toward E or W (N30E 30, S45W 225). quadrant tells which it was.
    auto azimuth = [&](int column, std::string_view text, const char* what,
                       bool* quadrant = nullptr) {
        const std::string_view value = trimmed(text);
        if (quadrant)
            *quadrant = false;
        // A letter in front marks a bearing. N30E gives 30, N30W 360 - 30 = 330, S30E 180 - 30 =
        // 150 and S45W 180 + 45 = 225; N0W gives 360, which reduced turns into 0. A single N, E, S
        // or W is the azimuth of that letter.
        if (!value.empty() && isLetter(value.front())) {
            const char from = upperLetter(value.front());
            const char toward = upperLetter(value.back());
            std::optional<double> angle;
            if (value.size() == 1 && (from == 'N' || from == 'E' || from == 'S' || from == 'W'))
                angle = compassAzimuth(from);
            else if ((from == 'N' || from == 'S') && (toward == 'E' || toward == 'W') &&
                     value.size() > 2) {
                const std::optional<double> turn =
                    parseNumberToken(trimmed(value.substr(1, value.size() - 2)));
                if (turn && *turn >= 0.0 && *turn <= 90.0)
                    angle = reduced(from == 'N' ? (toward == 'E' ? *turn : 360.0 - *turn)
                                                : (toward == 'E' ? 180.0 - *turn : 180.0 + *turn));
            }
            if (!angle)
                refuseCell(line, column, text,
                           std::string("is not ") + what +
                               ": a number of 0 to 360, or a quadrant bearing, N or S, 0 to 90, "
                               "E or W (N30E)");
            // A single letter is not reported as a quadrant bearing, so a strike given as "N" can
            // still follow the right-hand rule.
            if (quadrant)
                *quadrant = value.size() > 1;
            return *angle;
        }
        const double angle = number(column, text, what);
        if (angle < 0.0 || angle > 360.0)
            refuseCell(line, column, text, std::string("is not ") + what + " of 0 to 360");
        return angle;
    };
    // A dip or plunge; a dip may carry the side it dips to ("40SE", "40 E").
    auto inclination = [&](int column, std::string_view text, const char* what,
                           std::string* side = nullptr) {
        std::string_view value = trimmed(text);
        if (side) {
            // Walks back over the letters at the end: "40SE" splits into 40 and SE. Letters that
            // name no side stay with the text, and number refuses the cell; so does a cell of
            // letters without a number.
            side->clear();
            std::size_t letters = value.size();
            while (letters > 0 && isLetter(value[letters - 1]))
                --letters;
            if (letters > 0 && letters < value.size()) {
                if (const auto found = sideOfText(value.substr(letters))) {
                    *side = *found;
                    value = trimmed(value.substr(0, letters));
                }
            }
        }
        const double angle = number(column, value, what);
        const double lowest = bothHemispheres_ ? -90.0 : 0.0;
        if (angle < lowest || angle > 90.0)
            refuseCell(line, column, text,
                       std::string("is not ") + what +
                           (bothHemispheres_ ? " of -90 to 90" : " of 0 to 90"));
        return angle;
    };
    // An absent column counts as an empty cell, so callers may pass an index of -1.
    auto empty = [&](int column) { return column < 0 || trimmed(cells[column]).empty(); };
    // An attitude in one cell: "045/30", "N30E/40SE", "N30E 40SE"; the two
    // parts, or the whole and nothing when it has one part.
    auto parts = [](std::string_view text) {
        text = trimmed(text);
        // A slash takes precedence over blanks, so "N 30 E/40 SE" is cut at the slash. Without one
        // the last blank cuts, and "N 30 E 40SE" gives "N 30 E" and "40SE".
        std::size_t cut = text.find('/');
        std::size_t after = cut + 1;
        if (cut == std::string_view::npos) {
            cut = text.find_last_of(" \t");
            if (cut == std::string_view::npos)
                return std::pair{text, std::string_view()};
            after = cut + 1;
            while (cut > 0 && (text[cut - 1] == ' ' || text[cut - 1] == '\t'))
                --cut;
        }
        return std::pair{trimmed(text.substr(0, cut)), trimmed(text.substr(after))};
    };

    // The plane of a strike, a dip and the side of the dip: a side of one
    // letter is the .ORX's own letter, of two a quadrant whose half of the
    // compass gives the dip direction; no side is the right-hand rule, which
    // a quadrant bearing cannot follow (N30E is S30W as well).
    auto byStrike = [&](int strikeColumn, double strike, bool quadrantBearing, double dip,
                        std::string side, int sideColumn) {
        datum.secondAngle = dip;
        if (side.empty()) {
            if (quadrantBearing)
                refuseCell(line, strikeColumn, cells[strikeColumn],
                           "is a strike in quadrant notation: the side of the dip (40SE, or a "
                           "dip quadrant column) tells which way it dips");
            // By the right-hand rule the plane dips 90 degrees clockwise from the strike: strike
            // 350 gives 440, reduced to 80.
            datum.firstAngle = reduced(strike + 90.0);
            datum.directionLetter = 'P';
            return;
        }
        if (const std::optional<double> between = quadrantDirection(normalName(side))) {
            // Of strike + 90 and strike - 90, the one in the quadrant's
            // half of the compass, given by its dip direction.
            const double direction = reduced(std::fmod(strike + 90.0, 360.0));
            // Strike 30 with the side SE: the direction 120 is 15 degrees from 135 and stays. With
            // NW it is 165 degrees from 315, so the opposite direction, 300, is taken. Strike 45
            // with NE leaves exactly 90 and is refused.
            const double difference = azimuthDifference(direction, *between);
            if (difference == 90.0)
                refuseCell(line, strikeColumn, cells[strikeColumn],
                           "is a strike along the dip quadrant " + side +
                               ", which leaves the side of the dip open");
            datum.firstAngle =
                difference < 90.0 ? direction : reduced(std::fmod(direction + 180.0, 360.0));
            datum.directionLetter = 'P';
            return;
        }
        const char letter = side[0];
        if (!letterDecidesSide(strike, letter))
            refuseCell(line, strikeColumn, cells[strikeColumn],
                       std::string("is a strike along the dip quadrant ") + letter +
                           ", which leaves the side of the dip open");
        (void)sideColumn;
        // This is the one form where firstAngle holds the strike; under the letter P it holds the
        // dip direction. Code that uses firstAngle has to look at directionLetter first.
        datum.firstAngle = strike;
        datum.directionLetter = letter;
    };
    // A side given with a dip direction has to be on its side.
    auto checkSide = [&](int column, double direction, const std::string& side) {
        if (side.empty())
            return;
        double toward = 0.0;
        if (const auto between = quadrantDirection(normalName(side)))
            toward = *between;
        else
            toward = compassAzimuth(side[0]);
        // A side at right angles to the dip direction is refused as well: direction 0 with E
        // differs by 90.
        if (azimuthDifference(direction, toward) >= 90.0)
            refuseCell(line, column, cells[column],
                       "dips to " + side + ", away from its dip direction " +
                           numberText(direction));
    };

    Way way = c.way;
    char letter = 0;
    if (way == Way::None || c.kind >= 0) {
        const char kind = c.kind >= 0 ? kindOfCell(cells[c.kind]) : 0;
        if (kind == '?')
            refuseCell(line, c.kind, cells[c.kind],
                       "is not a kind: line, plane, or a letter L, P, N, E, S, W");
        if (kind == 'L') {
            // A kind of line takes the line way of the header, or the fixed way if that already
            // reads lines. If neither exists the row is refused, not read as a plane.
            way = c.lineWay != Way::None ? c.lineWay : c.way == Way::Line ? Way::Line : Way::None;
            if (way == Way::None)
                refuseCell(line, c.kind, cells[c.kind],
                           "is a line, and there are no trend and plunge");
        } else if (kind == 'P') {
            way = c.planeWay != Way::None ? c.planeWay : c.way != Way::Line ? c.way : Way::None;
            if (way == Way::None)
                refuseCell(line, c.kind, cells[c.kind],
                           "is a plane, and there are no dip direction and dip");
        } else if (kind != 0) {
            if (c.strike < 0 || c.dip < 0)
                refuseCell(line, c.kind, cells[c.kind],
                           "is a plane by strike, and there is no strike");
            // The letter fixes the side of the dip, so the row is read by strike even if the
            // table's planes are otherwise given by dip direction.
            way = Way::Quadrant;
            letter = kind;
        } else if (way == Way::None) {
            // By the cells the row fills.
            auto fills = [&](Way candidate) {
                // Tells whether the row has something in the columns of a way. One filled cell is
                // enough, so a half-filled row is read and then refused for the empty cell instead
                // of passing as a row without data.
                switch (candidate) {
                case Way::Line:
                    return !empty(c.trend) || !empty(c.plunge);
                case Way::DipDirection:
                    return !empty(c.dipDirection) || !empty(c.dip) ||
                           (c.checkStrike && !empty(c.strike));
                case Way::RightHandRule:
                case Way::Quadrant:
                    return !empty(c.strike) || !empty(c.dip);
                case Way::Compact:
                    return !empty(c.compact);
                case Way::Normal:
                    return !empty(c.normal[0]) || !empty(c.normal[1]) || !empty(c.normal[2]);
                case Way::None:
                    break;
                }
                return false;
            };
            const bool plane = fills(c.planeWay);
            // When one compact column serves both families, it is filled for both or neither.
            // Leaving the line out here lets such a row, with a kind like "bedding", be read as a
            // plane instead of failing as ambiguous.
            const bool lineFilled = c.lineWay != c.planeWay && fills(c.lineWay);
            if (plane && lineFilled)
                throw Error(file_.path(), line,
                            std::string("the row fills the columns of a plane (") +
                                conventionWord(c.planeWay) + ") and of a line (" +
                                conventionWord(c.lineWay) +
                                "); a kind column or --convention tells which it is");
            way = plane ? c.planeWay : lineFilled ? c.lineWay : Way::None;
        }
    }
    if (way == Way::None || (c.way != Way::None && c.kind < 0)) {
        // A row with no angle at all (a note, a photo) holds no datum.
        bool anyAngle = false;
        // Looks at the columns of the known roles and at those named by option, so a row is
        // skipped only if none of them has an angle.
        for (int column : {c.strike, c.dip, c.dipDirection, c.trend, c.plunge, c.compact,
                           c.normal[0], c.normal[1], c.normal[2], c.first, c.second})
            anyAngle = anyAngle || !empty(column);
        if (!anyAngle) {
            datum.directionLetter = skippedRow;
            return false;
        }
        if (way == Way::None)
            throw Error(file_.path(), line, "the row has angles of no whole orientation");
    }

    int first = c.first;
    int second = c.second;
    if (c.way == Way::None || c.kind >= 0) {
        first = way == Way::Line           ? c.trend
                : way == Way::DipDirection ? c.dipDirection
                : way == Way::Compact      ? c.compact
                : way == Way::Normal       ? c.normal[0]
                                           : c.strike;
        second = way == Way::Line ? c.plunge : c.dip;
        // If the row's way is the fixed one, its columns are kept, because the columns option may
        // have named others than those found by role.
        if (c.way != Way::None && c.kind >= 0 && way == c.way) {
            first = c.first;
            second = c.second;
        }
    }

    std::string side;
    if (way == Way::Compact) {
        const std::string_view text = trimmed(cells[first]);
        const auto [direction, dip] = parts(text);
        if (dip.empty())
            refuseCell(line, first, text,
                       c.compactGuessed ? "is not DIRECTION/DIP, as 045/30; the header names no "
                                          "column, and --columns A,B names the angle columns"
                                        : "is not DIRECTION/DIP, as 045/30");
        // The kind of the row has precedence over the way the column is read in general.
        const bool asLine =
            c.kind >= 0 && kindOfCell(cells[c.kind]) == 'L' ? true : c.compactWay == Way::Line;
        bool quadrantBearing = false;
        const double angle =
            azimuth(first, direction, asLine ? "a trend" : "a dip direction", &quadrantBearing);
        // A quadrant bearing in front is a strike, not a dip direction. "N30E/40SE" is strike 30
        // dipping 40 to the southeast, stored as dip direction 120, whereas "045/30" is stored as
        // 45 and 30 directly.
        if (!asLine && quadrantBearing) {
            const double inclined = inclination(first, dip, "a dip", &side);
            byStrike(first, angle, true, inclined, side, first);
        } else {
            datum.firstAngle = angle;
            datum.secondAngle =
                inclination(first, dip, asLine ? "a plunge" : "a dip", asLine ? nullptr : &side);
            if (!asLine)
                checkSide(first, angle, side);
            datum.directionLetter = asLine ? 'L' : 'P';
        }
    } else if (way == Way::Line) {
        // With the plunge cell empty, the trend cell may hold both angles, as in "120/35"; it is
        // then split like a compact cell.
        if (empty(second) && !empty(first) && !parts(cells[first]).second.empty()) {
            const auto [trend, plunge] = parts(cells[first]);
            datum.firstAngle = azimuth(first, trend, "a trend");
            datum.secondAngle = inclination(first, plunge, "a plunge");
        } else {
            datum.firstAngle = azimuth(first, cells[first], "a trend");
            datum.secondAngle = inclination(second, cells[second], "a plunge");
        }
        datum.directionLetter = 'L';
    } else if (way == Way::DipDirection && c.checkStrike && empty(first) && !empty(c.strike)) {
        // The dip direction is empty but the strike beside it is not, so the row is read by
        // strike, with the side taken from the dip cell or, failing that, from the right-hand
        // rule.
        bool quadrantBearing = false;
        const double strike = azimuth(c.strike, cells[c.strike], "a strike", &quadrantBearing);
        const double dip = inclination(second, cells[second], "a dip", &side);
        byStrike(c.strike, strike, quadrantBearing, dip, side, second);
    } else if (way == Way::DipDirection) {
        datum.firstAngle = azimuth(first, cells[first], "a dip direction");
        datum.secondAngle = inclination(second, cells[second], "a dip", &side);
        checkSide(second, datum.firstAngle, side);
        datum.directionLetter = 'P';
        if (c.checkStrike && !empty(c.strike)) {
            // Either way along the strike: the right-hand rule's, or its
            // opposite (the left-hand rule, "dip to the left").
            const double strike = azimuth(c.strike, cells[c.strike], "a strike");
            // For the dip direction 120 both 30 and 210 are strikes with an offset of 0; a strike
            // of 45 is 15 degrees off and passes just with a tolerance of at least 15.
            const double off = std::min(azimuthDifference(strike, datum.firstAngle - 90.0),
                                        azimuthDifference(strike, datum.firstAngle + 90.0));
            if (off > options_.tolerance)
                refuseCell(
                    line, c.strike, cells[c.strike],
                    "is not a strike of the dip direction " + std::string(trimmed(cells[first])) +
                        " of column " + std::to_string(first + 1) + " (" + header_[first] +
                        "): " + derivedText(off, 0.1) + " degrees from its strike, more than " +
                        numberText(options_.tolerance) + " (--tolerance DEG)");
        }
    } else if (way == Way::Normal) {
        double vector[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < 3; ++i) {
            const int column = c.normal[i];
            const double value = number(column, cells[column], "a normal's component");
            const NormalAxes& axes = options_.normalAxes;
            // Sorts the component onto its axis with its sign. With axes NED the cells 0.5, 0,
            // -0.866 give north 0.5, east 0 and up 0.866, which is a plane of dip direction 0 and
            // dip 30.
            vector[axes.axis[i]] += axes.sign[i] * value;
        }
        const double east = vector[0], north = vector[1], up = vector[2];
        const double length = std::sqrt(east * east + north * north + up * up);
        // Catches a zero vector and one whose length overflows. The length need not be 1, since
        // the angles below depend on ratios alone.
        if (!(length > 0.0) || !std::isfinite(length))
            throw Error(file_.path(), line,
                        "columns " + std::to_string(c.normal[0] + 1) + ", " +
                            std::to_string(c.normal[1] + 1) + " and " +
                            std::to_string(c.normal[2] + 1) +
                            ": the normal is zero or too large, and gives no plane");
        // The normal pointing up (or along the horizon) leans toward the dip
        // direction, by the dip from the vertical; its opposite is the same
        // plane.
        const double sign = up < 0.0 ? -1.0 : 1.0;
        const double degrees = 180.0 / std::numbers::pi;
        // + 0.0: a turned zero is +0, whose atan2 is 0, not 180.
        const double direction = std::atan2(sign * east + 0.0, sign * north + 0.0) * degrees;
        // atan2 gives -180 to 180, and the negative half is turned into 180 to 360.
        datum.firstAngle = direction < 0.0 ? direction + 360.0 : direction;
        // Both arguments are at least 0 because the normal has been turned upward, so the dip
        // comes out from 0 to 90: 0 for a vertical normal and 90 for a horizontal one.
        datum.secondAngle = std::atan2(std::hypot(east, north), sign * up) * degrees;
        datum.directionLetter = 'P';
    } else {
        // By strike: the side from the kind's letter, the quadrant column or
        // the dip cell.
        bool quadrantBearing = false;
        std::string_view strikeText = cells[first];
        std::string_view dipText = second >= 0 ? cells[second] : std::string_view();
        int dipColumn = second;
        // An empty dip with a strike cell of two parts means that both stand together, as in
        // "N30E/40SE". dipColumn follows, so that a message about the dip names the column it was
        // found in.
        if (trimmed(dipText).empty() && !parts(strikeText).second.empty()) {
            std::tie(strikeText, dipText) = parts(strikeText);
            dipColumn = first;
        }
        const double strike = azimuth(first, strikeText, "a strike", &quadrantBearing);
        const double dip = inclination(dipColumn, dipText, "a dip", &side);
        // The letter of the kind column comes first, then the quadrant column, then what the dip
        // cell carried. If none gives a side, byStrike applies the right-hand rule.
        if (letter != 0)
            side = std::string(1, letter);
        else if (way == Way::Quadrant && c.quadrant >= 0) {
            const std::optional<std::string> quadrant = sideOfText(cells[c.quadrant]);
            if (!quadrant)
                refuseCell(line, c.quadrant, cells[c.quadrant],
                           "is not a dip quadrant: N, E, S, W, NE, SE, SW or NW");
            side = *quadrant;
        }
        byStrike(first, strike, quadrantBearing, dip, side, dipColumn);
    }
    withSymbol(datum, cells, line);
    // Set again for each row, as the caller may pass the same datum repeatedly and an earlier
    // weight must not stay in it.
    datum.weight = 1.0;
    if (c.weight >= 0) {
        const double weight = number(c.weight, cells[c.weight], "a weight");
        if (!(weight >= smallestWeight && weight <= largestWeight))
            refuseCell(line, c.weight, cells[c.weight],
                       "is not a weight: a positive number from 0.0001 to 1000");
        datum.weight = weight;
    }
    return true;
}

void TableReader::withSymbol(DataLine& datum, std::span<const std::string_view> cells,
                             long line) const {
    const Columns& c = *columns_;

    // Reset for each row for the same reason; an empty symbol cell leaves this ordinary symbol in
    // place.
    datum.symbolLetter = 'N';
    if (c.symbol >= 0) {
        const std::string_view symbol = trimmed(cells[c.symbol]);
        if (!symbol.empty()) {
            const auto byte = static_cast<unsigned char>(symbol.front());
            // Admits exactly one byte from 33 to 126, so a letter that takes two bytes in UTF-8 is
            // refused by its size.
            if (symbol.size() != 1 || byte <= 32 || byte >= 127)
                refuseCell(line, c.symbol, cells[c.symbol],
                           "is not a symbol: one character, N for an ordinary datum, G for a "
                           "great circle, or *, +, D, S, T, X, Y, Z");
            datum.symbolLetter = toUpperAscii(byte);
        }
    }
}

// Returns the next row that holds a datum and counts the rows passed over on the way. line is set
// only together with true.
bool TableReader::next(DataLine& datum, long& line) {
    for (;;) {
        if (!nextRow())
            return false;
        std::vector<std::string_view>& cells = cellViews_;
        // The views point into the strings of cells_ and are good until the next row is read into
        // them.
        cells.assign(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(cellCount_));
        // Reset before the cells are interpreted: the strings stay intact for the views, and after
        // an Error from datumOfCells the next call starts cleanly with the following row.
        cellCount_ = 0;
        if (datumOfCells(cells, readyLine_, datum)) {
            line = readyLine_;
            return true;
        }
        ++(datum.directionLetter == leftOutRow ? leftOut_ : withoutOrientation_);
    }
}

// Tells whether a column feeds the orientation or the symbol, so that the others can be treated as
// extra data. Absent roles are -1 and cannot match an index.
bool TableReader::readsColumn(std::size_t index) const {
    const Columns& c = *columns_;
    const int i = static_cast<int>(index);
    if (i == c.kind && c.kindIsText)
        return false;
    for (int used : {c.strike, c.dip, c.dipDirection, c.trend, c.plunge, c.quadrant, c.kind,
                     c.symbol, c.compact, c.first, c.second, c.normal[0], c.normal[1], c.normal[2]})
        if (used == i)
            return true;
    return false;
}

std::optional<std::size_t> TableReader::columnIndex(std::string_view name) const {
    const std::string wanted = normalName(std::string(name));
    for (std::size_t i = 0; i < header_.size(); ++i)
        if (normalName(header_[i]) == wanted)
            return i;
    return std::nullopt;
}

// Reads one row at the start of text without libcsv and returns the bytes it takes, line end
// included, or 0 for a row that needs the full reader. After 0, datum may have been partly
// overwritten and must not be used.
std::size_t TableReader::plainRow(std::string_view text, DataLine& datum) const {
    std::size_t end = 0;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
        // Quotes can hide delimiters and line ends, so a row with one is left to the parser.
        if (text[end] == '"')
            return 0;
        ++end;
    }
    if (end >= text.size() || end > largestRow)
        return 0;
    std::size_t taken = end + 1;
    if (text[end] == '\r') {
        // A CR as the last byte may be followed by an LF that is not in text yet, so the size of
        // the row is not known.
        if (end + 1 >= text.size())
            return 0;
        if (text[end + 1] == '\n')
            ++taken;
    }
    const std::string_view line = text.substr(0, end);
    if (line.empty() || line.front() == '#' || isBlankLine(line))
        return 0;
    // The cells as the parser leaves them: split at the delimiter, the
    // blanks round each one trimmed (a tab is no blank when it is the
    // delimiter).
    const char delimiter = static_cast<char>(csv_get_delim(parser_.get()));
    const auto blank = delimiter == '\t' ? spaceOnly : spaceOrTab;
    // The cells of a row as wide as most field tables on the stack, of a
    // wider one in a vector.
    constexpr std::size_t fewCells = 32;
    // Avoids an allocation for each row of a table with up to 32 columns; the views point into
    // text in either case.
    std::array<std::string_view, fewCells> few;
    std::vector<std::string_view> many;
    if (header_.size() > fewCells)
        many.resize(header_.size());
    std::string_view* cells = many.empty() ? few.data() : many.data();
    std::size_t count = 0;
    if (blankSeparated_) {
        for (std::size_t first = 0;;) {
            while (first < line.size() && (line[first] == ' ' || line[first] == '\t'))
                ++first;
            if (first == line.size())
                break;
            std::size_t last = first;
            while (last < line.size() && line[last] != ' ' && line[last] != '\t')
                ++last;
            // Stops before writing past the room for the header's number of cells; such a row is
            // left to the reader that can report it.
            if (count == header_.size())
                return 0;
            cells[count++] = line.substr(first, last - first);
            first = last;
        }
    } else
        for (std::size_t first = 0;;) {
            // An empty cell between two delimiters, or after a last one, is still counted, unlike
            // in the blank-separated case, where a run of blanks is one gap.
            std::size_t last = line.find(delimiter, first);
            const bool final = last == std::string_view::npos;
            if (final)
                last = line.size();
            std::size_t a = first;
            std::size_t b = last;
            while (a < b && blank(static_cast<unsigned char>(line[a])))
                ++a;
            while (b > a && blank(static_cast<unsigned char>(line[b - 1])))
                --b;
            if (count == header_.size())
                return 0;
            cells[count++] = line.substr(a, b - a);
            if (final)
                break;
            first = last + 1;
        }
    if (count != header_.size())
        return 0;
    try {
        // The result is not looked at: a row that holds no datum still takes its bytes, and the
        // caller tells it by directionLetter, which is then leftOutRow or skippedRow. The line
        // number can be 0 because the message of an Error is dropped here.
        datumOfCells(std::span<const std::string_view>(cells, count), 0, datum);
    } catch (const Error&) {
        return 0;
    }
    return taken;
}

// Hands over the bytes already read from the file but not yet used as rows, and empties the block,
// so the same bytes are not read twice. Whoever takes them has to process them before reading on
// from the file.
std::string TableReader::takeReadAhead() {
    std::string bytes(block_.data() + blockStart_, blockEnd_ - blockStart_);
    blockStart_ = blockEnd_ = 0;
    return bytes;
}

// Continues the reader after rows were taken elsewhere. lines is the number of physical lines used
// so far and keeps later messages on the right line; clearing atFileEnd_ lets refill ask the file
// again.
void TableReader::resumeAfter(long lines) {
    lineNumber_ = lines;
    blockStart_ = blockEnd_ = 0;
    atFileEnd_ = false;
}

// Writes the comment line that readCommentHeader takes apart by position, so hemisphere and
// headerMark have to fill their 5 and 3 characters for the header to be found again.
std::string tableCommentText(const HeaderLine& header) {
    return "# " + header.hemisphere + header.headerMark + header.header + "\r\n";
}

// Fixes the order of the seven cells that tableRowText fills; the two have to be changed together.
std::string tableHeaderText() {
    return "kind,trend,plunge,dip_direction,dip,strike,symbol\r\n";
}

std::string tableRowText(const DataLine& datum) {
    const char kind = toUpperAscii(static_cast<unsigned char>(datum.directionLetter));
    std::string row(1, kind);
    const std::string first = numberText(datum.firstAngle);
    const std::string second = numberText(datum.secondAngle);
    // The commas fill the cells that do not apply. A line of trend 120 and plunge 35 becomes
    // L,120,35,,,,N.
    if (kind == 'L') {
        row += "," + first + "," + second + ",,,,";
    } else if (kind == 'P') {
        // A plane of dip direction 120 and dip 40 becomes P,,,120,40,30,N. The strike is added by
        // the right-hand rule and agrees with the dip direction when the row is read back.
        row += ",,," + first + "," + second + "," +
               derivedText(reduced(std::fmod(datum.firstAngle - 90.0, 360.0)), datum.firstAngle);
        row += ',';
    } else {
        // Here firstAngle is the strike and the dip direction is derived: strike 30 with letter E
        // and dip 40 becomes E,,,120,40,30,N. On reading, the kind E leads back to the same strike
        // and letter.
        row += ",,," + derivedText(dipDirectionOfStrike(datum.firstAngle, kind), datum.firstAngle) +
               "," + second + "," + first + ",";
    }
    const char symbol = toUpperAscii(static_cast<unsigned char>(datum.symbolLetter));
    if (symbol == ',' || symbol == '"' || symbol == '\r' || symbol == '\n') {
        // The longest result is a quote mark, doubled and enclosed in quotes, which is 4 bytes, so
        // csv_write has room enough.
        char quoted[8];
        const std::size_t length = csv_write(quoted, sizeof quoted, &symbol, 1);
        row.append(quoted, length);
    } else {
        row += symbol;
    }
    row += "\r\n";
    return row;
}

// Trims like trimmed but returns a string of its own, which may outlive the row the cell came
// from.
std::string trimmedCell(std::string_view cell) {
    while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t'))
        cell.remove_prefix(1);
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t'))
        cell.remove_suffix(1);
    return std::string(cell);
}

} // namespace stereonet
