#pragma once

// The console runner's output, as a listener of the run: one line per test with its
// outcome and duration (only failures and errors with --brief), each failure and error
// with its class, message and place, and a summary line when the run ends.

#include "platform/testing/TestFramework.h"

#include <ostream>
#include <string>
#include <string_view>

namespace TextTestRunner {

// The console's wording, shared by the one-density printer and the matrix of a run at
// several densities.
// "3 tests", "1 failure".
std::string Plural(int count, const char* one, const char* many);
// "0.052 ms".
std::string MillisecondsText(TestFramework::TDuration time);
// "      Class: message" (message lines indented alike) and "      at file:line" when the
// place is known, each ending in '\n', shown as terminal text.
std::string ProblemText(std::string_view exceptionClass, std::string_view message,
                        std::string_view file, std::uint_least32_t line);
// "OK: 8 tests, 8 passed, 0 failures, 0 errors (0.052 s)", or "FAILED: …"; `tests` is the
// first count as words ("8 tests", "16 tests at 2 densities").
std::string SummaryLine(bool ok, const std::string& tests, int passed, int failures, int errors,
                        TestFramework::TDuration time);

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
    unsigned TestEvents() const override { return TestFramework::TestFinishedEvent; }

private:
    std::ostream& out_;
    bool brief_;
    // The failures and errors of the test running now, printed under its line.
    std::string details_;
};

} // namespace TextTestRunner
