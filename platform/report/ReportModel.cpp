/*
 * Turns a finished test result into the plain rows a report shows, and reads a picture's size from
 * its PNG header. The result keeps failures and errors in two lists apart from the records, so
 * RowsOf deals them out by the counts each record carries, and ProblemOf copies each one into
 * plain values. Chosen tests without a record follow at the end as not run.
 */
#include "platform/report/ReportModel.h"

#include <chrono>
#include <cstdint>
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

std::optional<std::pair<int, int>> PngSize(std::string_view png) {
    // The signature, then the first chunk: length 13, "IHDR", width, height (big-endian).
    constexpr std::string_view Start("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // The size check comes first: the height's last byte is png[23], so 24 bytes are the least
    // that can be read.
    if (png.size() < 24 || png.substr(0, Start.size()) != Start) {
        return std::nullopt;
    }
    // Each byte goes through unsigned char first; with a signed char, 0x80 and above would widen
    // with all upper bits set. Bytes 00 00 03 20 give 800.
    const auto at = [&](std::size_t i) {
        return (static_cast<std::uint32_t>(static_cast<unsigned char>(png[i])) << 24) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(png[i + 1])) << 16) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(png[i + 2])) << 8) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(png[i + 3]));
    };
    const std::uint32_t width = at(16);
    const std::uint32_t height = at(20);
    // The format allows up to 2^31 - 1; zero is no picture.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        return std::nullopt;
    }
    return std::pair{static_cast<int>(width), static_cast<int>(height)};
}

std::vector<TTestRow> RowsOf(const TTestResult& result, const std::vector<std::string>& chosen) {
    std::vector<TTestRow> rows;
    std::set<std::string> seen;
    // Both positions run on across records and are not reset: after a record with two failures,
    // the next one starts at index 2.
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
