#pragma once

// The text test runner (module TextTestRunner): runs the registered tests with no window,
// for CI. It chooses the tests (filter, shard), lists or runs them, prints each outcome
// and writes the JUnit report, and turns the outcome into the exit code.

#include "platform/console/CommandLine.h"
#include "platform/console/JsonReport.h"
#include "platform/system/OutputFile.h"
#include "platform/system/Runtime.h"
#include "platform/testing/JUnitReport.h"
#include "platform/testing/TestFramework.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TextTestRunner {

inline constexpr int ExitPassed = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;

// A test's path is the names below the root joined with '.': "TTestUnitAppl.TestScaleValue".
// The path passed to a visitor is valid only during the call.
using TVisit = std::function<void(const TestFramework::ITestPtr& test, std::string_view path)>;
using TChosenVisit =
    std::function<void(const TestFramework::ITestPtr& test, std::string_view path, bool chosen)>;

// Visits every test a run of `root` would execute, in declaration order: each test case
// (TestFramework::IsTestCase) that is enabled, under enabled suites only.
void ForEachRunnable(const TestFramework::ITestPtr& root, const TVisit& visit);
// The same, saying whether the options choose each: test i of those matching the filter
// (and named by --test, if given) goes to shard i mod Total.
void ForEachChosen(const TestFramework::ITestPtr& root, const TOptions& options,
                   const TChosenVisit& visit);

// Raises EUsageError when a --test path names no runnable test.
void CheckTestNames(const TestFramework::ITestPtr& root, const TOptions& options);

// The plan of one run as the options choose: the tests' own state is left as it was.
TestFramework::TRunPlan PlanRun(const TestFramework::ITestPtr& root, const TOptions& options);

// The same as lists, for callers that keep them.
struct TChosenTest {
    TestFramework::ITestPtr Test;
    std::string Path;
};
std::vector<TChosenTest> RunnableTests(const TestFramework::ITestPtr& root);
std::vector<TChosenTest> ChooseTests(const TestFramework::ITestPtr& root, const TOptions& options);
// The test cases of `plan` in the order a run of `root` with it takes them (a shuffled
// plan's own order).
std::vector<TChosenTest> PlannedTests(const TestFramework::ITestPtr& root,
                                      const TestFramework::TRunPlan& plan);

// Raises sys::Exception, one sentence, when a report's path can be seen not to take it: a
// folder of the kernel's (/proc, /sys), or two of --xml, --json and --html naming the same
// file.
void CheckReportPaths(const TOptions& options);

// --list --json: the listing `tests` written to the options' JSON path (checked as a run's
// reports are). Raises sys::Exception, one sentence, when it cannot be written.
void WriteJsonListing(const TOptions& options, std::string_view runName,
                      std::span<const TJsonListed> tests);

// The files a run writes, checked before any test runs (a program does it before it even
// starts its modules) but made only by the run itself: the shard status files are touched
// as it starts, the report is written when it ends. A path that cannot be written raises
// sys::Exception, one sentence.
class TRunFiles {
public:
    explicit TRunFiles(const TOptions& options);
    ~TRunFiles();
    TRunFiles(const TRunFiles&) = delete;
    TRunFiles& operator=(const TRunFiles&) = delete;
    // Null when no report was asked for.
    sys::TOutputFile* Report() { return report_ ? &*report_ : nullptr; }
    // The JSON report (--json); null when none was asked for.
    sys::TOutputFile* Json() { return json_ ? &*json_ : nullptr; }

private:
    std::optional<sys::TOutputFile> report_;
    std::optional<sys::TOutputFile> json_;
};

// What a program adds to a run (pictures of forms, the HTML report): its listeners, added
// with the run's result before the run starts, since they may record failures of their own
// into it; and notes per test for the JUnit report.
struct TRunExtras {
    std::function<void(TestFramework::TTestResult& result)> Started;
    TestFramework::TJUnitNotes Notes;
    // Whether an output of theirs could not be written (said already): the run then ends
    // with ExitUsage, as when its JUnit report cannot be written.
    std::function<bool()> OutputFailed;
    // Writes the program's own reports, with the run's others once the capture has ended, so
    // that one written to standard output (/dev/stdout) reaches it, not a test's output.
    std::function<void()> WriteOutputs;
};

// Lists or runs the tests of `root` as the options say (once per round of --repeat, in the
// order of --shuffle, to the first failure with --fail-fast); returns the exit code. Without
// `files` the run makes its own; a path that cannot be written is then one sentence on
// `err` and ExitUsage, before any test runs.
int RunTests(const TestFramework::ITestPtr& root, const TOptions& options, std::ostream& out,
             std::ostream& err, TRunFiles* files = nullptr, const TRunExtras* extras = nullptr);
// RunTests with every registered test.
int RunRegisteredTests(const TOptions& options, std::ostream& out, std::ostream& err,
                       TRunFiles* files = nullptr, const TRunExtras* extras = nullptr);

inline constexpr sys::TModule Module{"TextTestRunner", nullptr, nullptr};

} // namespace TextTestRunner
