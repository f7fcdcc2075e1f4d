#include "platform/files.h"
#include "platform/process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::set<std::string> filesHere() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.insert(entry.path().filename().string());
    return names;
}

mode_t modeOf(const char* path) {
    struct stat status {};
    ::stat(path, &status);
    return status.st_mode & 07777;
}

} // namespace

TEST(ReplacementFile, CommitReplacesTheFileAndKeepsItsPermissions) {
    TemporaryFolder folder;
    writeWholeFile("DATA.ORX", "old");
    ::chmod("DATA.ORX", 0640);
    {
        ReplacementFile file("DATA.ORX");
        file.writeLine("new");
        EXPECT_EQ(readWholeFile("DATA.ORX"), "old");
        file.commit();
    }
    EXPECT_EQ(readWholeFile("DATA.ORX"), "new\r\n");
    EXPECT_EQ(modeOf("DATA.ORX"), 0640u);
    EXPECT_EQ(filesHere(), std::set<std::string>{"DATA.ORX"});
}

TEST(ReplacementFile, WithoutCommitTheOldFileStaysAndNothingIsLeft) {
    TemporaryFolder folder;
    writeWholeFile("DATA.ORX", "old");
    int code = runProgram("ORICONV", [] {
        ReplacementFile file("DATA.ORX");
        file.writeLine("half");
        failWith("reading DATA.DTA, line 3", "\"x\" is not a number");
    });
    EXPECT_EQ(code, 2);
    EXPECT_EQ(readWholeFile("DATA.ORX"), "old");
    EXPECT_EQ(filesHere(), std::set<std::string>{"DATA.ORX"});
}

// A file the user made read-only is not replaced behind its back: the
// replacement fails as writing into it would.
TEST(ReplacementFile, AReadOnlyFileIsNotReplaced) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "every file is writable to root";
    TemporaryFolder folder;
    writeWholeFile("KEEP.ORX", "old");
    ::chmod("KEEP.ORX", 0444);
    try {
        ReplacementFile file("KEEP.ORX");
        file.writeLine("new");
        file.commit();
        ADD_FAILURE() << "the read-only file was replaced";
    } catch (const ProgramExit& end) {
        EXPECT_EQ(end.exitCode, 2);
        EXPECT_EQ(end.message, programName() + ": replacing KEEP.ORX: Permission denied\n");
    }
    EXPECT_EQ(readWholeFile("KEEP.ORX"), "old");
    EXPECT_EQ(filesHere(), std::set<std::string>{"KEEP.ORX"});
}

// Every interruption erases a replacement half written at once, wherever the
// program is, and leaves the old file.
TEST(ReplacementFileDeathTest, EveryInterruptionErasesTheTemporaryFile) {
    GTEST_FLAG_SET(death_test_style, "fast");
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signal);
        TemporaryFolder folder;
        writeWholeFile("DATA.ORX", "old");
        EXPECT_EXIT(
            {
                installInterruptHandlers();
                ReplacementFile file("DATA.ORX");
                file.writeLine("half");
                writeWholeFile("WRITTEN", "");
                std::raise(signal);
            },
            testing::ExitedWithCode(130), "");
        EXPECT_EQ(readWholeFile("DATA.ORX"), "old");
        EXPECT_EQ(filesHere(), (std::set<std::string>{"DATA.ORX", "WRITTEN"}));
    }
}

namespace {

namespace fs = std::filesystem;

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ProgramExit& end) {
        return end.message;
    }
    return "";
}

} // namespace

// Whatever stands at a fixed scratch name, the program writes only into a
// file it has just made: a file left by a killed run goes, a link (to a
// file or to nowhere) or a folder is refused and left as it is.
TEST(FixedNameFile, IsMadeAnewAndNeverThroughALink) {
    struct Case {
        std::string placed;
        std::string failure;
    };
    const Case cases[] = {
        {"nothing", ""},
        {"stale file", ""},
        {"link to a file", "ORIVEX: creating SCRATCH: it is a symbolic link\n"},
        {"link to nowhere", "ORIVEX: creating SCRATCH: it is a symbolic link\n"},
        {"folder", "ORIVEX: creating SCRATCH: it is not an ordinary file\n"},
    };
    setProgramName("ORIVEX");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placed);
        TemporaryFolder folder;
        writeWholeFile("USER.ORX", "the user's data");
        if (c.placed == "stale file")
            writeWholeFile("SCRATCH", "records of a killed run");
        if (c.placed == "link to a file")
            fs::create_symlink("USER.ORX", "SCRATCH");
        if (c.placed == "link to nowhere")
            fs::create_symlink("NEW.ORX", "SCRATCH");
        if (c.placed == "folder")
            fs::create_directory("SCRATCH");
        std::string failure = failureOf([] {
            OutputFile file;
            file.createFixedName("SCRATCH");
            file.write("new");
            file.close();
        });
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(readWholeFile("USER.ORX"), "the user's data");
        EXPECT_FALSE(fs::exists("NEW.ORX"));
        if (c.failure.empty()) {
            EXPECT_EQ(readWholeFile("SCRATCH"), "new");
        } else if (c.placed != "folder") {
            EXPECT_TRUE(fs::is_symlink("SCRATCH"));
        }
    }
}
