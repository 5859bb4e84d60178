#include "platform/console/OutputCapture.h"

#include "platform/console/TerminalText.h"
#include "platform/system/SignalMask.h"
#include "platform/system/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace TextTestRunner {

using namespace TestFramework;

// ---------------------------------------------------------------------------------------
// What is kept

void TKeptOutput::Append(std::string_view bytes) {
    total_ += bytes.size();
    const std::size_t toHead = std::min(bytes.size(), KeptOutputPart - head_.size());
    head_.append(bytes.substr(0, toHead));
    bytes.remove_prefix(toHead);
    if (bytes.size() >= KeptOutputPart) {
        // Only the last part of a long write can stay.
        tail_.assign(bytes.substr(bytes.size() - KeptOutputPart));
        tailStart_ = 0;
        return;
    }
    while (!bytes.empty()) {
        if (tail_.size() < KeptOutputPart) {
            const std::size_t room = std::min(bytes.size(), KeptOutputPart - tail_.size());
            tail_.append(bytes.substr(0, room));
            bytes.remove_prefix(room);
            continue;
        }
        // Full: overwrite the oldest bytes, in at most two stretches.
        const std::size_t stretch = std::min(bytes.size(), KeptOutputPart - tailStart_);
        tail_.replace(tailStart_, stretch, bytes.substr(0, stretch));
        tailStart_ = (tailStart_ + stretch) % KeptOutputPart;
        bytes.remove_prefix(stretch);
    }
}

namespace {

// Text the terminal's escaping leaves as it is: printable ASCII and line breaks, no
// backslash. Most of what tests write; checked faster than it is escaped.
bool PlainText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20 && byte < 0x7f && byte != '\\') || byte == '\n';
    });
}

} // namespace

std::string TKeptOutput::Text() const {
    if (tail_.empty()) {
        return PlainText(head_) ? head_ : TerminalText(head_, true);
    }
    const std::string tail = tail_.substr(tailStart_) + tail_.substr(0, tailStart_);
    const std::uint64_t dropped = total_ - head_.size() - tail.size();
    if (dropped == 0) {
        return TerminalText(head_ + tail, true);
    }
    return TerminalText(head_, true) + "\n[… " + ByteCountText(dropped) + " more not kept …]\n" +
           TerminalText(tail, true);
}

void TKeptOutput::Clear() {
    head_.clear();
    tail_.clear();
    tailStart_ = 0;
    total_ = 0;
}

