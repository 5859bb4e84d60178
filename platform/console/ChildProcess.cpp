#include "platform/console/ChildProcess.h"

#include "platform/system/SignalMask.h"
#include "platform/system/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// A build with AddressSanitizer checks for leaks at exit, which a forked child skips: it
// checks them itself.
#if defined(__SANITIZE_ADDRESS__)
#define CHILD_CHECKS_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define CHILD_CHECKS_LEAKS 1
#endif
#endif
#ifdef CHILD_CHECKS_LEAKS
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace TextTestRunner {

namespace {

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

void CloseQuietly(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Signals a child gets at their default action, caught here or not, unless the process was
// started with them ignored: it is to be ended by them.
constexpr int DefaultSignals[] = {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT};

// The forked child: set up as posix_spawn below sets up a started one (standard input on
// /dev/null, the pipes as output and error, no other descriptor, the signals a new program
// would have: those the process was started with ignored still ignored, the other ending
// ones at their default; nothing blocked, the child's environment), then the program's own entry,
// and its exit code as the process's, as main's return would give it. Its output flushed, it ends
// with _exit, as a forked child that does not exec should: the exit handlers and static objects it
// would run are mostly the parent's copies (Qt's, fontconfig's, the libraries'), and running them
// writes, so copies, pages shared with the parent (a seventh of a child's page faults). An
// exception the entry lets out ends the child as it would end a started program (std::terminate),
// and never reaches the parent's frames below.
[[noreturn]] void RunForked(TChildEntry entry, const std::vector<std::string>& arguments,
                            std::vector<char*>& environment, const TIgnoredSignals& ignored,
                            int out, int err) noexcept {
    const int input = ::open("/dev/null", O_RDONLY);
    if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        ::_exit(127);
    }
    if (::close_range(3, ~0U, 0) != 0) {
        const long most = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
        for (int fd = 3; fd < most; ++fd) {
            ::close(fd);
        }
    }
    // The signals the parent's run catches or ignores; others are as the program's loading
    // left them (a sanitizer's handlers), as in a program started anew.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction ignore = byDefault;
    ignore.sa_handler = SIG_IGN;
    for (const int signal : DefaultSignals) {
        ::sigaction(signal, ignored.Has(signal) ? &ignore : &byDefault, nullptr);
    }
    ::sigaction(SIGCHLD, &byDefault, nullptr);
    // Nothing held for the rest of the child's life.
    const sys::TSignalMask unblocked(SIG_SETMASK, sys::SignalSet({}));
    environ = environment.data();
    const int code = entry(arguments);
    std::fflush(nullptr);
#ifdef CHILD_CHECKS_LEAKS
    __lsan_do_leak_check();
#endif
    ::_exit(code);
}

} // namespace

TIgnoredSignals::TIgnoredSignals(std::initializer_list<int> ignored) {
    for (const int signal : ignored) {
        if (signal > 0 && signal < 64) {
            mask_ |= std::uint64_t{1} << signal;
        }
    }
}

TIgnoredSignals TIgnoredSignals::Now() {
    TIgnoredSignals ignored;
    for (const int signal : DefaultSignals) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
            now.sa_handler == SIG_IGN) {
            ignored.mask_ |= std::uint64_t{1} << signal;
        }
    }
    return ignored;
}

bool TIgnoredSignals::Has(int signal) const {
    return signal > 0 && signal < 64 && (mask_ >> signal & 1) != 0;
}

namespace {

void MakePipes(int (&out)[2], int (&err)[2]) {
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        for (int fd : {out[0], out[1], err[0], err[1]}) {
            CloseQuietly(fd);
        }
        throw sys::Exception(std::string("Cannot make a pipe for a child process: ") +
                             std::strerror(error) + ".");
    }
}

// Signals blocked here, or ignored by the run itself (SIGPIPE while it holds a private
// folder), must not stay so in the child, which is to be ended by them. Those the process
// was started with ignored are left out: the child inherits them ignored (a run never
// catches a signal it found ignored, which exec would reset).
void SetSpawnSignals(posix_spawnattr_t& attributes, const TIgnoredSignals& ignored) {
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : DefaultSignals) {
        if (!ignored.Has(signal)) {
            sigaddset(&defaults, signal);
        }
    }
    const sigset_t none = sys::SignalSet({});
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

} // namespace

TChildProcess::TChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment,
                             const TIgnoredSignals& ignored, TChildEntry entry) {
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    MakePipes(out, err);
    if (entry) {
        Fork(entry, arguments, environment, ignored, out, err);
    } else {
        Spawn(program, arguments, environment, ignored, out, err);
    }
}

void TChildProcess::Spawn(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment,
                          const TIgnoredSignals& ignored, int (&out)[2], int (&err)[2]) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // dup2 leaves the new descriptors without close-on-exec; the pipes' own ends keep it.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    SetSpawnSignals(attributes, ignored);

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = environment;
    const std::vector<char*> argvPointers = Pointers(argv);
    const std::vector<char*> envpPointers = Pointers(envp);
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes,
                                      argvPointers.data(), envpPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    KeepParentEnds(out, err, spawned, "Cannot start " + program + ": ");
}

void TChildProcess::Fork(TChildEntry entry, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment,
                         const TIgnoredSignals& ignored, int (&out)[2], int (&err)[2]) {
    // Made before the fork: the child allocates nothing it does not need.
    std::vector<std::string> envp = environment;
    std::vector<char*> envpPointers = Pointers(envp);
    // What waits in C's buffers would otherwise be written twice (the C++ streams' own
    // buffers are the program's to flush: see TChildEntry).
    std::fflush(nullptr);
    // Every signal held across the fork, as posix_spawn does: none may reach the child's
    // copy of our handlers, which would tell our loop of a signal sent to the child.
    sys::TSignalMask held(SIG_SETMASK, sys::AllSignals());
    pid_ = ::fork();
    if (pid_ == 0) {
        RunForked(entry, arguments, envpPointers, ignored, out[1], err[1]); // unblocks them
    }
    const int error = pid_ < 0 ? errno : 0;
    held.Restore();
    KeepParentEnds(out, err, error, "Cannot start a child process: ");
}

void TChildProcess::KeepParentEnds(int (&out)[2], int (&err)[2], int error,
                                   const std::string& failure) {
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (error != 0) {
        CloseQuietly(out_);
        CloseQuietly(err_);
        pid_ = -1;
        throw sys::Exception(failure + std::strerror(error) + ".");
    }
    for (const int fd : {out_, err_}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
}

TChildProcess::~TChildProcess() {
    CloseQuietly(out_);
    CloseQuietly(err_);
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
    }
}

void TChildProcess::Read(int fd, std::string& text) {
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            CloseQuietly(fd == out_ ? out_ : err_);
        }
        return;
    }
}

void TChildProcess::Signal(int signal) const {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, signal);
    }
}

void TChildProcess::CloseStreams() {
    CloseQuietly(out_);
    CloseQuietly(err_);
}

bool TChildProcess::TryReap() {
    if (!ended_ && pid_ > 0) {
        const pid_t reaped = ::waitpid(pid_, &status_, WNOHANG);
        ended_ = reaped == pid_;
    }
    return ended_;
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) {
        return "exited with code " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::sigabbrev_np(signal);
        const char* description = ::strsignal(signal);
        return "was killed by signal " +
               (name ? "SIG" + std::string(name) : std::to_string(signal)) +
               (description ? " (" + std::string(description) + ")" : std::string());
    }
    return "ended with status " + std::to_string(status);
}

} // namespace TextTestRunner
