#include "platform/console/DensityJUnit.h"

#include "platform/system/NumberText.h"
#include "platform/testing/JUnitReport.h"

#include <sstream>

namespace TextTestRunner {

namespace {

using TestFramework::EscapeXml;

std::string Seconds(std::chrono::nanoseconds time) {
    return sys::FixedText(std::chrono::duration<double>(time).count(), 3);
}

std::string Counts(std::size_t tests, std::size_t failures, std::size_t errors,
                   std::chrono::nanoseconds time) {
    return "tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
           "\" errors=\"" + std::to_string(errors) + "\" time=\"" + Seconds(time) + '"';
}

void WriteProblem(std::ostream& out, const TPairProblem& problem) {
    const char* element = problem.IsFailure ? "failure" : "error";
    out << "      <" << element << " message=\"" << EscapeXml(problem.Message) << "\" type=\""
        << EscapeXml(problem.ExceptionClass) << "\">";
    if (!problem.File.empty()) {
        out << EscapeXml(problem.File + ':' + std::to_string(problem.Line)) << '\n';
    }
    out << EscapeXml(problem.Message) << "</" << element << ">\n";
}

// The tests of one density as they go into the report: a broken run with no tests at all
// stands as one test that failed with an error.
std::vector<TPairResult> ReportedTests(const TDensityResult& result) {
    if (!result.Tests.empty() || result.Problem.empty()) {
        return result.Tests;
    }
    TPairResult run;
    run.Name = "the run at " + std::to_string(result.Density) + " dpi";
    run.Outcome = TPairOutcome::Error;
    run.Problems.push_back({false, "child process", result.Problem, "", 0});
    return {run};
}

} // namespace

std::string DensityJUnitReport(const std::vector<TDensityResult>& results,
                               std::string_view runName) {
    std::vector<std::vector<TPairResult>> tests;
    std::size_t total = 0, failures = 0, errors = 0;
    std::chrono::nanoseconds time{};
    for (const TDensityResult& result : results) {
        tests.push_back(ReportedTests(result));
        for (const TPairResult& test : tests.back()) {
            ++total;
            time += test.Duration;
            for (const TPairProblem& problem : test.Problems) {
                ++(problem.IsFailure ? failures : errors);
            }
        }
    }
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"" << EscapeXml(runName) << "\" "
        << Counts(total, failures, errors, time) << ">\n";
    for (std::size_t d = 0; d < results.size(); ++d) {
        const std::string density = std::to_string(results[d].Density);
        std::size_t suiteFailures = 0, suiteErrors = 0;
        std::chrono::nanoseconds suiteTime{};
        for (const TPairResult& test : tests[d]) {
            suiteTime += test.Duration;
            for (const TPairProblem& problem : test.Problems) {
                ++(problem.IsFailure ? suiteFailures : suiteErrors);
            }
        }
        out << "  <testsuite name=\"" << EscapeXml(runName) << " at " << density << " dpi\" "
            << Counts(tests[d].size(), suiteFailures, suiteErrors, suiteTime) << " skipped=\""
            << results[d].Count(TPairOutcome::NotRun) << "\">\n";
        out << "    <properties>\n      <property name=\"density\" value=\"" << density
            << "\"/>\n    </properties>\n";
        for (const TPairResult& test : tests[d]) {
            out << "    <testcase name=\"" << EscapeXml(test.Name) << "\" classname=\""
                << EscapeXml(test.ClassPath) << "\" time=\"" << Seconds(test.Duration) << '"';
            if (test.Problems.empty() && test.Outcome != TPairOutcome::NotRun) {
                out << "/>\n";
                continue;
            }
            out << ">\n";
            if (test.Outcome == TPairOutcome::NotRun) {
                out << "      <skipped/>\n";
            }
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
