#pragma once

#include "platform/files.h"
#include "platform/input_spool.h"
#include "stereonet/core/errors.h"
#include "stereonet/diagram/load_data.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The data file of `orivex plot` and `orivex stats` as their passes read it.
// An ordinary file is read as it stands; one larger than streamedFileSize is
// read again at every later pass instead of held in memory ("streamed"), and
// its size and time of change are checked at every pass, so that a file
// that changes meanwhile is told in one line instead of counting other data
// than the first pass did. Anything that can be read once only ("-" for
// standard input, a FIFO, a device) is first copied into an InputSpool: in
// memory up to streamedFileSize, beyond that into a temporary file that is
// streamed, so that memory stays bounded however much arrives.
class DataInput {
  public:
    DataInput(const std::string& path, std::uint64_t streamedFileSize);
    DataInput(const DataInput&) = delete;
    DataInput& operator=(const DataInput&) = delete;

    // The input opened for the first pass.
    orivex::platform::InputFile& file() { return file_; }
    bool streamed() const { return streamed_; }
    // The bytes to read, for a progress line (0: unknown).
    std::uint64_t size() const { return size_; }
    // Whether the data file is a table: by its extension, or for standard
    // input by --input-format (options.standardInputIsTable) or else by its
    // first line (looksLikeTableHeader).
    bool holdsTable(const std::string& path, const stereonet::TableOptions& options) const;
    // The records of every later pass of a streamed input.
    stereonet::DataFileRecords laterPasses(const stereonet::Diagram& loaded,
                                           std::optional<stereonet::TableOptions> table) const;
    // After the first pass: throws when a streamed file changed meanwhile.
    void checkUnchanged() const;
    // Rethrows the error of the first pass being handled as the user is to
    // see it: "changed while it was read" for a streamed file that changed,
    // the data file's own name (or "standard input") for a fault in the
    // spool or /dev/stdin. Call it in a catch block only.
    [[noreturn]] void rethrowAsShown(const stereonet::Error& error) const;

  private:
    std::string shownPath_;
    std::string readPath_;
    std::unique_ptr<orivex::platform::InputSpool> spool_;
    std::optional<stereonet::FileVersion> version_;
    bool streamed_ = false;
    std::uint64_t size_ = 0;
    orivex::platform::InputFile file_;
};

// A data file named on the command line is there and is not a folder
// ("-", standard input, always is): refused otherwise.
void requireDataFile(const std::string& path);

// Loads one data file through its input into diagram and sink: an .ORX, or a
// table (.csv, .tsv, .txt; standard input when DataInput::holdsTable says
// so) read as it stands with the table options, --where among them, its
// rotated lines to rotated. The reading's progress is shown on a terminal
// ("reading PATH"). A fault throws stereonet::Error as the user is to see
// it (DataInput::rethrowAsShown). Returns, for a table, what it gave and
// the rows skipped (tableReadingSummary), for --verbose; for an .ORX, "".
// The groups of a table by a column (--by) are loadFigureData's.
std::string loadDataFile(DataInput& input, const std::string& path,
                         const stereonet::TableOptions& table, stereonet::Diagram& diagram,
                         stereonet::RecordSink& sink, const stereonet::TextWriter& rotated = {});
