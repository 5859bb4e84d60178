// What a test writes, kept with it: every way a test writes (the C++ streams, stdio, the
// descriptors, a process it starts), the run's own lines kept apart, binary kept readable,
// a test that writes hundreds of megabytes kept to the cap without the memory, and the
// process's streams as they were once the capture ends.

#include "platform/console/OutputCapture.h"
#include "platform/system/SysUtils.h"

#include <gtest/gtest.h>

#include <QDebug>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace TextTestRunner;
using namespace TestFramework;

std::vector<std::function<void()>> Bodies;
bool FailD = false; // TestD fails once its body ran

class TPrinting : public TTestCase {
public:
    void TestA() { Body(0); }
    void TestB() { Body(1); }
    void TestC() { Body(2); }
    void TestD() {
        Body(3);
        Check(!FailD, "it failed");
    }
    PUBLISHED_TESTS(TPrinting, TTestCase, TestA, TestB, TestC, TestD)

private:
    static void Body(std::size_t i) {
        if (i < Bodies.size() && Bodies[i]) {
            Bodies[i]();
        }
    }
};

// The run's own lines while tests run, as the event report writes them (a failure while
// its test runs).
class TOwnLines : public ITestListener {
public:
    explicit TOwnLines(std::ostream& out)
        : out_(out) {}
    void StartTest(const ITest& test) override { out_ << "start " << test.Name() << '\n'; }
    void AddFailure(const TTestFailure& failure) override {
        out_ << "failure " << failure.Message << '\n';
        out_.flush();
    }
    void TestFinished(const TTestRecord& record) override {
        out_ << "end " << record.Test->Name() << '\n';
    }

private:
    std::ostream& out_;
};

std::string ReadFile(int fd) {
    std::string text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

struct TCaptured {
    std::vector<std::string> Outputs; // by test, in order
    std::string ShownOut;             // what reached the descriptors the run started with
    std::string ShownErr;
};

// Runs the four tests with `bodies` under a capture, with descriptors 1 and 2 on files of
// their own meanwhile; nothing is asserted inside, where a failure's text would be captured.
TCaptured RunCaptured(std::vector<std::function<void()>> bodies) {
    Bodies = std::move(bodies);
    std::fflush(stdout);
    std::cout.flush();
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    char outName[] = "/tmp/capture-out-XXXXXX";
    char errName[] = "/tmp/capture-err-XXXXXX";
    const int outFile = ::mkstemp(outName);
    const int errFile = ::mkstemp(errName);
    ::unlink(outName);
    ::unlink(errName);
    ::dup2(outFile, 1);
    ::dup2(errFile, 2);
    TCaptured captured;
    {
        TOutputCapture capture;
        TTestResult result;
        capture.Bind(result);
        TOwnLines own(capture.Out());
        result.AddListener(&capture.Ending());
        result.AddListener(&own);
        result.AddListener(&capture.Starting());
        const ITestPtr suite = TestSuiteOf<TPrinting>();
        result.Run(*suite);
        for (std::size_t i = 0; i < result.Records().size(); ++i) {
            captured.Outputs.push_back(capture.OutputOf(i));
        }
    }
    // After the capture: straight to the files again.
    std::cout << "cout after\n" << std::flush;
    std::printf("printf after\n");
    std::fflush(stdout);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    captured.ShownOut = ReadFile(outFile);
    captured.ShownErr = ReadFile(errFile);
    ::close(outFile);
    ::close(errFile);
    Bodies.clear();
    return captured;
}

void Spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& argument : command) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

