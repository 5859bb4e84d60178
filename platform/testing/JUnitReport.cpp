#include "platform/testing/JUnitReport.h"

#include "platform/system/NumberText.h"
#include "platform/system/Version.h"

#include <sstream>

namespace TestFramework {

namespace {

struct TCounts {
    std::size_t Tests = 0;
    std::size_t Failures = 0;
    std::size_t Errors = 0;
    TDuration Time{};

    void Add(const TTestRecord& record) {
        ++Tests;
        Failures += record.FailureCount;
        Errors += record.ErrorCount;
        Time += record.Duration;
    }
    std::string Attributes() const { return JUnitCountAttributes(Tests, Failures, Errors, Time); }
};

void WriteProblem(std::ostream& out, const TTestFailure& problem) {
    WriteJUnitProblem(out, problem.Kind == TFailureKind::Failure, problem.ExceptionClass,
                      problem.Message, problem.File, problem.Line);
}

} // namespace

std::string JUnitSeconds(TDuration time) {
    return sys::FixedText(std::chrono::duration<double>(time).count(), 3);
}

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
        out << EscapeXml(std::string(file) + ':' + std::to_string(line)) << '\n';
    }
    out << EscapeXml(message) << "</" << element << ">\n";
}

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
                        const std::function<void(std::ostream& out)>& problems) {
    out << "    <testcase name=\"" << EscapeXml(name) << "\" classname=\"" << EscapeXml(classPath)
        << "\" time=\"" << JUnitSeconds(time) << '"';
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
    if (skipped) {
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

void WriteJUnitReport(std::ostream& out, const TTestResult& result, std::string_view runName,
                      const TJUnitNotes& notes, std::span<const TJUnitNotRun> notRun) {
    const std::span<const TTestRecord> records = result.Records();
    TCounts total;
    for (const TTestRecord& record : records) {
        total.Add(record);
    }
    total.Tests += notRun.size();
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<testsuites name=\"" << EscapeXml(runName) << "\" " << total.Attributes() << ">\n";

    // The failures and errors come in the order of the records they belong to.
    std::size_t nextFailure = 0;
    std::size_t nextError = 0;
    // Consecutive tests of the same class path form one testsuite.
    for (std::size_t first = 0; first < records.size();) {
        const std::string classPath = records[first].ClassPath();
        std::size_t end = first;
        TCounts counts;
        while (end < records.size() && records[end].ClassPath() == classPath) {
            counts.Add(records[end++]);
        }
        out << "  <testsuite name=\"" << EscapeXml(classPath) << "\" " << counts.Attributes()
            << " skipped=\"0\">\n";
        WriteJUnitSuiteProperties(out, {});
        for (; first < end; ++first) {
            const TTestRecord& record = records[first];
            const auto problems = [&](std::ostream& problemsOut) {
                for (std::uint32_t i = 0; i < record.FailureCount; ++i) {
                    WriteProblem(problemsOut, result.Failures()[nextFailure++]);
                }
                for (std::uint32_t i = 0; i < record.ErrorCount; ++i) {
                    WriteProblem(problemsOut, result.Errors()[nextError++]);
                }
            };
            WriteJUnitTestCase(out, classPath, record.Test ? record.Test->Name() : "",
                               record.Duration, notes ? notes(record) : TJUnitTestNotes{}, false,
                               record.FailureCount + record.ErrorCount == 0
                                   ? std::function<void(std::ostream&)>()
                                   : problems);
        }
        out << "  </testsuite>\n";
    }
    for (std::size_t first = 0; first < notRun.size();) {
        const std::string& classPath = notRun[first].ClassPath;
        std::size_t end = first;
        while (end < notRun.size() && notRun[end].ClassPath == classPath) {
            ++end;
        }
        out << "  <testsuite name=\"" << EscapeXml(classPath) << "\" "
            << JUnitCountAttributes(end - first, 0, 0, TDuration{}) << " skipped=\"" << end - first
            << "\">\n";
        for (; first < end; ++first) {
            WriteJUnitTestCase(out, classPath, notRun[first].Name, TDuration{}, {}, true, {});
        }
        out << "  </testsuite>\n";
    }
    out << "</testsuites>\n";
}

void TJUnitReporter::StartRun(const ITest& test, int /*testCount*/) {
    runName_ = test.Name();
}

void TJUnitReporter::EndRun(const TTestResult& result) {
    write_(JUnitReport(result, runName_, notes_));
}

std::string JUnitReport(const TTestResult& result, std::string_view runName,
                        const TJUnitNotes& notes, std::span<const TJUnitNotRun> notRun) {
    std::ostringstream out;
    WriteJUnitReport(out, result, runName, notes, notRun);
    return std::move(out).str();
}

} // namespace TestFramework
