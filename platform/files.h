#pragma once

#include "platform/process.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orivex::platform {

// A character 26 ends the data of a text file, wherever it stands.
constexpr int endOfFileCharacter = 26;

// The name of the ordinary file of the current directory whose name equals
// name without regard to case (the exact match first), or nothing. Names are
// matched literally: "*" and "?" are ordinary characters here.
std::optional<std::string> findFileIgnoringCase(const std::string& name);

// Names of the ordinary, not hidden files of the current directory that
// match the fnmatch pattern without regard to case, sorted without regard
// to case.
std::vector<std::string> matchingFiles(const std::string& pattern);

// Refuses a path that exists but may not be written (the user made it
// read-only): a rename would pass over it where writing into it would not.
void refuseReadOnlyFile(const std::string& path, const std::string& what);
// The file a replacement of path goes to: path with the symbolic links of
// its last component followed, so that a link the user made stays a link.
std::string replacedFilePath(const std::string& path, const std::string& what);
// A temporary file made and opened by createTemporaryFileBeside.
struct TemporaryFile {
    std::string path;
    int descriptor = -1;
};
// Creates an empty temporary file beside the file path names (see
// replacedFilePath) and returns it open for writing: its name is path +
// ".tmp-", the process id, "-" and six letters or digits, and it is made
// with O_EXCL and O_NOFOLLOW, so that it is a new file whatever stood at its
// name, and it is locked (flock) while the descriptor is open. It is never
// opened by its name again. The temporary files of that name beside it that
// a process left which is no longer alive and holds no lock on them (a run
// that was killed) are removed first; no other file is.
TemporaryFile createTemporaryFileBeside(const std::string& path, const std::string& what);
// Puts the complete temporary file (open as descriptor, named temporaryPath)
// in the place of the file path names (see replacedFilePath) in one step,
// giving it the permissions of the file it replaces (or those of a new
// file). The temporary file reaches the disk before the rename and the
// rename after it, so that neither a kill nor a power cut leaves less than
// the old file or the new one. A temporary file of another folder is first
// copied beside the file it replaces. The descriptor stays open.
void putFileInPlace(int descriptor, const std::string& temporaryPath, const std::string& path,
                    const std::string& what);
// Creates the program's own scratch file of a fixed name, empty, and opens
// it with fopen's mode. The name is in a folder others may write to, so the
// file is made anew and never reached through a symbolic link: an ordinary
// file of that name (left by a run that was killed) is removed first, and a
// link or anything else in its place ends the program through failWith.
std::FILE* createFixedNameFile(const std::string& path, const char* mode);
// Whether path is a device (a real port), or a link to one.
bool isCharacterDevice(const std::string& path);

// A file written from start to end. Every failure ends the program through
// failWith, naming the file (never a temporary file written in its place).
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates (or empties) the file.
    void create(const std::string& path);
    // The program's scratch file of a fixed name (see createFixedNameFile).
    void createFixedName(const std::string& path);
    // A scratch file of a fixed name that one program at a time may use,
    // held by an advisory lock (flock) while it is open. False, with nothing
    // changed, when another live program holds it. A file of that name that
    // no program holds was left by a run that was killed: it is replaced by
    // a new, empty one. A link or anything but an ordinary file in its place
    // ends the program through failWith.
    bool createLockedScratch(const std::string& path);
    // Writes the file anew through a temporary file beside it, which commit
    // puts in place: until then the old file stays whole, and a close
    // without commit, a failure or an interruption erases what was written.
    // A device or a FIFO (or a link to one) is written through instead,
    // never replaced. what names the step in messages ("creating PATH" by
    // default); commit's are "replacing PATH".
    void createReplacing(const std::string& path);
    void createReplacing(const std::string& path, const std::string& what);
    // Opens the file for adding at its end, creating it when missing.
    void openForAppending(const std::string& path);
    void write(std::string_view bytes);
    // The text followed by CR LF.
    void writeLine(std::string_view text);
    // Adds bytes at the end of a file opened for appending, whole or not at
    // all, and on the disk when it returns: on a failed or short write (a
    // full disk, the file-size limit) the file is cut back to its length
    // before, and the error is returned (0 when all went well). appendWhole
    // ends the program on a failure.
    int tryAppendWhole(std::string_view bytes);
    void appendWhole(std::string_view bytes);
    void flush();
    void close();
    // Closes the file; one made by createReplacing then takes the place of
    // the old one.
    void commit();
    // Puts this file, complete, in the place of the file target names (see
    // putFileInPlace) and closes it. On a failure the file is removed, unless
    // its name already leads elsewhere.
    void putInPlaceOf(const std::string& target, const std::string& what);
    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }
    // Where the bytes go: path, or until commit the temporary file.
    const std::string& writtenPath() const { return replacement_ ? replacement_->path() : path_; }

  private:
    void failWriting();

    std::FILE* file_ = nullptr;
    std::string path_;
    // The temporary file written in place of path_ by createReplacing.
    std::unique_ptr<ScratchFileGuard> replacement_;
    std::string committing_;
};

