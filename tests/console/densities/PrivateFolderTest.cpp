// The signals a run with a private pictures folder holds back: one that came while held is
// taken instead of the children's run (or after it, once), one ignored on purpose (nohup)
// stays ignored, and a reader of the output that went away makes writes fail instead of
// ending the process with the folder left behind. The watch of a run at one density: a
// signal removes the folder and still ends the process by it at once, one ignored stays
// ignored, a handler in place runs first. Each case runs in a child process of its own, since
// it changes the process's signal state. The folder itself: private, gone with
// everything in it, named after its process; and the folders of runs that were killed
// removed by the next, nothing else.

#include "platform/console/PrivateFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using TextTestRunner::RemoveStalePrivateFolders;
using TextTestRunner::TEndingSignalsHeld;
using TextTestRunner::TEndingSignalsWatch;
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

namespace {

// Where the handler of the last case below removes its file, as a report's temporary is
// removed by the writer's own handler.
char handledFile[PATH_MAX];

extern "C" void RemoveHandledFile(int) {
    ::unlink(handledFile);
}

// In a child process of its own, as a run at one density: the signals held, a private
// folder in `base` with a file in it, a watch that removes the folder; then `act`, with the
// signals the process is sent (kill, as a shell sends them, not raise). A watch that ends the
// process never returns from it; one that does not is a failure, after a bound. waitpid's
// status.
int Watched(const fs::path& base, const std::function<void()>& before,
            const std::function<void()>& act) {
    const pid_t child = ::fork();
    if (child == 0) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            std::signal(signal, SIG_DFL); // whatever the test was started with
        }
        if (before) {
            before();
        }
        std::optional<TEndingSignalsHeld> held(std::in_place);
        std::optional<TPrivateFolder> folder(std::in_place, base.string());
        std::ofstream(fs::path(folder->Path()) / "runtime-file") << "x";
        const TEndingSignalsWatch watch(*held, [&] { folder.reset(); });
        act();
        ::sleep(60); // a bound on the failure only: the signal ends the process before it
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

} // namespace

// The run at one density, whose work is in the process: the signal ends it at once, though
// held, the folder removed first.
TEST(EndingSignalsWatch, ASignalRemovesTheFolderAndEndsTheProcessByIt) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        const TBase base;
        const int status = Watched(base.Path(), {}, [&] { ::kill(::getpid(), signal); });
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(fs::is_empty(base.Path()));
    }
}

// SIGINT ignored from the start (a script's `cmd &`): dropped, and the process goes on until
// SIGTERM ends it. Were SIGINT taken, it would end the process first: it is sent first, and
// taken first when both wait.
TEST(EndingSignalsWatch, AnIgnoredSignalStaysIgnored) {
    const TBase base;
    const int status = Watched(
        base.Path(), [] { std::signal(SIGINT, SIG_IGN); },
        [] {
            ::kill(::getpid(), SIGINT);
            ::kill(::getpid(), SIGTERM);
        });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_TRUE(fs::is_empty(base.Path()));
}

// Once the watch has gone, a signal is the hold's again: taken as before, the folder left to
// its owner.
TEST(EndingSignalsWatch, OnceGoneTheSignalsAreTheHoldsAgain) {
    const TBase base;
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGTERM, SIG_DFL);
        TEndingSignalsHeld held;
        const TPrivateFolder folder(base.Path().string());
        {
            const TEndingSignalsWatch watch(held, [] { ::_exit(4); });
        }
        ::kill(::getpid(), SIGTERM);
        const bool kept = fs::is_directory(folder.Path());
        Expect(held.Take() == SIGTERM && kept);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A handler in place runs first, as a report's writer's does for its temporary file; one
// that returns leaves the process to the signal's default action.
TEST(EndingSignalsWatch, AHandlerInPlaceRunsFirstAndTheSignalStillEndsTheProcess) {
    const TBase base;
    const TBase marks;
    const fs::path file = marks.Path() / "handled";
    std::ofstream(file) << "x";
    std::snprintf(handledFile, sizeof handledFile, "%s", file.c_str());
    const int status = Watched(
        base.Path(),
        [] {
            struct sigaction handler {};
            handler.sa_handler = &RemoveHandledFile;
            sigemptyset(&handler.sa_mask);
            ::sigaction(SIGTERM, &handler, nullptr);
        },
        [] { ::kill(::getpid(), SIGTERM); });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_FALSE(fs::exists(file)) << "the handler ran";
    EXPECT_TRUE(fs::is_empty(base.Path()));
}
