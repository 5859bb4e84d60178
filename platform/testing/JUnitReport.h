#pragma once

// A run's result as JUnit XML, the report format CI servers read: testsuites, one
// testsuite per suite of test cases, one testcase per test with its failures and errors.
// Written from the result's records when the run ends, by a listener any runner can add.

#include "platform/system/TextEscapes.h"
#include "platform/testing/OutcomeRecord.h"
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
using TJUnitNotRun = TTestName;

// How a report groups its cases. By class: one <testsuite> per run of consecutive tests of
// one class path, as a run at one density writes it. By density: one <testsuite> per density
// ("Program at 96 dpi", with a "density" property), each case named after its test and
// density ("TestScaleValue at 96 dpi") in its test's class, so that readers that key on
// (class, name) keep each density's case.
enum class TJUnitShape { ByClass, ByDensity };

struct TJUnitOptions {
    TJUnitShape Shape = TJUnitShape::ByClass;
    // The folder the pictures are in, as the user named it: each picture file a "picture"
    // property of its test. Empty for none.
    std::string PicturesFolder;
    // What other outputs add to a test's entry; when empty, its pictures' layout warnings
    // (properties and the WARN lines printed) and files are.
    std::function<TJUnitTestNotes(const TOutcomeRecord& test, std::size_t index)> Notes;
};

// The one writer of JUnit reports, from the records of a run: one record for a run at one
// density (TJUnitShape::ByClass), one per density for a run at several. `runName` names the
// whole run. A density whose run broke and left no test that names the cause gets one case,
// named after the run, holding the problem as an error.
void WriteJUnitReport(std::ostream& out, std::span<const TRunRecord> runs, std::string_view runName,
                      const TJUnitOptions& options);
std::string JUnitReport(std::span<const TRunRecord> runs, std::string_view runName,
                        const TJUnitOptions& options);

// "TestScaleValue at 96 dpi": a test's name at a density, as a report by density names it.
std::string DensityTestName(std::string_view name, int density);
// The line a layout warning of the test at `path` is printed as ("WARN  path: warning").
std::string DensityWarningLine(std::string_view path, std::string_view warning);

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
// One <testcase>: its notes' properties, <skipped/> when `skipped` (with `skipMessage`, why,
// when not empty), what `problems` writes
// (its <failure> and <error> elements; none when empty) and the notes' <system-out>.
void WriteJUnitTestCase(std::ostream& out, std::string_view classPath, std::string_view name,
                        TDuration time, const TJUnitTestNotes& notes, bool skipped,
                        const std::function<void(std::ostream& out)>& problems,
                        std::string_view skipMessage = {});

// Text made safe for XML 1.0 content and attribute values.
using sys::EscapeXml;

} // namespace TestFramework
