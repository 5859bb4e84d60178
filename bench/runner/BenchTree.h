#pragma once

// What the window benchmarks share: a tree of named tests that run nothing, so only the
// window is measured, and the processor time this thread has used.

#include "platform/testing/TestFramework.h"

#include <time.h>

#include <memory>
#include <string>
#include <vector>

namespace bench {

// A test with a name of its own and nothing to run.
class TNamedTest : public TestFramework::ITest {
public:
    explicit TNamedTest(std::string name)
        : name_(std::move(name)) {}
    const std::string& Name() const override { return name_; }
    bool Enabled() const override { return enabled_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    const std::vector<TestFramework::ITestPtr>& Tests() const override { return none_; }
    int CountTestCases() const override { return 1; }
    int CountEnabledTestCases() const override { return enabled_ ? 1 : 0; }
    void Run(TestFramework::TTestResult&) override {}

private:
    std::string name_;
    bool enabled_ = true;
    std::vector<TestFramework::ITestPtr> none_;
};

// A root named `root` with `suites` suites "TSuiteN" of `tests` tests "TestCaseNScales".
inline TestFramework::ITestPtr Tree(const std::string& root, int suites, int tests) {
    auto top = std::make_shared<TestFramework::TTestSuite>(root);
    for (int s = 0; s < suites; ++s) {
        auto suite = std::make_shared<TestFramework::TTestSuite>("TSuite" + std::to_string(s));
        for (int t = 0; t < tests; ++t) {
            suite->AddTest(std::make_shared<TNamedTest>("TestCase" + std::to_string(t) + "Scales"));
        }
        top->AddTest(suite);
    }
    return top;
}

inline double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace bench
