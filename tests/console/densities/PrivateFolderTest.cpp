// The signals a run with a private pictures folder holds back: one that came while held is
// taken instead of the children's run, one ignored on purpose (nohup) stays ignored, and a
// reader of the output that went away makes writes fail instead of ending the process
// with the folder left behind. Each case runs in a child process of its own, since it
// changes the process's signal state.

#include "platform/console/PrivateFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using TextTestRunner::TEndingSignalsHeld;
using TextTestRunner::TPrivateFolder;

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
