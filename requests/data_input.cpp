/*
 * Settles once, in the constructor, where the bytes of a data file come from: the file itself, a
 * spool held in memory, or a spool on disk. The path to read, the path to show and the recorded
 * file version are fixed there, and the later steps rely on them. loadDataFile drives the first
 * pass: it picks the table or the orientation reader, sends the records through a progress sink
 * and checks the file again at the end. An Error on the way goes through rethrowAsShown, which
 * puts the shown path in place of the one read.
 */
#include "requests/data_input.h"

#include "requests/progress_line.h"
#include "requests/refusal.h"
#include "stereonet/formats/orx_format.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using orivex::platform::InputFile;
using orivex::platform::InputSpool;

using namespace stereonet;

namespace {

// Whether path names what can be read once only: standard input, a FIFO,
// a device, a socket. A missing file is left to the opening to report.
bool readOnce(const std::string& path) {
    if (path == "-")
        return true;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // The status follows symbolic links, so a link to an ordinary file counts as ordinary.
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

} // namespace

DataInput::DataInput(const std::string& path, std::uint64_t streamedFileSize)
    : shownPath_(displayedPath(path)) {
    if (readOnce(path)) {
        const std::string input = path == "-" ? standardInputPath : path;
        // Lines are bounded as they arrive: a stream without line ends is
        // cut there, not copied to the end of the disk.
        spool_ = std::make_unique<InputSpool>(input, streamedFileSize, longestLine);
        size_ = spool_->size();
        // Bytes held in memory leave streamed_ false and version_ empty. The spool is declared
        // before file_ in the class, so it outlives the reader opened on its bytes.
        if (spool_->inMemory()) {
            readPath_ = input;
            file_.openBytes(spool_->bytes(), readPath_, 1);
            return;
        }
        readPath_ = spool_->path();
        streamed_ = true;
        file_.open(readPath_);
        return;
    }
    readPath_ = path;
    size_ = fileSizeOf(path);
    // The limit itself still counts as small: with a limit of 1000, a file of 1000 bytes is not
    // streamed and one of 1001 is.
    streamed_ = size_ > streamedFileSize;
    // Taken before the first byte is read.
    if (streamed_)
        version_ = fileVersionOf(path);
    file_.open(path);
}

bool DataInput::holdsTable(const std::string& path, const TableOptions& options) const {
    if (path != "-")
        return isTablePath(path);
    if (options.standardInputIsTable)
        return *options.standardInputIsTable;
    // The peek goes through the spool's bytes or a second stream, so the position of file_ is not
    // moved before the first pass.
    std::string first;
    if (spool_ && spool_->inMemory()) {
        first = std::string(spool_->bytes().substr(0, 4096));
    } else {
        std::ifstream file(readPath_, std::ios::binary);
        first.resize(4096);
        file.read(first.data(), static_cast<std::streamsize>(first.size()));
        // A short input fills only part of the 4096 bytes; cutting to the count read drops the
        // padding.
        first.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, file.gcount())));
    }
    return looksLikeTableHeader(first.substr(0, first.find_first_of("\r\n")));
}

DataFileRecords DataInput::laterPasses(const Diagram& loaded,
                                       std::optional<TableOptions> table) const {
    return DataFileRecords(readPath_, loaded, std::move(table), version_, shownPath_);
}

void DataInput::checkUnchanged() const {
    if (version_)
        checkFileUnchanged(readPath_, *version_);
}

void DataInput::rethrowAsShown(const Error& error) const {
    // The check comes first, so that a change of the file is told rather than the fault it caused.
    checkUnchanged();
    if (error.file() == readPath_ && shownPath_ != readPath_)
        throw Error(shownPath_, error.line(), error.reason());
    throw;
}

std::string loadDataFile(DataInput& input, const std::string& path, const TableOptions& table,
                         Diagram& diagram, RecordSink& sink, const TextWriter& rotated) {
    std::string summary;
    try {
        InputFile& data = input.file();
        ProgressLine progress("reading " + displayedPath(path));
        ProgressSink shown(sink, data, input.size(), progress);
        if (input.holdsTable(path, table)) {
            const TableRowsSkipped skipped = loadTableData(data, table, diagram, shown, rotated);
            // Special records count too, kept or left out: 90, 6 and 4 give 100.
            summary = tableReadingSummary(diagram.data.sampleSize + diagram.data.specialCount +
                                              diagram.data.specialLeftOut,
                                          skipped);
        } else {
            loadOrientationData(data, diagram, shown, rotated);
        }
        input.checkUnchanged();
    } catch (const Error& error) {
        input.rethrowAsShown(error);
    }
    return summary;
}

void requireDataFile(const std::string& path) {
    if (path == "-")
        return;
    if (!std::filesystem::exists(path))
        refuse(path + ": there is no such file");
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        refuse(path + ": is a folder, not a data file");
}
