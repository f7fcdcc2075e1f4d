#pragma once

#include "platform/process.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// Creates an empty temporary file beside path and returns its name.
std::string createTemporaryFileBeside(const std::string& path, const std::string& what);
// Renames the complete temporaryPath over path in one step, giving it the
// permissions of the file it replaces (or those of a new file).
void putFileInPlace(const std::string& temporaryPath, const std::string& path,
                    const std::string& what);

// A file written from start to end. Every failure ends the program through
// failWith, naming the file.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates (or empties) the file.
    void create(const std::string& path);
    // Opens the file for adding at its end, creating it when missing.
    void openForAppending(const std::string& path);
    void write(std::string_view bytes);
    // The text followed by CR LF.
    void writeLine(std::string_view text);
    void flush();
    void close();
    bool isOpen() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
};

// A file replaced as a whole: written to a temporary file in the same folder
// and renamed over the old one by commit, so a failure midway leaves the old
// file whole and no temporary file behind.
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
    std::string temporaryPath_;
    // Erases the temporary file on an interruption outside a key wait too.
    std::unique_ptr<ScratchFileGuard> guard_;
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
    void close();
    bool isOpen() const { return file_ != nullptr; }
    // The next byte, or -1 at the physical end.
    int peek();
    int get();
    // The line of the next byte, counted from 1 (LF, CR LF or a lone CR
    // ends a line).
    long lineNumber() const { return line_; }
    const std::string& path() const { return path_; }

  private:
    std::FILE* file_ = nullptr;
    std::string path_;
    int pending_ = -2; // -2: nothing peeked
    long line_ = 1;
    bool afterCarriageReturn_ = false;
};
