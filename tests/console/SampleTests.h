#pragma once

// A small registry-free tree of tests with every outcome, for the runner's and the
// report's tests: root / TSample (4 tests) / Nested.TMore (2 tests).

#include "platform/testing/TestFramework.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace sampletests {

inline std::uint_least32_t failLine = 0;
// A message with markup, quotes, a line break, a control character and a broken UTF-8
// sequence: all must survive into a well-formed report.
inline const char* const nastyMessage = "a<b & \"c\" 'd'\nline\x01 \xC3 end";

class TSample : public TestFramework::TTestCase {
public:
    void TestPasses() { Check(true); }
    void TestFails() {
        // clang-format off
        failLine = __LINE__; Check(false, nastyMessage);
        // clang-format on
    }
    void TestRaises() { throw std::runtime_error("boom"); }
    void TestSleeps() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
    PUBLISHED_TESTS(TSample, TTestCase, TestPasses, TestFails, TestRaises, TestSleeps)
};

class TMore : public TestFramework::TTestCase {
public:
    void TestOne() {}
    void TestTwo() {}
    PUBLISHED_TESTS(TMore, TTestCase, TestOne, TestTwo)
};

inline TestFramework::ITestPtr Tree() {
    auto root = std::make_shared<TestFramework::TTestSuite>("program");
    root->AddTest(TestFramework::TestSuiteOf<TSample>());
    auto nested = std::make_shared<TestFramework::TTestSuite>("Nested");
    nested->AddTest(TestFramework::TestSuiteOf<TMore>());
    root->AddTest(nested);
    return root;
}

} // namespace sampletests
