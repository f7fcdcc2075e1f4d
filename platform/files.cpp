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
#include <optional>
#include <random>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orivex::platform {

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

bool isLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The id of the process that made candidate, when candidate is exactly a
// name createTemporaryFileBeside gives for name: the suffix, the process id,
// "-" and six letters or digits.
std::optional<pid_t> temporaryOwnerOf(const std::string& candidate, const std::string& name) {
    const std::size_t stem = name.size() + temporarySuffix.size();
    if (candidate.size() <= stem + 1 + temporaryLetters ||
        candidate.compare(0, name.size(), name) != 0 ||
        candidate.compare(name.size(), temporarySuffix.size(), temporarySuffix) != 0)
        return std::nullopt;
    const std::size_t dash = candidate.size() - temporaryLetters - 1;
    if (candidate[dash] != '-' ||
        !std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(dash) + 1, candidate.end(),
                     isLetterOrDigit))
        return std::nullopt;
    const std::string digits = candidate.substr(stem, dash - stem);
    if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<pid_t>(std::stol(digits));
}

bool processIsAlive(pid_t process) {
    return ::kill(process, 0) == 0 || errno == EPERM;
}

// The descriptor is open on the file that path names now.
bool namesDescriptor(const std::string& path, int descriptor) {
    struct stat named {};
    struct stat open {};
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(descriptor, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// A descriptor closed when it goes out of scope.
struct Descriptor {
    int number = -1;
    explicit Descriptor(int number) : number(number) {}
    ~Descriptor() {
        if (number >= 0)
            ::close(number);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// A run killed while it wrote leaves its temporary file; nothing else would
// ever remove it. Only a file that is provably such a leftover goes: named
// as this program names its temporary files, owned by this user, made by a
// process that is no longer alive, and not locked by any process (a process
// of the same id in another pid namespace or on another machine sharing the
// folder still holds its lock). A user's "FOLD.svg.tmp-backup", a live
// run's temporary file and a link or folder of such a name stay.
void removeStaleTemporaries(const std::string& path) {
    auto [folder, name] = splitPath(path);
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return;
    std::vector<std::string> candidates;
    while (dirent* entry = ::readdir(directory)) {
        const std::optional<pid_t> owner = temporaryOwnerOf(entry->d_name, name);
        if (owner && *owner != ::getpid() && !processIsAlive(*owner))
            candidates.push_back(joinPath(folder, entry->d_name));
    }
    ::closedir(directory);
    for (const auto& candidate : candidates) {
        struct stat status {};
        if (::lstat(candidate.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::geteuid())
            continue;
        Descriptor held(::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (held.number >= 0 && ::flock(held.number, LOCK_EX | LOCK_NB) == 0 &&
            namesDescriptor(candidate, held.number))
            ::unlink(candidate.c_str());
    }
}

std::string randomLetters() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string text;
    for (std::size_t i = 0; i < temporaryLetters; ++i)
        text += letters[device() % (sizeof letters - 1)];
    return text;
}

bool inSameFolder(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(splitPath(a).first.c_str(), &first) == 0 &&
           ::stat(splitPath(b).first.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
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
        failFileOperation(what, folder);
    }
    ::close(descriptor);
}

// Copies what the descriptor from holds, from its start, into to.
void copyFile(int from, int to, const std::string& path, const std::string& what) {
    if (::lseek(from, 0, SEEK_SET) != 0)
        failFileOperation(what, path);
    std::vector<char> block(65536);
    for (;;) {
        ssize_t got = ::read(from, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failFileOperation(what, path);
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to, block.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                failFileOperation(what, path);
            done += put;
        }
    }
}

// Renames temporaryPath, a file of target's folder open as descriptor, over
// target.
void renameIntoPlace(int descriptor, const std::string& temporaryPath, const std::string& target,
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
    ::fchmod(descriptor, mode);
    if (::fsync(descriptor) != 0)
        failFileOperation(what, target);
    // In a folder others may write to, another file may have been put at
    // the temporary name meanwhile: only the file written is renamed.
    if (!namesDescriptor(temporaryPath, descriptor))
        failFileOperation(what, target, std::errc::file_exists,
                          "its temporary file was replaced by another file");
    if (std::rename(temporaryPath.c_str(), target.c_str()) != 0)
        failFileOperation(what, target);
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
        failFileOperation("creating " + path, path);
}

void OutputFile::createFixedName(const std::string& path) {
    close();
    path_ = path;
    file_ = createFixedNameFile(path, "wb");
}

bool OutputFile::createLockedScratch(const std::string& path) {
    close();
    path_ = path;
    const std::string what = "creating " + path;
    // Two programs starting together may each find the other's file: the
    // one whose lock is on the file of that name goes on, the other looks
    // again.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int made =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (made >= 0) {
            if (::flock(made, LOCK_EX | LOCK_NB) == 0 && namesDescriptor(path, made)) {
                file_ = ::fdopen(made, "w+b");
                if (!file_) {
                    const int error = errno;
                    ::unlink(path.c_str());
                    ::close(made);
                    errno = error;
                    failFileOperation(what, path);
                }
                return true;
            }
            ::close(made);
            continue;
        }
        if (errno != EEXIST)
            failFileOperation(what, path);
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0)
            continue;
        if (S_ISLNK(status.st_mode))
            failFileOperation(what, path, std::errc::too_many_symbolic_link_levels,
                              "it is a symbolic link");
        if (!S_ISREG(status.st_mode))
            failFileOperation(what, path, std::errc::invalid_argument,
                              "it is not an ordinary file");
        Descriptor held(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (held.number < 0) {
            if (errno == ENOENT)
                continue;
            failFileOperation(what, path);
        }
        if (::flock(held.number, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                return false;
            failFileOperation(what, path);
        }
        // Nobody holds it: a run that was killed left it.
        if (namesDescriptor(path, held.number) && ::unlink(path.c_str()) != 0 && errno != ENOENT)
            failFileOperation(what, path);
    }
    failFileOperation(what, path, std::errc::resource_unavailable_try_again,
                      "another program keeps making and removing it");
}

void OutputFile::createReplacing(const std::string& path) {
    createReplacing(path, "creating " + path);
}

void OutputFile::createReplacing(const std::string& path, const std::string& what) {
    close();
    path_ = path;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        // A device or a FIFO takes the stream as it comes: replacing it by an
        // ordinary file would lose it (and, for root, the machine's
        // /dev/null). The system follows the links itself, so that
        // /dev/stdout reaches a pipe too. A folder fails here, by the
        // system's own word.
        int descriptor = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0)
            failFileOperation(what, path);
        struct stat opened {};
        if (::fstat(descriptor, &opened) == 0 && !S_ISREG(opened.st_mode)) {
            file_ = ::fdopen(descriptor, "wb");
            if (!file_) {
                ::close(descriptor);
                failFileOperation(what, path);
            }
            return;
        }
        // An ordinary file took its place meanwhile: it is replaced.
        ::close(descriptor);
    }
    refuseReadOnlyFile(path, what);
    TemporaryFile temporary = createTemporaryFileBeside(path, what);
    replacement_ = std::make_unique<ScratchFileGuard>(temporary.path);
    file_ = ::fdopen(temporary.descriptor, "wb");
    if (!file_) {
        const int error = errno;
        ::close(temporary.descriptor);
        replacement_.reset();
        errno = error;
        failFileOperation(what, path);
    }
}

void OutputFile::openForAppending(const std::string& path) {
    close();
    path_ = path;
    file_ = std::fopen(path.c_str(), "ab");
    if (!file_)
        failFileOperation("opening " + path, path);
}

void OutputFile::failWriting() {
    failFileOperation("writing " + path_, path_);
}

void OutputFile::write(std::string_view bytes) {
    if (!file_)
        failFileOperation("writing " + path_, path_, std::errc::bad_file_descriptor,
                          "the file is not open");
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        failWriting();
}

void OutputFile::writeLine(std::string_view text) {
    write(text);
    write("\r\n");
}

int OutputFile::tryAppendWhole(std::string_view bytes) {
    if (!file_)
        return EBADF;
    if (std::fflush(file_) != 0)
        return errno;
    const int descriptor = ::fileno(file_);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return errno;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const int error = put < 0 ? errno : EIO;
            // Part of the bytes would be a torn last line that every reader
            // refuses: the file goes back to what it held.
            if (::ftruncate(descriptor, status.st_size) != 0)
                return errno;
            return error;
        }
        done += static_cast<std::size_t>(put);
    }
    // A file system that reports a full disk only when the bytes reach it
    // (NFS) reports it here, while the bytes can still be taken back.
    if (::fdatasync(descriptor) != 0 && errno != EINVAL) {
        const int error = errno;
        if (::ftruncate(descriptor, status.st_size) != 0)
            return errno;
        return error;
    }
    return 0;
}

