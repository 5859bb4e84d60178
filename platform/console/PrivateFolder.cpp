/*
 * Makes a scratch folder that goes with its owner, and a guard that keeps ending signals from
 * cutting its removal short. The guard changes the signal mask of the thread that makes it, and
 * Let opens a window with the earlier mask around one piece of work. Destruction in reverse order
 * removes the folder first; only then does the old mask return and a pending signal act.
 */
#include "platform/console/PrivateFolder.h"

#include "platform/system/SysUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace TextTestRunner {

namespace {

sigset_t EndingSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

} // namespace

TPrivateFolder::TPrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    // Trailing slashes go, but a lone "/" keeps its one character.
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    std::string pattern = base + "/TestProgramConsole-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes it 0700, whatever the umask.
    if (::mkdtemp(name.data()) == nullptr) {
        throw sys::Exception("Cannot make a private folder in \"" + base +
                             "\" for the pictures: " + std::strerror(errno) + ".");
    }
    path_ = name.data();
}

TPrivateFolder::~TPrivateFolder() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

TEndingSignalsHeld::TEndingSignalsHeld() {
    const sigset_t signals = EndingSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, &old_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &oldPipe_);
}

TEndingSignalsHeld::~TEndingSignalsHeld() {
    ::sigaction(SIGPIPE, &oldPipe_, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

int TEndingSignalsHeld::Let(const std::function<void()>& work) {
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller had already blocked stays pending for the caller.
        if (sigismember(&pending, signal) != 1 || sigismember(&old_, signal) == 1) {
            continue;
        }
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        // A zero timeout takes the pending signal without waiting.
        const timespec now{};
        siginfo_t info;
        ::sigtimedwait(&only, &info, &now);
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler != SIG_IGN) {
            return signal;
        }
        // Held signals queue even when ignored (nohup): dropped, as it would have been.
    }
    // The guard's mask is saved here and put back on both ways out, return and exception.
    sigset_t held;
    ::pthread_sigmask(SIG_SETMASK, &old_, &held);
    try {
        work();
    } catch (...) {
        ::pthread_sigmask(SIG_SETMASK, &held, nullptr);
        throw;
    }
    ::pthread_sigmask(SIG_SETMASK, &held, nullptr);
    return 0;
}

} // namespace TextTestRunner
