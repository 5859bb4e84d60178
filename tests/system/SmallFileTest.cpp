// Reading a small file: only a regular file within the cap is read; a FIFO, a device, a
// directory or an oversize file is refused at once, and a missing one is just missing.

#include "platform/system/SmallFile.h"
#include "tests/system/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using sys::ReadSmallFile;
using sys::TSmallFile;

namespace {

constexpr std::size_t Cap = 64;

void PutFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(SmallFile, ReadsOnlyASmallRegularFile) {
    using TState = TSmallFile::TState;
    struct TCase {
        const char* Name;
        std::function<void(const std::string& path, const std::string& dir)> Make;
        TState State;
        std::string Bytes;
    };
    const std::vector<TCase> cases = {
        {"missing", [](const std::string&, const std::string&) {}, TState::Missing, ""},
        {"below a plain file",
         [](const std::string&, const std::string& dir) { PutFile(dir + "/plain", "x"); },
         TState::Missing, ""},
        {"empty", [](const std::string& p, const std::string&) { PutFile(p, ""); }, TState::Read,
         ""},
        {"exactly the cap",
         [](const std::string& p, const std::string&) { PutFile(p, std::string(Cap, 'a')); },
         TState::Read, std::string(Cap, 'a')},
        {"one byte over the cap",
         [](const std::string& p, const std::string&) { PutFile(p, std::string(Cap + 1, 'a')); },
         TState::Refused, ""},
        {"a link to a regular file",
         [](const std::string& p, const std::string& dir) {
             PutFile(dir + "/target", "[S]\n");
             ASSERT_EQ(::symlink((dir + "/target").c_str(), p.c_str()), 0);
         },
         TState::Read, "[S]\n"},
        {"a dangling link",
         [](const std::string& p, const std::string& dir) {
             ASSERT_EQ(::symlink((dir + "/nowhere").c_str(), p.c_str()), 0);
         },
         TState::Missing, ""},
        {"a directory",
         [](const std::string& p, const std::string&) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
         TState::Refused, ""},
        // Opening a FIFO without a writer would block for ever.
        {"a FIFO",
         [](const std::string& p, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         TState::Refused, ""},
        // Reading it would never end.
        {"a link to /dev/zero",
         [](const std::string& p, const std::string&) {
             ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0);
         },
         TState::Refused, ""},
    };
    for (const TCase& c : cases) {
        const TTempFolder dir;
        const std::string& folder = dir.Path();
        const std::string path = std::string(c.Name) == "below a plain file"
                                     ? folder + "/plain/dunit.ini"
                                     : folder + "/dunit.ini";
        c.Make(path, folder);
        const TSmallFile file = ReadSmallFile(path, Cap);
        EXPECT_EQ(file.State, c.State) << c.Name << ": " << file.Reason;
        EXPECT_EQ(file.Bytes, c.Bytes) << c.Name;
        EXPECT_EQ(file.Reason.empty(), c.State != TState::Refused) << c.Name;
    }
}

// A file the user may write but not read. Root reads anything, so this case needs another
// user; the FIFO, device and oversize cases stand for it under root.
TEST(SmallFile, AFileWithoutReadPermissionIsRefused) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may read any file";
    }
    const TTempFolder dir;
    const std::string path = dir.In("dunit.ini");
    PutFile(path, "[S]\n");
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    const TSmallFile file = ReadSmallFile(path, Cap);
    EXPECT_EQ(file.State, TSmallFile::TState::Refused);
    EXPECT_NE(file.Reason.find("cannot be read"), std::string::npos) << file.Reason;
}
