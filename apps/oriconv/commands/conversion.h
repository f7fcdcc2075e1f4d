#pragma once

// What the conversions of oriconv share: the hemisphere option, the input
// and output checks, the output written whole or through, and how a fault
// becomes its one line.

#include "platform/files.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace orivex::oriconv::commands {

// The data file's word ("Lower", "Upper", "Both ") of the hemisphere named.
std::string hemisphereOption(const std::string& text);

// An input that is there and is not a folder ("-" is standard input).
void requireInput(const std::string& path);

// The output named, or the input's name with the new extension beside it;
// never the input itself, and only into a folder that exists. "-" (also
// the default for standard input) is standard output.
std::string outputPath(const std::string& input, const std::string& output, const char* extension);

// Where a conversion's text goes: a file replaced once the whole input has
// converted, or standard output, written through.
class ConvertedText {
  public:
    ConvertedText(const std::string& path, std::ostream& out);
    void write(std::string_view text);
    void commit();

  private:
    static constexpr std::size_t heldBytes = std::size_t{16} << 20;
    void pass();
    std::ostream& out_;
    std::string held_;
    std::optional<orivex::platform::ReplacementFile> file_;
};

// Carries out a step; errors about standard input name it so, not the
// device read.
void readingAsShown(const std::string& input, const std::function<void()>& step);

// A fault of the step as its one line after "oriconv: ", and its exit code.
int exitCodeOf(const std::string& subject, std::ostream& err, const std::function<void()>& step);

} // namespace orivex::oriconv::commands