TEST(OutputCapture, EveryWayATestWritesIsKeptWithItAndTheRunsOwnLinesAreNot) {
    const TCaptured captured = RunCaptured({
        [] {
            std::cout << "cout " << 1 << '\n';
            std::cerr << "cerr\n";
            std::clog << "clog\n";
        },
        [] {
            std::printf("printf %d\n", 2);
            std::fprintf(stderr, "stderr\n");
            std::puts("puts");
        },
        [] {
            const char out[] = "fd1\n";
            const char err[] = "fd2\n";
            (void)!::write(1, out, sizeof out - 1);
            (void)!::write(2, err, sizeof err - 1);
            Spawn({"sh", "-c", "echo child; echo child error >&2"});
        },
        [] {
            std::cout << "before the failure\n";
            FailD = true;
        },
    });
    FailD = false;
    ASSERT_EQ(captured.Outputs.size(), 4u);
    EXPECT_EQ(captured.Outputs[0], "cout 1\ncerr\nclog\n");
    EXPECT_EQ(captured.Outputs[1], "printf 2\nstderr\nputs\n");
    EXPECT_EQ(captured.Outputs[2], "fd1\nfd2\nchild\nchild error\n");
    EXPECT_EQ(captured.Outputs[3], "before the failure\n");
    EXPECT_EQ(captured.ShownOut, "start TestA\nend TestA\nstart TestB\nend TestB\n"
                                 "start TestC\nend TestC\nstart TestD\nfailure it failed\n"
                                 "end TestD\ncout after\nprintf after\n");
    EXPECT_EQ(captured.ShownErr, "");
}

TEST(OutputCapture, ATestThatWritesNothingKeepsNothingAfterOneThatWrote) {
    const TCaptured captured = RunCaptured({
        [] {
            std::cout << "unended line";
            std::printf("and more");
            (void)!::write(1, "x", 1);
        },
        {},
        [] { std::cerr << ""; },
    });
    ASSERT_EQ(captured.Outputs.size(), 4u);
    EXPECT_EQ(captured.Outputs[0], "unended lineand morex");
    EXPECT_EQ(captured.Outputs[1], "");
    EXPECT_EQ(captured.Outputs[2], "");
    EXPECT_EQ(captured.Outputs[3], "");
}

// Qt writes its messages through C's stderr: kept with the test too (whatever pattern the
// environment gives them, the text is in it).
TEST(OutputCapture, QtsMessagesAreKeptWithTheTest) {
    // Both kinds on, and a warning no reason to end, whatever this machine's Qt variables say.
    qputenv("QT_LOGGING_RULES", "*.debug=true;*.warning=true");
    qunsetenv("QT_FATAL_WARNINGS");
    const TCaptured captured = RunCaptured({
        [] { qWarning("a warning from Qt, %d", 7); },
        [] { qDebug() << "a debug line from Qt"; },
    });
    EXPECT_NE(captured.Outputs[0].find("a warning from Qt, 7"), std::string::npos)
        << captured.Outputs[0];
    EXPECT_NE(captured.Outputs[1].find("a debug line from Qt"), std::string::npos)
        << captured.Outputs[1];
    EXPECT_EQ(captured.ShownErr, "");
}

// Escape sequences, NUL, broken UTF-8 and a backslash, kept as the terminal shows them, so
// that reading it back (TerminalText's reverse) gives the bytes.
TEST(OutputCapture, BinaryIsKeptEscapedAndReadable) {
    const TCaptured captured = RunCaptured({
        [] {
            const char bytes[] = "\x1b[31mred\x07 \x00 \xff\xfe \\ caf\xC3\xA9\tend\n";
            (void)!::write(1, bytes, sizeof bytes - 1);
        },
    });
    EXPECT_EQ(captured.Outputs[0], "\\x1b[31mred\\x07 \\x00 \\xff\\xfe \\\\ caf\xC3\xA9\\x09end\n");
}

