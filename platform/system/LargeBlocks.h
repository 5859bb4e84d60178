#pragma once

// Blocks of memory of 256 KiB and more, mapped in whole huge pages of 2 MiB with the advice
// to back them with huge pages (transparent huge pages; ordinary pages where the system has
// none): a block filled from end to end, such as a run's records or plan of 100,000 tests,
// then costs a page fault per 2 MiB instead of one per 4 KiB. A fault costs microseconds,
// tens of them in a virtual machine, so such a block costs less time in a huge page even
// when it fills only an eighth of it. Smaller blocks come from operator new.

#include <cstddef>
#include <memory>
#include <new>

namespace sys {

// The size from which a block is mapped on its own, and the huge page it is mapped in.
inline constexpr std::size_t LargeBlockSize = std::size_t{256} << 10;
inline constexpr std::size_t HugePageSize = std::size_t{2} << 20;

// A mapped block of `bytes` (at least LargeBlockSize); std::bad_alloc when none is left.
void* AllocateLargeBlock(std::size_t bytes);
// Gives back a block AllocateLargeBlock returned for the same `bytes`.
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;

// An allocator for a container that grows large: each allocation of LargeBlockSize bytes
// or more is a block of its own, the others are operator new's. Which one it was follows
// from the size, which the container gives back with the pointer.
template <class T> class TLargeBlockAllocator {
public:
    using value_type = T;

    TLargeBlockAllocator() = default;
    template <class U> TLargeBlockAllocator(const TLargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n >= LargeBlockSize / sizeof(T)) {
            if (n > static_cast<std::size_t>(-1) / sizeof(T)) {
                throw std::bad_array_new_length();
            }
            return static_cast<T*>(AllocateLargeBlock(n * sizeof(T)));
        }
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n >= LargeBlockSize / sizeof(T)) {
            FreeLargeBlock(p, n * sizeof(T));
        } else {
            std::allocator<T>().deallocate(p, n);
        }
    }

    template <class U> bool operator==(const TLargeBlockAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace sys
