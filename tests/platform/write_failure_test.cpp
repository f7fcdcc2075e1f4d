// Writes that fail midway, as on a full disk: the file-size limit (ulimit
// -f) makes them fail at a byte chosen by the test, with EFBIG once the
// signal it raises is ignored, as every program ignores it.
#include "platform/files.h"
#include "platform/process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>

using orivex::platform::FileError;
using orivex::platform::OutputFile;
using orivex::platform::ProgramExit;
using orivex::platform::ReplacementFile;
using orivex::platform::ignoreFileSizeSignal;
using orivex::platform::programEndOf;
using orivex::platform::runProgram;
using orivex::platform::setProgramName;

namespace {

namespace fs = std::filesystem;

std::set<std::string> filesHere() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.insert(entry.path().filename().string());
    return names;
}

// While one lives, no file of this process may grow past bytes.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
};

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileError& failure) {
        const ProgramExit end = programEndOf(failure);
        return end.message;
    }
    return "";
}

} // namespace

// An append that does not fit leaves the file as it was, never a torn last
// line; one that fits after room is made adds every byte.
TEST(AppendWhole, AnAppendThatDoesNotFitLeavesTheFileAsItWas) {
    ignoreFileSizeSignal();
    TemporaryFolder folder;
    const std::string before = crlf("Lower * Test\n  10.0  20.0 L N\n");
    writeWholeFile("DATA.ORX", before);
    const std::string page = crlf("  30.0  40.0 L N\n  50.0  60.0 L N\n");
    OutputFile file;
    file.openForAppending("DATA.ORX");
    {
        // Room for half a line more.
        FileSizeLimit limit(before.size() + 8);
        EXPECT_EQ(file.tryAppendWhole(page), EFBIG);
        EXPECT_EQ(readWholeFile("DATA.ORX"), before);
        setProgramName("ORIPREP");
        EXPECT_EQ(failureOf([&] { file.appendWhole(page); }),
                  "ORIPREP: writing DATA.ORX: File too large\n");
        EXPECT_EQ(readWholeFile("DATA.ORX"), before);
    }
    EXPECT_EQ(file.tryAppendWhole(page), 0);
    file.close();
    EXPECT_EQ(readWholeFile("DATA.ORX"), before + page);
}

// A replacement that cannot be written whole keeps the old file, leaves no
// temporary file, and names the file it was to replace, never its
// temporary file.
TEST(ReplacementFile, AWriteFailureNamesTheOutputAndLeavesTheOldFile) {
    TemporaryFolder folder;
    writeWholeFile("OUT.MTX", "old");
    const std::string big(200000, 'x');
    int code = 0;
    testing::internal::CaptureStderr();
    {
        FileSizeLimit limit(65536);
        code = runProgram("ORIVEX", [&] {
            ReplacementFile file("OUT.MTX");
            file.write(big);
            file.commit();
        });
    }
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2);
    EXPECT_EQ(message, "ORIVEX: writing OUT.MTX: File too large\n");
    EXPECT_EQ(readWholeFile("OUT.MTX"), "old");
    EXPECT_EQ(filesHere(), std::set<std::string>{"OUT.MTX"});
}

// Without the signal ignored, the limit would end the program silently
// (SIGXFSZ) with its temporary file left behind: every program's start
// ignores it, so the write fails as on a full disk.
TEST(ProgramEndDeathTest, TheFileSizeLimitIsAWriteFailure) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder folder;
    writeWholeFile("OUT.MTX", "old");
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EXIT(
        {
            rlimit limit;
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 65536;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::exit(runProgram("ORIVEX", [] {
                ReplacementFile file("OUT.MTX");
                file.write(std::string(200000, 'x'));
                file.commit();
            }));
        },
        testing::ExitedWithCode(2), "^ORIVEX: writing OUT.MTX: File too large\n$");
    EXPECT_EQ(readWholeFile("OUT.MTX"), "old");
    EXPECT_EQ(filesHere(), std::set<std::string>{"OUT.MTX"});
}
