// bench_console_trivial N [options]: the text runner running N trivial passing tests (each
// printing a line with BENCH_TESTS_PRINT set), as a whole program (module table,
// registration, run, shut-down), to compare with GoogleTest running as many
// (bench_gtest_trivial). The options are the console runner's. The seconds
// the run itself took (RunRegisteredTests, as GoogleTest's RUN_ALL_TESTS) go last to
// standard error, for the in-process figure beside the window's.

#include "platform/console/TextTestRunner.h"
#include "platform/testing/TestFramework.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

class TTrivial : public TestFramework::TTestCase {
public:
    void TestTrivial() {}
    // A line on standard output, as a test that logs what it does.
    void TestPrints() { std::cout << "a line of the test's own\n"; }
    PUBLISHED_TESTS(TTrivial, TTestCase, TestTrivial, TestPrints)
};

int count = 100000;

// Registers `count` instances, named Test0, Test1, … like GoogleTest's side; with
// BENCH_TESTS_PRINT set, tests that print a line each.
void RegisterTrivialTests() {
    const bool print = std::getenv("BENCH_TESTS_PRINT") != nullptr;
    const TestFramework::TPublishedMethod method =
        TestFramework::PublishedMethodsOf<TTrivial>()[print ? 1 : 0];
    auto suite = std::make_shared<TestFramework::TTestSuite>("Trivial");
    for (int i = 0; i < count; ++i) {
        const std::string name = "Test" + std::to_string(i);
        suite->AddTest(TestFramework::CreateTest<TTrivial>({name, method.Invoke, method.Where}));
    }
    TestFramework::RegisterTest(suite);
}

constexpr sys::TModule Modules[] = {
    TestFramework::Module,
    TextTestRunner::Module,
    sys::TModule{"trivialTests", &RegisterTrivialTests, nullptr},
};

} // namespace

int main(int argc, char** argv) {
    count = argc > 1 ? std::atoi(argv[1]) : count;
    const std::vector<std::string_view> arguments(argv + std::min(argc, 2), argv + argc);
    // Only the streams write to standard output: they need not keep step with C's stdio.
    std::ios::sync_with_stdio(false);
    const std::optional<TextTestRunner::TOptions> read =
        TextTestRunner::ReadCommandLine(arguments, std::cerr);
    if (!read) {
        return TextTestRunner::ExitUsage;
    }
    const TextTestRunner::TOptions& options = *read;
    int exitCode = TextTestRunner::ExitUsage;
    double seconds = 0;
    const int programCode = sys::RunProgram(Modules, [&] {
        const auto start = std::chrono::steady_clock::now();
        exitCode = TextTestRunner::RunRegisteredTests(options, std::cout, std::cerr);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    std::cout.flush();
    std::fprintf(stderr, "%.6f\n", seconds);
    return programCode != 0 ? programCode : exitCode;
}
