#include "platform/files.h"
#include "platform/process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using orivex::platform::FileError;
using orivex::platform::OutputFile;
using orivex::platform::ProgramExit;
using orivex::platform::ReplacementFile;
using orivex::platform::failWith;
using orivex::platform::installInterruptHandlers;
using orivex::platform::programEndOf;
using orivex::platform::programName;
using orivex::platform::putFileInPlace;
using orivex::platform::runProgram;
using orivex::platform::setProgramName;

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
    } catch (const FileError& failure) {
        const ProgramExit end = programEndOf(failure);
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
    } catch (const FileError& failure) {
        const ProgramExit end = programEndOf(failure);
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
    const int scratch = ::open("SCRATCH", O_RDONLY);
    putFileInPlace(scratch, "SCRATCH", "DATA.ORX", "replacing DATA.ORX");
    ::close(scratch);
    EXPECT_TRUE(fs::is_symlink("DATA.ORX"));
    EXPECT_EQ(readWholeFile("sub/REAL.ORX"), "edited");
    EXPECT_EQ(modeOf("sub/REAL.ORX"), 0604u);
    EXPECT_EQ(filesIn("."), (std::set<std::string>{"DATA.ORX", "sub"}));
    EXPECT_EQ(filesIn("sub"), std::set<std::string>{"REAL.ORX"});
}

namespace {

// The id of a process that has ended.
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

// A replacement removes the temporary files that a run which was killed left
// for the same file, and nothing else: not a file that only looks like one
// (a user's "DATA.ORX.tmp-backup", the six letters alone), not the file of a
// process that is alive, not one another process holds locked (a process
// of that id in another pid namespace, or on another machine), not a link
// or a folder of such a name.
TEST(ReplacementFile, RemovesOnlyTheTemporaryFilesOfRunsThatEnded) {
    TemporaryFolder folder;
    writeWholeFile("DATA.ORX", "old");
    const std::string ended = std::to_string(endedProcess());
    const std::string alive = std::to_string(::getppid());
    const std::set<std::string> stale = {"DATA.ORX.tmp-" + ended + "-Ab3xY9",
                                         "DATA.ORX.tmp-" + ended + "-000000"};
    const std::set<std::string> kept = {
        "DATA.ORX.tmp-backup",
        "DATA.ORX.tmp-abc123",
        "DATA.ORX.tmp-" + ended + "-abc12",
        "DATA.ORX.tmp-" + ended + "-abc1234",
        "DATA.ORX.tmp-" + ended + "-ab_123",
        "DATA.ORX.tmp-" + ended + "abc123",
        "DATA.ORX.tmp-0" + ended + "-abc123",
        "data.orx.tmp-" + ended + "-abc123",
        "XDATA.ORX.tmp-" + ended + "-abc123",
        "DATA.ORX.tmp-" + alive + "-abc123",
        "DATA.ORX.tmp-" + ended + "-locked",
        "DATA.ORX.tmp-" + ended + "-link00",
        "DATA.ORX.tmp-" + ended + "-dir000",
    };
    for (const auto& name : stale)
        writeWholeFile(name, "half written by a killed run");
    for (const auto& name : kept)
        if (!name.ends_with("-link00") && !name.ends_with("-dir000"))
            writeWholeFile(name, "not stale");
    fs::create_symlink("DATA.ORX", "DATA.ORX.tmp-" + ended + "-link00");
    fs::create_directory("DATA.ORX.tmp-" + ended + "-dir000");
    const int locked = ::open(("DATA.ORX.tmp-" + ended + "-locked").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);
    {
        ReplacementFile file("DATA.ORX");
        file.writeLine("new");
        file.commit();
    }
    ::close(locked);
    std::set<std::string> expected = kept;
    expected.insert("DATA.ORX");
    EXPECT_EQ(filesHere(), expected);
    EXPECT_EQ(readWholeFile("DATA.ORX"), "new\r\n");
    EXPECT_EQ(readWholeFile("DATA.ORX.tmp-backup"), "not stale");
}

// Runs replacing one file at the same time each keep their own temporary
// file to the end: every one succeeds and the file is one of them, whole.
TEST(ReplacementFile, ParallelReplacementsOfOneFileAllSucceed) {
    TemporaryFolder folder;
    writeWholeFile("SAME.MTX", "old");
    constexpr int runs = 100;
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < runs; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            const int code = runProgram("ORIVEX", [&] {
                ReplacementFile file("SAME.MTX");
                file.writeLine("run " + std::to_string(i));
                // Every run has made its temporary file before any commits.
                char byte = 0;
                (void)!::write(ready[1], &byte, 1);
                (void)!::read(go[0], &byte, 1);
                file.commit();
            });
            ::_exit(code);
        }
        children.push_back(child);
    }
    char byte = 0;
    for (int i = 0; i < runs; ++i)
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    for (int i = 0; i < runs; ++i)
        ASSERT_EQ(::write(go[1], &byte, 1), 1);
    int succeeded = 0;
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        succeeded += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    for (int end : {ready[0], ready[1], go[0], go[1]})
        ::close(end);
    EXPECT_EQ(succeeded, runs);
    EXPECT_EQ(filesHere(), std::set<std::string>{"SAME.MTX"});
    const std::string last = readWholeFile("SAME.MTX");
    EXPECT_TRUE(last.starts_with("run ") && last.ends_with("\r\n")) << last;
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

