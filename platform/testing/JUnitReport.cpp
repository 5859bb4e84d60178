/*
 * Turns run records into one JUnit XML document, written straight to a stream from the root
 * element down. A TTestResult is first made into a single TRunRecord, so both kinds of input pass
 * through the same WriteJUnitReport, which counts the tests, writes the root and hands each run to
 * the writer of its shape. An element's totals stand in its opening tag, so counting has to come
 * before writing, for the root and for each suite. The shape writers choose the grouping, names
 * and notes, while the WriteJUnit functions produce the elements and escape the text.
 */
#include "platform/testing/JUnitReport.h"

#include "platform/system/NumberText.h"
#include "platform/system/Version.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace TestFramework {

namespace {

// Sums over a group of tests, used both for one suite and for the whole report. Failures and
// Errors count problems, not tests: a test with two failures and one error adds 1 to Tests, 2 to
// Failures and 1 to Errors.
struct TCounts {
    std::size_t Tests = 0;
    std::size_t Failures = 0;
    std::size_t Errors = 0;
    std::size_t Skipped = 0;
    TDuration Time{};

    void Add(const TOutcomeRecord& test) {
        ++Tests;
        Skipped += test.Outcome == TOutcome::NotRun ? 1 : 0;
        // The same conversion as WriteCase makes, so the total is the sum of the times the cases
        // are written from.
        Time += std::chrono::duration_cast<TDuration>(test.Duration);
        for (const TProblem& problem : test.Problems) {
            ++(problem.Kind == TFailureKind::Failure ? Failures : Errors);
        }
    }
    std::string Attributes() const { return JUnitCountAttributes(Tests, Failures, Errors, Time); }
};

void WriteProblems(std::ostream& out, const TOutcomeRecord& test) {
    // Failures first, then errors, as the report has always listed them.
    for (const TFailureKind kind : {TFailureKind::Failure, TFailureKind::Error}) {
        // One pass over the problems per kind, so those of the same kind keep their recorded
        // order: error A, failure B, failure C come out as B, C, A.
        for (const TProblem& problem : test.Problems) {
            if (problem.Kind == kind) {
                WriteJUnitProblem(out, kind == TFailureKind::Failure, problem.ExceptionClass,
                                  problem.Message, problem.File, problem.Line);
            }
        }
    }
}

// What a test's pictures add to its entry: its layout warnings as properties and as the WARN
// lines printed, each picture's file.
TJUnitTestNotes PictureNotes(const TOutcomeRecord& test, const std::string& picturesFolder) {
    TJUnitTestNotes notes;
    for (const TPictureRecord& picture : test.Pictures) {
        for (const std::string& warning : picture.Warnings) {
            notes.Properties.emplace_back("layout-warning", warning);
            notes.SystemOut += DensityWarningLine(test.Path(), warning) + '\n';
        }
        // With no folder given the picture gets no property, though its warnings above are still
        // reported.
        if (!picturesFolder.empty() && !picture.PictureFile.empty()) {
            notes.Properties.emplace_back(
                "picture", (std::filesystem::path(picturesFolder) / picture.PictureFile).string());
        }
    }
    // Appended after the loop, so the WARN lines stand ahead of the test's own output in the one
    // text.
    notes.SystemOut += test.Output; // what the test wrote, when it was captured
    return notes;
}

// One <testcase> of a test, named `name`.
void WriteCase(std::ostream& out, const TOutcomeRecord& test, std::string_view classPath,
               std::string_view name, const TJUnitTestNotes& notes) {
    // The function is left empty for a test without problems, because WriteJUnitTestCase takes any
    // non-empty one as a sign that the element needs a body. The lambda holds `test` by reference,
    // which is enough since it is called before this call returns.
    WriteJUnitTestCase(
        out, classPath, name, std::chrono::duration_cast<TDuration>(test.Duration), notes,
        test.Outcome == TOutcome::NotRun,
        test.Problems.empty() ? std::function<void(std::ostream&)>()
                              : [&](std::ostream& problems) { WriteProblems(problems, test); },
        test.NotRunReason);
}

// The tests of a run as they go into the report: a broken run that left no test naming its
// cause (it broke before or between tests) stands with one more, named after the run, that
// failed with the problem as an error, so that a reader of the report sees the run broke.
std::vector<TOutcomeRecord> ReportedTests(const TRunRecord& run) {
    // A copy, as a case may be added below and the caller's record must stay as it is.
    std::vector<TOutcomeRecord> tests = run.Tests;
    if (run.Problem.empty()) {
        return tests;
    }
    const bool named = std::any_of(tests.begin(), tests.end(), [](const TOutcomeRecord& test) {
        return std::any_of(test.Problems.begin(), test.Problems.end(), [](const TProblem& p) {
            return p.ExceptionClass == BrokenRunErrorClass;
        });
    });
    if (!named) {
        // Added at the end, so the indices of the run's own tests still match run.Tests, which
        // WriteByDensity relies on. ClassPath stays empty, and WriteByDensity then uses the run's
        // name as the class.
        TOutcomeRecord& broken = tests.emplace_back();
        broken.Name = "the run"; // "the run at 96 dpi", as every case is named after its density
        broken.Density = run.Density;
        broken.Outcome = TOutcome::Error;
        broken.Problems.push_back(
            {TFailureKind::Error, std::string(BrokenRunErrorClass), run.Problem, {}, 0});
    }
    return tests;
}

// The caller's Notes replace the picture notes altogether: when they are set, PictureNotes is not
// called, so neither the warnings nor test.Output are added here. `index` is the test's place in
// run.Tests.
TJUnitTestNotes NotesOf(const TJUnitOptions& options, const TOutcomeRecord& test,
                        std::size_t index) {
    return options.Notes ? options.Notes(test, index) : PictureNotes(test, options.PicturesFolder);
}

// By class: consecutive tests of one class path, run or not, form one suite.
void WriteByClass(std::ostream& out, const TRunRecord& run, const TJUnitOptions& options) {
    const std::vector<TOutcomeRecord>& tests = run.Tests;
    for (std::size_t first = 0; first < tests.size();) {
        // Refers to the string in run.Tests, not to whatever `first` points at later, so it stays
        // right while `first` moves through the suite below.
        const std::string& classPath = tests[first].ClassPath;
        const bool notRun = tests[first].Outcome == TOutcome::NotRun;
        std::size_t end = first;
        TCounts counts;
        // Finds the end of the suite and counts it before anything is written. A change of class
        // path or between run and not run ends it, so classes A, A, B, A give three suites, of 2,
        // 1 and 1 tests. The test at `first` matches itself, so each suite holds at least one and
        // the outer loop moves on.
        while (end < tests.size() && tests[end].ClassPath == classPath &&
               (tests[end].Outcome == TOutcome::NotRun) == notRun) {
            counts.Add(tests[end++]);
        }
        out << "  <testsuite name=\"" << EscapeXml(classPath) << "\" " << counts.Attributes()
            << " skipped=\"" << counts.Skipped << "\">\n";
        WriteJUnitSuiteProperties(out, {});
        for (; first < end; ++first) {
            WriteCase(out, tests[first], classPath, tests[first].Name,
                      NotesOf(options, tests[first], first));
        }
        out << "  </testsuite>\n";
    }
}

// By density: one suite per density, named after the run and the density.
void WriteByDensity(std::ostream& out, const TRunRecord& run,
                    const std::vector<TOutcomeRecord>& tests, const TCounts& counts,
                    std::string_view runName, const TJUnitOptions& options) {
    if (tests.empty()) {
        return; // no pair of this run's at this density (a shard's): no suite, as at one
    }
    const std::string density = std::to_string(run.Density);
    out << "  <testsuite name=\"" << EscapeXml(runName) << " at " << density << " dpi\" "
        << counts.Attributes() << " skipped=\"" << counts.Skipped << "\">\n";
    const std::pair<std::string, std::string> densityProperty{"density", density};
    WriteJUnitSuiteProperties(out, std::span(&densityProperty, 1));
    // `tests` is what ReportedTests returned and may be one longer than run.Tests. That added case
    // has no index the caller's Notes would know, so it gets empty notes.
    for (std::size_t t = 0; t < tests.size(); ++t) {
        const TOutcomeRecord& test = tests[t];
        WriteCase(out, test, test.ClassPath.empty() ? runName : std::string_view(test.ClassPath),
                  DensityTestName(test.Name, run.Density),
                  t < run.Tests.size() ? NotesOf(options, test, t) : TJUnitTestNotes{});
    }
    out << "  </testsuite>\n";
}

} // namespace

