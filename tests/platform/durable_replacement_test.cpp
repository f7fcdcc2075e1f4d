// What reaches the disk, and when, and how a file is opened, cannot be seen
// from the files alone: this test program puts its own fsync, rename, open
// and fopen in front of the C library's and notes each call while a test
// asks for it.
#include "platform/files.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <fcntl.h>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using orivex::platform::ReplacementFile;

namespace {

bool noting = false;
std::vector<std::string> calls;

std::string pathOfDescriptor(int descriptor) {
    char path[PATH_MAX] = {};
    std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "?";
}

template <typename Function> Function realFunction(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int descriptor) {
    if (noting)
        calls.push_back("fsync " + pathOfDescriptor(descriptor));
    static auto real = realFunction<int (*)(int)>("fsync");
    return real(descriptor);
}

extern "C" int rename(const char* from, const char* to) {
    if (noting)
        calls.push_back(std::string("rename ") + from + " " + to);
    static auto real = realFunction<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    if (noting) {
        std::string call = std::string("open ") + path;
        if (flags & O_CREAT)
            call += " O_CREAT";
        if (flags & O_EXCL)
            call += " O_EXCL";
        if (flags & O_NOFOLLOW)
            call += " O_NOFOLLOW";
        calls.push_back(call);
    }
    static auto real = realFunction<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

extern "C" std::FILE* fopen(const char* path, const char* mode) {
    if (noting)
        calls.push_back(std::string("fopen ") + path + " " + mode);
    static auto real = realFunction<std::FILE* (*)(const char*, const char*)>("fopen");
    return real(path, mode);
}

// The temporary file is made new with O_EXCL and O_NOFOLLOW, so that
// nothing standing at its name (a link swapped in, in a folder others may
// write to) is followed, and it is never opened by its name again.
TEST(DurableReplacement, TheTemporaryFileIsMadeNewAndNeverOpenedByName) {
    TemporaryFolder folder;
    writeWholeFile("DATA.ORX", "old");
    calls.clear();
    noting = true;
    {
        ReplacementFile file("DATA.ORX");
        file.writeLine("new");
        file.commit();
    }
    noting = false;
    std::vector<std::string> temporaryOpens;
    for (const auto& call : calls)
        if (call.find(".tmp-") != std::string::npos &&
            (call.starts_with("open ") || call.starts_with("fopen ")))
            temporaryOpens.push_back(call);
    ASSERT_EQ(temporaryOpens.size(), 1u) << ::testing::PrintToString(calls);
    EXPECT_TRUE(temporaryOpens[0].starts_with("open DATA.ORX.tmp-")) << temporaryOpens[0];
    EXPECT_TRUE(temporaryOpens[0].ends_with(" O_CREAT O_EXCL O_NOFOLLOW")) << temporaryOpens[0];
    EXPECT_EQ(readWholeFile("DATA.ORX"), "new\r\n");
}

// The new file is on disk before it takes the old one's name, and the
// folder holding the new name is on disk after.
TEST(DurableReplacement, TheFileIsSyncedBeforeTheRenameAndTheFolderAfter) {
    TemporaryFolder folder;
    const std::string here = std::filesystem::canonical(folder.path()).string();
    writeWholeFile("DATA.ORX", "old");
    calls.clear();
    {
        ReplacementFile file("DATA.ORX");
        file.writeLine("new");
        noting = true;
        file.commit();
        noting = false;
    }
    // The opening calls are another test's.
    std::erase_if(calls, [](const std::string& call) {
        return call.starts_with("open ") || call.starts_with("fopen ");
    });
    ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
    const std::string temporary = calls[1].substr(7, calls[1].find(' ', 7) - 7);
    EXPECT_TRUE(temporary.starts_with("DATA.ORX.tmp-")) << calls[1];
    EXPECT_EQ(calls[0], "fsync " + here + "/" + temporary);
    EXPECT_EQ(calls[1], "rename " + temporary + " DATA.ORX");
    EXPECT_EQ(calls[2], "fsync " + here);
    EXPECT_EQ(readWholeFile("DATA.ORX"), "new\r\n");
}
