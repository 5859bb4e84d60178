#include "platform/console/TextPrinter.h"

#include "platform/console/TerminalText.h"
#include "platform/system/NumberText.h"

namespace TextTestRunner {

using namespace TestFramework;

namespace {

constexpr std::string_view Indent = "      ";

std::string Milliseconds(TDuration duration) {
    return sys::FixedText(std::chrono::duration<double, std::milli>(duration).count(), 3) + " ms";
}

// "      TestFramework::ETestFailure: message" and "      at file:line", message lines
// indented alike.
std::string Describe(const TTestFailure& problem) {
    std::string text(Indent);
    text += TerminalText(problem.ExceptionClass);
    if (!problem.Message.empty()) {
        text += ": ";
        for (const char c : TerminalText(problem.Message, true)) {
            text += c;
            if (c == '\n') {
                text += Indent;
            }
        }
    }
    text += '\n';
    if (problem.HasLocation()) {
        text += Indent;
        text += "at ";
        text += TerminalText(problem.File) + ':' + std::to_string(problem.Line);
        text += '\n';
    }
    return text;
}

} // namespace

void TTextPrinter::AddFailure(const TTestFailure& failure) {
    details_ += Describe(failure);
}

void TTextPrinter::AddError(const TTestFailure& error) {
    details_ += Describe(error);
}

void TTextPrinter::TestFinished(const TTestRecord& record) {
    const TTestOutcome status = record.Outcome();
    if (status != TTestOutcome::Passed || !brief_) {
        const char* word = status == TTestOutcome::Passed   ? "PASS  "
                           : status == TTestOutcome::Failed ? "FAIL  "
                                                            : "ERROR ";
        out_ << word << TerminalText(record.Path()) << " (" << Milliseconds(record.Duration)
             << ")\n"
             << details_;
    }
    details_.clear();
}

void TTextPrinter::EndRun(const TTestResult& result) {
    const auto plural = [](int count, const char* one, const char* many) {
        return std::to_string(count) + ' ' + (count == 1 ? one : many);
    };
    int passed = 0;
    for (const TTestRecord& record : result.Records()) {
        passed += record.Outcome() == TTestOutcome::Passed ? 1 : 0;
    }
    const std::string seconds =
        sys::FixedText(std::chrono::duration<double>(result.TotalDuration()).count(), 3) + " s";
    out_ << (result.WasSuccessful() ? "OK: " : "FAILED: ")
         << plural(result.RunCount(), "test", "tests") << ", " << passed << " passed, "
         << plural(result.FailureCount(), "failure", "failures") << ", "
         << plural(result.ErrorCount(), "error", "errors") << " (" << seconds << ")\n";
    out_.flush();
}

} // namespace TextTestRunner
