#pragma once

#include <cstddef>

// Counts every call of the global operator new in this process (linked into benchmarks
// only), so a benchmark can show how many heap allocations its loop makes.
namespace bench {
std::size_t AllocationCount();
}
