#pragma once

#include <stdexcept>
#include <string>

namespace stereonet {

// The one exception type of the library: bad input in a data or settings
// file, or a request the library cannot carry out. The library never ends
// the program and never prints; a program turns an Error into its own line
// and exit code. what() is "CONTEXT: REASON", the form the interactive
// programs print after their name.
class Error : public std::runtime_error {
  public:
    // A fault at a line of a file (line counted from 1).
    Error(std::string file, long line, std::string reason);
    // A fault with a context of its own ("creating X.MTX").
    Error(std::string context, std::string reason);

    // Empty when the fault is not in a file.
    const std::string& file() const { return file_; }
    // 0 when the fault is not at a line.
    long line() const { return line_; }
    const std::string& context() const { return context_; }
    const std::string& reason() const { return reason_; }

  private:
    std::string file_;
    long line_ = 0;
    std::string context_;
    std::string reason_;
};

// The data file's first word is none of "Upper", "Lower", "Both ": the file
// was made by another version of the data entry program.
class InconsistentDataFile : public Error {
  public:
    explicit InconsistentDataFile(std::string file);
};

// The counting grid's cells reach beyond the projection of the sphere.
class GridSpacingTooLarge : public Error {
  public:
    GridSpacingTooLarge();
};

} // namespace stereonet
