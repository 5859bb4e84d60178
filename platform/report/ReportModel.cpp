#include "platform/report/ReportModel.h"

#include <chrono>
#include <set>

namespace report {

using namespace TestFramework;

namespace {

TProblem ProblemOf(const TTestFailure& failure) {
    TProblem problem;
    problem.IsError = failure.Kind == TFailureKind::Error;
    problem.Class = failure.ExceptionClass;
    problem.Message = failure.Message;
    if (failure.HasLocation()) {
        problem.Place = failure.File + ':' + std::to_string(failure.Line);
    }
    return problem;
}

} // namespace

std::vector<TTestRow> RowsOf(const TTestResult& result, const std::vector<std::string>& chosen) {
    std::vector<TTestRow> rows;
    std::set<std::string> seen;
    std::size_t nextFailure = 0;
    std::size_t nextError = 0;
    for (const TTestRecord& record : result.Records()) {
        TTestRow& row = rows.emplace_back();
        row.Path = record.Path();
        seen.insert(row.Path);
        row.Outcome = record.Outcome() == TTestOutcome::Error    ? TOutcome::Error
                      : record.Outcome() == TTestOutcome::Failed ? TOutcome::Failed
                                                                 : TOutcome::Passed;
        row.Milliseconds = std::chrono::duration<double, std::milli>(record.Duration).count();
        // The failures and errors come in the order of the records they belong to.
        for (std::uint32_t i = 0; i < record.FailureCount && nextFailure < result.Failures().size();
             ++i) {
            row.Problems.push_back(ProblemOf(result.Failures()[nextFailure++]));
        }
        for (std::uint32_t i = 0; i < record.ErrorCount && nextError < result.Errors().size();
             ++i) {
            row.Problems.push_back(ProblemOf(result.Errors()[nextError++]));
        }
    }
    for (const std::string& path : chosen) {
        if (!seen.contains(path)) {
            rows.push_back({path, TOutcome::NotRun, 0, {}});
        }
    }
    return rows;
}

} // namespace report
