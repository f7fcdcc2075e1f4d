// What reaches the disk, and when, cannot be seen from the files alone: this
// test program puts its own fsync and rename in front of the C library's and
// notes each call while a test asks for it.
#include "platform/files.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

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
    ASSERT_EQ(calls.size(), 3u) << ::testing::PrintToString(calls);
    const std::string temporary = calls[1].substr(7, calls[1].find(' ', 7) - 7);
    EXPECT_TRUE(temporary.starts_with("DATA.ORX.tmp-")) << calls[1];
    EXPECT_EQ(calls[0], "fsync " + here + "/" + temporary);
    EXPECT_EQ(calls[1], "rename " + temporary + " DATA.ORX");
    EXPECT_EQ(calls[2], "fsync " + here);
    EXPECT_EQ(readWholeFile("DATA.ORX"), "new\r\n");
}
