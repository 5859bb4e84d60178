/*
 * Turns a finished run's TTestResult into a TRunRecord of plain values, then completes and sums it
 * up. RunRecordOf builds the list of tests first. AddPictures and ConcludeBrokenRun then edit that
 * list in place, the latter only when the run's Problem is set. The counts and the total duration
 * are computed from the list at each call, so they follow such edits.
 */
#include "platform/testing/OutcomeRecord.h"

#include <cctype>
#include <map>

namespace TestFramework {

namespace {

// Counts problems, not tests: a test with two failed checks and one error adds 2 for Failure and 1
// for Error.
int ProblemCount(const TRunRecord& run, TFailureKind kind) {
    int count = 0;
    for (const TOutcomeRecord& test : run.Tests) {
        for (const TProblem& problem : test.Problems) {
            count += problem.Kind == kind ? 1 : 0;
        }
    }
    return count;
}

TProblem ProblemOf(const TTestFailure& failure) {
    return {failure.Kind, failure.ExceptionClass, failure.Message, failure.File,
            static_cast<std::uint32_t>(failure.Line)};
}

// Never gives NotRun, since a test with a record in the result has run.
TOutcome OutcomeOf(TTestOutcome outcome) {
    switch (outcome) {
    case TTestOutcome::Failed:
        return TOutcome::Failed;
    case TTestOutcome::Error:
        return TOutcome::Error;
    case TTestOutcome::Passed:
        break;
    }
    return TOutcome::Passed;
}

} // namespace

// Counts tests, so a test with three failures counts once here but three times in FailureCount.
int TRunRecord::Count(TOutcome outcome) const {
    int count = 0;
    for (const TOutcomeRecord& test : Tests) {
        count += test.Outcome == outcome ? 1 : 0;
    }
    return count;
}

int TRunRecord::FailureCount() const {
    return ProblemCount(*this, TFailureKind::Failure);
}

int TRunRecord::ErrorCount() const {
    return ProblemCount(*this, TFailureKind::Error);
}

std::chrono::nanoseconds TRunRecord::TotalDuration() const {
    std::chrono::nanoseconds total{};
    for (const TOutcomeRecord& test : Tests) {
        total += test.Duration;
    }
    return total;
}

const TOutcomeWords& WordsOf(TOutcome outcome) {
    // Indexed by TOutcome's value: the rows must keep the order of its enumerators.
    static constexpr TOutcomeWords words[] = {
        {"PASS", "pass", "passed"},
        {"FAIL", "fail", "failed"},
        {"ERROR", "error", "error"},
        {"NOT RUN", "notrun", "not run"},
    };
    const auto index = static_cast<std::size_t>(outcome);
    // A value outside the enumeration gets the last row, "not run"; a negative one becomes a huge
    // index and ends there too.
    return words[index < std::size(words) ? index : std::size(words) - 1];
}

namespace {

// The problem's sentence as a clause that follows other words: its first letter small, its
// full stop kept.
std::string Clause(std::string_view problem) {
    std::string clause(problem);
    if (!clause.empty()) {
        // std::tolower is undefined for a negative char, hence the cast to unsigned char first.
        clause[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(clause[0])));
    }
    if (clause.empty() || clause.back() != '.') {
        clause += '.';
    }
    return clause;
}

} // namespace

std::string RunningWhenBroken(std::string_view problem) {
    return "This test was running when " + Clause(problem);
}

std::string NotReachedBecause(std::string_view problem) {
    return "Not run: " + Clause(problem);
}

// Call once per broken run, as each call adds another error to the running test. An index of -1
// matches no test, and tests that already finished keep their outcome.
void ConcludeBrokenRun(TRunRecord& run, std::ptrdiff_t running) {
    if (run.Problem.empty()) {
        return;
    }
    for (std::size_t i = 0; i < run.Tests.size(); ++i) {
        TOutcomeRecord& test = run.Tests[i];
        if (static_cast<std::ptrdiff_t>(i) == running) {
            test.Outcome = TOutcome::Error;
            test.Problems.push_back({TFailureKind::Error,
                                     std::string(BrokenRunErrorClass),
                                     RunningWhenBroken(run.Problem),
                                     {},
                                     0});
        } else if (test.Outcome == TOutcome::NotRun) {
            test.NotRunReason = NotReachedBecause(run.Problem);
        }
    }
}

TRunRecord RunRecordOf(const TTestResult& result, int density, std::string_view runName,
                       std::span<const TTestName> notRun) {
    TRunRecord run;
    run.Density = density;
    run.RunName = runName;
    run.Tests.reserve(result.Records().size() + notRun.size());
    // A record's failures and errors follow those of the records before it.
    std::size_t nextFailure = 0;
    // The result keeps one list of failures and one of errors for all tests, so each cursor runs
    // on across records. With failure counts 2, 0 and 1, the records take failures 0 and 1, none,
    // and 2.
    std::size_t nextError = 0;
    for (const TTestRecord& record : result.Records()) {
        TOutcomeRecord& test = run.Tests.emplace_back();
        test.ClassPath = record.ClassPath();
        // The record's test is null when no shared pointer owned it; its name is then left empty.
        test.Name = record.Test ? record.Test->Name() : std::string();
        test.Density = density;
        test.Outcome = OutcomeOf(record.Outcome());
        test.Duration = record.Duration;
        for (std::uint32_t i = 0; i < record.FailureCount && nextFailure < result.Failures().size();
             ++i) {
            test.Problems.push_back(ProblemOf(result.Failures()[nextFailure++]));
        }
        for (std::uint32_t i = 0; i < record.ErrorCount && nextError < result.Errors().size();
             ++i) {
            test.Problems.push_back(ProblemOf(result.Errors()[nextError++]));
        }
    }
    // Outcome keeps its default, NotRun, and the reason stays empty unless ConcludeBrokenRun fills
    // it.
    for (const TTestName& name : notRun) {
        TOutcomeRecord& test = run.Tests.emplace_back();
        test.ClassPath = name.ClassPath;
        test.Name = name.Name;
        test.Density = density;
    }
    return run;
}

void AddPictures(TRunRecord& run, std::span<const TPictureRecord> pictures) {
    if (pictures.empty()) {
        return;
    }
    // The pointers stay valid because run.Tests does not grow below. A later test with the same
    // path overwrites the earlier entry.
    std::map<std::string, TOutcomeRecord*> byPath;
    for (TOutcomeRecord& test : run.Tests) {
        byPath[test.Path()] = &test;
    }
    for (const TPictureRecord& picture : pictures) {
        const auto found = byPath.find(picture.TestPath);
        if (found != byPath.end()) {
            TPictureRecord& kept = found->second->Pictures.emplace_back(picture);
            kept.TestPath.clear();
        }
    }
}

} // namespace TestFramework
