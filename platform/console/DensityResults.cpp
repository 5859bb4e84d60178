/*
 * Derives the words and sums that the reports print from the plain records, computing them anew at
 * each call, so they follow any change to Tests.
 */
#include "platform/console/DensityResults.h"

namespace TextTestRunner {

const char* OutcomeWord(TPairOutcome outcome) {
    switch (outcome) {
    case TPairOutcome::Passed:
        return "PASS";
    case TPairOutcome::Failed:
        return "FAIL";
    case TPairOutcome::Error:
        return "ERROR";
    case TPairOutcome::NotRun:
        break;
    }
    // Reached for NotRun, and for a value outside the enumerators.
    return "NOT RUN";
}

int TDensityResult::Count(TPairOutcome outcome) const {
    int count = 0;
    for (const TPairResult& test : Tests) {
        count += test.Outcome == outcome ? 1 : 0;
    }
    return count;
}

// Counts problems rather than tests, so one test can add several.
int TDensityResult::ProblemCount(bool failures) const {
    int count = 0;
    for (const TPairResult& test : Tests) {
        for (const TPairProblem& problem : test.Problems) {
            count += problem.IsFailure == failures ? 1 : 0;
        }
    }
    return count;
}

// The sum of the tests' own times, not the time the child process took.
std::chrono::nanoseconds TDensityResult::TotalDuration() const {
    std::chrono::nanoseconds total{};
    for (const TPairResult& test : Tests) {
        total += test.Duration;
    }
    return total;
}

} // namespace TextTestRunner
