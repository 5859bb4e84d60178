#include "platform/console/DensityJUnit.h"

#include "platform/testing/JUnitReport.h"

#include <filesystem>
#include <sstream>

namespace TextTestRunner {

namespace {

using TestFramework::EscapeXml;
using TestFramework::WriteJUnitTestCase;

void WriteProblem(std::ostream& out, const TPairProblem& problem) {
    TestFramework::WriteJUnitProblem(out, problem.IsFailure, problem.ExceptionClass,
                                     problem.Message, problem.File, problem.Line);
}

// What a <testsuite> or <testsuites> counts.
struct TCounts {
    std::size_t Tests = 0;
    std::size_t Failures = 0;
    std::size_t Errors = 0;
    std::chrono::nanoseconds Time{};

    void Add(const TCounts& other) {
        Tests += other.Tests;
        Failures += other.Failures;
        Errors += other.Errors;
        Time += other.Time;
    }
    std::string Attributes() const {
        return TestFramework::JUnitCountAttributes(Tests, Failures, Errors, Time);
    }
};

// Counts problems, not tests with problems: one test with two failed checks and an error adds 1 to
// Tests, 2 to Failures and 1 to Errors.
TCounts CountsOf(const std::vector<TPairResult>& tests) {
    TCounts counts;
    for (const TPairResult& test : tests) {
        ++counts.Tests;
        counts.Time += test.Duration;
        for (const TPairProblem& problem : test.Problems) {
            ++(problem.IsFailure ? counts.Failures : counts.Errors);
        }
    }
    return counts;
}

// The tests of one density as they go into the report: a broken run with no tests at all
// stands as one test that failed with an error.
std::vector<TPairResult> ReportedTests(const TDensityResult& result) {
    if (!result.Tests.empty() || result.Problem.empty()) {
        return result.Tests;
    }
    TPairResult run;
    run.Name = "the run"; // "the run at 96 dpi", as every case is named after its density
    run.Outcome = TPairOutcome::Error;
    run.Problems.push_back({false, "child process", result.Problem, "", 0});
    return {run};
}

// What the child's pictures add to each of its tests, as a run at one density writes it:
// the layout warnings as properties and as the WARN lines printed, each picture's file.
std::vector<TestFramework::TJUnitTestNotes> NotesOf(const TDensityResult& result,
                                                    const std::string& picturesFolder) {
    std::vector<TestFramework::TJUnitTestNotes> notes(result.Tests.size());
    for (const TPairPicture& picture : result.Pictures) {
        if (picture.Test >= notes.size()) {
            continue;
        }
        TestFramework::TJUnitTestNotes& note = notes[picture.Test];
        for (const std::string& warning : picture.Warnings) {
            note.Properties.emplace_back("layout-warning", warning);
            note.SystemOut += DensityWarningLine(result.Tests[picture.Test].Path(), warning) + '\n';
        }
        if (!picturesFolder.empty() && !picture.Picture.empty()) {
            note.Properties.emplace_back(
                "picture", (std::filesystem::path(picturesFolder) / picture.Picture).string());
        }
    }
    return notes;
}

} // namespace

std::string DensityWarningLine(std::string_view path, std::string_view warning) {
    return "WARN  " + std::string(path) + ": " + std::string(warning);
}

std::string DensityTestName(std::string_view name, int density) {
    return std::string(name) + " at " + std::to_string(density) + " dpi";
}

std::string DensityJUnitReport(const std::vector<TDensityResult>& results, std::string_view runName,
                               const std::string& picturesFolder) {
    std::vector<std::vector<TPairResult>> tests;
    std::vector<TCounts> counts;
    TCounts total;
    for (const TDensityResult& result : results) {
        tests.push_back(ReportedTests(result));
        counts.push_back(CountsOf(tests.back()));
        total.Add(counts.back());
    }
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"" << EscapeXml(runName) << "\" " << total.Attributes() << ">\n";
    for (std::size_t d = 0; d < results.size(); ++d) {
        if (tests[d].empty()) {
            continue; // no pair of this run's at this density (a shard's): no suite, as at one
        }
        const std::string density = std::to_string(results[d].Density);
        out << "  <testsuite name=\"" << EscapeXml(runName) << " at " << density << " dpi\" "
            << counts[d].Attributes() << " skipped=\"" << results[d].Count(TPairOutcome::NotRun)
            << "\">\n";
        const std::pair<std::string, std::string> densityProperty{"density", density};
        TestFramework::WriteJUnitSuiteProperties(out, std::span(&densityProperty, 1));
        const std::vector<TestFramework::TJUnitTestNotes> notes =
            tests[d].size() == results[d].Tests.size()
                ? NotesOf(results[d], picturesFolder)
                : std::vector<TestFramework::TJUnitTestNotes>(tests[d].size());
        for (std::size_t t = 0; t < tests[d].size(); ++t) {
            const TPairResult& test = tests[d][t];
            // The density in the test's name: readers that key on (class, name) keep each
            // density's case, and the class stays the test's own, as its source names it.
            WriteJUnitTestCase(
                out, test.ClassPath.empty() ? runName : test.ClassPath,
                DensityTestName(test.Name, results[d].Density), test.Duration, notes[t],
                test.Outcome == TPairOutcome::NotRun,
                test.Problems.empty() ? std::function<void(std::ostream&)>()
                                      : [&](std::ostream& problems) {
                                            for (const bool failures : {true, false}) {
                                                for (const TPairProblem& problem : test.Problems) {
                                                    if (problem.IsFailure == failures) {
                                                        WriteProblem(problems, problem);
                                                    }
                                                }
                                            }
                                        });
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    return std::move(out).str();
}

} // namespace TextTestRunner
