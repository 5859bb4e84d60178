/*
 * Turns the records of all densities into one XML string in two passes. The first settles which
 * tests each density reports and adds up their counts, because the counts stand as attributes on
 * opening tags, ahead of the tests they cover. The second writes the suites from those same lists,
 * so that counts and testcases agree.
 */
#include "platform/console/DensityJUnit.h"

#include "platform/testing/JUnitReport.h"

#include <sstream>

namespace TextTestRunner {

namespace {

using TestFramework::EscapeXml;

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
    // A broken run that did name its tests keeps them unchanged, and a run with neither tests nor
    // a problem gives an empty suite.
    if (!result.Tests.empty() || result.Problem.empty()) {
        return result.Tests;
    }
    TPairResult run;
    run.Name = "the run at " + std::to_string(result.Density) + " dpi";
    run.Outcome = TPairOutcome::Error;
    // The leading false marks an error rather than a failed check, so CountsOf puts it under
    // Errors, in line with the outcome set above.
    run.Problems.push_back({false, "child process", result.Problem, "", 0});
    return {run};
}

} // namespace

std::string DensityJUnitReport(const std::vector<TDensityResult>& results,
                               std::string_view runName) {
    // Each result pushes one entry here and one into counts, so the index d means the same density
    // in all three vectors.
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
        const std::string density = std::to_string(results[d].Density);
        out << "  <testsuite name=\"" << EscapeXml(runName) << " at " << density << " dpi\" "
            << counts[d].Attributes() << " skipped=\"" << results[d].Count(TPairOutcome::NotRun)
            << "\">\n";
        out << "    <properties>\n      <property name=\"density\" value=\"" << density
            << "\"/>\n    </properties>\n";
        for (const TPairResult& test : tests[d]) {
            out << "    <testcase name=\"" << EscapeXml(test.Name) << "\" classname=\""
                << EscapeXml(test.ClassPath) << "\" time=\""
                << TestFramework::JUnitSeconds(test.Duration) << '"';
            // A test that was not run needs an open element even without problems, since it has to
            // hold the skipped mark.
            if (test.Problems.empty() && test.Outcome != TPairOutcome::NotRun) {
                out << "/>\n";
                continue;
            }
            out << ">\n";
            if (test.Outcome == TPairOutcome::NotRun) {
                out << "      <skipped/>\n";
            }
            // Two passes over the same problems put failures ahead of errors: error, failure,
            // error comes out as failure, error, error.
            for (const TPairProblem& problem : test.Problems) {
                if (problem.IsFailure) {
                    WriteProblem(out, problem);
                }
            }
            for (const TPairProblem& problem : test.Problems) {
                if (!problem.IsFailure) {
                    WriteProblem(out, problem);
                }
            }
            out << "    </testcase>\n";
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
    return std::move(out).str();
}

} // namespace TextTestRunner
