#include "platform/input_spool.h"
#include "platform/process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

using orivex::platform::FileError;
using orivex::platform::InputSpool;
using orivex::platform::ProgramExit;
using orivex::platform::programEndOf;

namespace fs = std::filesystem;

namespace {

// TMPDIR pointed at a folder of the test's own while it lives.
class TemporaryFolderForSpools {
  public:
    explicit TemporaryFolderForSpools(const fs::path& folder) {
        if (const char* old = std::getenv("TMPDIR"))
            previous_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderForSpools() {
        if (previous_)
            ::setenv("TMPDIR", previous_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

  private:
    std::optional<std::string> previous_;
};

std::string lines(int count) {
    std::string text = "Lower * spooled\r\n";
    for (int k = 0; k < count; ++k)
        text += "  " + std::to_string(k % 360) + ".0  10.0 L N\r\n";
    return text;
}

} // namespace

// Up to the limit the input stays in memory; past it, it is in a temporary
// file that has no name in the folder (nothing to leave behind) and reads
// back whole, as often as asked, through the spool's path.
TEST(InputSpool, KeepsTheInputInMemoryUpToTheLimitThenInAFileWithoutAName) {
    TemporaryFolder folder(false);
    const fs::path spools = folder / "spools";
    fs::create_directory(spools);
    TemporaryFolderForSpools tmpdir(spools);
    const std::string text = lines(100000);
    writeWholeFile(folder / "input", text);

    const InputSpool held((folder / "input").string(), text.size(), 65536);
    EXPECT_TRUE(held.inMemory());
    EXPECT_EQ(held.bytes(), text);
    EXPECT_EQ(held.size(), text.size());
    EXPECT_FALSE(held.cut());

    const InputSpool spooled((folder / "input").string(), text.size() - 1, 65536);
    EXPECT_FALSE(spooled.inMemory());
    EXPECT_EQ(spooled.size(), text.size());
    EXPECT_TRUE(spooled.bytes().empty());
    EXPECT_TRUE(fs::is_empty(spools));
    EXPECT_EQ(readWholeFile(spooled.path()), text);
    EXPECT_EQ(readWholeFile(spooled.path()), text);
}

// A stream without line ends is copied no further than one read past the
// longest line: /dev/zero ends in a megabyte, in memory or on disk.
TEST(InputSpool, AStreamWithoutLineEndsIsCutPastTheLongestLine) {
    TemporaryFolder folder(false);
    TemporaryFolderForSpools tmpdir(folder.path());
    for (const std::uint64_t limit : {std::uint64_t{1} << 30, std::uint64_t{0}}) {
        const InputSpool zero("/dev/zero", limit, 65536);
        EXPECT_TRUE(zero.cut());
        EXPECT_GT(zero.size(), 65536u);
        EXPECT_LE(zero.size(), std::uint64_t{1} << 20);
        EXPECT_EQ(zero.inMemory(), limit > 0);
    }
    // A line of the longest length is no cut, nor are long lines apart.
    const std::string longest(65536, 'x');
    writeWholeFile(folder / "long", longest + "\n" + longest + "\r" + longest);
    const InputSpool whole((folder / "long").string(), 1 << 20, 65536);
    EXPECT_FALSE(whole.cut());
    EXPECT_EQ(whole.size(), 3 * 65536u + 2);
    writeWholeFile(folder / "longer", "a\n" + longest + "x\n");
    EXPECT_TRUE(InputSpool((folder / "longer").string(), 1 << 20, 65536).cut());
}

TEST(InputSpool, AnInputThatCannotBeOpenedEndsTheProgramNamingIt) {
    TemporaryFolder folder(false);
    const std::string missing = (folder / "missing").string();
    try {
        InputSpool spool(missing, 100, 100);
        FAIL() << "no failure";
    } catch (const FileError& failure) {
        const ProgramExit end = programEndOf(failure);
        EXPECT_NE(end.message.find("opening " + missing + ": No such file"), std::string::npos)
            << end.message;
    }
}
