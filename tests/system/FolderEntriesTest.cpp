#include "TempFolder.h"

#include "platform/system/FolderEntries.h"
#include "platform/system/NumberText.h"
#include "platform/system/SmallFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <optional>
#include <unistd.h>

namespace {

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Listed from the start through a descriptor of either kind, and again: the listing moves
// nothing a second one depends on.
TEST(FolderEntries, ListsEveryNameButTheDotsThroughAnyFolderDescriptor) {
    const TTempFolder folder;
    std::ofstream(folder.In("a"));
    std::ofstream(folder.In(".hidden"));
    ASSERT_EQ(::mkdir(folder.In("sub").c_str(), 0700), 0);
    const std::vector<std::string> expected{".hidden", "a", "sub"};
    for (const int flags : {O_RDONLY | O_DIRECTORY, O_PATH | O_DIRECTORY}) {
        const int fd = ::open(folder.Path().c_str(), flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(Sorted(sys::FolderEntries(fd)), expected) << flags;
        EXPECT_EQ(Sorted(sys::FolderEntries(fd)), expected) << flags;
        ::close(fd);
    }
    EXPECT_TRUE(sys::FolderEntries(-1).empty());
}

TEST(DecimalFrom, TakesDigitsAsTheProgramWritesThemAndNothingElse) {
    EXPECT_EQ(sys::DecimalFrom<int>("0"), 0);
    EXPECT_EQ(sys::DecimalFrom<int>("4711"), 4711);
    for (const char* refused : {"", "07", "-1", "+1", " 1", "1 ", "1x", "99999999999"}) {
        EXPECT_EQ(sys::DecimalFrom<int>(refused), std::nullopt) << refused;
    }
}

// /proc files say they are empty; the reader reads what the kernel writes all the same.
TEST(ReadProcFile, ReadsAFileWhoseSizeSaysNothing) {
    const std::optional<std::string> status = sys::ReadProcFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("\nPid:\t" + std::to_string(::getpid()) + "\n"), std::string::npos);
    EXPECT_EQ(sys::ReadProcFile("/proc/self/no-such-file"), std::nullopt);
}

} // namespace
