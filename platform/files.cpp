#include "platform/files.h"

#include "platform/process.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isOrdinaryVisibleFile(const std::string& name) {
    if (name.empty() || name[0] == '.')
        return false;
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0)
        return false;
    return S_ISREG(status.st_mode);
}

std::string lowerCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> directoryNames() {
    std::vector<std::string> names;
    DIR* directory = ::opendir(".");
    if (!directory)
        return names;
    while (dirent* entry = ::readdir(directory))
        names.emplace_back(entry->d_name);
    ::closedir(directory);
    return names;
}

} // namespace

std::optional<std::string> findFileIgnoringCase(const std::string& name) {
    // A name is one entry of the current directory: no path, and no NUL that
    // would cut it short on its way to the system.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        return std::nullopt;
    if (isOrdinaryVisibleFile(name))
        return name;
    std::string wanted = lowerCase(name);
    std::vector<std::string> names = directoryNames();
    std::sort(names.begin(), names.end());
    for (const auto& candidate : names)
        if (lowerCase(candidate) == wanted && isOrdinaryVisibleFile(candidate))
            return candidate;
    return std::nullopt;
}

std::vector<std::string> matchingFiles(const std::string& pattern) {
    std::vector<std::string> found;
    for (const auto& name : directoryNames())
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0 &&
            isOrdinaryVisibleFile(name))
            found.push_back(name);
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        std::string la = lowerCase(a), lb = lowerCase(b);
        return la != lb ? la < lb : a < b;
    });
    return found;
}

OutputFile::~OutputFile() {
    if (file_)
        std::fclose(file_);
}

void OutputFile::create(const std::string& path) {
    close();
    path_ = path;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        failWithErrno("creating " + path);
}

void OutputFile::openForAppending(const std::string& path) {
    close();
    path_ = path;
    file_ = std::fopen(path.c_str(), "ab");
    if (!file_)
        failWithErrno("opening " + path);
}

void OutputFile::write(std::string_view bytes) {
    if (!file_)
        failWith("writing " + path_, "the file is not open");
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        failWithErrno("writing " + path_);
}

void OutputFile::writeLine(std::string_view text) {
    write(text);
    write("\r\n");
}

void OutputFile::flush() {
    if (file_ && std::fflush(file_) != 0)
        failWithErrno("writing " + path_);
}

void OutputFile::close() {
    if (!file_)
        return;
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0)
        failWithErrno("writing " + path_);
}

ReplacementFile::ReplacementFile(std::string path) : path_(std::move(path)) {
    refuseReadOnlyFile(path_, "replacing " + path_);
    temporaryPath_ = createTemporaryFileBeside(path_, "creating a temporary file for " + path_);
    guard_ = std::make_unique<ScratchFileGuard>(temporaryPath_);
    out_.create(temporaryPath_);
}

ReplacementFile::~ReplacementFile() {
    if (!committed_) {
        if (out_.isOpen()) {
            // Closing may fail; the file goes anyway.
            try {
                out_.close();
            } catch (...) {
            }
        }
        ::unlink(temporaryPath_.c_str());
    }
}

void ReplacementFile::commit() {
    out_.close();
    putFileInPlace(temporaryPath_, path_, "replacing " + path_);
    guard_->release();
    committed_ = true;
}

void refuseReadOnlyFile(const std::string& path, const std::string& what) {
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        failWithErrno(what);
}

std::string createTemporaryFileBeside(const std::string& path, const std::string& what) {
    std::string pattern = path + ".tmp-XXXXXX";
    int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        failWithErrno(what);
    ::close(descriptor);
    return pattern;
}

void putFileInPlace(const std::string& temporaryPath, const std::string& path,
                    const std::string& what) {
    struct stat status {};
    mode_t mode = 0;
    if (::stat(path.c_str(), &status) == 0) {
        mode = status.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(temporaryPath.c_str(), mode);
    if (std::rename(temporaryPath.c_str(), path.c_str()) != 0)
        failWithErrno(what);
}

InputFile::~InputFile() {
    close();
}

void InputFile::open(const std::string& path) {
    close();
    path_ = path;
    line_ = 1;
    afterCarriageReturn_ = false;
    pending_ = -2;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_)
        failWithErrno("opening " + path);
}

void InputFile::close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

int InputFile::peek() {
    if (pending_ == -2) {
        if (!file_)
            return -1;
        int c = std::getc(file_);
        if (c == EOF && std::ferror(file_))
            failWithErrno("reading " + path_);
        pending_ = c == EOF ? -1 : c;
    }
    return pending_;
}

int InputFile::get() {
    int c = peek();
    if (c == -1)
        return c;
    pending_ = -2;
    // CR LF is one line end, and so is a lone CR or a lone LF.
    if (c == '\r' || (c == '\n' && !afterCarriageReturn_))
        ++line_;
    afterCarriageReturn_ = c == '\r';
    return c;
}
