/*
 * Helpers for the checks of the requests: they name, measure and compare files, normalise option
 * words and throw a Refusal when a rule is broken. The file-system calls report through error
 * codes, so a missing file leads to an answer rather than an exception.
 */
#include "requests/refusal.h"

#include "platform/process.h"
#include "stereonet/diagram/option_ranges.h"

#include <filesystem>
#include <optional>
#include <utility>

using orivex::platform::printableText;

std::string displayedPath(const std::string& path) {
    return path == "-" ? "standard input" : printableText(path);
}

std::uint64_t fileSizeOf(const std::string& path) {
    std::error_code error;
    // A missing file, or one whose size cannot be read, also gives 0, so 0 does not prove that a
    // file is empty.
    if (path == "-" || !std::filesystem::is_regular_file(path, error))
        return 0;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

bool sameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Settles the matter for existing files, links included. If either is missing, as an output
    // not yet written may be, the resolved paths are compared instead; where resolving fails, the
    // spellings as given decide.
    if (fs::equivalent(a, b, error))
        return true;
    // Made absolute first: of a relative path to no file, weakly_canonical
    // keeps "x" as it is but makes "./x" absolute.
    auto resolved = [&error](const std::string& path) {
        fs::path whole = fs::absolute(path, error);
        return error ? whole : fs::weakly_canonical(whole, error);
    };
    const fs::path first = resolved(a);
    if (error)
        return a == b;
    const fs::path second = resolved(b);
    return error ? a == b : first == second;
}

std::string lowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string titleOption(const std::string& text, std::size_t longest) {
    if (const std::optional<std::string> rule = stereonet::titleRefusal(text, longest))
        refuse("--title: " + *rule);
    return text;
}

void refuse(std::string line) {
    throw Refusal{std::move(line)};
}
