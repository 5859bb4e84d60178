/*
 * Formats results as console text and prints them as the run reports its events. Failures and
 * errors arrive before their test's finishing event, so they are gathered in details_ and written
 * beneath that test's line. Names, messages and file names pass through TerminalText, while the
 * layout's own line breaks are added around them.
 */
#include "platform/console/TextPrinter.h"

#include "platform/console/TerminalText.h"
#include "platform/system/NumberText.h"

namespace TextTestRunner {

using namespace TestFramework;

namespace {

constexpr std::string_view Indent = "      ";

std::string Describe(const TTestFailure& problem) {
    return ProblemText(problem.ExceptionClass, problem.Message, problem.File, problem.Line);
}

} // namespace

std::string Plural(int count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

std::string MillisecondsText(TDuration time) {
    return sys::FixedText(std::chrono::duration<double, std::milli>(time).count(), 3) + " ms";
}

std::string ProblemText(std::string_view exceptionClass, std::string_view message,
                        std::string_view file, std::uint_least32_t line) {
    std::string text(Indent);
    text += TerminalText(exceptionClass);
    if (!message.empty()) {
        text += ": ";
        // Line breaks survive escaping here so that each can be followed by the indent; "a\nb"
        // prints as two aligned lines. The class and file names are escaped without that
        // exception, so a break in them cannot start a new line.
        for (const char c : TerminalText(message, true)) {
            text += c;
            if (c == '\n') {
                text += Indent;
            }
        }
    }
    text += '\n';
    if (!file.empty()) {
        text += Indent;
        text += "at ";
        text += TerminalText(file) + ':' + std::to_string(line);
        text += '\n';
    }
    return text;
}

// `ok` is passed in, not worked out from the counts, so the caller decides the verdict.
std::string SummaryLine(bool ok, const std::string& tests, int passed, int failures, int errors,
                        TDuration time) {
    return std::string(ok ? "OK: " : "FAILED: ") + tests + ", " + std::to_string(passed) +
           " passed, " + Plural(failures, "failure", "failures") + ", " +
           Plural(errors, "error", "errors") + " (" +
           sys::FixedText(std::chrono::duration<double>(time).count(), 3) + " s)";
}

void TTextPrinter::AddFailure(const TTestFailure& failure) {
    details_ += Describe(failure);
}

void TTextPrinter::AddError(const TTestFailure& error) {
    details_ += Describe(error);
}

void TTextPrinter::TestFinished(const TTestRecord& record) {
    const TTestOutcome status = record.Outcome();
    if (status != TTestOutcome::Passed || !brief_) {
        // The words are padded to six characters, so the paths line up.
        const char* word = status == TTestOutcome::Passed   ? "PASS  "
                           : status == TTestOutcome::Failed ? "FAIL  "
                                                            : "ERROR ";
        out_ << word << TerminalText(record.Path()) << " (" << MillisecondsText(record.Duration)
             << ")\n"
             << details_;
    }
    // Cleared even when nothing was printed, so one test's details cannot appear under the next.
    details_.clear();
}

void TTextPrinter::EndRun(const TTestResult& result) {
    // Passed tests are counted from the records, because a single test may add several failures or
    // errors and subtracting those from the run count could be wrong.
    int passed = 0;
    for (const TTestRecord& record : result.Records()) {
        passed += record.Outcome() == TTestOutcome::Passed ? 1 : 0;
    }
    out_ << SummaryLine(result.WasSuccessful(), Plural(result.RunCount(), "test", "tests"), passed,
                        result.FailureCount(), result.ErrorCount(), result.TotalDuration())
         << '\n';
    out_.flush();
}

} // namespace TextTestRunner
