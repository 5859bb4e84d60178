#include "platform/console/ChildRun.h"

#include "platform/console/ChildProcess.h"
#include "platform/console/EventReader.h"
#include "platform/system/SignalMask.h"
#include "platform/system/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TextTestRunner {

namespace {

using TClock = std::chrono::steady_clock;

// What a child may say on standard error that the parent keeps; the rest is cut.
constexpr std::size_t MaxErrorText = 64 * 1024;
// How long the streams of a child that has ended are still read: a process it started may
// hold them open for ever.
constexpr std::chrono::milliseconds StreamGrace(1000);
// How often the loop looks for children that ended, should their SIGCHLD not wake it.
constexpr std::chrono::milliseconds ReapInterval(100);

// The signal handlers' only way out: the signal's number down a pipe the loop polls. SIGCHLD
// comes the same way, so the loop wakes the moment a child ends (its streams close a little
// before it can be reaped) and the next child starts then, not at the next tick.
int signalPipe[2] = {-1, -1};

void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// Catches the ending signals while it lives, and puts the old handlers back. Those it catches
// are let through meanwhile, even when the caller holds them back (a run with a private
// folder): they are let through only once caught, and held again before the old handlers
// are back, so that none meets its default action in between and ends the process with the
// folder left behind.
class TSignalCatcher {
public:
    TSignalCatcher() {
        // With SIGCHLD ignored (inherited so from whoever started us), the system reaps the
        // children itself and waitpid never reports them: the run would wait for ever.
        struct sigaction reap {};
        reap.sa_handler = SIG_DFL;
        sigemptyset(&reap.sa_mask);
        ::sigaction(SIGCHLD, &reap, &oldChild_);
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            signalPipe[0] = signalPipe[1] = -1;
            return; // the loop falls back to looking for ended children at intervals
        }
        reap.sa_handler = OnSignal;
        reap.sa_flags = SA_RESTART | SA_NOCLDSTOP;
        ::sigaction(SIGCHLD, &reap, nullptr);
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        sigset_t caught;
        sigemptyset(&caught);
        for (std::size_t i = 0; i < std::size(Signals); ++i) {
            ::sigaction(Signals[i], nullptr, &old_[i]);
            // A signal ignored on purpose (a job started in the background by a script)
            // stays ignored.
            if (old_[i].sa_handler != SIG_IGN) {
                ::sigaction(Signals[i], &action, nullptr);
                sigaddset(&caught, Signals[i]);
            }
        }
        letThrough_.emplace(SIG_UNBLOCK, caught);
    }
    ~TSignalCatcher() {
        ::sigaction(SIGCHLD, &oldChild_, nullptr);
        if (signalPipe[0] < 0) {
            return;
        }
        letThrough_.reset();
        for (std::size_t i = 0; i < std::size(Signals); ++i) {
            ::sigaction(Signals[i], &old_[i], nullptr);
        }
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
    TSignalCatcher(const TSignalCatcher&) = delete;
    TSignalCatcher& operator=(const TSignalCatcher&) = delete;
    int Fd() const { return signalPipe[0]; }
    // True when a child's end wakes the loop, so it need not look at short intervals.
    bool WakesOnChildEnd() const { return signalPipe[0] >= 0; }
    // Empties the pipe; the first ending signal caught, or 0 when only children ended.
    int Caught() const {
        int ending = 0;
        unsigned char bytes[64];
        ssize_t count = 0;
        while ((count = ::read(signalPipe[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < count && ending == 0; ++i) {
                if (bytes[i] != SIGCHLD) {
                    ending = bytes[i];
                }
            }
        }
        return ending;
    }

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction old_[std::size(Signals)]{};
    struct sigaction oldChild_ {};
    std::optional<sys::TSignalMask> letThrough_; // the caught signals, unblocked
};

struct TRunning {
    std::size_t Job = 0;
    std::unique_ptr<TChildProcess> Child;
    std::unique_ptr<TEventReader> Reader;
    TClock::time_point Start;
    std::optional<TClock::time_point> Ended; // when it was reaped
    bool TimedOut = false;
    bool KilledForReport = false;
};

std::string Seconds(std::chrono::milliseconds time) {
    // Shortest form, the same under every locale: "1.5 s", "30 s".
    char text[32];
    const auto written =
        std::to_chars(text, text + sizeof text, static_cast<double>(time.count()) / 1000.0);
    return std::string(text, written.ptr) + " s";
}

// The child's own sentence, without its full stop: ours follows.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '.' || line.back() == ' ')) {
        line.pop_back();
    }
    return line.empty() ? std::string("it said nothing on standard error") : line;
}

// Turns how the child ended into its record: the problem, if any, and its unfinished tests as
// a broken run's are (ConcludeBrokenRun).
void Conclude(TRunning& running, const TChildJob& job, TestFramework::TRunRecord& result) {
    running.Reader->Finish();
    const int status = running.Child->Status();
    const bool exited = WIFEXITED(status);
    const int code = exited ? WEXITSTATUS(status) : -1;
    const std::string run =
        result.Density > 0 ? "the run at " + std::to_string(result.Density) + " dpi" : "the run";
    const bool complete = job.Listing ? running.Reader->Listed() : running.Reader->Done();
    std::string problem;
    if (running.TimedOut) {
        problem = run + " exceeded the time-out of " + Seconds(*job.Timeout) + " and was killed";
    } else if (running.Reader->Malformed()) {
        problem = run + " wrote a malformed report (" + running.Reader->Problem() + ")";
    } else if (!complete && exited && code == 2) {
        result.BadUsage = true;
        problem = run + " could not start: " + FirstLine(result.Errors);
    } else if (!complete) {
        problem = run + " " + DescribeStatus(status) + " before it finished";
    } else if (!exited || (code != 0 && code != 1)) {
        problem = run + " " + DescribeStatus(status) + " after its last test";
    }
    if (problem.empty()) {
        return;
    }
    result.Problem = problem;
    result.Problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
    result.Problem += '.';
    TestFramework::ConcludeBrokenRun(result, running.Reader->Running());
}

} // namespace