std::string ByteCountText(std::uint64_t bytes) {
    if (bytes < 1000) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    while (value >= 999.5 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value < 9.95 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

namespace {

// Set by SIGIO: something was written to the pipe since the flag was last cleared.
std::atomic<bool> OutputArrived{false};
std::atomic<bool> CaptureActive{false};
// The capture on now, for RunOwnStream; set and read on the run's thread.
TOutputCapture* ActiveCapture = nullptr;

extern "C" void OnOutputArrived(int) {
    OutputArrived.store(true, std::memory_order_relaxed);
}

// All of `bytes` to `fd`, waiting while a non-blocking one is full; false on an error (a
// reader gone: the run's lines end, the run goes on).
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The run's own bytes on their way to a descriptor the run started with.
struct TProgramSink {
    int Fd = -1;
    std::string Pending;
    bool Failed = false;

    void Write(std::string_view bytes) {
        Pending.append(bytes);
        if (Pending.size() >= 64 * 1024) {
            Flush();
        }
    }
    bool Flush() {
        if (!Pending.empty()) {
            Failed = !WriteAll(Fd, Pending) || Failed;
            Pending.clear();
        }
        return !Failed;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------
// The state of a capture

struct TOutputCapture::TState {
    TProgramSink Out;
    TProgramSink Err;
    int PipeRead = -1;
    int StopFd = -1;
    // Whether a test is running: what the streams take goes to Kept, else to Out or Err.
    bool InTest = false;
    std::mutex Mutex; // guards Kept and Buffer: the drain thread appends too
    TKeptOutput Kept;
    std::atomic<bool> KeptAny{false};
    std::vector<char> Buffer = std::vector<char>(64 * 1024);

    // The last owner is the capture or its drain thread, whichever ends later.
    ~TState() {
        for (const int fd : {PipeRead, StopFd}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // A write through the streams while a test runs: after what the test wrote to the
    // descriptors before it (SIGIO told of it at once), so that the order is the test's.
    void AppendTest(std::string_view bytes) {
        const std::lock_guard lock(Mutex);
        if (OutputArrived.load(std::memory_order_relaxed)) {
            OutputArrived.store(false, std::memory_order_relaxed);
            DrainWaiting();
        }
        Kept.Append(bytes);
        KeptAny.store(true, std::memory_order_relaxed);
    }
    void Deliver(TProgramSink& program, std::string_view bytes) {
        if (InTest) {
            AppendTest(bytes);
        } else {
            program.Write(bytes);
        }
    }
    // Reads at most `limit` bytes of the pipe into Kept; the mutex is held.
    void DrainLocked(std::size_t limit) {
        while (limit > 0) {
            const ssize_t got = ::read(PipeRead, Buffer.data(), std::min(limit, Buffer.size()));
            if (got > 0) {
                Kept.Append(std::string_view(Buffer.data(), static_cast<std::size_t>(got)));
                KeptAny.store(true, std::memory_order_relaxed);
                limit -= static_cast<std::size_t>(got);
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else {
                return; // empty (EAGAIN) or every writer gone
            }
        }
    }
    // What the pipe holds now (not what arrives meanwhile: a process writing without end
    // must not keep the run here); the mutex is held.
    void DrainWaiting() {
        int waiting = 0;
        if (::ioctl(PipeRead, FIONREAD, &waiting) == 0 && waiting > 0) {
            DrainLocked(static_cast<std::size_t>(waiting));
        }
    }
    void DrainNow() {
        const std::lock_guard lock(Mutex);
        DrainWaiting();
    }
    void DrainLoop();
};

void TOutputCapture::TState::DrainLoop() {
    pollfd watched[2] = {{PipeRead, POLLIN, 0}, {StopFd, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            continue; // EINTR
        }
        if (watched[1].revents != 0) {
            return;
        }
        if ((watched[0].revents & POLLIN) == 0) {
            // Every writer gone (the capture ended): nothing more comes but the stop.
            ::poll(&watched[1], 1, -1);
            return;
        }
        std::uint64_t drained = 0;
        if ((watched[0].revents & POLLIN) != 0) {
            const std::lock_guard lock(Mutex);
            const std::uint64_t before = Kept.Total();
            DrainLocked(4 * 1024 * 1024);
            drained = Kept.Total() - before;
        }
        if (drained >= 64 * 1024) {
            continue; // a test writing in bulk: keep the pipe from filling
        }
        // A pause between passes, so that a test writing a line at a time is drained by the
        // run's thread at the test's end, not by a wake-up of this one per line. Cut short by
        // the stop.
        const timespec pause{0, 200'000};
        ::ppoll(&watched[1], 1, &pause, nullptr);
        if (watched[1].revents != 0) {
            return;
        }
    }
}

namespace {

// std::cout's, std::cerr's or std::clog's buffer while capturing, with no buffer of its own:
// each write goes at once where the phase sends it, a test's to what is kept, the run's own to
// its sink (which buffers), so that the order of all writes is the order they were made in
// and a change of phase costs nothing.
class TCaptureBuf : public std::streambuf {
public:
    TCaptureBuf(TOutputCapture::TState& state, TProgramSink& program)
        : state_(state)
        , program_(program) {}

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char byte = traits_type::to_char_type(c);
            state_.Deliver(program_, std::string_view(&byte, 1));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        state_.Deliver(program_, std::string_view(text, static_cast<std::size_t>(count)));
        return count;
    }
    int sync() override { return state_.InTest || program_.Flush() ? 0 : -1; }

private:
    TOutputCapture::TState& state_;
    TProgramSink& program_;
};

// The run's own lines: always to the program's sink, whatever the phase.
class TProgramBuf : public std::streambuf {
public:
    explicit TProgramBuf(TProgramSink& sink)
        : sink_(sink) {}

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            const char byte = traits_type::to_char_type(c);
            sink_.Write(std::string_view(&byte, 1));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        sink_.Write(std::string_view(text, static_cast<std::size_t>(count)));
        return count;
    }
    int sync() override { return sink_.Flush() ? 0 : -1; }

private:
    TProgramSink& sink_;
};

class TProgramStream : public std::ostream {
public:
    explicit TProgramStream(TProgramSink& sink)
        : std::ostream(nullptr)
        , buf_(sink) {
        rdbuf(&buf_);
    }

private:
    TProgramBuf buf_;
};

// C's stdout or stderr while capturing.
struct TCookie {
    TOutputCapture::TState* State;
    TProgramSink* Program;
    bool Unbuffered;
};

ssize_t CookieWrite(void* cookie, const char* bytes, std::size_t size) {
    TCookie& to = *static_cast<TCookie*>(cookie);
    to.State->Deliver(*to.Program, std::string_view(bytes, size));
    if (!to.State->InTest && to.Unbuffered && !to.Program->Flush()) {
        return -1;
    }
    return static_cast<ssize_t>(size);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Starting and ending a capture

namespace {

// What a capture put in place of the process's own streams, and what it keeps to put
// them back.
struct TInstalled {
    TCaptureBuf CoutBuf;
    TCaptureBuf CerrBuf;
    TCaptureBuf ClogBuf;
    TCookie OutCookie;
    TCookie ErrCookie;
    FILE* OutFile = nullptr;
    FILE* ErrFile = nullptr;
    FILE* OriginalStdout = nullptr;
    FILE* OriginalStderr = nullptr;
    std::streambuf* OriginalCout = nullptr;
    std::streambuf* OriginalCerr = nullptr;
    std::streambuf* OriginalClog = nullptr;

    explicit TInstalled(TOutputCapture::TState& state)
        : CoutBuf(state, state.Out)
        , CerrBuf(state, state.Err)
        , ClogBuf(state, state.Err)
        , OutCookie{&state, &state.Out, false}
        , ErrCookie{&state, &state.Err, true} {}
};

// The listeners that delimit each test. The start costs a few stores; the end of a test that
// wrote nothing, two loads more: no call to the system, no lock.
class TCaptureStarting : public ITestListener {
public:
    explicit TCaptureStarting(TOutputCapture::TState& state)
        : state_(state) {}
    void StartTest(const ITest&) override { state_.InTest = true; }
    bool QuickBetweenTests() const override { return true; }
    unsigned TestEvents() const override { return StartTestEvent; }

private:
    TOutputCapture::TState& state_;
};

class TCaptureEnding : public ITestListener {
public:
    TCaptureEnding(TOutputCapture& capture, TOutputCapture::TState& state)
        : capture_(capture)
        , state_(state) {}
    void TestFinished(const TTestRecord& record) override {
        state_.InTest = false;
        if (OutputArrived.load(std::memory_order_relaxed)) {
            OutputArrived.store(false, std::memory_order_relaxed);
            state_.DrainNow();
        }
        if (state_.KeptAny.load(std::memory_order_relaxed)) {
            capture_.TakeOutput(record);
        } else {
            capture_.NoOutput();
        }
    }
    bool QuickBetweenTests() const override { return true; }
    unsigned TestEvents() const override { return TestFinishedEvent; }

private:
    TOutputCapture& capture_;
    TOutputCapture::TState& state_;
};

} // namespace

void TOutputCapture::TakeOutput(const TTestRecord& record) {
    TState& state = *state_;
    lastKept_ = false;
    if (!state.KeptAny.load(std::memory_order_relaxed)) {
        return;
    }
    std::string text;
    {
        const std::lock_guard lock(state.Mutex);
        text = state.Kept.Text();
        state.Kept.Clear();
        state.KeptAny.store(false, std::memory_order_relaxed);
    }
    // By the record's place in the bound result, so that the reports find it.
    std::size_t index = std::numeric_limits<std::size_t>::max();
    if (result_ != nullptr) {
        const std::span<const TTestRecord> records = result_->Records();
        if (!records.empty() && &record >= records.data() &&
            &record < records.data() + records.size()) {
            index = static_cast<std::size_t>(&record - records.data());
        }
    }
    outputs_.emplace_back(index, std::move(text));
    lastKept_ = true;
}

namespace {

[[noreturn]] void CaptureFailed(const std::string& reason) {
    throw sys::Exception("Cannot capture the tests' output: " + reason + '.');
}

FILE* CookieFile(TCookie& cookie) {
    FILE* file =
        ::fopencookie(&cookie, "w", cookie_io_functions_t{nullptr, CookieWrite, nullptr, nullptr});
    if (file == nullptr) {
        CaptureFailed(std::strerror(errno));
    }
    // Unbuffered, as the C++ streams are while a test runs: its writes stay in order.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

int DuplicateAbove2(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        CaptureFailed(std::strerror(errno));
    }
    return copy;
}

// The pipe the descriptors write to, its read end non-blocking and raising SIGIO on this
// thread at each write.
void MakePipe(TOutputCapture::TState& state, int& writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        CaptureFailed(std::strerror(errno));
    }
    state.PipeRead = ends[0];
    writeEnd = ends[1];
    ::fcntl(writeEnd, F_SETPIPE_SZ, 1024 * 1024); // fewer wake-ups; the default size does too
    const f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(::gettid())};
    if (::fcntl(state.PipeRead, F_SETOWN_EX, &owner) != 0 ||
        ::fcntl(state.PipeRead, F_SETFL, O_NONBLOCK | O_ASYNC) != 0) {
        CaptureFailed(std::strerror(errno));
    }
    state.StopFd = ::eventfd(0, EFD_CLOEXEC);
    if (state.StopFd < 0) {
        CaptureFailed(std::strerror(errno));
    }
}

// The drain thread, started with SIGIO blocked so that it stays the run's thread's. It owns
// the state with the capture: the capture's end tells it to stop and does not wait for it
// (on a loaded machine its waking alone took a millisecond).
void* RunDrainer(void* owner) {
    const std::unique_ptr<std::shared_ptr<TOutputCapture::TState>> state(
        static_cast<std::shared_ptr<TOutputCapture::TState>*>(owner));
    (*state)->DrainLoop();
    return nullptr;
}

void StartDrainer(const std::shared_ptr<TOutputCapture::TState>& state) {
    const sys::TSignalMask held(SIG_BLOCK, sys::SignalSet({SIGIO}));
    // A small stack: the loop keeps its buffer in the state, and mapping and freeing the
    // default 8 MiB was most of what the thread cost a short run.
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, 256 * 1024);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto owner = std::make_unique<std::shared_ptr<TOutputCapture::TState>>(state);
    pthread_t thread{};
    const int error = ::pthread_create(&thread, &attributes, RunDrainer, owner.get());
    ::pthread_attr_destroy(&attributes);
    if (error != 0) {
        CaptureFailed(std::strerror(error));
    }
    static_cast<void>(owner.release()); // the thread's now
}

} // namespace

struct TCaptureSaved {
    struct sigaction OldAction {};
    std::optional<sys::TSignalMask> LetIn; // SIGIO unblocked on this thread
};

namespace {

// The capture put in place, once nothing can fail any more: SIGIO, the descriptors, C's
// streams and the C++ streams' buffers.
void Install(TInstalled& installed, TCaptureSaved& saved, int writeEnd) {
    // SIGIO only says "look": restarting what it interrupts, on this thread only.
    OutputArrived.store(false);
    struct sigaction arrived {};
    arrived.sa_handler = OnOutputArrived;
    arrived.sa_flags = SA_RESTART;
    sigemptyset(&arrived.sa_mask);
    ::sigaction(SIGIO, &arrived, &saved.OldAction);
    saved.LetIn.emplace(SIG_UNBLOCK, sys::SignalSet({SIGIO}));

    ::dup2(writeEnd, STDOUT_FILENO);
    ::dup2(writeEnd, STDERR_FILENO);
    ::close(writeEnd);
    installed.OriginalStdout = stdout;
    installed.OriginalStderr = stderr;
    stdout = installed.OutFile;
    stderr = installed.ErrFile;
    installed.OriginalCout = std::cout.rdbuf(&installed.CoutBuf);
    installed.OriginalCerr = std::cerr.rdbuf(&installed.CerrBuf);
    installed.OriginalClog = std::clog.rdbuf(&installed.ClogBuf);
}

} // namespace

TOutputCapture::TOutputCapture()
    : state_(std::make_shared<TState>()) {
    if (CaptureActive.exchange(true)) {
        throw sys::Exception("Cannot capture the tests' output twice at once.");
    }
    TState& state = *state_;
    int writeEnd = -1;
    auto installed = std::make_shared<TInstalled>(state);
    try {
        std::cout.flush();
        std::cerr.flush();
        std::clog.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        MakePipe(state, writeEnd);
        state.Out.Fd = DuplicateAbove2(STDOUT_FILENO);
        state.Err.Fd = DuplicateAbove2(STDERR_FILENO);
        installed->OutFile = CookieFile(installed->OutCookie);
        installed->ErrFile = CookieFile(installed->ErrCookie);
        StartDrainer(state_); // the last step that may fail: nothing to stop before it
    } catch (...) {
        for (FILE* file : {installed->OutFile, installed->ErrFile}) {
            if (file != nullptr) {
                std::fclose(file);
            }
        }
        for (const int fd : {writeEnd, state.Out.Fd, state.Err.Fd}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        CaptureActive.store(false);
        throw;
    }

    auto saved = std::make_shared<TCaptureSaved>();
    Install(*installed, *saved, writeEnd);
    programOut_ = std::make_unique<TProgramStream>(state.Out);
    programErr_ = std::make_unique<TProgramStream>(state.Err);
    starting_ = std::make_unique<TCaptureStarting>(state);
    ending_ = std::make_unique<TCaptureEnding>(*this, state);
    installed_ = std::move(installed);
    saved_ = std::move(saved);
    ActiveCapture = this;
}

TOutputCapture::~TOutputCapture() {
    ActiveCapture = nullptr;
    TState& state = *state_;
    auto& installed = *std::static_pointer_cast<TInstalled>(installed_);
    auto& saved = *std::static_pointer_cast<TCaptureSaved>(saved_);
    state.InTest = false;
    programOut_->flush();
    programErr_->flush();
    std::cout.rdbuf(installed.OriginalCout);
    std::cerr.rdbuf(installed.OriginalCerr);
    std::clog.rdbuf(installed.OriginalClog);
    stdout = installed.OriginalStdout;
    stderr = installed.OriginalStderr;
    std::fclose(installed.OutFile);
    std::fclose(installed.ErrFile);
    state.Out.Flush();
    state.Err.Flush();

    ::dup2(state.Out.Fd, STDOUT_FILENO);
    ::dup2(state.Err.Fd, STDERR_FILENO);
    ::close(state.Out.Fd);
    ::close(state.Err.Fd);
    const std::uint64_t stop = 1;
    ::fcntl(state.PipeRead, F_SETFL, O_NONBLOCK);
    ::sigaction(SIGIO, &saved.OldAction, nullptr);
    saved.LetIn.reset();
    OutputArrived.store(false);
    // The drain thread stops and lets the state go; what a process a test left running writes
    // from then on finds no reader (EPIPE).
    while (::write(state.StopFd, &stop, sizeof stop) < 0 && errno == EINTR) {
    }
    CaptureActive.store(false);
}

namespace {

// RunOwnStream's buffer: each write straight to where the run's own lines go now.
class TFollowBuf : public std::streambuf {
public:
    TFollowBuf(std::ostream& standard, bool error)
        : standard_(standard)
        , error_(error) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        return Target()->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return Target()->sputn(text, count);
    }
    int sync() override { return Target()->pubsync(); }

private:
    std::streambuf* Target() {
        if (ActiveCapture != nullptr) {
            return (error_ ? ActiveCapture->Err() : ActiveCapture->Out()).rdbuf();
        }
        return standard_.rdbuf();
    }
    std::ostream& standard_;
    bool error_;
};

class TFollowStream : public std::ostream {
public:
    TFollowStream(std::ostream& standard, bool error)
        : std::ostream(nullptr)
        , buf_(standard, error) {
        rdbuf(&buf_);
    }

private:
    TFollowBuf buf_;
};

} // namespace

std::ostream& RunOwnStream(std::ostream& standard) {
    if (&standard == &std::cout) {
        static TFollowStream out(std::cout, false);
        return out;
    }
    if (&standard == &std::cerr || &standard == &std::clog) {
        static TFollowStream err(std::cerr, true);
        return err;
    }
    return standard;
}

std::ostream& TOutputCapture::OutFor(std::ostream& stream) {
    return &stream == &std::cout ? Out() : stream;
}

std::ostream& TOutputCapture::ErrFor(std::ostream& stream) {
    return &stream == &std::cerr || &stream == &std::clog ? Err() : stream;
}

void TOutputCapture::Bind(const TTestResult& result) {
    result_ = &result;
    outputs_.clear();
    lastKept_ = false;
}

const std::string& TOutputCapture::LastOutput() const {
    static const std::string none;
    return lastKept_ ? outputs_.back().second : none;
}

const std::string& TOutputCapture::OutputOf(std::size_t index) const {
    static const std::string none;
    const auto at =
        std::lower_bound(outputs_.begin(), outputs_.end(), index,
                         [](const auto& kept, std::size_t i) { return kept.first < i; });
    return at != outputs_.end() && at->first == index ? at->second : none;
}

} // namespace TextTestRunner
