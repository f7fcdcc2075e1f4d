#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

// What every request's checks share: bad input or usage refused in one
// line, and the paths as the lines name them. A front end decides how a
// refusal reaches its user (the command line: after the program's name,
// exit code 2; Python: a ValueError).

// Bad input or usage, told in its line.
struct Refusal : std::exception {
    explicit Refusal(std::string text) : line(std::move(text)) {}
    const char* what() const noexcept override { return line.c_str(); }
    std::string line;
};
[[noreturn]] void refuse(std::string line);

// A failure of the system told in its line as it stands.
struct SystemFailure : std::exception {
    explicit SystemFailure(std::string text) : line(std::move(text)) {}
    const char* what() const noexcept override { return line.c_str(); }
    std::string line;
};

// Standard input as the file layer opens it, and as messages name it.
inline const char* const standardInputPath = "/dev/stdin";
std::string displayedPath(const std::string& path);
// The size of a regular file, 0 for standard input or a pipe.
std::uint64_t fileSizeOf(const std::string& path);

// Whether two paths name the same file: the same file that exists, or the
// same path once links and dots are resolved.
bool sameFile(const std::string& a, const std::string& b);

// The text with its ASCII capitals in lower case: option words are taken
// in any case.
std::string lowerCase(std::string_view text);
// A --title as given, refused when it is not UTF-8, is longer than longest
// characters (code points) or holds a control character.
std::string titleOption(const std::string& text, std::size_t longest);
