// Merging a run and a re-run, record by record: a record's failures and errors are the
// ones after those of the records before it, so they are copied along with it.

#include "platform/testing/MergedResult.h"

#include "platform/system/AnyTwice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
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

// Each test's last record in a result, in one open-addressed table: a run of 100,000 tests
// is merged once at its end, and a node allocation per record would cost more than the run.
class TLastRecords {
public:
    explicit TLastRecords(std::span<const TTestRecord> records) {
        while ((std::size_t{1} << bits_) < records.size() * 2) {
            ++bits_;
        }
        slots_.assign(std::size_t{1} << bits_, TSlot{});
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (const ITest* test = records[i].Test.get()) {
                slots_[SlotOf(test)] = {test, i}; // the last time it ran
            }
        }
    }
    // The index of `test`'s last record, or npos.
    std::size_t Find(const ITest* test) const {
        const TSlot& slot = slots_[SlotOf(test)];
        return slot.Test ? slot.Index : npos;
    }
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    struct TSlot {
        const ITest* Test = nullptr;
        std::size_t Index = 0;
    };
    // The slot holding `test`, or the empty one where it would go.
    std::size_t Home(const ITest* test) const {
        // Fibonacci hashing: the product's top bits, so addresses a fixed size apart spread.
        const std::uint64_t product =
            reinterpret_cast<std::uintptr_t>(test) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(product >> (64 - bits_));
    }
    std::size_t SlotOf(const ITest* test) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = Home(test);
        while (slots_[at].Test != nullptr && slots_[at].Test != test) {
            at = (at + 1) & mask;
        }
        return at;
    }
    unsigned bits_ = 4;
    std::vector<TSlot> slots_;
};

// Whether a test has more than one record.
bool AnyTestTwice(std::span<const TTestRecord> records) {
    return sys::AnyAddressTwice(records,
                                [](const TTestRecord& record) { return record.Test.get(); });
}

} // namespace

std::shared_ptr<const TTestResult> SharedMergedResult(const TTestResult& earlier,
                                                      std::shared_ptr<const TTestResult> later,
                                                      bool eachTestOnce) {
    if (earlier.records_.empty() && !earlier.stopped_ &&
        (eachTestOnce || !AnyTestTwice(later->Records()))) {
        return later;
    }
    return MergedResult(earlier, *later);
}

std::unique_ptr<TTestResult> MergedResult(const TTestResult& earlier, const TTestResult& later) {
    auto merged = std::make_unique<TTestResult>();
    const std::span<const TTestRecord> laterRecords = later.Records();
    // A run merged with nothing (the window's every run) is its own records, each test
    // once; the table of last records is only needed when a test ran twice.
    const bool plainCopy = earlier.records_.empty() && !AnyTestTwice(laterRecords);
    if (plainCopy) {
        merged->records_.assign(laterRecords.begin(), laterRecords.end());
        merged->failures_ = later.failures_;
        merged->errors_ = later.errors_;
        const TSuiteChain* lastFrom = nullptr;
        const TSuiteChain* lastTo = nullptr;
        for (TTestRecord& record : merged->records_) {
            if (record.Suites != nullptr && record.Suites != lastFrom) {
                lastFrom = record.Suites;
                lastTo = &merged->chains_.emplace_back(*record.Suites);
            }
            if (record.Suites != nullptr) {
                record.Suites = lastTo;
            }
        }
        merged->totalDuration_ = later.totalDuration_;
        merged->runCount_ = static_cast<int>(laterRecords.size());
        merged->stopped_ = earlier.stopped_ || later.stopped_;
        return merged;
    }
    const TLastRecords rerun(laterRecords);
    const TOffsets earlierOffsets = OffsetsOf(earlier.Records());
    const TOffsets laterOffsets = OffsetsOf(laterRecords);
    merged->records_.reserve(earlier.records_.size() + laterRecords.size());
    std::unordered_map<const TSuiteChain*, const TSuiteChain*> chains;
    // Records run inside the same suites share a chain: the last one found is asked first.
    const TSuiteChain* lastFrom = nullptr;
    const TSuiteChain* lastTo = nullptr;
    const auto copy = [&](const TTestResult& from, const TOffsets& offsets, std::size_t i) {
        const TTestRecord& record = from.records_[i];
        const auto failures =
            from.failures_.begin() + static_cast<std::ptrdiff_t>(offsets.Failures[i]);
        merged->failures_.insert(merged->failures_.end(), failures, failures + record.FailureCount);
        const auto errors = from.errors_.begin() + static_cast<std::ptrdiff_t>(offsets.Errors[i]);
        merged->errors_.insert(merged->errors_.end(), errors, errors + record.ErrorCount);
        TTestRecord& copied = merged->records_.emplace_back(record);
        if (record.Suites && record.Suites != lastFrom) {
            const TSuiteChain*& chain = chains[record.Suites];
            if (!chain) {
                chain = &merged->chains_.emplace_back(*record.Suites);
            }
            lastFrom = record.Suites;
            lastTo = chain;
        }
        if (record.Suites) {
            copied.Suites = lastTo;
        }
        merged->totalDuration_ += record.Duration;
        ++merged->runCount_;
    };
    std::vector<char> used(laterRecords.size(), 0);
    for (std::size_t i = 0; i < earlier.records_.size(); ++i) {
        const ITest* test = earlier.records_[i].Test.get();
        const std::size_t found = test ? rerun.Find(test) : TLastRecords::npos;
        if (found == TLastRecords::npos) {
            copy(earlier, earlierOffsets, i);
        } else if (!used[found]) {
            used[found] = 1;
            copy(later, laterOffsets, found);
        }
    }
    for (std::size_t i = 0; i < laterRecords.size(); ++i) {
        const ITest* test = laterRecords[i].Test.get();
        const bool latest = !test || rerun.Find(test) == i;
        if (latest && !used[i]) {
            copy(later, laterOffsets, i);
        }
    }
    merged->stopped_ = earlier.stopped_ || later.stopped_;
    return merged;
}

} // namespace TestFramework
