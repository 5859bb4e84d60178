#pragma once

// Whether any object appears twice in a list of many, by address: a run's records of
// 100,000 tests, or a tree's nodes. The addresses are marked in a bitmap of their span, or
// where they lie far apart sorted by their low bits first, eleven at a time, over only the
// bits in which they differ (a few passes over one array, where a hash table of 100,000
// entries would miss the cache at every step).

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sys {

// `addressOf(item)` gives each item's object, or null for one that has none (left out).
template <class Range, class AddressOf>
bool AnyAddressTwice(const Range& items, AddressOf addressOf) {
    // One pass for the span and the bits in which the addresses differ (those in which any
    // differs from the first), so the bitmap's pass needs no copy of the addresses.
    std::size_t count = 0;
    std::uintptr_t first = 0;
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
    std::uintptr_t differ = 0;
    for (const auto& item : items) {
        if (const void* address = addressOf(item)) {
            const auto key = reinterpret_cast<std::uintptr_t>(address);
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
        return true; // one object, listed each time
    }
    // Bits every address shares (alignment) tell nothing apart: the digits start above them.
    const auto shift = static_cast<unsigned>(std::countr_zero(differ));
    // Objects made together lie close in memory: one bit per possible address over their
    // span, set once per object, is one pass where sorting takes several. A span much wider
    // than the objects are many is sorted instead.
    const std::uintptr_t span = ((high - low) >> shift) + 1;
    if (span <= 64 * count) {
        std::vector<std::uint64_t> seen((span + 63) / 64, 0);
        for (const auto& item : items) {
            const void* address = addressOf(item);
            if (!address) {
                continue;
            }
            const std::uintptr_t bit = (reinterpret_cast<std::uintptr_t>(address) - low) >> shift;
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
    for (const auto& item : items) {
        if (const void* address = addressOf(item)) {
            keys.push_back(reinterpret_cast<std::uintptr_t>(address));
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

} // namespace sys