std::string JUnitSeconds(TDuration time) {
    return sys::FixedText(std::chrono::duration<double>(time).count(), 3);
}

// The skipped count is not among these: the suites append it themselves, and the root element is
// written without it.
std::string JUnitCountAttributes(std::size_t tests, std::size_t failures, std::size_t errors,
                                 TDuration time) {
    return "tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
           "\" errors=\"" + std::to_string(errors) + "\" time=\"" + JUnitSeconds(time) + '"';
}

void WriteJUnitProblem(std::ostream& out, bool isFailure, std::string_view type,
                       std::string_view message, std::string_view file, std::uint_least32_t line) {
    const char* element = isFailure ? "failure" : "error";
    out << "      <" << element << " message=\"" << EscapeXml(message) << "\" type=\""
        << EscapeXml(type) << "\">";
    if (!file.empty()) {
        // The line break is written outside EscapeXml, which would turn it into a character
        // reference.
        out << EscapeXml(std::string(file) + ':' + std::to_string(line)) << '\n';
    }
    out << EscapeXml(message) << "</" << element << ">\n";
}

// The version is written even when `properties` is empty, as it is for suites by class, so the
// element always has a child.
void WriteJUnitSuiteProperties(std::ostream& out,
                               std::span<const std::pair<std::string, std::string>> properties) {
    out << "    <properties>\n";
    for (const auto& [name, value] : properties) {
        out << "      <property name=\"" << EscapeXml(name) << "\" value=\"" << EscapeXml(value)
            << "\"/>\n";
    }
    // Which build ran the tests, where Surefire's schema keeps such facts.
    out << "      <property name=\"version\" value=\"" << EscapeXml(sys::ProgramVersion())
        << "\"/>\n    </properties>\n";
}

