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

// Fills one merged result from the records of others, each with its failures and errors.
class TResultMerger {
public:
    explicit TResultMerger(TTestResult& merged)
        : merged_(merged) {}

    // `later` whole, when nothing came before it and no test ran twice in it.
    void CopyWhole(const TTestResult& later) {
        merged_.records_.assign(later.records_.begin(), later.records_.end());
        merged_.failures_ = later.failures_;
        merged_.errors_ = later.errors_;
        for (TTestRecord& record : merged_.records_) {
            record.Suites = ChainOf(record.Suites);
        }
        merged_.totalDuration_ = later.totalDuration_;
        merged_.runCount_ = static_cast<int>(later.records_.size());
    }

    // Record `i` of `from`, whose records' failures and errors start at `offsets`.
    void Copy(const TTestResult& from, const TOffsets& offsets, std::size_t i) {
        const TTestRecord& record = from.records_[i];
        const auto failures =
            from.failures_.begin() + static_cast<std::ptrdiff_t>(offsets.Failures[i]);
        merged_.failures_.insert(merged_.failures_.end(), failures, failures + record.FailureCount);
        const auto errors = from.errors_.begin() + static_cast<std::ptrdiff_t>(offsets.Errors[i]);
        merged_.errors_.insert(merged_.errors_.end(), errors, errors + record.ErrorCount);
        merged_.records_.emplace_back(record).Suites = ChainOf(record.Suites);
        merged_.totalDuration_ += record.Duration;
        ++merged_.runCount_;
    }

    // Each record run inside the same suites as another shares its copy of their chain:
    // the last one found is asked first.
    const TSuiteChain* ChainOf(const TSuiteChain* suites) {
        if (suites != nullptr && suites != lastFrom_) {
            const TSuiteChain*& chain = chains_[suites];
            if (!chain) {
                chain = &merged_.chains_.emplace_back(*suites);
            }
            lastFrom_ = suites;
            lastTo_ = chain;
        }
        return suites != nullptr ? lastTo_ : nullptr;
    }

    // The earlier run's records in its order, each test the re-run ran again replaced by the
    // re-run's last record of it, then the re-run's tests the earlier run did not hold.
    void Merge(const TTestResult& earlier, const TTestResult& later) {
        const std::span<const TTestRecord> laterRecords = later.Records();
        const TLastRecords rerun(laterRecords);
        const TOffsets earlierOffsets = OffsetsOf(earlier.Records());
        const TOffsets laterOffsets = OffsetsOf(laterRecords);
        merged_.records_.reserve(earlier.records_.size() + laterRecords.size());
        std::vector<char> used(laterRecords.size(), 0);
        for (std::size_t i = 0; i < earlier.records_.size(); ++i) {
            const ITest* test = earlier.records_[i].Test.get();
            const std::size_t found = test ? rerun.Find(test) : TLastRecords::npos;
            if (found == TLastRecords::npos) {
                Copy(earlier, earlierOffsets, i);
            } else if (!used[found]) {
                used[found] = 1;
                Copy(later, laterOffsets, found);
            }
        }
        for (std::size_t i = 0; i < laterRecords.size(); ++i) {
            const ITest* test = laterRecords[i].Test.get();
            const bool latest = !test || rerun.Find(test) == i;
            if (latest && !used[i]) {
                Copy(later, laterOffsets, i);
            }
        }
    }

private:
    TTestResult& merged_;
    std::unordered_map<const TSuiteChain*, const TSuiteChain*> chains_;
    const TSuiteChain* lastFrom_ = nullptr;
    const TSuiteChain* lastTo_ = nullptr;
};

std::unique_ptr<TTestResult> MergedResult(const TTestResult& earlier, const TTestResult& later) {
    auto merged = std::make_unique<TTestResult>();
    TResultMerger merger(*merged);
    // A run merged with nothing (the window's every run) is its own records, each test
    // once; the table of last records is only needed when a test ran twice.
    if (earlier.records_.empty() && !AnyTestTwice(later.Records())) {
        merger.CopyWhole(later);
    } else {
        merger.Merge(earlier, later);
    }
    merged->stopped_ = earlier.stopped_ || later.stopped_;
    return merged;
}

} // namespace TestFramework
