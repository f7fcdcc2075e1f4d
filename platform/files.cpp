#include "platform/files.h"

#include "platform/process.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

// The folder of path and the name in it.
std::pair<std::string, std::string> splitPath(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder == ".")
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

const std::string temporarySuffix = ".tmp-";
constexpr std::size_t temporaryLetters = 6;

// Exactly what createTemporaryFileBeside makes for name: mkstemp's six
// letters and digits after the suffix.
bool isTemporaryNameOf(const std::string& candidate, const std::string& name) {
    const std::size_t stem = name.size() + temporarySuffix.size();
    if (candidate.size() != stem + temporaryLetters ||
        candidate.compare(0, name.size(), name) != 0 ||
        candidate.compare(name.size(), temporarySuffix.size(), temporarySuffix) != 0)
        return false;
    return std::all_of(
        candidate.begin() + static_cast<std::ptrdiff_t>(stem), candidate.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        });
}

// A run killed while it wrote leaves its temporary file; nothing else would
// ever remove it.
void removeStaleTemporaries(const std::string& path) {
    auto [folder, name] = splitPath(path);
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return;
    std::vector<std::string> stale;
    while (dirent* entry = ::readdir(directory)) {
        std::string candidate = joinPath(folder, entry->d_name);
        struct stat status {};
        if (isTemporaryNameOf(entry->d_name, name) && ::lstat(candidate.c_str(), &status) == 0 &&
            S_ISREG(status.st_mode))
            stale.push_back(candidate);
    }
    ::closedir(directory);
    for (const auto& candidate : stale)
        ::unlink(candidate.c_str());
}

bool inSameFolder(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(splitPath(a).first.c_str(), &first) == 0 &&
           ::stat(splitPath(b).first.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

void syncFileToDisk(const std::string& path, const std::string& what) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        failWithErrno(what);
    if (::fsync(descriptor) != 0) {
        int error = errno;
        ::close(descriptor);
        errno = error;
        failWithErrno(what);
    }
    ::close(descriptor);
}

// The rename is on disk only once the folder holding it is. A folder that
// cannot be opened for reading, or a file system that cannot sync folders,
// is left to the system.
void syncFolderToDisk(const std::string& folder, const std::string& what) {
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    if (::fsync(descriptor) != 0 && errno != EINVAL) {
        int error = errno;
        ::close(descriptor);
        errno = error;
        failWithErrno(what);
    }
    ::close(descriptor);
}

void copyFile(const std::string& from, const std::string& to, const std::string& what) {
    int input = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0)
        failWithErrno(what);
    int output = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (output < 0) {
        int error = errno;
        ::close(input);
        errno = error;
        failWithErrno(what);
    }
    std::vector<char> block(65536);
    for (;;) {
        ssize_t got = ::read(input, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        bool failed = got < 0;
        for (ssize_t done = 0; !failed && done < got;) {
            ssize_t put =
                ::write(output, block.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            failed = put < 0;
            done += failed ? 0 : put;
        }
        if (failed) {
            int error = errno;
            ::close(input);
            ::close(output);
            errno = error;
            failWithErrno(what);
        }
        if (got == 0)
            break;
    }
    ::close(input);
    if (::close(output) != 0)
        failWithErrno(what);
}

// Renames temporaryPath, a file of target's folder, over target.
void renameIntoPlace(const std::string& temporaryPath, const std::string& target,
                     const std::string& what) {
    struct stat status {};
    mode_t mode = 0;
    if (::stat(target.c_str(), &status) == 0) {
        mode = status.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(temporaryPath.c_str(), mode);
    syncFileToDisk(temporaryPath, what);
    if (std::rename(temporaryPath.c_str(), target.c_str()) != 0)
        failWithErrno(what);
    syncFolderToDisk(splitPath(target).first, what);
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

void OutputFile::createFixedName(const std::string& path) {
    close();
    path_ = path;
    file_ = createFixedNameFile(path, "wb");
}

void OutputFile::createReplacing(const std::string& path) {
    close();
    path_ = path;
    refuseReadOnlyFile(path, "creating " + path);
    std::string temporary = createTemporaryFileBeside(path, "creating " + path);
    replacement_ = std::make_unique<ScratchFileGuard>(temporary);
    file_ = std::fopen(temporary.c_str(), "wb");
    if (!file_) {
        replacement_.reset();
        failWithErrno("creating " + path);
    }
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
    // A replacement that is not committed is given up: its guard erases it.
    std::unique_ptr<ScratchFileGuard> abandoned = std::move(replacement_);
    if (!file_)
        return;
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0)
        failWithErrno("writing " + path_);
}

void OutputFile::commit() {
    std::unique_ptr<ScratchFileGuard> replacement = std::move(replacement_);
    close();
    if (!replacement)
        return;
    putFileInPlace(replacement->path(), path_, "replacing " + path_);
    replacement->release();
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

std::string replacedFilePath(const std::string& path, const std::string& what) {
    // As many links as the system itself follows before it gives up.
    constexpr int mostLinks = 40;
    std::string current = path;
    for (int followed = 0; followed <= mostLinks; ++followed) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
        ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0)
            failWithErrno(what);
        if (static_cast<std::size_t>(length) >= target.size())
            continue; // changed meanwhile: read it again
        target.resize(static_cast<std::size_t>(length));
        current = target.front() == '/' ? target : joinPath(splitPath(current).first, target);
    }
    errno = ELOOP;
    failWithErrno(what);
}

std::string createTemporaryFileBeside(const std::string& path, const std::string& what) {
    std::string target = replacedFilePath(path, what);
    removeStaleTemporaries(target);
    std::string pattern = target + temporarySuffix + std::string(temporaryLetters, 'X');
    int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        failWithErrno(what);
    ::close(descriptor);
    return pattern;
}

void putFileInPlace(const std::string& temporaryPath, const std::string& path,
                    const std::string& what) {
    std::string target = replacedFilePath(path, what);
    if (inSameFolder(temporaryPath, target)) {
        renameIntoPlace(temporaryPath, target, what);
        return;
    }
    // A rename between folders fails across file systems: the bytes go
    // beside the target first, so the last step is a rename within its
    // folder there too.
    std::string beside = createTemporaryFileBeside(target, what);
    ScratchFileGuard guard(beside);
    copyFile(temporaryPath, beside, what);
    renameIntoPlace(beside, target, what);
    guard.release();
    ::unlink(temporaryPath.c_str());
}

std::FILE* createFixedNameFile(const std::string& path, const char* mode) {
    const std::string what = "creating " + path;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode))
            failWith(what, "it is a symbolic link");
        if (!S_ISREG(status.st_mode))
            failWith(what, "it is not an ordinary file");
        if (::unlink(path.c_str()) != 0)
            failWithErrno(what);
    }
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        // Someone put something there since the look above.
        if (errno == EEXIST && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            failWith(what, "it is a symbolic link");
        failWithErrno(what);
    }
    std::FILE* file = ::fdopen(descriptor, mode);
    if (!file) {
        int error = errno;
        ::close(descriptor);
        errno = error;
        failWithErrno(what);
    }
    return file;
}