void WriteJUnitTestCase(std::ostream& out, std::string_view classPath, std::string_view name,
                        TDuration time, const TJUnitTestNotes& notes, bool skipped,
                        const std::function<void(std::ostream& out)>& problems,
                        std::string_view skipMessage) {
    out << "    <testcase name=\"" << EscapeXml(name) << "\" classname=\"" << EscapeXml(classPath)
        << "\" time=\"" << JUnitSeconds(time) << '"';
    // A test that passed and has no notes takes the short form without a body. `problems` is only
    // checked for being set, not called, so a caller with nothing to report should pass an empty
    // function.
    if (!skipped && !problems && notes.Properties.empty() && notes.SystemOut.empty()) {
        out << "/>\n";
        return;
    }
    out << ">\n";
    if (!notes.Properties.empty()) {
        out << "      <properties>\n";
        for (const auto& [property, value] : notes.Properties) {
            out << "        <property name=\"" << EscapeXml(property) << "\" value=\""
                << EscapeXml(value) << "\"/>\n";
        }
        out << "      </properties>\n";
    }
    // The message attribute is left off when no reason is known, instead of being written empty.
    if (skipped && !skipMessage.empty()) {
        out << "      <skipped message=\"" << EscapeXml(skipMessage) << "\"/>\n";
    } else if (skipped) {
        out << "      <skipped/>\n";
    }
    if (problems) {
        problems(out);
    }
    if (!notes.SystemOut.empty()) {
        out << "      <system-out>" << EscapeXml(notes.SystemOut) << "</system-out>\n";
    }
    out << "    </testcase>\n";
}

void WriteJUnitReport(std::ostream& out, std::span<const TRunRecord> runs, std::string_view runName,
                      const TJUnitOptions& options) {
    // Both lists run parallel to `runs`: entry r belongs to runs[r]. They are filled for all runs
    // first, because the root's opening tag needs the grand total.
    std::vector<std::vector<TOutcomeRecord>> tests;
    std::vector<TCounts> counts;
    TCounts total;
    for (const TRunRecord& run : runs) {
        // Only the shape by density gets the added case of a broken run. WriteByClass reads
        // run.Tests again and counts each suite itself, so the total has to be taken from that
        // same list.
        tests.push_back(options.Shape == TJUnitShape::ByDensity ? ReportedTests(run) : run.Tests);
        TCounts& count = counts.emplace_back();
        for (const TOutcomeRecord& test : tests.back()) {
            count.Add(test);
            total.Add(test);
        }
    }
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"" << EscapeXml(runName) << "\" " << total.Attributes() << ">\n";
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (options.Shape == TJUnitShape::ByDensity) {
            WriteByDensity(out, runs[r], tests[r], counts[r], runName, options);
        } else {
            WriteByClass(out, runs[r], options);
        }
    }
    out << "</testsuites>\n";
}

std::string JUnitReport(std::span<const TRunRecord> runs, std::string_view runName,
                        const TJUnitOptions& options) {
    std::ostringstream out;
    WriteJUnitReport(out, runs, runName, options);
    // Calling str() on the moved stream lets the text be moved out instead of copied, which
    // matters for a large report.
    return std::move(out).str();
}

void WriteJUnitReport(std::ostream& out, const TTestResult& result, std::string_view runName,
                      const TJUnitNotes& notes, std::span<const TJUnitNotRun> notRun) {
    const TRunRecord run = RunRecordOf(result, 0, runName, notRun);
    TJUnitOptions options;
    const std::span<const TTestRecord> records = result.Records();
    // The notes are asked of the run's own records; a test not run has none.
    options.Notes = [&](const TOutcomeRecord&, std::size_t index) {
        return notes && index < records.size() ? notes(records[index]) : TJUnitTestNotes{};
    };
    WriteJUnitReport(out, std::span(&run, 1), runName, options);
}

// The result has no line break at its end; PictureNotes adds one for each warning.
std::string DensityWarningLine(std::string_view path, std::string_view warning) {
    return "WARN  " + std::string(path) + ": " + std::string(warning);
}

std::string DensityTestName(std::string_view name, int density) {
    return std::string(name) + " at " + std::to_string(density) + " dpi";
}

// The name is kept here because EndRun is given only the result. Each start replaces it, so a
// reporter used for several runs names each report after its own run.
void TJUnitReporter::StartRun(const ITest& test, int /*testCount*/) {
    runName_ = test.Name();
}

void TJUnitReporter::EndRun(const TTestResult& result) {
    // The view handed to write_ points into a temporary string that is gone once the call returns,
    // so a receiver that keeps the report must copy it.
    write_(JUnitReport(result, runName_, notes_));
}

std::string JUnitReport(const TTestResult& result, std::string_view runName,
                        const TJUnitNotes& notes, std::span<const TJUnitNotRun> notRun) {
    std::ostringstream out;
    WriteJUnitReport(out, result, runName, notes, notRun);
    return std::move(out).str();
}

} // namespace TestFramework
