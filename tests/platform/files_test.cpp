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
#include <utility>
#include <vector>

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

namespace {

namespace fs = std::filesystem;

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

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

// A data file that is a link keeps being one: the file it points to is
// replaced, in its own folder, and no temporary file is left in either.
TEST(ReplacementFile, ALinkStaysALinkAndItsTargetIsReplaced) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> links; // name, target
        std::string target;
    };
    TemporaryFolder outside(false);
    const std::string absolute = (outside / "REAL.ORX").string();
    const Case cases[] = {
        {"beside", {{"DATA.ORX", "REAL.ORX"}}, "REAL.ORX"},
        {"another folder", {{"DATA.ORX", "sub/REAL.ORX"}}, "sub/REAL.ORX"},
        {"link to a link",
         {{"DATA.ORX", "sub/LINK.ORX"}, {"sub/LINK.ORX", "REAL.ORX"}},
         "sub/REAL.ORX"},
        {"absolute", {{"DATA.ORX", absolute}}, absolute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        fs::create_directory("sub");
        writeWholeFile(c.target, "old");
        ::chmod(c.target.c_str(), 0640);
        for (const auto& [name, target] : c.links)
            fs::create_symlink(target, name);
        {
            ReplacementFile file("DATA.ORX");
            file.writeLine("new");
            file.commit();
        }
        EXPECT_TRUE(fs::is_symlink("DATA.ORX"));
        EXPECT_EQ(readWholeFile(c.target), "new\r\n");
        EXPECT_EQ(modeOf(c.target.c_str()), 0640u);
        std::set<std::string> here{"DATA.ORX", "sub"}, sub, beyond;
        for (const auto& [name, target] : c.links)
            (name.starts_with("sub/") ? sub : here).insert(fs::path(name).filename().string());
        (c.target == absolute           ? beyond
         : c.target.starts_with("sub/") ? sub
                                        : here)
            .insert("REAL.ORX");
        EXPECT_EQ(filesIn("."), here);
        EXPECT_EQ(filesIn("sub"), sub);
        if (c.target == absolute) {
            EXPECT_EQ(filesIn(outside.path()), beyond);
            fs::remove(absolute);
        }
    }
}

// ORIPREP's editor writes its scratch file in the current folder; when the
// data file is a link to another folder, the new data still arrive there
// under a temporary name first.
TEST(PutFileInPlace, ATemporaryFileOfAnotherFolderReplacesTheLinksTarget) {
    TemporaryFolder folder;
    fs::create_directory("sub");
    writeWholeFile("sub/REAL.ORX", "old");
    ::chmod("sub/REAL.ORX", 0604);
    fs::create_symlink("sub/REAL.ORX", "DATA.ORX");
    writeWholeFile("SCRATCH", "edited");
    putFileInPlace("SCRATCH", "DATA.ORX", "replacing DATA.ORX");
    EXPECT_TRUE(fs::is_symlink("DATA.ORX"));
    EXPECT_EQ(readWholeFile("sub/REAL.ORX"), "edited");
    EXPECT_EQ(modeOf("sub/REAL.ORX"), 0604u);
    EXPECT_EQ(filesIn("."), (std::set<std::string>{"DATA.ORX", "sub"}));
    EXPECT_EQ(filesIn("sub"), std::set<std::string>{"REAL.ORX"});
}

// A replacement removes the temporary files a killed run left for the same
// file, and nothing that only looks like one.
TEST(ReplacementFile, RemovesTheStaleTemporaryFilesOfItsFile) {
    TemporaryFolder folder;
    writeWholeFile("DATA.ORX", "old");
    const std::set<std::string> others = {
        "DATA.ORX.tmp-12345",   "DATA.ORX.tmp-1234567", "DATA.ORX.tmp-ab_123",
        "DATA.ORX.tmp-ab.123",  "data.orx.tmp-abc123",  "OTHER.ORX.tmp-abc123",
        "XDATA.ORX.tmp-abc123", "DATA.ORX.tmp-lnk123",  "DATA.ORX.tmp-dir123"};
    for (const auto& name : others)
        if (name != "DATA.ORX.tmp-lnk123" && name != "DATA.ORX.tmp-dir123")
            writeWholeFile(name, "not ours");
    fs::create_symlink("DATA.ORX", "DATA.ORX.tmp-lnk123");
    fs::create_directory("DATA.ORX.tmp-dir123");
    for (const char* name : {"DATA.ORX.tmp-Ab3xY9", "DATA.ORX.tmp-000000"})
        writeWholeFile(name, "half written by a killed run");
    {
        ReplacementFile file("DATA.ORX");
        file.writeLine("new");
        file.commit();
    }
    std::set<std::string> expected = others;
    expected.insert("DATA.ORX");
    EXPECT_EQ(filesHere(), expected);
    EXPECT_EQ(readWholeFile("DATA.ORX"), "new\r\n");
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

// A file written through createReplacing appears whole at commit, and not
// before: a failure midway, or a close without commit, keeps the old file.
TEST(OutputFile, AReplacementAppearsOnlyWhenCommitted) {
    for (bool committed : {true, false}) {
        SCOPED_TRACE(committed);
        TemporaryFolder folder;
        writeWholeFile("PORT.PLT", "last plot");
        OutputFile file;
        file.createReplacing("PORT.PLT");
        file.write("new ");
        file.flush();
        EXPECT_EQ(readWholeFile("PORT.PLT"), "last plot");
        EXPECT_EQ(readWholeFile(file.writtenPath()), "new ");
        file.write("plot");
        if (committed)
            file.commit();
        else
            file.close();
        EXPECT_EQ(readWholeFile("PORT.PLT"), committed ? "new plot" : "last plot");
        EXPECT_EQ(filesHere(), std::set<std::string>{"PORT.PLT"});
    }
}
