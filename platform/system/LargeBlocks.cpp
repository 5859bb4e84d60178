#include "platform/system/LargeBlocks.h"

#include <sys/mman.h>

#include <cstdint>

namespace sys {

namespace {

// Whole huge pages: the last one is faulted in whole once touched, and its rest would be
// ordinary pages otherwise.
std::size_t MappedSize(std::size_t bytes) {
    return (bytes + HugePageSize - 1) / HugePageSize * HugePageSize;
}

} // namespace

void* AllocateLargeBlock(std::size_t bytes) {
    const std::size_t size = MappedSize(bytes);
    if (size < bytes || size + HugePageSize < size) {
        throw std::bad_alloc();
    }
    // One huge page more than asked for, so that a huge page's boundary falls inside; the
    // parts before and after it go back at once.
    void* mapped = mmap(nullptr, size + HugePageSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto base = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (base + HugePageSize - 1) / HugePageSize * HugePageSize;
    if (start > base) {
        munmap(mapped, start - base);
    }
    const std::uintptr_t end = base + size + HugePageSize;
    if (end > start + size) {
        munmap(reinterpret_cast<void*>(start + size), end - (start + size));
    }
#ifdef MADV_HUGEPAGE
    // Advice only: without transparent huge pages the block keeps ordinary ones.
    madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(start);
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) {
        munmap(block, MappedSize(bytes));
    }
}

} // namespace sys
