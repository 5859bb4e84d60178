// The signals a run with a private pictures folder holds back: one that came while held is
// taken instead of the children's run (or after it, once), one ignored on purpose (nohup)
// stays ignored, and a reader of the output that went away makes writes fail instead of
// ending the process with the folder left behind. Each case runs in a child process of its
// own, since it changes the process's signal state. The folder itself: private, gone with
// everything in it, named after its process; and the folders of runs that were killed
// removed by the next, nothing else.

#include "platform/console/PrivateFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using TextTestRunner::RemoveStalePrivateFolders;
using TextTestRunner::TEndingSignalsHeld;
using TextTestRunner::TPrivateFolder;
namespace fs = std::filesystem;

namespace {

// What the case saw, as the child's exit code: 0 when it saw what it should.
[[noreturn]] void Expect(bool seen) {
    ::_exit(seen ? 0 : 1);
}

} // namespace

TEST(EndingSignalsHeld, ASignalThatCameWhileHeldIsTakenInsteadOfTheChildrensRun) {
    EXPECT_EXIT(
        {
            TEndingSignalsHeld held;
            ::raise(SIGTERM);
            bool ran = false;
            const int taken = held.Let([&] { ran = true; });
            Expect(taken == SIGTERM && !ran);
        },
        testing::ExitedWithCode(0), "");
}

// One that came while the reports were written, after the children's run: taken once, so
// that the run ends by it itself, and not again when the signals are let through.
TEST(EndingSignalsHeld, ASignalThatCameAfterTheChildrensRunIsTakenOnce) {
    EXPECT_EXIT(
        {
            bool seen = false;
            {
                TEndingSignalsHeld held;
                held.Let([] {});
                ::raise(SIGHUP);
                seen = held.Take() == SIGHUP && held.Take() == 0;
            }
            Expect(seen);
        },
        testing::ExitedWithCode(0), "");
}

TEST(EndingSignalsHeld, ASignalIgnoredOnPurposeStaysIgnored) {
    EXPECT_EXIT(
        {
            std::signal(SIGHUP, SIG_IGN);
            TEndingSignalsHeld held;
            ::raise(SIGHUP);
            bool ran = false;
            const int taken = held.Let([&] { ran = true; });
            Expect(taken == 0 && ran);
        },
        testing::ExitedWithCode(0), "");
}

TEST(EndingSignalsHeld, AReaderThatWentAwayMakesWritesFailNotTheProcessEnd) {
    EXPECT_EXIT(
        {
            int ends[2];
            if (::pipe(ends) != 0) {
                Expect(false);
            }
            ::close(ends[0]);
            TEndingSignalsHeld held;
            const ssize_t written = ::write(ends[1], "x", 1);
            Expect(written < 0 && errno == EPIPE);
        },
        testing::ExitedWithCode(0), "");
}