// A file replaced as a whole: written to a temporary file in the same folder
// and renamed over the old one by commit, so a failure midway leaves the old
// file whole and no temporary file behind. A device or a FIFO is written
// through (see OutputFile::createReplacing).
class ReplacementFile {
  public:
    explicit ReplacementFile(std::string path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    void write(std::string_view bytes) { out_.write(bytes); }
    void writeLine(std::string_view text) { out_.writeLine(text); }
    // Closes the temporary file and renames it over path.
    void commit();

  private:
    std::string path_;
    OutputFile out_;
    bool committed_ = false;
};

// A text or binary file read from start to end, a byte at a time, buffered.
// Counts lines for error messages. Opening failure ends the program.
class InputFile {
  public:
    InputFile() = default;
    explicit InputFile(const std::string& path) { open(path); }
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    void open(const std::string& path);
    // Reads bytes the caller holds, as if they were a whole file called
    // path whose first line is line: its physical end is theirs. Nothing is
    // copied; the bytes must outlive the reading.
    void openBytes(std::string_view bytes, const std::string& path, long line);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    // The next byte, or -1 at the physical end. Read in blocks, so that a
    // byte costs no call into the C library.
    int peek() {
        if (next_ < end_)
            return static_cast<unsigned char>(block_[next_]);
        return fill();
    }
    int get() {
        int c = peek();
        if (c == -1)
            return c;
        ++next_;
        // CR LF is one line end, and so is a lone CR or a lone LF.
        if (c == '\r' || (c == '\n' && !afterCarriageReturn_))
            ++line_;
        afterCarriageReturn_ = c == '\r';
        return c;
    }
    // Up to size bytes at once into buffer, for readers that count their own
    // lines; returns how many, 0 at the physical end. lineNumber stays as it was.
    std::size_t readBlock(char* buffer, std::size_t size);
    // Gives back bytes taken ahead with readBlock and not used: they are read
    // again next, before the rest of the file, the first of them on line
    // (counted from 1). They must begin a line, after a whole line end.
    void putBack(std::string_view bytes, long line);
    // The line of the next byte, counted from 1 (LF, CR LF or a lone CR
    // ends a line).
    long lineNumber() const { return line_; }
    const std::string& path() const { return path_; }
    // How many bytes have been taken from the start of the file.
    std::uint64_t position() const { return blockStart_ + next_; }
    // The bytes read ahead and not yet taken, for a reader that scans a
    // whole line in place; empty before the first peek and at a block's end.
    std::string_view buffered() const {
        return block_ ? std::string_view(block_ + next_, end_ - next_) : std::string_view();
    }
    // Takes the first count bytes of buffered(), counting their line ends as
    // get does.
    void skipBuffered(std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            const char c = block_[next_ + k];
            if (c == '\r' || (c == '\n' && !afterCarriageReturn_))
                ++line_;
            afterCarriageReturn_ = c == '\r';
        }
        next_ += count;
    }

  private:
    // Reads the next block; the byte at its start, or -1 at the end.
    int fill();

    static constexpr std::size_t blockSize = 65536;
    std::FILE* file_ = nullptr;
    std::string path_;
    std::unique_ptr<char[]> buffer_;
    // The bytes being read: the buffer, or the caller's bytes of openBytes.
    const char* block_ = nullptr;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    long line_ = 1;
    bool afterCarriageReturn_ = false;
    std::uint64_t blockStart_ = 0;
};

} // namespace orivex::platform
