#pragma once

// The console runner's output, as a listener of the run: one line per test with its
// outcome and duration (only failures and errors with --brief), each failure and error
// with its class, message and place, and a summary line when the run ends.

#include "platform/testing/TestFramework.h"

#include <ostream>

namespace TextTestRunner {

class TTextPrinter : public TestFramework::ITestListener {
public:
    TTextPrinter(std::ostream& out, bool brief)
        : out_(out)
        , brief_(brief) {}

    void TestFinished(const TestFramework::TTestRecord& record) override;
    void AddFailure(const TestFramework::TTestFailure& failure) override;
    void AddError(const TestFramework::TTestFailure& error) override;
    // The summary: "OK: 8 tests, 8 passed, 0 failures, 0 errors (0.052 s)", or "FAILED: …".
    void EndRun(const TestFramework::TTestResult& result) override;

private:
    std::ostream& out_;
    bool brief_;
    // The failures and errors of the test running now, printed under its line.
    std::string details_;
};

} // namespace TextTestRunner
