// Closed standard streams are opened on /dev/null, open ones are left as they are: checked
// in a child process, whose descriptors the test may close.

#include "platform/system/StandardStreams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool IsDevNull(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
           status.st_rdev == ::makedev(1, 3);
}

// The child's exit code: a bit for each descriptor that is not as it should be.
int InChild(bool closeInput, bool closeOutput, bool closeError) {
    const pid_t child = ::fork();
    if (child == 0) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0 || ::dup2(pipeEnds[1], 1) < 0) { // an open stdout to keep
            ::_exit(64);
        }
        const bool closed[] = {closeInput, closeOutput, closeError};
        for (int fd = 0; fd <= 2; ++fd) {
            if (closed[fd]) {
                ::close(fd);
            }
        }
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        sys::OpenClosedStandardStreams();
        // Whatever the program opens next must not take one of them.
        const int next = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        int wrong = next <= 2 ? 8 : 0;
        struct stat output {};
        for (int fd = 0; fd <= 2; ++fd) {
            if (closed[fd] ? !IsDevNull(fd) : ::fcntl(fd, F_GETFD) < 0) {
                wrong |= 1 << fd;
            }
        }
        if (!closeOutput && (::fstat(1, &output) != 0 || !S_ISFIFO(output.st_mode))) {
            wrong |= 16; // the pipe given as standard output was replaced
        }
        ::_exit(wrong);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(StandardStreams, ClosedOnesAreOpenedOnDevNullBeforeAnyFileTakesTheirPlace) {
    EXPECT_EQ(InChild(true, true, true), 0);
    EXPECT_EQ(InChild(false, true, false), 0);
    EXPECT_EQ(InChild(true, false, true), 0) << "an open standard output stays what it was";
}

} // namespace
