// Merging a run and a re-run, record by record: a record's failures and errors are the
// ones after those of the records before it, so they are copied along with it.

#include "platform/testing/MergedResult.h"

#include <algorithm>
#include <bit>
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

// Whether a test has more than one record: the tests' addresses marked in a bitmap of their
// span, or where they lie far apart sorted by their low bits first, eleven at a time, over
// only the bits in which they differ (a few passes over one array, where a hash table of
// 100,000 entries would miss the cache at every step).
bool AnyTestTwice(std::span<const TTestRecord> records) {
    // One pass for the span and the bits in which the addresses differ (those in which any
    // differs from the first), so the bitmap's pass needs no copy of the addresses.
    std::size_t count = 0;
    std::uintptr_t first = 0;
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
    std::uintptr_t differ = 0;
    for (const TTestRecord& record : records) {
        if (record.Test) {
            const auto key = reinterpret_cast<std::uintptr_t>(record.Test.get());
            first = count++ == 0 ? key : first;
            low = std::min(low, key);
            high = std::max(high, key);
            differ |= key ^ first;
        }
    }
    if (count < 2) {
        return false;
    }
    if (differ == 0) {
        return true; // one test, recorded each time
    }
    // Bits every address shares (alignment) tell nothing apart: the digits start above them.
    const auto shift = static_cast<unsigned>(std::countr_zero(differ));
    // Tests made together lie close in memory: one bit per possible address over their
    // span, set once per test, is one pass where sorting takes several. A span much wider
    // than the tests are many is sorted instead.
    const std::uintptr_t span = ((high - low) >> shift) + 1;
    if (span <= 64 * count) {
        std::vector<std::uint64_t> seen((span + 63) / 64, 0);
        for (const TTestRecord& record : records) {
            if (!record.Test) {
                continue;
            }
            const auto key = reinterpret_cast<std::uintptr_t>(record.Test.get());
            const std::uintptr_t bit = (key - low) >> shift;
            std::uint64_t& word = seen[bit / 64];
            const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
            if ((word & mask) != 0) {
                return true;
            }
            word |= mask;
        }
        return false;
    }
    std::vector<std::uintptr_t> keys;
    keys.reserve(count);
    for (const TTestRecord& record : records) {
        if (record.Test) {
            keys.push_back(reinterpret_cast<std::uintptr_t>(record.Test.get()));
        }
    }
    std::vector<std::uintptr_t> sorted(keys.size());
    constexpr unsigned Digit = 11;
    for (unsigned at = shift; at < 64 && ((high - low) >> at) != 0; at += Digit) {
        std::vector<std::size_t> starts((std::size_t{1} << Digit) + 1, 0);
        const auto digitOf = [&](std::uintptr_t key) {
            return ((key - low) >> at) & ((1u << Digit) - 1);
        };
        for (const std::uintptr_t key : keys) {
            ++starts[digitOf(key) + 1];
        }
        for (std::size_t d = 1; d < starts.size(); ++d) {
            starts[d] += starts[d - 1];
        }
        for (const std::uintptr_t key : keys) {
            sorted[starts[digitOf(key)]++] = key;
        }
        keys.swap(sorted);
    }
    return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

} // namespace

std::shared_ptr<const TTestResult> SharedMergedResult(const TTestResult& earlier,
                                                      std::shared_ptr<const TTestResult> later) {
    if (earlier.records_.empty() && !earlier.stopped_ && !AnyTestTwice(later->Records())) {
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