long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// 256 MiB through the descriptor and a child's 100 MB that it waits for: neither blocks on
// a full pipe, and what is kept is the first and the last part, with the count between.
TEST(OutputCapture, HundredsOfMegabytesAreCappedWithoutTheMemoryOrAHang) {
    const long before = PeakKilobytes();
    const TCaptured captured = RunCaptured({
        [] {
            std::string block(1024 * 1024, 'a');
            block.back() = '\n';
            for (int i = 0; i < 256; ++i) {
                block.front() = static_cast<char>('A' + i % 26);
                // As every writer to a pipe must: a write a signal cut short goes on.
                for (std::size_t done = 0; done < block.size();) {
                    const ssize_t wrote = ::write(1, block.data() + done, block.size() - done);
                    done += wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
                }
            }
        },
        [] {
            Spawn({"head", "-c", "100000000", "/dev/zero"});
        },
        [] { std::cout << "after\n"; },
    });
    const long growth = PeakKilobytes() - before;
    ASSERT_EQ(captured.Outputs.size(), 4u);
    const std::string& first = captured.Outputs[0];
    const std::string marker =
        "\n[… " + ByteCountText(256ull * 1024 * 1024 - 2 * KeptOutputPart) + " more not kept …]\n";
    EXPECT_EQ(ByteCountText(256ull * 1024 * 1024 - 2 * KeptOutputPart), "268 MB");
    const std::size_t at = first.find(marker);
    ASSERT_NE(at, std::string::npos) << first.substr(0, 200);
    EXPECT_EQ(first.substr(0, at), "A" + std::string(KeptOutputPart - 1, 'a'));
    // The last block began with 'V' (255 % 26 = 21), a mebibyte before its end.
    EXPECT_EQ(first.substr(at + marker.size()), std::string(KeptOutputPart - 1, 'a') + "\n");
    EXPECT_NE(captured.Outputs[1].find("more not kept"), std::string::npos);
    EXPECT_EQ(captured.Outputs[1].substr(0, 8), "\\x00\\x00");
    EXPECT_EQ(captured.Outputs[2], "after\n");
    // Far less than what was written: the pipe's size, the kept parts and their text.
    EXPECT_LT(growth, 64 * 1024) << "kB";
}

TEST(OutputCapture, TheSignalAndStreamsAreAsTheyWereAfterwards) {
    struct sigaction before {};
    ::sigaction(SIGIO, nullptr, &before);
    std::streambuf* cout = std::cout.rdbuf();
    FILE* out = stdout;
    RunCaptured({[] {
        std::cout << "x";
    }});
    struct sigaction after {};
    ::sigaction(SIGIO, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(std::cout.rdbuf(), cout);
    EXPECT_EQ(stdout, out);
}

TEST(OutputCapture, RunOwnStreamWritesThroughWhenNothingIsCaptured) {
    std::stringstream other;
    EXPECT_EQ(&RunOwnStream(other), &other);
    EXPECT_NE(&RunOwnStream(std::cout), &std::cout);
}

// Against the plain record of every byte: the first and last parts, for writes of every
// size around the parts' own.
TEST(KeptOutput, KeepsTheFirstAndLastPartOfAnyStreamOfWrites) {
    std::mt19937 random(7);
    for (const std::size_t total : {std::size_t{0}, std::size_t{10}, KeptOutputPart * 2,
                                    KeptOutputPart * 2 + 1, KeptOutputPart * 7 + 123}) {
        for (const std::size_t largest : {std::size_t{1}, std::size_t{100}, KeptOutputPart + 7}) {
            std::string all;
            TKeptOutput kept;
            while (all.size() < total) {
                const std::size_t size =
                    std::min<std::size_t>(total - all.size(), 1 + random() % largest);
                std::string chunk;
                for (std::size_t i = 0; i < size; ++i) {
                    chunk += static_cast<char>('a' + random() % 26);
                }
                all += chunk;
                kept.Append(chunk);
            }
            SCOPED_TRACE(std::to_string(total) + " bytes in writes up to " +
                         std::to_string(largest));
            EXPECT_EQ(kept.Total(), all.size());
            if (all.size() <= 2 * KeptOutputPart) {
                EXPECT_EQ(kept.Text(), all);
            } else {
                EXPECT_EQ(kept.Text(), all.substr(0, KeptOutputPart) + "\n[… " +
                                           ByteCountText(all.size() - 2 * KeptOutputPart) +
                                           " more not kept …]\n" +
                                           all.substr(all.size() - KeptOutputPart));
            }
        }
    }
}

TEST(KeptOutput, ByteCountsAreShortAndRounded) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{1, "1 byte"},
                 {999, "999 bytes"},
                 {1000, "1.0 kB"},
                 {12'345, "12 kB"},
                 {999'499, "999 kB"},
                 {999'500, "1.0 MB"},
                 {3'200'000'000, "3.2 GB"},
                 {18'446'744'073'709'551'615ull, "18 EB"}};
    for (const auto& test : cases) {
        EXPECT_EQ(ByteCountText(test.bytes), test.text) << test.bytes;
    }
}

} // namespace
