#pragma once

// A run's result as JUnit XML, the report format CI servers read: testsuites, one
// testsuite per suite of test cases, one testcase per test with its failures and errors.
// Written from the result's records when the run ends, by a listener any runner can add.

#include "platform/system/TextEscapes.h"
#include "platform/testing/TestFramework.h"

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TestFramework {

// What other outputs of a run add to a test's entry (layout warnings, pictures): its
// <properties> and its <system-out>.
struct TJUnitTestNotes {
    std::vector<std::pair<std::string, std::string>> Properties;
    std::string SystemOut;
};
using TJUnitNotes = std::function<TJUnitTestNotes(const TTestRecord& record)>;

// A test a run was to execute and left when it stopped early: <skipped/> in the report.
struct TJUnitNotRun {
    std::string ClassPath;
    std::string Name;
};

// Writes the report of `result`; `runName` names the whole run (the root suite's name).
// Times are in seconds with three decimals: Jenkins checks reports against Maven
// Surefire's schema, which accepts no more. The tests `notRun` come after those that ran,
// counted among the tests and as skipped.
void WriteJUnitReport(std::ostream& out, const TTestResult& result, std::string_view runName,
                      const TJUnitNotes& notes = {}, std::span<const TJUnitNotRun> notRun = {});
std::string JUnitReport(const TTestResult& result, std::string_view runName,
                        const TJUnitNotes& notes = {}, std::span<const TJUnitNotRun> notRun = {});

// The report as a listener of a run: when the run ends, the whole report is handed to
// `write` (which may raise; the exception leaves TTestResult::Run). The run's name is the
// name of the test the run started with, usually the root suite.
class TJUnitReporter : public ITestListener {
public:
    explicit TJUnitReporter(std::function<void(std::string_view report)> write,
                            TJUnitNotes notes = {})
        : write_(std::move(write))
        , notes_(std::move(notes)) {}

    void StartRun(const ITest& test, int testCount) override;
    void EndRun(const TTestResult& result) override;
    // It writes nothing until the run ends.
    bool QuickBetweenTests() const override { return true; }
    unsigned TestEvents() const override { return 0; }

private:
    std::function<void(std::string_view)> write_;
    TJUnitNotes notes_;
    std::string runName_;
};

// The pieces every JUnit report here is made of, for reports written from other results
// (a run at several densities): a time in seconds with three decimals; the attributes
// tests, failures, errors and time of <testsuites> and <testsuite>; one <failure> or
// <error> of a <testcase>, with its place (when `file` is not empty) and message.
std::string JUnitSeconds(TDuration time);
std::string JUnitCountAttributes(std::size_t tests, std::size_t failures, std::size_t errors,
                                 TDuration time);
void WriteJUnitProblem(std::ostream& out, bool isFailure, std::string_view type,
                       std::string_view message, std::string_view file, std::uint_least32_t line);

// The <properties> of a <testsuite>: `properties`, then the build's version.
void WriteJUnitSuiteProperties(std::ostream& out,
                               std::span<const std::pair<std::string, std::string>> properties);
// One <testcase>: its notes' properties, <skipped/> when `skipped`, what `problems` writes
// (its <failure> and <error> elements; none when empty) and the notes' <system-out>.
void WriteJUnitTestCase(std::ostream& out, std::string_view classPath, std::string_view name,
                        TDuration time, const TJUnitTestNotes& notes, bool skipped,
                        const std::function<void(std::ostream& out)>& problems);

// Text made safe for XML 1.0 content and attribute values.
using sys::EscapeXml;

} // namespace TestFramework
