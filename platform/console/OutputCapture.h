#pragma once

// What each test writes to standard output and error, kept with the test (--capture, on by
// default): through the C++ streams, C's stdio (printf, Qt's messages) and straight to the
// descriptors (write(2), a process the test starts). The run's own lines (the console's,
// the events) still go to the streams the run started with, never among a test's bytes.
//
// How: for the length of the run, std::cout, std::cerr and std::clog write through buffers
// of ours and C's stdout and stderr are streams of ours (glibc lets a program set them),
// which keep what arrives while a test runs in memory, with no system call, and let the
// rest through to the descriptors the run started with; descriptors 1 and 2 are a pipe that
// a thread drains as it fills, so that a test that writes gigabytes never blocks, and that
// raises SIGIO on this thread at each write, so that the end of a test that wrote nothing
// there costs no system call either (100,000 trivial tests take a few hundred nanoseconds
// each). Bytes that reach the pipe between two tests (a process a test left running) go
// with the next test.
//
// Of each test's output the first and the last KeptOutputPart bytes are kept, with a line
// saying how much was written between, so memory stays bounded however much a test writes;
// the kept text is escaped as the terminal shows text (TerminalText with line breaks), so a
// test that writes binary, broken UTF-8 or escape sequences leaves it readable and reversible.

#include "platform/testing/TestFramework.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace TextTestRunner {

inline constexpr std::size_t KeptOutputPart = 32 * 1024;

// What one test wrote, as kept: the first and the last KeptOutputPart bytes and the count
// of all. Not thread-safe by itself.
class TKeptOutput {
public:
    void Append(std::string_view bytes);
    bool Empty() const { return total_ == 0; }
    std::uint64_t Total() const { return total_; }
    // The kept bytes as text: "…\n[… 3.2 GB more not kept …]\n…" when some were dropped.
    std::string Text() const;
    void Clear();

private:
    std::string head_;
    std::string tail_; // a ring of KeptOutputPart bytes once full, oldest at tailStart_
    std::size_t tailStart_ = 0;
    std::uint64_t total_ = 0;
};

// The run's own lines for what a program adds to a run and may write while a test runs (its
// notes of forms closed or checked): a stream that writes to `standard` (std::cout or
// std::cerr) when nothing is captured, and while a capture is on to the stream of its own it
// stands for (TOutputCapture::Out or Err), never among a test's output.
std::ostream& RunOwnStream(std::ostream& standard);

// "3.2 GB", "12 kB", "512 bytes".
std::string ByteCountText(std::uint64_t bytes);

class TOutputCapture {
public:
    // Starts capturing on this thread, which runs the tests. Raises sys::Exception, one
    // sentence, when the pipe or its thread cannot be made (nothing is changed then).
    TOutputCapture();
    // Lets everything through as it was: the descriptors, streams and signal restored, what
    // the run's own lines left in the buffers written.
    ~TOutputCapture();
    TOutputCapture(const TOutputCapture&) = delete;
    TOutputCapture& operator=(const TOutputCapture&) = delete;

    // The run's own lines: standard output and error as the run started, whatever a test
    // is doing meanwhile (the event report writes a test's failures while it runs).
    std::ostream& Out() { return *programOut_; }
    std::ostream& Err() { return *programErr_; }
    // Out() in place of std::cout and Err() in place of std::cerr or std::clog; any other
    // stream (a test's string stream) as it is.
    std::ostream& OutFor(std::ostream& stream);
    std::ostream& ErrFor(std::ostream& stream);

    // The two listeners of a run that delimit each test: Ending (add it before every other
    // listener, so it takes the test's output before they are told the test finished) and
    // Starting (add it after every other, so that their lines at a test's start are the
    // run's). Ending keeps the output of each record of `result` by its index.
    TestFramework::ITestListener& Ending() { return *ending_; }
    TestFramework::ITestListener& Starting() { return *starting_; }
    void Bind(const TestFramework::TTestResult& result);

    // The kept text of the test that finished last; empty when it wrote nothing.
    const std::string& LastOutput() const;
    bool HasLastOutput() const { return lastKept_; }
    // The kept text of record `index` of the bound result; empty when it wrote nothing.
    const std::string& OutputOf(std::size_t index) const;

    // Inside the class so that its parts (buffers, the stdio streams, the drain) reach the
    // state; not for callers. TakeOutput is the Ending listener's last step: what the test
    // wrote, taken from the state and kept by its record.
    struct TState;
    void TakeOutput(const TestFramework::TTestRecord& record);
    void NoOutput() { lastKept_ = false; }

private:
    std::shared_ptr<TState> state_;
    std::unique_ptr<std::ostream> programOut_;
    std::unique_ptr<std::ostream> programErr_;
    std::unique_ptr<TestFramework::ITestListener> ending_;
    std::unique_ptr<TestFramework::ITestListener> starting_;
    std::shared_ptr<void> installed_; // the streams put in place of the process's own
    std::shared_ptr<void> saved_;     // the signal's action and mask before
    const TestFramework::TTestResult* result_ = nullptr;
    // The outputs kept, by record index: only the tests that wrote something; the last is
    // the test's that finished last when lastKept_.
    std::vector<std::pair<std::size_t, std::string>> outputs_;
    bool lastKept_ = false;
};

} // namespace TextTestRunner