TChildRunOutcome RunChildren(const std::vector<TChildJob>& jobs,
                             const TChildRunSettings& settings) {
    TChildRunOutcome outcome;
    outcome.Results.resize(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        outcome.Results[i].Density = jobs[i].Density;
    }
    // Before the catcher below, which is no part of what the children are to inherit.
    const TIgnoredSignals ignored = settings.Ignored ? *settings.Ignored : TIgnoredSignals::Now();
    const TSignalCatcher signals;
    std::vector<TRunning> running;
    std::size_t next = 0;
    const std::size_t limit = static_cast<std::size_t>(std::max(1, settings.Jobs));

    while (next < jobs.size() || !running.empty()) {
        while (running.size() < limit && next < jobs.size()) {
            TRunning started;
            started.Job = next;
            started.Start = TClock::now();
            started.Reader = std::make_unique<TEventReader>(outcome.Results[next]);
            if (settings.OnEvent) {
                started.Reader->OnLine = [&settings, job = next](std::string_view line) {
                    settings.OnEvent(job, line);
                };
            }
            started.Child =
                std::make_unique<TChildProcess>(settings.Program, jobs[next].Arguments,
                                                jobs[next].Environment, ignored, settings.Entry);
            running.push_back(std::move(started));
            ++next;
        }

        // Wait for output, an ending child, a deadline or a signal.
        std::vector<pollfd> fds;
        if (signals.Fd() >= 0) {
            fds.push_back({signals.Fd(), POLLIN, 0});
        }
        auto wait = std::chrono::milliseconds(-1);
        const auto now = TClock::now();
        for (const TRunning& child : running) {
            for (const int fd : {child.Child->Output(), child.Child->Errors()}) {
                if (fd >= 0) {
                    fds.push_back({fd, POLLIN, 0});
                }
            }
            // SIGCHLD wakes the loop when a child ends; the interval is only a safety net.
            std::chrono::milliseconds left = ReapInterval;
            if (child.Child->Output() < 0 && child.Child->Errors() < 0) {
                if (!signals.WakesOnChildEnd()) {
                    left = std::chrono::milliseconds(5); // it is ending: reap it soon
                }
            } else if (child.Ended) {
                left = std::max(
                    std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(*child.Ended + StreamGrace - now));
            } else if (const auto& timeout = jobs[child.Job].Timeout; timeout && !child.TimedOut) {
                left = std::min(left, std::max(std::chrono::milliseconds(0),
                                               std::chrono::ceil<std::chrono::milliseconds>(
                                                   child.Start + *timeout - now)));
            }
            if (left.count() >= 0 && (wait.count() < 0 || left < wait)) {
                wait = left;
            }
        }
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR) {
            throw sys::Exception("Cannot wait for the child processes.");
        }
        if (signals.Fd() >= 0) {
            if (const int signal = signals.Caught()) {
                outcome.Interrupted = signal;
                break;
            }
        }

        for (TRunning& child : running) {
            TestFramework::TRunRecord& result = outcome.Results[child.Job];
            if (child.Child->Output() >= 0) {
                std::string bytes;
                child.Child->Read(child.Child->Output(), bytes);
                if (!child.KilledForReport && !child.Reader->Feed(bytes)) {
                    // Nothing it says from here on can be trusted; its run ends now.
                    child.KilledForReport = true;
                    child.Child->Signal(SIGKILL);
                }
            }
            if (child.Child->Errors() >= 0) {
                std::string bytes;
                child.Child->Read(child.Child->Errors(), bytes);
                result.Errors.append(bytes, 0,
                                     MaxErrorText - std::min(MaxErrorText, result.Errors.size()));
            }
            if (!child.Ended && child.Child->TryReap()) {
                child.Ended = TClock::now();
            }
            const auto& timeout = jobs[child.Job].Timeout;
            if (timeout && !child.TimedOut && !child.Ended &&
                TClock::now() - child.Start >= *timeout) {
                child.TimedOut = true;
                child.Child->Signal(SIGKILL);
            }
            if (child.Ended && TClock::now() - *child.Ended >= StreamGrace) {
                child.Child->CloseStreams();
            }
        }
        // A child is done once it has ended and its streams are read to their end.
        std::erase_if(running, [&](TRunning& child) {
            if (child.Child->Output() >= 0 || child.Child->Errors() >= 0 ||
                !child.Child->TryReap()) {
                return false;
            }
            Conclude(child, jobs[child.Job], outcome.Results[child.Job]);
            return true;
        });
    }

    if (outcome.Interrupted != 0) {
        // Ask each child to end and clean up; whatever has not ended after the grace is killed.
        // A child that inherited SIGTERM ignored gets the signal that was caught instead: not
        // ignored here, so not by the child either.
        const int ending = ignored.Has(SIGTERM) ? outcome.Interrupted : SIGTERM;
        for (TRunning& child : running) {
            child.Child->Signal(ending);
        }
        const auto deadline = TClock::now() + settings.Grace;
        for (TRunning& child : running) {
            while (!child.Child->TryReap() && TClock::now() < deadline) {
                ::usleep(5000);
            }
        }
        running.clear(); // kills and reaps the rest
    }
    return outcome;
}

} // namespace TextTestRunner
