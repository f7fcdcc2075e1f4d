/*
 * Checks a conversion's options and paths, then carries its text to a file or to standard output.
 * The path that outputPath settles goes to ConvertedText, which takes the text in as many writes
 * as needed. A commit must end them: without it, text still held for standard output is lost.
 */
#include "apps/oriconv/commands/conversion.h"

#include "apps/batch/command_line.h"
#include "stereonet/core/errors.h"
#include "stereonet/diagram/settings.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace orivex::oriconv::commands {

std::string hemisphereOption(const std::string& text) {
    if (const auto hemisphere = stereonet::hemisphereOfName(lowerCase(text)))
        return std::string(stereonet::hemisphereWord(*hemisphere));
    refuse("--hemisphere: must be lower, upper or both");
}

void requireInput(const std::string& path) {
    if (path == "-")
        return;
    std::error_code error;
    // With an error code these calls give false instead of throwing, so a path that cannot be
    // looked up is refused as missing.
    if (!fs::exists(path, error))
        refuse(path + ": there is no such file");
    if (fs::is_directory(path, error))
        refuse(path + ": is a folder, not a file");
}

std::string outputPath(const std::string& input, const std::string& output, const char* extension) {
    std::string path = output;
    if (path.empty() && input == "-")
        return "-";
    // The new name stays in the input's folder: "data/site.csv" with ".ORX" gives "data/site.ORX".
    if (path.empty())
        path = fs::path(input).replace_extension(extension).string();
    if (path == "-")
        return path;
    // This guards the derived name too: SITE.ORX with the extension ".ORX" would lead back to
    // itself.
    if (input != "-" && sameFile(path, input))
        refuse("--output " + path + ": is the file being converted");
    // A bare file name has an empty parent path, meaning the current folder, and needs no check.
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    if (!folder.empty() && !fs::is_directory(folder, error))
        refuse("--output " + path + ": there is no folder " + folder.string());
    if (fs::is_directory(path, error))
        refuse("--output " + path + ": is a folder, not a file");
    return path;
}

ConvertedText::ConvertedText(const std::string& path, std::ostream& out) : out_(out) {
    // An empty file_ is how write and commit know that the text goes to standard output.
    if (path != "-")
        file_.emplace(path);
}

void ConvertedText::write(std::string_view text) {
    if (file_) {
        file_->write(text);
        return;
    }
    // A fault early in the input leaves standard output empty; a long
    // conversion goes on through, in bounded memory.
    held_ += text;
    // Once more than 16 MiB is held it goes out, and a later fault cannot take it back.
    if (held_.size() > heldBytes)
        pass();
}

void ConvertedText::commit() {
    if (file_) {
        file_->commit();
        return;
    }
    pass();
    // A stream keeps its failed state, so a failure in an earlier pass shows here too.
    if (!out_.flush())
        throw stereonet::Error("writing standard output", "the write failed");
}

void ConvertedText::pass() {
    out_.write(held_.data(), static_cast<std::streamsize>(held_.size()));
    held_.clear();
}

void readingAsShown(const std::string& input, const std::function<void()>& step) {
    try {
        step();
    } catch (const stereonet::Error& error) {
        if (input == "-" && error.file() == standardInputPath)
            throw stereonet::Error("standard input", error.line(), error.reason());
        throw;
    }
}

int exitCodeOf(const std::string& subject, std::ostream& err, const std::function<void()>& step) {
    return orivex::batch::exitCodeOf("oriconv", subject, err, step);
}

} // namespace orivex::oriconv::commands
