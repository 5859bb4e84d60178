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

// The children of one call of RunChildren, its state kept once: the jobs not yet started,
// those running, and their records.
class TChildRunner {
public:
    TChildRunner(const std::vector<TChildJob>& jobs, const TChildRunSettings& settings)
        : jobs_(jobs)
        , settings_(settings)
        // Before the catcher, which is no part of what the children are to inherit.
        , ignored_(settings.Ignored ? *settings.Ignored : TIgnoredSignals::Now())
        , limit_(static_cast<std::size_t>(std::max(1, settings.Jobs))) {
        outcome_.Results.resize(jobs.size());
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            outcome_.Results[i].Density = jobs[i].Density;
        }
    }

    TChildRunOutcome Run() {
        const TSignalCatcher signals;
        while (next_ < jobs_.size() || !running_.empty()) {
            StartChildren();
            Wait(signals);
            if (signals.Fd() >= 0) {
                if (const int signal = signals.Caught()) {
                    outcome_.Interrupted = signal;
                    break;
                }
            }
            for (TRunning& child : running_) {
                Serve(child);
            }
            // A child is done once it has ended and its streams are read to their end.
            std::erase_if(running_, [&](TRunning& child) {
                if (child.Child->Output() >= 0 || child.Child->Errors() >= 0 ||
                    !child.Child->TryReap()) {
                    return false;
                }
                Conclude(child, jobs_[child.Job], outcome_.Results[child.Job]);
                return true;
            });
        }
        if (outcome_.Interrupted != 0) {
            EndAll();
        }
        return std::move(outcome_);
    }

private:
    // Up to the limit of children at once.
    void StartChildren() {
        while (running_.size() < limit_ && next_ < jobs_.size()) {
            TRunning started;
            started.Job = next_;
            started.Start = TClock::now();
            started.Reader = std::make_unique<TEventReader>(outcome_.Results[next_]);
            if (settings_.OnEvent) {
                started.Reader->OnLine = [this, job = next_](std::string_view line) {
                    settings_.OnEvent(job, line);
                };
            }
            const TChildJob& job = jobs_[next_];
            started.Child = std::make_unique<TChildProcess>(
                settings_.Program, job.Arguments, job.Environment, ignored_, settings_.Entry);
            running_.push_back(std::move(started));
            ++next_;
        }
    }

    // How long the child may be left alone: until its stream grace or its time-out ends; -1
    // for as long as it takes.
    std::chrono::milliseconds Patience(const TRunning& child, bool wakesOnChildEnd,
                                       TClock::time_point now) const {
        // SIGCHLD wakes the loop when a child ends; the interval is only a safety net.
        std::chrono::milliseconds left = ReapInterval;
        const auto until = [&](TClock::time_point when) {
            return std::max(std::chrono::milliseconds(0),
                            std::chrono::ceil<std::chrono::milliseconds>(when - now));
        };
        if (child.Child->Output() < 0 && child.Child->Errors() < 0) {
            if (!wakesOnChildEnd) {
                left = std::chrono::milliseconds(5); // it is ending: reap it soon
            }
        } else if (child.Ended) {
            left = until(*child.Ended + StreamGrace);
        } else if (const auto& timeout = jobs_[child.Job].Timeout; timeout && !child.TimedOut) {
            left = std::min(left, until(child.Start + *timeout));
        }
        return left;
    }

    // Waits for output, an ending child, a deadline or a signal.
    void Wait(const TSignalCatcher& signals) const {
        std::vector<pollfd> fds;
        if (signals.Fd() >= 0) {
            fds.push_back({signals.Fd(), POLLIN, 0});
        }
        auto wait = std::chrono::milliseconds(-1);
        const auto now = TClock::now();
        for (const TRunning& child : running_) {
            for (const int fd : {child.Child->Output(), child.Child->Errors()}) {
                if (fd >= 0) {
                    fds.push_back({fd, POLLIN, 0});
                }
            }
            const std::chrono::milliseconds left = Patience(child, signals.WakesOnChildEnd(), now);
            if (left.count() >= 0 && (wait.count() < 0 || left < wait)) {
                wait = left;
            }
        }
        if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) < 0 && errno != EINTR) {
            throw sys::Exception("Cannot wait for the child processes.");
        }
    }

    // Reads what the child wrote, reaps it once it ended, and kills it past its time-out.
    void Serve(TRunning& child) {
        TestFramework::TRunRecord& result = outcome_.Results[child.Job];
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
        const auto& timeout = jobs_[child.Job].Timeout;
        if (timeout && !child.TimedOut && !child.Ended && TClock::now() - child.Start >= *timeout) {
            child.TimedOut = true;
            child.Child->Signal(SIGKILL);
        }
        if (child.Ended && TClock::now() - *child.Ended >= StreamGrace) {
            child.Child->CloseStreams();
        }
    }

    // Asks each child to end and clean up; whatever has not ended after the grace is killed.
    // A child that inherited SIGTERM ignored gets the signal that was caught instead: not
    // ignored here, so not by the child either.
    void EndAll() {
        const int ending = ignored_.Has(SIGTERM) ? outcome_.Interrupted : SIGTERM;
        for (TRunning& child : running_) {
            child.Child->Signal(ending);
        }
        const auto deadline = TClock::now() + settings_.Grace;
        for (TRunning& child : running_) {
            while (!child.Child->TryReap() && TClock::now() < deadline) {
                ::usleep(5000);
            }
        }
        running_.clear(); // kills and reaps the rest
    }

    const std::vector<TChildJob>& jobs_;
    const TChildRunSettings& settings_;
    const TIgnoredSignals ignored_;
    const std::size_t limit_;
    TChildRunOutcome outcome_;
    std::vector<TRunning> running_;
    std::size_t next_ = 0; // the next job to start
};

} // namespace

TChildRunOutcome RunChildren(const std::vector<TChildJob>& jobs,
                             const TChildRunSettings& settings) {
    return TChildRunner(jobs, settings).Run();
}

} // namespace TextTestRunner
