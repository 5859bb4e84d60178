#pragma once

// The console runner's output, as a listener of the run: one line per test with its
// outcome and duration (only failures and errors with --brief), each failure and error
// with its class, message and place, and a summary line when the run ends.

#include "platform/testing/TestFramework.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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
// first count as words ("8 tests", "16 tests at 2 densities"). Tests a stopped run left
// (`notRun`) are counted after the errors: "…, 0 errors, 7 not run (…)". With `colour`, its
// first word is tinted.
std::string SummaryLine(bool ok, const std::string& tests, int passed, int failures, int errors,
                        TestFramework::TDuration time, int notRun = 0, bool colour = false);

// What the console colours: PASS and OK green, FAIL, ERROR and FAILED red, NOT RUN and
// notes dim.
enum class TTint { Good, Bad, Dim };
// `text` (already escaped for the terminal: no test's text brings escape sequences of its
// own) between the tint's escape sequence and the reset; `text` as it is without colour.
std::string Tinted(std::string_view text, TTint tint, bool colour);

class TTextPrinter : public TestFramework::ITestListener {
public:
    // `lineByLine`: each test's lines are flushed as the test ends, for a reader who watches
    // (a terminal) or whose tests' own output comes between them (no capture); otherwise
    // they wait in the buffer, one system call per buffer of 100,000 tests.
    TTextPrinter(std::ostream& out, bool brief, bool colour = false, bool lineByLine = false)
        : out_(out)
        , brief_(brief)
        , colour_(colour)
        , lineByLine_(lineByLine) {}

    // Before a round of a run of several (--repeat): "Round 2 of 3".
    void StartRound(int round, int rounds);
    // Before a run that may stop early (--fail-fast): the paths of the tests it is to run,
    // in its order, so that those it leaves are reported NOT RUN rather than passed over.
    void Expect(std::vector<std::string> paths) { expected_ = std::move(paths); }
    // "NOTE  text", dim.
    void Note(std::string_view text);
    // After the last of several rounds: "Total: FAILED: 24 tests in 3 rounds, …".
    void PrintTotal(int rounds);

    void StartRun(const TestFramework::ITest& test, int testCount) override;
    void TestFinished(const TestFramework::TTestRecord& record) override;
    void AddFailure(const TestFramework::TTestFailure& failure) override;
    void AddError(const TestFramework::TTestFailure& error) override;
    // The tests the run left, NOT RUN (not with --brief), and the summary: "OK: 8 tests,
    // 8 passed, 0 failures, 0 errors (0.052 s)", or "FAILED: …".
    void EndRun(const TestFramework::TTestResult& result) override;
    unsigned TestEvents() const override { return TestFramework::TestFinishedEvent; }

private:
    struct TTally {
        int Tests = 0; // run or not run
        int Ran = 0;
        int Passed = 0;
        int Failures = 0;
        int Errors = 0;
        int NotRun = 0;
        TestFramework::TDuration Time{};
        void Add(const TTally& other);
    };
    std::string Summary(const TTally& tally, const std::string& tests) const;

    std::ostream& out_;
    bool brief_;
    bool colour_;
    bool lineByLine_ = false;
    // The failures and errors of the test running now, printed under its line.
    std::string details_;
    std::vector<std::string> expected_;
    TTally round_;
    TTally total_;
};

} // namespace TextTestRunner
