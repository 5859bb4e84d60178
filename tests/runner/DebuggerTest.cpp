// Break on failures stops only under a debugger: the tracer is read from /proc and named
// by its process, so strace or a profiler never gets a SIGTRAP that would kill the run.

#include "platform/system/Debugger.h"
#include "tests/common/ParamNames.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tracer is read from the process status text: its TracerPid line, a number; 0 for none.
struct TTracerCase {
    const char* description;
    std::string status;
    long tracer;
};

class TracerStatus : public ::testing::TestWithParam<TTracerCase> {};

TEST_P(TracerStatus, IsReadFromTheTracerPidLine) {
    EXPECT_EQ(sys::TracerPid(GetParam().status), GetParam().tracer);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TracerStatus,
    ::testing::Values(TTracerCase{"no tracer", "Name:\tprog\nState:\tS\nTracerPid:\t0\nUid:\t0\n",
                                  0},
                      TTracerCase{"a tracer", "Name:\tprog\nTracerPid:\t4242\nUid:\t0\n", 4242},
                      TTracerCase{"last line without newline", "Name:\tprog\nTracerPid:  17", 17},
                      TTracerCase{"no such line", "Name:\tprog\nUid:\t0\n", 0},
                      TTracerCase{"empty text", "", 0},
                      TTracerCase{"not a number", "TracerPid:\tnone\n", 0},
                      TTracerCase{"a negative number", "TracerPid:\t-3\n", 0},
                      TTracerCase{"only inside another line", "Name:\tTracerPid: 5\n", 0}),
    testnames::ByDescription());
struct TNameCase {
    const char* description;
    std::string comm;
    bool debugger;
};

class TracerName : public ::testing::TestWithParam<TNameCase> {};

TEST_P(TracerName, IsADebuggerOnlyWhenNamedLikeOne) {
    EXPECT_EQ(sys::IsDebuggerName(GetParam().comm), GetParam().debugger);
}

INSTANTIATE_TEST_SUITE_P(
    Names, TracerName,
    ::testing::Values(TNameCase{"gdb", "gdb\n", true}, TNameCase{"lldb", "lldb\n", true},
                      TNameCase{"gdbserver", "gdbserver\n", true},
                      TNameCase{"versioned lldb server", "lldb-server-14\n", true},
                      TNameCase{"versioned gdb", "gdb-12.1", true},
                      TNameCase{"strace", "strace\n", false},
                      TNameCase{"ltrace", "ltrace\n", false}, TNameCase{"perf", "perf\n", false},
                      TNameCase{"valgrind", "valgrind\n", false},
                      TNameCase{"a name that starts like one", "gdbus\n", false},
                      TNameCase{"empty", "", false}),
    testnames::ByDescription());

// A real tracer: a child process named NAME seizes this process (no stop), and the answer
// is read while it is attached. Skipped where the system forbids tracing.
class RealTracer : public ::testing::TestWithParam<TNameCase> {};

TEST_P(RealTracer, IsNamedByItsProcess) {
    // Yama may allow only a tracer the tracee names.
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    int attached[2];
    int release[2];
    ASSERT_EQ(pipe(attached), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t tracee = getpid();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls here: the parent has threads.
        close(release[1]); // so that the parent's close ends the wait below
        close(attached[0]);
        prctl(PR_SET_NAME, GetParam().comm.c_str(), 0, 0, 0);
        const char ok = ptrace(PTRACE_SEIZE, tracee, nullptr, nullptr) == 0 ? 'y' : 'n';
        (void)!write(attached[1], &ok, 1);
        char byte;
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    close(attached[1]);
    close(release[0]);
    char ok = 'n';
    (void)!read(attached[0], &ok, 1);
    const bool debugger = ok == 'y' && sys::DebuggerAttached();
    close(release[1]); // the tracer ends, and detaches with it
    close(attached[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (ok != 'y') {
        GTEST_SKIP() << "this system does not allow tracing";
    }
    EXPECT_EQ(debugger, GetParam().debugger);
}

INSTANTIATE_TEST_SUITE_P(Tracers, RealTracer,
                         ::testing::Values(TNameCase{"gdb", "gdb", true},
                                           TNameCase{"strace", "strace", false}),
                         testnames::ByDescription());

} // namespace
