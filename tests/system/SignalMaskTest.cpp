#include "platform/system/SignalMask.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace {

bool Blocked(int signal) {
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

TEST(SignalMask, HoldsItsSignalsForItsScopeAndPutsBackTheMaskItFound) {
    ASSERT_FALSE(Blocked(SIGUSR1));
    {
        const sys::TSignalMask held(SIG_BLOCK, sys::SignalSet({SIGUSR1, SIGUSR2}));
        EXPECT_TRUE(Blocked(SIGUSR1));
        EXPECT_TRUE(Blocked(SIGUSR2));
        EXPECT_FALSE(sigismember(&held.Previous(), SIGUSR1));
        {
            // An inner change ends with its own scope: the outer hold stays.
            const sys::TSignalMask let(SIG_UNBLOCK, sys::SignalSet({SIGUSR1}));
            EXPECT_FALSE(Blocked(SIGUSR1));
            EXPECT_TRUE(Blocked(SIGUSR2));
        }
        EXPECT_TRUE(Blocked(SIGUSR1));
    }
    EXPECT_FALSE(Blocked(SIGUSR1));
    EXPECT_FALSE(Blocked(SIGUSR2));
}

TEST(SignalMask, RestoredEarlyItLeavesTheMaskAloneAtItsEnd) {
    const sigset_t usr2 = sys::SignalSet({SIGUSR2});
    {
        sys::TSignalMask all(SIG_SETMASK, sys::AllSignals());
        EXPECT_TRUE(Blocked(SIGTERM));
        all.Restore();
        EXPECT_FALSE(Blocked(SIGTERM));
        // Blocked after the restore by someone else: the end of `all` must not undo it.
        ::pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
    }
    EXPECT_TRUE(Blocked(SIGUSR2));
    ::pthread_sigmask(SIG_UNBLOCK, &usr2, nullptr);
}

} // namespace