void OutputFile::appendWhole(std::string_view bytes) {
    if (const int error = tryAppendWhole(bytes)) {
        errno = error;
        failWriting();
    }
}

void OutputFile::flush() {
    if (file_ && std::fflush(file_) != 0)
        failWriting();
}

void OutputFile::close() {
    // A replacement that is not committed is given up: its guard erases it.
    std::unique_ptr<ScratchFileGuard> abandoned = std::move(replacement_);
    if (!file_)
        return;
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0)
        failWriting();
}

void OutputFile::commit() {
    if (!replacement_) {
        close();
        return;
    }
    flush();
    putFileInPlace(::fileno(file_), replacement_->path(), path_, "replacing " + path_);
    replacement_->release();
    replacement_.reset();
    close();
}

void OutputFile::putInPlaceOf(const std::string& target, const std::string& what) {
    try {
        flush();
        putFileInPlace(::fileno(file_), path_, target, what);
    } catch (...) {
        // A file that did not take the target's place goes, but only while
        // its name is still its own.
        if (file_ && namesDescriptor(path_, ::fileno(file_)))
            ::unlink(path_.c_str());
        throw;
    }
    close();
}

ReplacementFile::ReplacementFile(std::string path) : path_(std::move(path)) {
    out_.createReplacing(path_, "replacing " + path_);
}