namespace {

// Everything written into a FIFO while the writer runs.
std::string readFifoWhile(const std::string& fifo, const std::function<void()>& writer) {
    // Open before the writer, so that its opening does not wait; without
    // O_NONBLOCK the opening would wait for the writer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    std::string got;
    std::thread draining([&] {
        char block[4096];
        for (int idle = 0; idle < 200;) {
            const ssize_t n = ::read(reader, block, sizeof block);
            if (n > 0) {
                got.append(block, static_cast<std::size_t>(n));
                idle = 0;
            } else {
                ++idle;
                ::usleep(1000);
            }
        }
    });
    writer();
    draining.join();
    ::close(reader);
    return got;
}

std::string kindOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return "missing";
    if (S_ISLNK(status.st_mode))
        return "link";
    if (S_ISFIFO(status.st_mode))
        return "fifo";
    if (S_ISCHR(status.st_mode))
        return "device";
    return S_ISREG(status.st_mode) ? "file" : "other";
}

} // namespace

// An output that is a FIFO or a device, or a link to one, takes the bytes as
// they come and stays what it is: never replaced by an ordinary file.
TEST(ReplacementFile, ADeviceOrFifoIsWrittenThroughNeverReplaced) {
    struct Case {
        std::string name;
        std::string kind;  // of the node the output reaches
        bool link = false; // the output is a link to it
    };
    const Case cases[] = {
        {"fifo", "fifo"},
        {"link to a fifo", "fifo", true},
        {"device", "device"},
        {"link to a device", "device", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        // A null device of the test's own: a failing run must never be
        // able to replace the machine's /dev/null.
        if (c.kind == "device" && ::mknod("NODE", S_IFCHR | 0666, makedev(1, 3)) != 0) {
            std::printf("no device of our own can be made here (%s): skipped\n",
                        std::strerror(errno));
            continue;
        }
        if (c.kind == "fifo") {
            ASSERT_EQ(::mkfifo("NODE", 0666), 0);
        }
        const std::string output = c.link ? "OUT" : "NODE";
        if (c.link)
            fs::create_symlink("NODE", "OUT");
        auto write = [&] {
            ReplacementFile file(output);
            file.writeLine("through");
            file.commit();
        };
        if (c.kind == "fifo") {
            EXPECT_EQ(readFifoWhile("NODE", write), "through\r\n");
        } else {
            write();
        }
        EXPECT_EQ(kindOf("NODE"), c.kind);
        if (c.link) {
            EXPECT_EQ(kindOf("OUT"), "link");
        }
        EXPECT_EQ(filesHere().size(), c.link ? 2u : 1u);
    }
}

// A link the system resolves itself to a pipe (/dev/stdout on a pipe) is
// written through as well.
TEST(ReplacementFile, APipeReachedThroughDevFdIsWrittenThrough) {
    TemporaryFolder folder;
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        ReplacementFile file("/dev/fd/" + std::to_string(ends[1]));
        file.writeLine("piped");
        file.commit();
    }
    ::close(ends[1]);
    char got[16] = {};
    EXPECT_EQ(::read(ends[0], got, sizeof got), 7);
    EXPECT_EQ(std::string(got), "piped\r\n");
    ::close(ends[0]);
    EXPECT_TRUE(filesHere().empty());
}
