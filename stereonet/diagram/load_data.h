#pragma once

#include "platform/files.h"
#include "stereonet/diagram/diagram.h"
#include "stereonet/diagram/record_source.h"
#include "stereonet/formats/tables.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stereonet {

// Receives the rotated-data file's text as it is made, in pieces of whole
// lines.
using TextWriter = std::function<void(std::string_view)>;

// Reads the whole data file once: the header line (a first word other than
// "Upper", "Lower" or "Both " throws InconsistentDataFile), then every
// datum, turned into a lower-hemisphere direction, rotated when the diagram
// asks for it, turned to the plot's hemisphere; ordinary data go to the
// sink, special data (up to maxSpecialData, the rest counted) to
// diagram.data. When rotatedText is given it gets the rotated-data file's
// lines. Bad data throw Error with the file and line.
void loadOrientationData(orivex::platform::InputFile& dataFile, Diagram& diagram, RecordSink& sink,
                         const TextWriter& rotatedText = {});

// The same from a table (TableReader): its header line is the one of the
// table's first comment line, else "Lower", " * " and the table's file name;
// every row's datum goes through the same steps as a data line of an .ORX.
struct TableRowsSkipped;
// Returns the rows skipped (without an orientation, or left out by where).
TableRowsSkipped loadTableData(orivex::platform::InputFile& tableFile, const TableOptions& options, Diagram& diagram,
                               RecordSink& sink, const TextWriter& rotatedText = {});
// Where a row of a table goes when the table's rows are sorted into groups:
// the group's diagram and sink, or nothing to leave the row out.
struct TableRowGroup {
    Diagram* diagram = nullptr;
    RecordSink* sink = nullptr;
};
using TableRowRoute = std::function<std::optional<TableRowGroup>(const TableReader& table,
                                                                 const DataLine* datum, long line)>;
// The rows of a table sorted into groups, one row after another: route
// sees the reader's rowCells and the datum of each row (and first, with
// line 0 and no datum, the header, to find its columns) and names the
// row's group; each group's
// data go through the same steps as loadTableData's, into its own diagram
// and sink.
void loadTableGroups(orivex::platform::InputFile& tableFile, const TableOptions& options, const TableRowRoute& route);
// The header line a table gives to its data, as above.
HeaderLine tableHeaderLine(const TableReader& table, const std::string& path);

// The data lines themselves, in the file's order and a stretch at a time,
// for callers that want the data as written (the Python readers, oriconv
// import); visit may take the vector's contents.
using DataLinesVisit = std::function<void(std::vector<DataLine>& lines)>;
// The data of an .ORX after its header line, which the caller has read,
// parsed on threads workers (0: every core) as loadOrientationData parses
// them. Bad data throw Error with the file and line, as loading does.
void readOrxDataLines(orivex::platform::InputFile& dataFile, int threads, const DataLinesVisit& visit);
// The same for the rows of a table whose header table has read; the rows
// skipped, as TableReader counts them.
struct TableRowsSkipped {
    long withoutOrientation = 0;
    long leftOut = 0;
};
TableRowsSkipped readTableDataLines(orivex::platform::InputFile& tableFile, TableReader& table, int threads,
                                    const DataLinesVisit& visit);
// What a table gave, as --verbose tells it: "120 data; 3 rows without an
// orientation skipped; 7 rows left out by --where" (the skipped parts only
// when there are any).
std::string tableReadingSummary(long data, const TableRowsSkipped& skipped);

// The closing screen's line about special data past the table's room, or
// an empty text when none was left out.
std::string specialDataLeftOutNotice(const LoadedData& data);

// What tells one state of an ordinary file from another: its size and the
// time of its last change, in the file system's own resolution.
struct FileVersion {
    std::uint64_t size = 0;
    std::int64_t changed = 0;
    bool operator==(const FileVersion&) const = default;
};
// The version of the file at path now; nothing when it cannot be told (no
// such file, not an ordinary file).
std::optional<FileVersion> fileVersionOf(const std::string& path);
// Throws Error(path, "changed while it was read") unless the file at path is
// still of the version given.
void checkFileUnchanged(const std::string& path, const FileVersion& version);

// The ordinary data of a data file, read anew from the file at every pass,
// so that memory stays flat however large the file: for callers that need
// no scratch file and no copy in memory.
// A table is read again with its options when they are given. With a
// version, the file is checked before and after every pass, and when a pass
// stops at a fault: a file that changed between the passes or during one
// throws "changed while it was read" (checkFileUnchanged) instead of
// counting other data than the first pass counted, or naming lines it no
// longer has. Errors name the file shownPath (the path when empty).
class DataFileRecords : public RecordSource {
  public:
    DataFileRecords(std::string path, const Diagram& diagram,
                    std::optional<TableOptions> table = std::nullopt,
                    std::optional<FileVersion> version = std::nullopt, std::string shownPath = {})
        : path_(std::move(path)), diagram_(diagram), table_(std::move(table)), version_(version),
          shownPath_(shownPath.empty() ? path_ : std::move(shownPath)) {}
    void forEachBlock(const std::function<void(RecordBlock)>& visit) override;

  private:
    std::string path_;
    const Diagram& diagram_;
    std::optional<TableOptions> table_;
    std::optional<FileVersion> version_;
    std::string shownPath_;
};

// A sink that keeps nothing: the first pass over a file that is read again
// at every later pass.
class DiscardingSink : public RecordSink {
  public:
    void add(const OrientationRecord&) override {}
    void addBlock(RecordBlock) override {}
    void addRecords(std::vector<OrientationRecord>& records) override { records.clear(); }
};

} // namespace stereonet
