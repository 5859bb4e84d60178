// Merging a run and a re-run, record by record: a record's failures and errors are the
// ones after those of the records before it, so they are copied along with it.

#include "platform/testing/MergedResult.h"

#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace TestFramework {

namespace {

// Where each record's failures and errors start in its result's lists.
struct TOffsets {
    std::vector<std::size_t> Failures;
    std::vector<std::size_t> Errors;
};

TOffsets OffsetsOf(std::span<const TTestRecord> records) {
    TOffsets offsets;
    std::size_t failures = 0;
    std::size_t errors = 0;
    for (const TTestRecord& record : records) {
        offsets.Failures.push_back(failures);
        offsets.Errors.push_back(errors);
        failures += record.FailureCount;
        errors += record.ErrorCount;
    }
    return offsets;
}

} // namespace

std::unique_ptr<TTestResult> MergedResult(const TTestResult& earlier, const TTestResult& later) {
    auto merged = std::make_unique<TTestResult>();
    const std::span<const TTestRecord> laterRecords = later.Records();
    std::unordered_map<const ITest*, std::size_t> rerun;
    for (std::size_t i = 0; i < laterRecords.size(); ++i) {
        if (laterRecords[i].Test) {
            rerun[laterRecords[i].Test.get()] = i; // the last time it ran
        }
    }
    const TOffsets earlierOffsets = OffsetsOf(earlier.Records());
    const TOffsets laterOffsets = OffsetsOf(laterRecords);
    std::unordered_map<const TSuiteChain*, const TSuiteChain*> chains;
    const auto copy = [&](const TTestResult& from, const TOffsets& offsets, std::size_t i) {
        const TTestRecord& record = from.records_[i];
        const auto failures =
            from.failures_.begin() + static_cast<std::ptrdiff_t>(offsets.Failures[i]);
        merged->failures_.insert(merged->failures_.end(), failures, failures + record.FailureCount);
        const auto errors = from.errors_.begin() + static_cast<std::ptrdiff_t>(offsets.Errors[i]);
        merged->errors_.insert(merged->errors_.end(), errors, errors + record.ErrorCount);
        TTestRecord& copied = merged->records_.emplace_back(record);
        if (record.Suites) {
            const TSuiteChain*& chain = chains[record.Suites];
            if (!chain) {
                chain = &merged->chains_.emplace_back(*record.Suites);
            }
            copied.Suites = chain;
        }
        merged->totalDuration_ += record.Duration;
        ++merged->runCount_;
    };
    std::unordered_set<std::size_t> used;
    for (std::size_t i = 0; i < earlier.records_.size(); ++i) {
        const ITest* test = earlier.records_[i].Test.get();
        const auto found = test ? rerun.find(test) : rerun.end();
        if (found == rerun.end()) {
            copy(earlier, earlierOffsets, i);
        } else if (used.insert(found->second).second) {
            copy(later, laterOffsets, found->second);
        }
    }
    for (std::size_t i = 0; i < laterRecords.size(); ++i) {
        const ITest* test = laterRecords[i].Test.get();
        const bool latest = !test || rerun.at(test) == i;
        if (latest && !used.contains(i)) {
            copy(later, laterOffsets, i);
        }
    }
    merged->stopped_ = earlier.stopped_ || later.stopped_;
    return merged;
}

} // namespace TestFramework
