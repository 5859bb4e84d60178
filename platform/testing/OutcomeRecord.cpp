#include "platform/testing/OutcomeRecord.h"

namespace TestFramework {

namespace {

int ProblemCount(const TRunRecord& run, TFailureKind kind) {
    int count = 0;
    for (const TOutcomeRecord& test : run.Tests) {
        for (const TProblem& problem : test.Problems) {
            count += problem.Kind == kind ? 1 : 0;
        }
    }
    return count;
}

} // namespace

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

} // namespace TestFramework
