/*
 * Reads an input once, inside the constructor, to its end or to the chunk with an overlong line,
 * and keeps the bytes in a string or in an unlinked temporary file. The negative descriptor_ marks
 * the memory stage: write appends to the string until moveToFile sets the descriptor, and goes to
 * the file from then on. Failures leave as exceptions from failFileOperation.
 */
#include "platform/input_spool.h"

#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace orivex::platform {

namespace {

// A read of this size at a time: large enough to cost few calls, small
// enough to be a bounded overshoot past a cut line.
constexpr std::size_t chunkSize = std::size_t{1} << 20;

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

} // namespace

InputSpool::InputSpool(const std::string& path, std::uint64_t memoryLimit, std::size_t longestLine)
    : input_(path), memoryLimit_(memoryLimit) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        failFileOperation("opening " + path, path);
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{in};
    auto chunk = std::make_unique<char[]>(chunkSize);
    std::size_t lineLength = 0;
    for (;;) {
        const ssize_t got = ::read(in, chunk.get(), chunkSize);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failFileOperation("reading " + path, path);
        }
        if (got == 0)
            break;
        const auto count = static_cast<std::size_t>(got);
        // The run of characters since the last line end, across chunks.
        for (std::size_t k = 0; k < count && !cut_; ++k) {
            const char c = chunk[k];
            // With longestLine 3, the input "ab", line feed, "cdef" counts 1, 2, 0, 1, 2, 3, 4 and
            // is cut at the f; a line of exactly 3 passes.
            lineLength = c == '\n' || c == '\r' ? 0 : lineLength + 1;
            cut_ = lineLength > longestLine;
        }
        // Checked before the chunk is stored, so the bytes in memory never exceed the limit.
        if (inMemory() && size_ + count > memoryLimit)
            moveToFile();
        write(chunk.get(), count);
        if (cut_)
            break;
    }
}

InputSpool::~InputSpool() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void InputSpool::moveToFile() {
    const std::string folder = temporaryFolder();
    std::string name = folder + "/orivex-input-XXXXXX";
    descriptor_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor_ < 0)
        failFileOperation("spooling " + input_ + " in " + folder, folder);
    ::unlink(name.c_str());
    // This path works only while this object keeps the descriptor open.
    path_ = "/proc/self/fd/" + std::to_string(descriptor_);
    std::string kept;
    // The descriptor is set by now, so the write below sends the kept bytes to the file; it counts
    // them again, hence the zeroed size.
    kept.swap(bytes_);
    size_ = 0;
    write(kept.data(), kept.size());
}

void InputSpool::write(const char* bytes, std::size_t count) {
    size_ += count;
    if (inMemory()) {
        // Grown by doubling, but never past the limit the caller set.
        if (bytes_.size() + count > bytes_.capacity())
            bytes_.reserve(std::min<std::uint64_t>(
                std::max(2 * bytes_.capacity(), bytes_.size() + count), memoryLimit_));
        bytes_.append(bytes, count);
        return;
    }
    // A write may take fewer bytes than asked, so the loop goes on with the rest.
    while (count > 0) {
        const ssize_t done = ::write(descriptor_, bytes, count);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            failFileOperation("spooling " + input_ + " in " + temporaryFolder(), temporaryFolder());
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
}

} // namespace orivex::platform
