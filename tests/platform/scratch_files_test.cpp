#include "platform/files.h"
#include "platform/process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

using orivex::platform::FileError;
using orivex::platform::InputFile;
using orivex::platform::OutputFile;
using orivex::platform::ProgramExit;
using orivex::platform::ScratchFileGuard;
using orivex::platform::failWith;
using orivex::platform::guardedFilePaths;
using orivex::platform::printableText;
using orivex::platform::programEndOf;
using orivex::platform::setProgramName;

namespace {

namespace fs = std::filesystem;

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileError& failure) {
        const ProgramExit end = programEndOf(failure);
        return end.message;
    } catch (const ProgramExit& end) {
        return end.message;
    }
    return "";
}

} // namespace

// One program at a time holds a locked scratch file: a second is told so and
// changes nothing; once the first has closed it, or when only a file left by
// a killed run stands there, it is made anew.
TEST(LockedScratchFile, IsHeldByOneProgramAtATime) {
    TemporaryFolder folder;
    OutputFile first;
    ASSERT_TRUE(first.createLockedScratch("SCRATCH"));
    first.write("first's pages");
    first.flush();
    // Another open file description stands for another program.
    OutputFile second;
    EXPECT_FALSE(second.createLockedScratch("SCRATCH"));
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(readWholeFile("SCRATCH"), "first's pages");
    first.close();
    // Left behind, held by nobody: stale.
    EXPECT_TRUE(second.createLockedScratch("SCRATCH"));
    EXPECT_EQ(readWholeFile("SCRATCH"), "");
    second.write("second's");
    second.close();
}

TEST(LockedScratchFile, AFileLeftByAKilledRunIsReplacedAndALinkIsRefused) {
    setProgramName("ORIPREP");
    {
        TemporaryFolder folder;
        writeWholeFile("SCRATCH", "pages of a killed run");
        OutputFile file;
        ASSERT_TRUE(file.createLockedScratch("SCRATCH"));
        file.write("new");
        file.close();
        EXPECT_EQ(readWholeFile("SCRATCH"), "new");
    }
    {
        TemporaryFolder folder;
        writeWholeFile("USER.ORX", "the user's data");
        fs::create_symlink("USER.ORX", "SCRATCH");
        OutputFile file;
        EXPECT_EQ(failureOf([&] { file.createLockedScratch("SCRATCH"); }),
                  "ORIPREP: creating SCRATCH: it is a symbolic link\n");
        EXPECT_EQ(readWholeFile("USER.ORX"), "the user's data");
    }
}

// The scratch file takes the data file's place with its lock: the name is
// free again for the next program, and the data file is not its file.
TEST(LockedScratchFile, ItsLockFollowsItIntoPlace) {
    TemporaryFolder folder;
    writeWholeFile("DATA.ORX", "old");
    OutputFile scratch;
    ASSERT_TRUE(scratch.createLockedScratch("SCRATCH"));
    scratch.write("edited");
    scratch.putInPlaceOf("DATA.ORX", "replacing DATA.ORX");
    EXPECT_EQ(readWholeFile("DATA.ORX"), "edited");
    EXPECT_FALSE(fs::exists("SCRATCH"));
    OutputFile second;
    ASSERT_TRUE(second.createLockedScratch("SCRATCH"));
    second.close();
    EXPECT_EQ(readWholeFile("DATA.ORX"), "edited");
}

// Guards made and released on many threads at once: each slot the signal
// handler would read holds the path of the guard that claimed it, never
// another guard's or a torn one.
TEST(ScratchFileGuard, EveryGuardedSlotHoldsItsOwnPathOnEightThreads) {
    constexpr int threads = 8;
    constexpr int guardsEach = 20000;
    std::atomic<int> wrong{0};
    std::atomic<int> missing{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &wrong, &missing] {
            for (int k = 0; k < guardsEach; ++k) {
                const std::string path =
                    "thread-" + std::to_string(t) + "/guard-" + std::to_string(k);
                ScratchFileGuard guard(path);
                const std::vector<std::string> guarded = guardedFilePaths();
                if (std::find(guarded.begin(), guarded.end(), path) == guarded.end())
                    ++missing;
                for (const auto& other : guarded)
                    if (other.find("/guard-") == std::string::npos)
                        ++wrong;
                guard.release();
            }
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(guardedFilePaths().empty());
}

// A name holding control characters is shown escaped; text a terminal shows
// as it is (ASCII, whole UTF-8 characters) stays.
TEST(PrintableText, ControlCharactersAndBrokenUtf8AreEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"FOLD.ORX", "FOLD.ORX"},
        {"\x1b]0;owned\a.ORX", "\\x1b]0;owned\\x07.ORX"},
        {"a\tb\r\nc\x7f", "a\\x09b\\x0d\\x0ac\\x7f"},
        {"\xc3\xa9t\xc3\xa9.ORX", "\xc3\xa9t\xc3\xa9.ORX"}, // été
        {"\xe2\x95\x94", "\xe2\x95\x94"},                   // a frame corner
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},                   // C1 CSI
        {"\xc0\xaf", "\\xc0\\xaf"},          // overlong "/"
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"}, // a surrogate
        {"\xe2\x95", "\\xe2\\x95"},          // cut short
        {"\xff", "\\xff"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(printableText(text), shown) << text;
    setProgramName("ORIVEX");
    EXPECT_EQ(failureOf([] { failWith("opening \x1b[2J.ORX", "No such file or directory"); }),
              "ORIVEX: opening \\x1b[2J.ORX: No such file or directory\n");
}

// A failed file operation carries its operation, path and the system's code,
// and no program's name: the program that catches it puts its own before it.
TEST(FileError, CarriesThePathAndNoProgramName) {
    setProgramName("ORIVEX");
    const std::string missing = "/no/such/folder/DEMO.ORX";
    try {
        InputFile file;
        file.open(missing);
        FAIL() << "opened " << missing;
    } catch (const FileError& failure) {
        EXPECT_EQ(failure.path(), missing);
        EXPECT_EQ(failure.operation(), "opening " + missing);
        EXPECT_EQ(failure.code(), std::errc::no_such_file_or_directory);
        EXPECT_STREQ(failure.what(),
                     ("opening " + missing + ": No such file or directory").c_str());
        const ProgramExit end = programEndOf(failure);
        EXPECT_EQ(end.exitCode, 2);
        EXPECT_EQ(end.message, "ORIVEX: opening " + missing + ": No such file or directory\n");
    }
    // Every end of a program is a std::exception, so that no handler of
    // std::exception misses one.
    static_assert(std::is_base_of_v<std::exception, ProgramExit>);
    static_assert(std::is_base_of_v<std::system_error, FileError>);
}
