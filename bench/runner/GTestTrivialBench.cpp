// bench_gtest_trivial N: runs N trivial passing GoogleTest tests registered in a loop, in
// brief mode (--gtest_brief=1).
// GoogleTest's own output goes to standard output (send it to /dev/null); the seconds the
// run took go to standard error, the last line, after its processor time.

#include "ProcessorTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class TrivialTest : public ::testing::Test {
public:
    void TestBody() override {}
};

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    // Brief mode, as a developer runs a large suite: only failures are printed, so the
    // figure is GoogleTest's own work, not the terminal's.
    char brief[] = "--gtest_brief=1";
    char* gtestArgv[] = {argv[0], brief, nullptr};
    int gtestArgc = 2;
    ::testing::InitGoogleTest(&gtestArgc, gtestArgv);
    for (int i = 0; i < count; ++i) {
        const std::string name = "Test" + std::to_string(i);
        ::testing::RegisterTest("Trivial", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                []() -> ::testing::Test* { return new TrivialTest; });
    }
    const double processor = bench::ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    const int result = RUN_ALL_TESTS();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "processor time in the run: %.6f s\n",
                 bench::ProcessorSeconds() - processor);
    std::fprintf(stderr, "%.6f\n", seconds);
    return result;
}