TEST(PrivateFolder, IsOwnersOnlyAndGoesWithEverythingInIt) {
    std::filesystem::path path;
    {
        TPrivateFolder folder;
        path = folder.Path();
        const auto permissions = std::filesystem::status(path).permissions();
        EXPECT_EQ(permissions & std::filesystem::perms::all, std::filesystem::perms::owner_all);
        std::filesystem::create_directory(path / "inner");
        std::ofstream(path / "inner" / "picture.png") << "bytes";
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

namespace {

// A folder of the test's own, gone with everything in it at the end (links not followed).
class TBase {
public:
    TBase() {
        std::string pattern = (fs::temp_directory_path() / "private-folder-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        EXPECT_FALSE(path_.empty());
    }
    ~TBase() { fs::remove_all(path_); }
    TBase(const TBase&) = delete;
    TBase& operator=(const TBase&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

unsigned long long StartOf(const std::string& process) {
    std::ifstream file("/proc/" + process + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) {
        fields >> field;
    }
    return std::stoull(field);
}

std::string PidNamespace() {
    const std::string link = fs::read_symlink("/proc/self/ns/pid").string(); // "pid:[N]"
    return link.substr(5, link.size() - 6);
}

// The start of a folder's name for the process `pid` started at `start`.
std::string NameFor(pid_t pid, unsigned long long start, const std::string& space) {
    return "TestProgramConsole-" + std::to_string(pid) + "-" + std::to_string(start) + "-" + space +
           "-";
}

// The name a run of a process that has ended would have given its folder.
std::string DeadRunsName() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    const unsigned long long start = StartOf(std::to_string(child)); // a zombie until reaped
    ::waitpid(child, nullptr, 0);
    return NameFor(child, start, PidNamespace());
}

void MakeFolder(const fs::path& path, fs::perms mode = fs::perms::owner_all) {
    fs::create_directory(path);
    fs::permissions(path, mode);
}

// Something the removal must not reach through a link: a folder with a file.
fs::path Outside(const fs::path& base) {
    const fs::path outside = base / "outside";
    MakeFolder(outside);
    std::ofstream(outside / "keep") << "kept";
    return outside;
}

} // namespace

TEST(PrivateFolder, IsNamedAfterItsProcessAndItsStart) {
    const TBase base;
    const TPrivateFolder folder(base.Path().string());
    const std::string name = fs::path(folder.Path()).filename().string();
    const std::string owner = NameFor(::getpid(), StartOf("self"), PidNamespace());
    EXPECT_TRUE(name.starts_with(owner)) << name << " for " << owner;
    EXPECT_EQ(name.size(), owner.size() + 6) << name;
    EXPECT_EQ(fs::path(folder.Path()).parent_path(), base.Path());
}

// Only this program's own folders, named exactly as it names them, of a process that has
// ended (or whose id another process has now), in this pid namespace, real folders of this
// user with mode 0700: those are removed with everything in them, links inside removed and
// never followed; anything else is left as it is.
TEST(PrivateFolder, TheFoldersOfKilledRunsAreRemovedAndNothingElse) {
    const TBase base;
    const fs::path outside = Outside(base.Path());
    const std::string dead = DeadRunsName();
    const std::string space = PidNamespace();
    const unsigned long long ownStart = StartOf("self");
    const TPrivateFolder live(base.Path().string());
    const std::string deadPid = dead.substr(19, dead.find('-', 19) - 19);
    const std::string deadRest = dead.substr(19 + deadPid.size());

    struct Case {
        std::string name;
        enum { Folder, Link, File } kind;
        fs::perms mode;
        bool removed;
    };
    const std::vector<Case> cases = {
        {dead + "aB3dE9", Case::Folder, fs::perms::owner_all, true},
        {NameFor(::getpid(), ownStart + 1, space) + "reUSed", Case::Folder, fs::perms::owner_all,
         true},
        {NameFor(::getpid(), ownStart, space) + "mYoWn1", Case::Folder, fs::perms::owner_all,
         false},
        {NameFor(std::stoi(deadPid), std::stoull(deadRest.substr(1)), space + "7") + "othrNs",
         Case::Folder, fs::perms::owner_all, false},
        {dead + "open00", Case::Folder,
         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
             fs::perms::others_read | fs::perms::others_exec,
         false},
        {dead + "LnK123", Case::Link, fs::perms::owner_all, false},
        {dead + "FiLe12", Case::File, fs::perms::owner_read | fs::perms::owner_write, false},
        {dead + "abcde", Case::Folder, fs::perms::owner_all, false},
        {dead + "abcdefg", Case::Folder, fs::perms::owner_all, false},
        {dead + "abc-ef", Case::Folder, fs::perms::owner_all, false},
        {dead + "abcdef.old", Case::Folder, fs::perms::owner_all, false},
        {"TestProgramConsole-0" + deadPid + deadRest + "zero00", Case::Folder, fs::perms::owner_all,
         false},
        {"TestProgramConsoleX-" + deadPid + deadRest + "other0", Case::Folder, fs::perms::owner_all,
         false},
        {"TestProgramConsole-" + deadPid + "-" + std::to_string(ownStart) + "-abcdef", Case::Folder,
         fs::perms::owner_all, false},
    };
    for (const Case& c : cases) {
        const fs::path path = base.Path() / c.name;
        if (c.kind == Case::Link) {
            fs::create_directory_symlink(outside, path);
        } else if (c.kind == Case::File) {
            std::ofstream(path) << "a file";
        } else {
            MakeFolder(path, c.mode);
            // What a run's children leave, and links out of it.
            std::ofstream(path / "TTest.TestA@96.png") << "png";
            MakeFolder(path / "inner");
            std::ofstream(path / "inner" / "file") << "inner";
            fs::create_symlink(outside / "keep", path / "toAFile");
            fs::create_directory_symlink(outside, path / "inner" / "toAFolder");
        }
    }

    RemoveStalePrivateFolders(base.Path().string());

    for (const Case& c : cases) {
        EXPECT_EQ(!fs::exists(fs::symlink_status(base.Path() / c.name)), c.removed) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(live.Path())) << "a live run's folder";
    std::ifstream kept(outside / "keep");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(outside)));
}

// Another user's folder, named as a killed run's would be, is not ours to remove.
TEST(PrivateFolder, AnotherUsersFolderIsLeft) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give a folder to another user";
    }
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const TBase base;
    const fs::path folder = base.Path() / (DeadRunsName() + "NobOdy");
    MakeFolder(folder);
    std::ofstream(folder / "picture.png") << "png";
    ASSERT_EQ(::lchown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    RemoveStalePrivateFolders(base.Path().string());
    EXPECT_TRUE(fs::exists(folder / "picture.png"));
}