bool isCharacterDevice(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

InputFile::~InputFile() {
    close();
}

void InputFile::open(const std::string& path) {
    close();
    path_ = path;
    line_ = 1;
    afterCarriageReturn_ = false;
    next_ = 0;
    end_ = 0;
    blockStart_ = 0;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_)
        failWithErrno("opening " + path);
}

void InputFile::openBytes(std::string_view bytes, const std::string& path, long line) {
    close();
    path_ = path;
    line_ = line;
    afterCarriageReturn_ = false;
    block_ = bytes.data();
    next_ = 0;
    end_ = bytes.size();
    blockStart_ = 0;
}

void InputFile::close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    next_ = 0;
    end_ = 0;
    block_ = nullptr;
}

int InputFile::fill() {
    if (!file_)
        return -1;
    if (!buffer_)
        buffer_ = std::make_unique<char[]>(blockSize);
    block_ = buffer_.get();
    blockStart_ += end_;
    next_ = 0;
    end_ = std::fread(buffer_.get(), 1, blockSize, file_);
    if (end_ == 0) {
        if (std::ferror(file_))
            failWithErrno("reading " + path_);
        return -1;
    }
    return static_cast<unsigned char>(buffer_[0]);
}

std::size_t InputFile::readBlock(char* buffer, std::size_t size) {
    if (size == 0 || !file_)
        return 0;
    // What is left of the block read for peek and get comes first.
    std::size_t count = std::min(size, end_ - next_);
    if (count > 0)
        std::memcpy(buffer, block_ + next_, count);
    next_ += count;
    if (count == size)
        return count;
    // The block is used up: what follows goes straight to the caller, and
    // the position moves past it.
    const std::size_t direct = std::fread(buffer + count, 1, size - count, file_);
    if (direct < size - count && std::ferror(file_))
        failWithErrno("reading " + path_);
    blockStart_ += end_ + direct;
    next_ = 0;
    end_ = 0;
    return count + direct;
}

void InputFile::putBack(std::string_view bytes, long line) {
    line_ = line;
    afterCarriageReturn_ = false;
    if (bytes.empty())
        return;
    const std::size_t rest = end_ - next_;
    const std::size_t size = std::max(blockSize, bytes.size() + rest);
    auto buffer = std::make_unique<char[]>(size);
    if (!bytes.empty())
        std::memcpy(buffer.get(), bytes.data(), bytes.size());
    if (rest > 0)
        std::memcpy(buffer.get() + bytes.size(), block_ + next_, rest);
    blockStart_ = position() - bytes.size();
    buffer_ = std::move(buffer);
    block_ = buffer_.get();
    next_ = 0;
    end_ = bytes.size() + rest;
    line_ = line;
    afterCarriageReturn_ = false;
}
