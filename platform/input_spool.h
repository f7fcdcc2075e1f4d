#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orivex::platform {

// Input that can be read once only (standard input, a FIFO, a device),
// copied as it arrives so that it can be read again at every pass: in memory
// up to memoryLimit bytes, beyond that in a temporary file of the system's
// temporary folder ($TMPDIR, else /tmp). The file is unlinked as soon as it
// is made and read again through its descriptor, so that no end of the
// program, an interruption or even SIGKILL included, leaves it behind, and
// nobody else can open it by its name.
//
// The copying stops after a line longer than longestLine (a stream without
// line ends such as /dev/zero): what is kept then ends within that line,
// past its first longestLine characters, for the reader to report it at its
// line; the rest of the input is never read. A failed read or write ends
// the program through failWithErrno.
class InputSpool {
  public:
    InputSpool(const std::string& path, std::uint64_t memoryLimit, std::size_t longestLine);
    ~InputSpool();
    InputSpool(const InputSpool&) = delete;
    InputSpool& operator=(const InputSpool&) = delete;

    bool inMemory() const { return descriptor_ < 0; }
    // The bytes kept in memory (inMemory only).
    std::string_view bytes() const { return bytes_; }
    // A path that opens the temporary file anew, from its start (not
    // inMemory only).
    const std::string& path() const { return path_; }
    std::uint64_t size() const { return size_; }
    // Whether the copying stopped at a line longer than longestLine.
    bool cut() const { return cut_; }

  private:
    void moveToFile();
    void write(const char* bytes, std::size_t count);

    std::string input_;
    std::uint64_t memoryLimit_ = 0;
    std::string bytes_;
    std::string path_;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
    bool cut_ = false;
};

} // namespace orivex::platform
