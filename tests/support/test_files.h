#pragma once

#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder, removed afterwards.
// While it lives, it is the current directory when enter is true.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(bool enter = true);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    bool entered_ = false;
};

std::string readWholeFile(const std::filesystem::path& path);
void writeWholeFile(const std::filesystem::path& path, const std::string& bytes);
// A file of tests/data.
std::filesystem::path testData(const std::string& name);
// Text with every "\n" made CR LF: for writing expected file contents readably.
std::string crlf(const std::string& text);
