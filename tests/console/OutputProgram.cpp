// A console runner over tests that write to standard output and error in every way a test
// does, and write what would break a stream of events or a terminal: for the tests of the
// output kept with each test, at one density and at several (its children are forks of it,
// as the console program's are).
//
// OUTPUT_PROGRAM_MEGABYTES (default 1) sets how much TPrints.TestFloods writes.

#include "platform/console/DensityRunner.h"
#include "platform/console/TextTestRunner.h"
#include "platform/system/ModulePath.h"
#include "platform/testing/TestFramework.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
        }
    }
}

class TPrints : public TestFramework::TTestCase {
public:
    // Passes: what it writes is kept, not shown.
    void TestQuiet() { std::cout << "quiet test's line\n"; }
    void TestEveryWay() {
        std::cout << "through cout\n";
        std::printf("through printf\n");
        std::fprintf(stderr, "through stderr\n");
        WriteAll(1, "through descriptor 1\n");
        char command[] = "sh";
        char flag[] = "-c";
        char script[] = "echo from a child; echo child error >&2";
        char* argv[] = {command, flag, script, nullptr};
        pid_t child = 0;
        if (::posix_spawnp(&child, "sh", nullptr, nullptr, argv, environ) == 0) {
            int status = 0;
            ::waitpid(child, &status, 0);
        }
        Check(false, "every way failed");
    }
    // What the event stream and a terminal must not take raw: its own words, tabs, line
    // breaks, escape sequences, NUL and broken UTF-8.
    void TestBreaksStreams() {
        WriteAll(1, "end\t5\ndone\nstopped\n\tstart\tTestQuiet\r\n\x1b[2J\x1b]0;title\x07");
        const char binary[] = "nul\0here \xff\xfe caf\xC3\xA9\n";
        WriteAll(1, std::string_view(binary, sizeof binary - 1));
        Check(false, "streams");
    }
    void TestFloods() {
        const char* megabytes = std::getenv("OUTPUT_PROGRAM_MEGABYTES");
        const long count = megabytes != nullptr ? std::atol(megabytes) : 1;
        std::string block(1024 * 1024, 'x');
        block.back() = '\n';
        for (long i = 0; i < count; ++i) {
            WriteAll(1, block);
        }
        WriteAll(1, "the last line\n");
        Check(false, "floods");
    }
    PUBLISHED_TESTS(TPrints, TTestCase, TestQuiet, TestEveryWay, TestBreaksStreams, TestFloods)
};

TestFramework::ITestPtr Tree() {
    auto root = std::make_shared<TestFramework::TTestSuite>("OutputProgram");
    root->AddTest(TestFramework::TestSuiteOf<TPrints>());
    return root;
}

int RunHere(const TextTestRunner::TOptions& options) {
    const int code = TextTestRunner::RunTests(Tree(), options, std::cout, std::cerr);
    std::cout.flush();
    return code;
}

int RunChild(const std::vector<std::string>& arguments) {
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    const auto options = TextTestRunner::ReadCommandLine(views, std::cerr);
    return options ? RunHere(*options) : TextTestRunner::ExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    // A child of a run at several densities is a fork: nothing buffered may be in it twice.
    ::pthread_atfork([] { std::cout.flush(); }, nullptr, nullptr);
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto options = TextTestRunner::ReadCommandLine(arguments, std::cerr);
    if (!options) {
        return TextTestRunner::ExitUsage;
    }
    if (!options->Densities.empty()) {
        return TextTestRunner::RunAtDensities(*options, arguments, sys::ModuleFileName(), std::cout,
                                              std::cerr, RunChild);
    }
    return RunHere(*options);
}