ReplacementFile::~ReplacementFile() {
    if (!committed_) {
        // Closing may fail; the temporary file goes anyway.
        try {
            out_.close();
        } catch (...) {
        }
    }
}

void ReplacementFile::commit() {
    out_.commit();
    committed_ = true;
}

void refuseReadOnlyFile(const std::string& path, const std::string& what) {
    if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0)
        failFileOperation(what, path);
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
            failFileOperation(what, path);
        if (static_cast<std::size_t>(length) >= target.size())
            continue; // changed meanwhile: read it again
        target.resize(static_cast<std::size_t>(length));
        current = target.front() == '/' ? target : joinPath(splitPath(current).first, target);
    }
    errno = ELOOP;
    failFileOperation(what, path);
}

TemporaryFile createTemporaryFileBeside(const std::string& path, const std::string& what) {
    std::string target = replacedFilePath(path, what);
    removeStaleTemporaries(target);
    const std::string stem = target + temporarySuffix + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + randomLetters();
        const int descriptor =
            ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            // Held while the file is open: the sweep of a process of the same
            // id elsewhere leaves it alone.
            ::flock(descriptor, LOCK_EX);
            return {name, descriptor};
        }
        if (errno != EEXIST)
            failFileOperation(what, path);
    }
    failFileOperation(what, path);
}

void putFileInPlace(int descriptor, const std::string& temporaryPath, const std::string& path,
                    const std::string& what) {
    std::string target = replacedFilePath(path, what);
    if (inSameFolder(temporaryPath, target)) {
        renameIntoPlace(descriptor, temporaryPath, target, what);
        return;
    }
    // A rename between folders fails across file systems: the bytes go
    // beside the target first, so the last step is a rename within its
    // folder there too.
    TemporaryFile beside = createTemporaryFileBeside(target, what);
    Descriptor besideOpen(beside.descriptor);
    ScratchFileGuard guard(beside.path);
    copyFile(descriptor, beside.descriptor, path, what);
    renameIntoPlace(beside.descriptor, beside.path, target, what);
    guard.release();
    ::unlink(temporaryPath.c_str());
}

std::FILE* createFixedNameFile(const std::string& path, const char* mode) {
    const std::string what = "creating " + path;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode))
            failFileOperation(what, path, std::errc::too_many_symbolic_link_levels,
                              "it is a symbolic link");
        if (!S_ISREG(status.st_mode))
            failFileOperation(what, path, std::errc::invalid_argument,
                              "it is not an ordinary file");
        if (::unlink(path.c_str()) != 0)
            failFileOperation(what, path);
    }
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        // Someone put something there since the look above.
        if (errno == EEXIST && ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            failFileOperation(what, path, std::errc::too_many_symbolic_link_levels,
                              "it is a symbolic link");
        failFileOperation(what, path);
    }
    std::FILE* file = ::fdopen(descriptor, mode);
    if (!file) {
        int error = errno;
        ::close(descriptor);
        errno = error;
        failFileOperation(what, path);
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
        failFileOperation("opening " + path, path);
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
            failFileOperation("reading " + path_, path_);
        return -1;
    }
    return static_cast<unsigned char>(buffer_[0]);
}

std::size_t InputFile::readBlock(char* buffer, std::size_t size) {
    if (size == 0 || (!file_ && !block_))
        return 0;
    // What is left of the block read for peek and get comes first.
    std::size_t count = std::min(size, end_ - next_);
    if (count > 0)
        std::memcpy(buffer, block_ + next_, count);
    next_ += count;
    // Bytes opened by openBytes are all in the block.
    if (count == size || !file_)
        return count;
    // The block is used up: what follows goes straight to the caller, and
    // the position moves past it.
    const std::size_t direct = std::fread(buffer + count, 1, size - count, file_);
    if (direct < size - count && std::ferror(file_))
        failFileOperation("reading " + path_, path_);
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

} // namespace orivex::platform
