#include "platform/console/TextPrinter.h"

#include <cstdio>

namespace TextTestRunner {

using namespace TestFramework;

namespace {

constexpr std::string_view Indent = "      ";

std::string Milliseconds(TDuration duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms",
                  std::chrono::duration<double, std::milli>(duration).count());
    return text;
}

// "      TestFramework::ETestFailure: message" and "      at file:line", message lines
// indented alike.
std::string Describe(const TTestFailure& problem) {
    std::string text(Indent);
    text += problem.ExceptionClass;
    if (!problem.Message.empty()) {
        text += ": ";
        for (const char c : problem.Message) {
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
        text += problem.File + ':' + std::to_string(problem.Line);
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
        out_ << word << record.Path() << " (" << Milliseconds(record.Duration) << ")\n" << details_;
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
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s",
                  std::chrono::duration<double>(result.TotalDuration()).count());
    out_ << (result.WasSuccessful() ? "OK: " : "FAILED: ")
         << plural(result.RunCount(), "test", "tests") << ", " << passed << " passed, "
         << plural(result.FailureCount(), "failure", "failures") << ", "
         << plural(result.ErrorCount(), "error", "errors") << " (" << seconds << ")\n";
    out_.flush();
}

} // namespace TextTestRunner
