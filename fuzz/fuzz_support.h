#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

// What every target shares: a folder of its own that is the current
// directory for the whole run, so the readers' fixed names and every
// temporary file stay inside it, and a check that stops the run with a
// message the fuzzer keeps beside the input.
namespace fuzz {

inline void check(bool holds, std::string_view what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()),
                     what.data());
        std::abort();
    }
}

// Called once, from LLVMFuzzerInitialize.
inline void enterOwnFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orivex-fuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "making the fuzz folder");
    static std::filesystem::path folder = pattern;
    std::filesystem::current_path(folder);
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    });
}

inline void writeFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out), "writing the input file");
}

inline std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The number of lines of bytes as the readers count them: LF, CR LF and a
// lone CR each end one.
inline long lineCount(std::string_view bytes) {
    long lines = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' ||
            (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++lines;
    return lines;
}

// Only the folder's own files are left once a reader has finished: no
// temporary file of a replacement.
inline void checkNoStrayFiles(std::size_t expected) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        check(entry.path().filename().string().find(".tmp-") == std::string::npos &&
                  ++count <= expected,
              "a stray file is left in the folder");
}

} // namespace fuzz
