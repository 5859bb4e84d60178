/*
 * Turns the run's events into console lines and keeps their counts. Problems collect in details_
 * until TestFinished prints them under their test's line. StartRun clears round_, TestFinished
 * fills it, and EndRun prints it and adds it to total_, which PrintTotal shows after the last
 * round. Expect has to come before each run that needs it, since EndRun empties the list.
 */
#include "platform/console/TextPrinter.h"

#include "platform/console/TerminalText.h"
#include "platform/system/NumberText.h"

namespace TextTestRunner {

using namespace TestFramework;

namespace {

// As wide as "FAIL  " and "ERROR ", so that a problem starts under its test's path.
constexpr std::string_view Indent = "      ";

std::string Describe(const TTestFailure& problem) {
    return ProblemText(problem.ExceptionClass, problem.Message, problem.File, problem.Line);
}

} // namespace

std::string Plural(int count, const char* one, const char* many) {
    return std::to_string(count) + ' ' + (count == 1 ? one : many);
}

// Counting in double keeps the fraction: 52 microseconds give "0.052 ms", where whole milliseconds
// would give 0.
std::string MillisecondsText(TDuration time) {
    return sys::FixedText(std::chrono::duration<double, std::milli>(time).count(), 3) + " ms";
}

std::string ProblemText(std::string_view exceptionClass, std::string_view message,
                        std::string_view file, std::uint_least32_t line) {
    std::string text(Indent);
    text += TerminalText(exceptionClass);
    if (!message.empty()) {
        text += ": ";
        // The indent follows each line break, so "a\nb" continues on an indented line, and a
        // message that ends in a break leaves a line of blanks.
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

// The verdict is the caller's and is not checked against the counts. The time is in seconds here,
// in milliseconds on a test's line.
std::string SummaryLine(bool ok, const std::string& tests, int passed, int failures, int errors,
                        TDuration time, int notRun, bool colour) {
    return Tinted(ok ? "OK:" : "FAILED:", ok ? TTint::Good : TTint::Bad, colour) + ' ' + tests +
           ", " + std::to_string(passed) + " passed, " + Plural(failures, "failure", "failures") +
           ", " + Plural(errors, "error", "errors") +
           (notRun > 0 ? ", " + std::to_string(notRun) + " not run" : std::string()) + " (" +
           sys::FixedText(std::chrono::duration<double>(time).count(), 3) + " s)";
}

std::string Tinted(std::string_view text, TTint tint, bool colour) {
    if (!colour) {
        return std::string(text);
    }
    // Dim is what remains when neither other tint matches, so a tint added to the enum is dim
    // until it has a case here.
    const char* start = tint == TTint::Good  ? "\x1b[32m"
                        : tint == TTint::Bad ? "\x1b[31m"
                                             : "\x1b[2m";
    return start + std::string(text) + "\x1b[0m";
}

void TTextPrinter::TTally::Add(const TTally& other) {
    Tests += other.Tests;
    Ran += other.Ran;
    Passed += other.Passed;
    Failures += other.Failures;
    Errors += other.Errors;
    NotRun += other.NotRun;
    Time += other.Time;
}

// Tests not run do not make the verdict FAILED by themselves; failures and errors do.
std::string TTextPrinter::Summary(const TTally& tally, const std::string& tests) const {
    return SummaryLine(tally.Failures + tally.Errors == 0, tests, tally.Passed, tally.Failures,
                       tally.Errors, tally.Time, tally.NotRun, colour_);
}

void TTextPrinter::StartRound(int round, int rounds) {
    out_ << "Round " << round << " of " << rounds << '\n';
}

void TTextPrinter::Note(std::string_view text) {
    out_ << Tinted("NOTE  " + TerminalText(text), TTint::Dim, colour_) << '\n';
}

// The count is of rounds that ran: TRounds passes 2 when a run of 5 stopped after its second.
void TTextPrinter::PrintTotal(int rounds) {
    out_ << "Total: "
         << Summary(total_, Plural(total_.Tests, "test", "tests") + " in " +
                                Plural(rounds, "round", "rounds"))
         << '\n';
    out_.flush();
}

// Only the round starts over; total_ carries on through all of them.
void TTextPrinter::StartRun(const ITest&, int) {
    round_ = TTally{};
}

void TTextPrinter::AddFailure(const TTestFailure& failure) {
    details_ += Describe(failure);
}

void TTextPrinter::AddError(const TTestFailure& error) {
    details_ += Describe(error);
}

void TTextPrinter::TestFinished(const TTestRecord& record) {
    const TTestOutcome status = record.Outcome();
    ++round_.Ran;
    // A test passes at most once but brings all its problems: one with two failures adds 1 to Ran,
    // 0 to Passed and 2 to Failures, so the counts need not add up to the tests.
    round_.Passed += status == TTestOutcome::Passed ? 1 : 0;
    round_.Failures += static_cast<int>(record.FailureCount);
    round_.Errors += static_cast<int>(record.ErrorCount);
    round_.Time += record.Duration;
    if (status != TTestOutcome::Passed || !brief_) {
        const char* word = status == TTestOutcome::Passed   ? "PASS"
                           : status == TTestOutcome::Failed ? "FAIL"
                                                            : "ERROR";
        // The blanks after the word fill six columns and stay outside the tint.
        out_ << Tinted(word, status == TTestOutcome::Passed ? TTint::Good : TTint::Bad, colour_)
             << (status == TTestOutcome::Error ? " " : "  ") << TerminalText(record.Path()) << " ("
             << MillisecondsText(record.Duration) << ")\n"
             << details_;
        if (lineByLine_) {
            out_.flush();
        }
    }
    // Cleared whether or not the test was printed, so that no text is left for the next one.
    details_.clear();
}

void TTextPrinter::EndRun(const TTestResult&) {
    // A run that stopped early leaves the rest of what it was to run, in order.
    for (std::size_t i = static_cast<std::size_t>(round_.Ran); i < expected_.size(); ++i) {
        // The tests that ran are the first of the list: with 8 expected and 3 run, entries 3 to 7
        // count as 5 not run. Without Expect the list is empty and nothing is added. With --brief
        // they are counted but not named.
        ++round_.NotRun;
        if (!brief_) {
            out_ << Tinted("NOT RUN", TTint::Dim, colour_) << ' ' << TerminalText(expected_[i])
                 << '\n';
        }
    }
    expected_.clear();
    // Has to come before the summary and the total, which both read it.
    round_.Tests = round_.Ran + round_.NotRun;
    out_ << Summary(round_, Plural(round_.Tests, "test", "tests")) << '\n';
    total_.Add(round_);
    out_.flush();
}

} // namespace TextTestRunner
